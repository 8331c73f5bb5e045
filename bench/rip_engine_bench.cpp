// Screening throughput of the RIP engine, in device megapixels per second
// per channel, for every screening path on one thread and on all threads,
// next to a plain copy of a plane of the same device size.
//
//   build/bin/rip_engine_bench --benchmark_counters_tabular=true
//
// One strip of 8 x 1.7 inches composed at 300 dpi, screened to 720 x 1800
// dpi (the default print mode). The masks come from bin/bn_cache.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "rip/engine/rip_engine.h"

namespace {

using dtf::RipConfig;
using dtf::RipEngine;

constexpr std::uint32_t kSrcDpi = 300;
constexpr std::uint32_t kXDpi = 720;
constexpr std::uint32_t kYDpi = 1800;
constexpr std::uint32_t kWidth = 2400;  // 8 inches
constexpr std::uint32_t kRows = 512;    // 1.7 inches
constexpr std::int32_t kColour = 0;
constexpr std::int32_t kWhite = 4;

enum class Path { smooth, hard, white_special, production_choke, adaptive_choke, hybrid_choke };

const char* path_name(Path p) {
  switch (p) {
    case Path::smooth: return "smooth";
    case Path::hard: return "hard";
    case Path::white_special: return "white_special";
    case Path::production_choke: return "production_choke";
    case Path::adaptive_choke: return "adaptive_choke";
    case Path::hybrid_choke: return "hybrid_choke";
  }
  return "?";
}

// Artwork-like planes: gradients inside rounded blobs, empty film between.
struct Scene {
  std::vector<std::uint8_t> colour;
  std::vector<std::uint8_t> white;
  std::vector<std::uint8_t> occupancy;
  Scene() : colour(std::size_t{kWidth} * kRows), white(colour.size()), occupancy(colour.size()) {
    std::mt19937 rng(42);
    for (std::uint32_t y = 0; y < kRows; ++y) {
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const std::size_t i = std::size_t{y} * kWidth + x;
        const int cx = static_cast<int>(x % 300) - 150;
        const int cy = static_cast<int>(y % 256) - 128;
        const bool inside = cx * cx + cy * cy < 120 * 120;
        colour[i] = inside ? static_cast<std::uint8_t>((x + 2 * y + (rng() & 7)) & 0xFF) : 0;
        white[i] = inside ? 255 : 0;
        occupancy[i] = colour[i] >= 3 ? 255 : 0;
      }
    }
  }
};

const Scene& scene() {
  static const Scene s;
  return s;
}

unsigned all_threads() { return std::max(1u, std::min(64u, std::thread::hardware_concurrency())); }

RipConfig config_for(Path path, unsigned threads) {
  RipConfig c;
  c.src_dpi = kSrcDpi;
  c.x_dpi = kXDpi;
  c.y_dpi = kYDpi;
  c.n_channels = 5;
  c.performance.mode = dtf::RipPerformanceMode::manual;
  c.performance.parallel_rows = threads > 1 ? dtf::RipPerformanceSwitch::enabled : dtf::RipPerformanceSwitch::disabled;
  c.performance.row_threads = threads;
  c.color_resampling = path == Path::hard ? dtf::ResamplingMode::Hard : dtf::ResamplingMode::Smooth;
  c.white_resampling = path == Path::white_special ? dtf::ResamplingMode::Hard : dtf::ResamplingMode::Smooth;
  if (path == Path::production_choke || path == Path::adaptive_choke || path == Path::hybrid_choke) {
    c.choke_enabled = true;
    c.choke_amount_px_300 = 1.0f;
    c.color_choke_strategy = dtf::ColorChokeStrategy::production;
    c.white_choke_algorithm = path == Path::adaptive_choke ? dtf::RipWhiteChokeAlgorithm::adaptive
                              : path == Path::hybrid_choke ? dtf::RipWhiteChokeAlgorithm::hybrid
                                                           : dtf::RipWhiteChokeAlgorithm::production;
  }
  return c;
}

void set_rate(benchmark::State& state, std::uint64_t device_pixels) {
  state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(device_pixels) * static_cast<double>(state.iterations()) / 1e6,
                                               benchmark::Counter::kIsRate);
  state.counters["dev_Mpx"] = static_cast<double>(device_pixels) / 1e6;
}

