// Host-side screening throughput of the halftone library's engine, in
// megapixels per second per ink, next to the RIP's own strip screening of a
// plane of the same size and a bare threshold loop, in one run.
//
//   build/bin/halftone_engine_bench --benchmark_counters_tabular=true
//
// A band of 2400 x 512 pixels (8 x 0.7 inches at 300 dpi, screened at that
// resolution so that no path resamples): the engine dithers or diffuses
// four direct inks over generated resources; the RIP screens one channel of
// the same size on one thread.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "rip/engine/rip_engine.h"
#include "sdk/halftone/engine/engine_interface.h"
#include "sdk/halftone/resources/codec/codec_objects.h"
#include "sdk/resgen/halftone_resource.h"

namespace {

constexpr int32_t kWidth = 2400;
constexpr int32_t kRows = 512;
constexpr int32_t kInks = 4;

uint8_t Level(int32_t ink, int32_t x, int32_t y) {
  const int32_t cx = x % 300 - 150;
  const int32_t cy = y % 256 - 128;
  const bool inside = cx * cx + cy * cy < 120 * 120;
  return inside ? static_cast<uint8_t>((x + 2 * y + 37 * ink) & 0xFF) : 0;
}

struct Planes {
  std::vector<std::vector<uint8_t>> input;  // [row * inks + ink]
  Planes() : input(size_t(kRows) * kInks, std::vector<uint8_t>(kWidth)) {
    for (int32_t y = 0; y < kRows; ++y) {
      for (int32_t k = 0; k < kInks; ++k) {
        for (int32_t x = 0; x < kWidth; ++x) input[size_t(y * kInks + k)][size_t(x)] = Level(k, x, y);
      }
    }
  }
};

const Planes& planes() {
  static const Planes p;
  return p;
}

// The generator's screening print mode, its blocks stored compressed as the
// generator stores them, handed out through the engine's resource
// callbacks.
class ResourceHost {
 public:
  ResourceHost() {
    for (const auto& [number, bytes] : dtf::sdk_resgen::screening_print_mode_blocks()) {
      CTKRPCompress compressor;
      CTKRPMemData out;
      const bool packed =
          compressor.Compress(reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()), out) == 0;
      blocks_[number] = packed ? std::vector<uint8_t>(out.Data(), out.Data() + out.Size()) : bytes;
    }
  }
  _QRT_CALLBACK_FUNC Callbacks() {
    return _QRT_CALLBACK_FUNC{QRT_Calloc,  QRT_Free,    Get,         Release,       this,      QRT_Memcpy, QRT_Memset,
                              QRT_Memcmp, QRT_Strcpy, QRT_Strcmp, QRT_Strncmp, QRT_Strlen, QRT_Atoi};
  }

 private:
  static void* Get(void* user, uint32_t* size, uint32_t number, int32_t /*kind*/) {
    const auto& blocks = static_cast<ResourceHost*>(user)->blocks_;
    const auto it = blocks.find(static_cast<int32_t>(number));
    if (it == blocks.end()) return nullptr;
    void* copy = std::malloc(it->second.size());
    if (copy != nullptr) std::memcpy(copy, it->second.data(), it->second.size());
    *size = static_cast<uint32_t>(it->second.size());
    return copy;
  }
  static void Release(void* /*user*/, void* data) { std::free(data); }
  std::map<int32_t, std::vector<uint8_t>> blocks_;
};

void SetRate(benchmark::State& state, int64_t pixels) {
  state.counters["Mpx/s"] =
      benchmark::Counter(static_cast<double>(pixels) * static_cast<double>(state.iterations()) / 1e6,
                         benchmark::Counter::kIsRate);
}

