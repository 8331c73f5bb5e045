// Scaled preview decoding of a 20,000 x 20,000 RGBA PNG (1.6 GB of pixels
// decoded) into a detail preview and a thumbnail. Besides Mpx/s of source
// pixels each run reports how far peak resident memory rose while it
// decoded (peak_growth_MiB): the decoder streams bands of at most 16 MiB
// and holds only the target, so this stays far below the 1526 MiB the
// whole image would take (full_image_MiB).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/formats/png/png_io.h"
#include "runtime/preview/scaled_preview_decoding.h"

namespace {

constexpr std::uint32_t kSide = 20000;

struct LargeSource {
  std::filesystem::path dir;
  std::string png;

  LargeSource() {
    dir = std::filesystem::temp_directory_path() / ("zuvra-preview-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    png = (dir / "large.png").string();
    std::string error;
    dtf::write_png_libpng_rows(
        png, kSide, kSide, 300, 300,
        [](std::uint32_t y, std::vector<std::uint8_t>& row, std::string&) {
          row.resize(static_cast<std::size_t>(kSide) * 4);
          for (std::uint32_t x = 0; x < kSide; ++x) {
            const bool inside = x > 1000 && x < kSide - 1000 && y > 1000 && y < kSide - 1000;
            row[x * 4 + 0] = static_cast<std::uint8_t>(x >> 7);
            row[x * 4 + 1] = static_cast<std::uint8_t>(y >> 7);
            row[x * 4 + 2] = 90;
            row[x * 4 + 3] = inside ? 255 : 0;
          }
          return true;
        },
        &error, dtf::PngWriteCompression::fast);
  }
  ~LargeSource() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const LargeSource& source() {
  static const LargeSource s;
  return s;
}

long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, n, key) == 0) return std::stol(line.substr(n + 1));
  }
  return 0;
}

void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void decode(benchmark::State& state, int short_side, std::uint64_t pixels, int long_side, const char* label) {
  const std::string& path = source().png;
  double peak_growth_mib = 0;
  for (auto _ : state) {
    reset_peak_rss();
    const long before = status_kib("VmRSS:");
    dtf::gui::runtime::RuntimeThumbnailPreview preview =
        dtf::gui::runtime::load_runtime_scaled_preview(path, 0, short_side, pixels, long_side, label);
    if (!preview.valid) state.SkipWithError(preview.error.c_str());
    benchmark::DoNotOptimize(preview.image.active_pixels().data());
    peak_growth_mib = std::max(peak_growth_mib, (status_kib("VmHWM:") - before) / 1024.0);
  }
  const double mpx = static_cast<double>(kSide) * kSide / 1e6;
  state.counters["source_Mpx"] = benchmark::Counter(mpx * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["peak_growth_MiB"] = peak_growth_mib;
  state.counters["full_image_MiB"] = static_cast<double>(kSide) * kSide * 4 / (1 << 20);
}

void BM_DetailPreviewOf20kSquare(benchmark::State& state) {
  decode(state, 2048, 16000000, 8192, "detail preview");
}
void BM_ThumbnailOf20kSquare(benchmark::State& state) { decode(state, 512, 2000000, 2048, "thumbnail"); }

}  // namespace

BENCHMARK(BM_DetailPreviewOf20kSquare)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ThumbnailOf20kSquare)->Unit(benchmark::kMillisecond)->Iterations(2);