// The baseline: copying a device plane of the same size.
void BM_MemcpyPlane(benchmark::State& state) {
  const RipEngine engine(config_for(Path::smooth, 1), RipEngine::Stage::screened);
  const dtf::DropMap reference = engine.process_strip(scene().colour.data(), kWidth, kRows, 0, kRows, kColour);
  std::vector<std::uint8_t> target(reference.data.size());
  for (auto _ : state) {
    std::memcpy(target.data(), reference.data.data(), target.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  set_rate(state, reference.data.size());
}
BENCHMARK(BM_MemcpyPlane)->UseRealTime()->Unit(benchmark::kMillisecond);

// One channel of one strip; choke contexts are built once per strip by the
// driver and shared by its channels, so they are built outside the loop.
void BM_Screen(benchmark::State& state) {
  const auto path = static_cast<Path>(state.range(0));
  const unsigned threads = state.range(1) == 0 ? 1u : all_threads();
  const RipEngine engine(config_for(path, threads), RipEngine::Stage::screened);
  const Scene& s = scene();
  const bool white = path == Path::white_special || path == Path::adaptive_choke || path == Path::hybrid_choke;
  const std::int32_t channel = white ? kWhite : kColour;
  const std::uint8_t* plane = white ? s.white.data() : s.colour.data();
  const std::uint8_t* occupancy = path == Path::production_choke ? s.occupancy.data() : nullptr;
  RipEngine::DeviceDomainChokeContext ctx;
  const bool choke = path == Path::production_choke || path == Path::adaptive_choke || path == Path::hybrid_choke;
  if (choke) {
    ctx = engine.build_device_domain_choke_context(s.occupancy.data(), kWidth, kRows, 0, kRows, nullptr,
                                                   white ? s.white.data() : nullptr,
                                                   static_cast<const std::uint8_t*>(nullptr));
  }
  RipEngine::ProcessScratch scratch;
  std::uint64_t pixels = 0;
  for (auto _ : state) {
    const dtf::DropMap out = engine.process_strip(plane, kWidth, kRows, 0, kRows, channel, occupancy, nullptr,
                                                  choke ? &ctx : nullptr, &scratch);
    pixels = out.data.size();
    benchmark::DoNotOptimize(out.data.data());
  }
  state.SetLabel(std::string(path_name(path)) + (threads == 1 ? " 1 thread" : " all threads"));
  set_rate(state, pixels);
}
BENCHMARK(BM_Screen)
    ->ArgsProduct({{static_cast<int>(Path::smooth), static_cast<int>(Path::hard), static_cast<int>(Path::white_special),
                    static_cast<int>(Path::production_choke), static_cast<int>(Path::adaptive_choke),
                    static_cast<int>(Path::hybrid_choke)},
                   {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The per-strip choke context, shared by every channel of the strip.
void BM_ChokeContext(benchmark::State& state) {
  const auto path = static_cast<Path>(state.range(0));
  const unsigned threads = state.range(1) == 0 ? 1u : all_threads();
  const RipEngine engine(config_for(path, threads), RipEngine::Stage::screened);
  const Scene& s = scene();
  const bool white = path != Path::production_choke;
  std::uint64_t pixels = 0;
  for (auto _ : state) {
    const auto ctx = engine.build_device_domain_choke_context(s.occupancy.data(), kWidth, kRows, 0, kRows, nullptr,
                                                              white ? s.white.data() : nullptr,
                                                              static_cast<const std::uint8_t*>(nullptr));
    pixels = std::uint64_t{ctx.width} * ctx.height;
    benchmark::DoNotOptimize(ctx.coverage.data());
  }
  state.SetLabel(std::string(path_name(path)) + (threads == 1 ? " 1 thread" : " all threads"));
  set_rate(state, pixels);
}
BENCHMARK(BM_ChokeContext)
    ->ArgsProduct({{static_cast<int>(Path::production_choke), static_cast<int>(Path::adaptive_choke),
                    static_cast<int>(Path::hybrid_choke)},
                   {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