// The engine: four inks of the band, two lines per call; the rate counts
// pixels per ink.
void BM_HalftoneEngine(benchmark::State& state) {
  const int32_t ht_type = static_cast<int32_t>(state.range(0));
  ResourceHost host;
  const _QRT_CALLBACK_FUNC callbacks = host.Callbacks();
  const _QRT_CPR_IMAGE_INFO image{104, 1, 1, 0, kWidth, QRT_CPR_IMAGE_NOT_NORMALIZE};
  const _QRT_CPR_HALFTONE_INFO halftone{1, 3, 1, 0, ht_type, 720, 720, 2, 0, 1, 1};
  QRT_CPR_HANDLE handle = nullptr;
  _QRT_CPR_JOB_SETTING job{};
  QRT_CPR_GetDefaultJobSetting(&job);
  int32_t sizes[32] = {};
  if (QRT_CPR_CreateInstance(&handle, &image, &halftone, nullptr, &callbacks, 1, 1) != 0 ||
      QRT_CPR_StartJob(handle, &job) != 0 || QRT_CPR_StartPage(handle) != 0 ||
      QRT_CPR_GetOutputBufferSize(handle, sizes) != 0) {
    QRT_CPR_DeleteInstance(handle);
    state.SkipWithError("engine job did not start");
    return;
  }
  std::vector<std::vector<uint8_t>> out(size_t(2 * kInks), std::vector<uint8_t>(size_t(sizes[0])));
  std::vector<uint8_t*> output;
  for (auto& o : out) output.push_back(o.data());
  const Planes& p = planes();
  for (auto _ : state) {
    for (int32_t y = 0; y < kRows; y += 2) {
      const uint8_t* input[2 * kInks];
      for (int32_t i = 0; i < 2 * kInks; ++i) input[i] = p.input[size_t(y * kInks + i)].data();
      int32_t flag = 0;
      if (QRT_CPR_Halftone(handle, output.data(), &flag, input, nullptr, kWidth, 0, 2, y) != 0) {
        state.SkipWithError("band refused");
        break;
      }
      benchmark::DoNotOptimize(output[0]);
    }
  }
  QRT_CPR_DeleteInstance(handle);
  state.SetLabel(ht_type == 3 ? "ordered dither" : "hybrid error diffusion");
  SetRate(state, int64_t{kWidth} * kRows * kInks);
}
BENCHMARK(BM_HalftoneEngine)->Arg(3)->Arg(6)->UseRealTime()->Unit(benchmark::kMillisecond);

// The RIP's strip screening of one channel of the same size, one thread.
void BM_RipStripScreening(benchmark::State& state) {
  dtf::RipConfig c;
  c.src_dpi = 300;
  c.x_dpi = 300;
  c.y_dpi = 300;
  c.n_channels = 5;
  c.performance.mode = dtf::RipPerformanceMode::manual;
  c.performance.parallel_rows = dtf::RipPerformanceSwitch::disabled;
  c.performance.row_threads = 1;
  const dtf::RipEngine engine(c, dtf::RipEngine::Stage::screened);
  std::vector<uint8_t> plane(size_t(kWidth) * kRows);
  for (int32_t y = 0; y < kRows; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) plane[size_t(y) * kWidth + size_t(x)] = Level(0, x, y);
  }
  dtf::RipEngine::ProcessScratch scratch;
  int64_t pixels = 0;
  for (auto _ : state) {
    const dtf::DropMap out =
        engine.process_strip(plane.data(), kWidth, kRows, 0, kRows, 0, nullptr, nullptr, nullptr, &scratch);
    pixels = static_cast<int64_t>(out.data.size());
    benchmark::DoNotOptimize(out.data.data());
  }
  state.SetLabel("rip smooth, 1 thread");
  SetRate(state, pixels);
}
BENCHMARK(BM_RipStripScreening)->UseRealTime()->Unit(benchmark::kMillisecond);

// The floor: one comparison per pixel against a 64 x 64 threshold tile,
// packed four 2-bit codes to a byte.
void BM_BareThresholdLoop(benchmark::State& state) {
  std::vector<uint8_t> tile(64 * 64);
  for (size_t i = 0; i < tile.size(); ++i) tile[i] = static_cast<uint8_t>((i * 1237) % 251);
  std::vector<uint8_t> plane(size_t(kWidth) * kRows);
  for (int32_t y = 0; y < kRows; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) plane[size_t(y) * kWidth + size_t(x)] = Level(0, x, y);
  }
  std::vector<uint8_t> out(size_t(kWidth / 4));
  for (auto _ : state) {
    for (int32_t y = 0; y < kRows; ++y) {
      const uint8_t* row = plane.data() + size_t(y) * kWidth;
      const uint8_t* t = tile.data() + size_t(y % 64) * 64;
      for (int32_t x = 0; x < kWidth; x += 4) {
        uint32_t byte = 0;
        for (int32_t i = 0; i < 4; ++i) byte |= uint32_t(row[x + i] > t[(x + i) & 63] ? 3 : 0) << (6 - 2 * i);
        out[size_t(x / 4)] = static_cast<uint8_t>(byte);
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetLabel("bare threshold loop");
  SetRate(state, int64_t{kWidth} * kRows);
}
BENCHMARK(BM_BareThresholdLoop)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
