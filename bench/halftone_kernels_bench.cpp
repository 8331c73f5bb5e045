// Throughput of the halftone library's 3-D and 4-D colour-conversion kernels, one
// benchmark per family and ink count, in output megapixels per second (both
// output lines counted), next to a bare table lookup of the same LUT in the
// same run: one node read per output pixel at the truncated grid position,
// its inks copied out. The gap between the two is the cost of the random
// sub-grid offsets, the block tests, the smoothing and the variants.
//
//   build/bin/halftone_kernels_bench --benchmark_counters_tabular=true
//
// A band of two lines of 2048 RGB or CMYK pixels, photo-like: gradients with
// noise and edges, so that alike blocks and detail blocks both occur, and a
// few colourless stretches for the under-white kernels. Scaling per walk: 1
// for the normal walk, 2 for the expansion (one line), one half for the
// reduction.

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "sdk/halftone/kernels/intermediate_data.h"
#include "sdk/halftone/kernels/kernel_registry.h"
#include "sdk/halftone/kernels/lut_double_gamma.h"
#include "sdk/halftone/kernels/wprint_param.h"

namespace {

constexpr int kWidth = 2048;
constexpr int kMaxInks = 16;

// The LUT of one dimension: random words, wide enough for any node.
struct Lut {
  std::vector<uint32_t> nodes;
  std::unique_ptr<RebuiltLut> lut;
  std::array<const RebuiltLut*, kLutAreaCount> areas{};

  Lut(std::mt19937& rng, int dims) {
    const int grid = dims == 3 ? 64 : 32;
    std::size_t count = 8;
    for (int k = 0; k < dims; ++k) count *= grid;
    nodes.resize(count);
    for (uint32_t& w : nodes) w = rng();
    lut = std::make_unique<RebuiltLut>();
    std::memset(lut.get(), 0, sizeof *lut);
    lut->entries = nodes.data();
    lut->grid_count = grid;
    for (int v = 0; v < 256; ++v) lut->pre_table[v] = v * ((grid - 1) * 256) / 255;
    Dcl_CreateDoubleGammaTables(lut->decode, lut->encode, 120, 100);
    lut->pattern_dither_upper_value[0] = 40;
    lut->pattern_dither_upper_value[2] = 40;
    areas.fill(lut.get());
  }
};

struct Scene {
  Lut lut3;
  Lut lut4;
  std::vector<uint8_t> planes[2][4];
  std::vector<uint8_t> intents[2];
  std::vector<uint32_t> user;
  std::vector<uint32_t> curves;
  ColorCvtWPrintParam white{};

  static Scene Make() {
    std::mt19937 rng(7);
    Lut lut3(rng, 3);
    Lut lut4(rng, 4);
    return Scene(std::move(lut3), std::move(lut4), rng);
  }
  const Lut& LutOf(int dims) const { return dims == 3 ? lut3 : lut4; }

 private:
  Scene(Lut l3, Lut l4, std::mt19937& rng) : lut3(std::move(l3)), lut4(std::move(l4)) {
    for (int line = 0; line < 2; ++line) {
      for (int k = 0; k < 4; ++k) planes[line][k].resize(kWidth);
      intents[line].resize(kWidth);
      for (int x = 0; x < kWidth; ++x) {
        const bool edge = (x / 97) % 5 == 0;
        const bool blank = (x / 89) % 7 == 3;
        for (int k = 0; k < 4; ++k) {
          const int ramp = (x * (k + 1) / 9 + line * 3) & 0xFF;
          planes[line][k][x] =
              static_cast<uint8_t>(blank ? 0 : edge ? rng() & 0xFF : std::min(255, ramp + int(rng() % 6)));
        }
        intents[line][x] = static_cast<uint8_t>(x % 61 == 0 ? 4 : x % 13 == 0 ? 1 : 0);
      }
    }
    user.resize(256 * 8);  // the widest entry: 16 inks of 16 bits
    for (uint32_t& w : user) w = rng();
    curves.assign(512, 3000);
    white.w_output_type = 2;
    white.set_flags = 3;
    white.white_idx = 0;
    for (int c = 1; c < 32; ++c) {
      white.reduction_rate[c] = 4096;
      white.reduction_w_min[c] = 0xFF00000;
    }
    white.w_max = 0xFF00000;
    white.w_min = 0x2000000;
    white.rate = 1;
    white.w_max_rated = 0xFF00000;
    white.w_min_rated = 0x2000000;
    white.range_color_max = 40;
    white.reduction_color_curve = curves.data();
    white.reduction_white_curve = curves.data() + 256;
  }
};

Scene& TheScene() {
  static Scene scene = Scene::Make();
  return scene;
}

struct Buffers {
  MemMgr* memory = Mgr_CreateSystemMemMgr();
  IntermediateData* data;
  Buffers(int inks, int ink_bits, bool intents, int32_t clear_pos = -1) {
    data = Int_CreateIntermediateData(inks, 2 * kWidth, ink_bits / 8, intents ? 1 : 0, nullptr, clear_pos, 0, memory);
    Int_SetReductionMethod(data, 1);
  }
  ~Buffers() { Mgr_DeleteMemMgr(memory); }
  Buffers(const Buffers&) = delete;
  Buffers& operator=(const Buffers&) = delete;
};

int32_t ScaleOf(htk::WalkId walk) {
  return walk == htk::WalkId::Normal ? 1 : walk == htk::WalkId::ExpandH2NxV2 ? 2 : 0x20001;
}

int64_t OutputPixels(htk::WalkId walk) {
  // Both output lines; the expansion writes one line that serves for two.
  return walk == htk::WalkId::ReduceH ? kWidth : 2 * int64_t{kWidth} * ScaleOf(walk);
}

void RunKernel(benchmark::State& state, const htk::KernelInfo* k) {
  Scene& s = TheScene();
  const htk::VariantFlags flags = htk::FlagsOf(k->variant);
  const bool one_line = k->walk == htk::WalkId::ExpandH2NxV2;
  const bool intents_in = flags.user || flags.under_white;
  Buffers buffers(k->inks, k->ink_bits, intents_in, flags.under_white ? 0 : -1);
  Int_SetVExpansion(buffers.data, one_line ? 1 : 0);
  const void* variant = flags.white_print ? static_cast<const void*>(&s.white) : s.user.data();
  const int32_t scale = ScaleOf(k->walk);
  const int dims = k->dims;
  uint32_t seed = 1;
  for (auto _ : state) {
    std::array<const uint8_t*, 8> planes;
    for (int l = 0; l < 2; ++l) {
      for (int c = 0; c < dims; ++c) planes[l * dims + c] = s.planes[one_line ? 0 : l][c].data();
    }
    const uint8_t** holder = planes.data();
    const std::array<const uint8_t*, 2> intents = {s.intents[0].data(), s.intents[one_line ? 0 : 1].data()};
    k->fn(s.LutOf(dims).areas.data(), variant, buffers.data, seed++, 1, 1, scale, &holder, intents.data(),
          intents_in ? 1 : 0, 0, kWidth);
    benchmark::DoNotOptimize(buffers.data->ink_buffer);
    benchmark::ClobberMemory();
  }
  state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(state.iterations()) *
                                                   static_cast<double>(OutputPixels(k->walk)) / 1e6,
                                               benchmark::Counter::kIsRate);
}

// The floor: every output pixel of both lines one node read at the grid
// position of its own input pixel, its inks unpacked into the ink lines.
template <int Bits, int Dims>
void BareLookup(benchmark::State& state) {
  Scene& s = TheScene();
  const Lut& lut = s.LutOf(Dims);
  constexpr int kGridBits = Dims == 3 ? 6 : 5;
  const int inks = static_cast<int>(state.range(0));
  const int words = Bits == 8 ? (inks + 3) / 4 : (inks + 1) / 2;
  Buffers buffers(inks, Bits, false);
  using Elem = std::conditional_t<Bits == 8, uint8_t, uint16_t>;
  Elem* lines[kMaxInks][2];
  for (int c = 0; c < inks; ++c) {
    for (int l = 0; l < 2; ++l) {
      if constexpr (Bits == 8) {
        lines[c][l] = Int_GetInkQuantityBuf8(buffers.data, c, l);
      } else {
        lines[c][l] = Int_GetInkQuantityBuf16(buffers.data, c, l);
      }
    }
  }
  static constexpr int kShift8[4] = {0, 16, 8, 24};
  for (auto _ : state) {
    for (int l = 0; l < 2; ++l) {
      for (int x = 0; x < kWidth; ++x) {
        uint32_t index = 0;
        for (int k = 0; k < Dims; ++k) {
          index = (index << kGridBits) | (uint32_t(lut.lut->pre_table[s.planes[l][k][x]]) >> 8);
        }
        const uint32_t* node = lut.nodes.data() + std::size_t(index) * words;
        for (int c = 0; c < inks; ++c) {
          lines[c][l][x] = static_cast<Elem>(Bits == 8 ? node[c / 4] >> kShift8[c % 4] : node[c / 2] >> (16 * (c % 2)));
        }
      }
    }
    benchmark::ClobberMemory();
  }
  state.counters["Mpx/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 2 * kWidth / 1e6, benchmark::Counter::kIsRate);
}

// One benchmark per family at 4, 8 and its largest ink count, and the bare
// lookup at the same counts.
bool Registered = [] {
  std::map<std::string, std::vector<const htk::KernelInfo*>> families;
  for (const htk::KernelInfo& k : htk::kKernels) {
    std::string name = k.name;
    const std::string family = name.replace(name.find(std::to_string(k.inks) + "C", 18), std::to_string(k.inks).size(), "n");
    families[family].push_back(&k);
  }
  for (const auto& [family, members] : families) {
    for (const htk::KernelInfo* k : members) {
      if (k->inks == 4 || k->inks == 8 || k == members.back()) {
        benchmark::RegisterBenchmark((family.substr(16) + "/" + std::to_string(k->inks)).c_str(), RunKernel, k);
      }
    }
  }
  for (int inks : {4, 8, 12, 16}) {
    benchmark::RegisterBenchmark("BareLookup8B3D", BareLookup<8, 3>)->Arg(inks);
    benchmark::RegisterBenchmark("BareLookup16B3D", BareLookup<16, 3>)->Arg(inks);
    benchmark::RegisterBenchmark("BareLookup8B4D", BareLookup<8, 4>)->Arg(inks);
    benchmark::RegisterBenchmark("BareLookup16B4D", BareLookup<16, 4>)->Arg(inks);
  }
  return true;
}();

}  // namespace
