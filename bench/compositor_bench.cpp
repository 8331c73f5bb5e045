// Composing a sheet through the strip compositor: source Mpx/s (placed item
// pixels drawn per second, source decode, resampling and colour conversion
// included) with ICC off and on, on one thread and on all threads. Caches
// are cleared before every pass, so each pass decodes and prepares every
// item again. Next to it, a bare Little CMS RGB -> CMYK transform of the
// same number of pixels through the same profile (the converter tests'
// printer profile).

#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "rip/compositor/strip_compositor.h"
#include "testing/fixtures/icc_test_profiles.h"

namespace {

constexpr std::uint32_t kSourceWidth = 1600;
constexpr std::uint32_t kSourceHeight = 1200;
constexpr std::uint32_t kDpi = 300;
constexpr std::uint32_t kStripRows = 512;
constexpr int kItems = 8;
constexpr float kItemWidthIn = 4.0f;  // 1200 x 900 px on the grid: each source is shrunk
constexpr float kItemHeightIn = 3.0f;

std::uint8_t sample(std::uint32_t x, std::uint32_t y, std::uint32_t c, int variant) {
  return static_cast<std::uint8_t>((x * (3 + variant) + y * 5 + c * 71) ^ (x >> 4) ^ (y >> 3));
}

struct Fixture {
  std::filesystem::path dir;
  std::string profile;
  std::vector<std::string> sources;
  bool profile_ok = false;

  Fixture() {
    dir = std::filesystem::temp_directory_path() / ("zuvra-compositor-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    profile = (dir / "cmyk.icc").string();
    try {
      const std::vector<std::uint8_t> bytes = dtf::testing::printer_profile(dtf::testing::PrinterProfileSpec{});
      std::ofstream(profile, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
      profile_ok = true;
    } catch (const std::exception&) {
      profile_ok = false;
    }
    for (int v = 0; v < 4; ++v) {
      const std::string path = (dir / ("art" + std::to_string(v) + ".tif")).string();
      TIFF* t = TIFFOpen(path.c_str(), "w");
      const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
      TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kSourceWidth);
      TIFFSetField(t, TIFFTAG_IMAGELENGTH, kSourceHeight);
      TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 4);
      TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
      std::vector<std::uint8_t> row(static_cast<std::size_t>(kSourceWidth) * 4);
      for (std::uint32_t y = 0; y < kSourceHeight; ++y) {
        for (std::uint32_t x = 0; x < kSourceWidth; ++x) {
          for (std::uint32_t c = 0; c < 3; ++c) row[x * 4 + c] = sample(x, y, c, v);
          row[x * 4 + 3] = (x < 40 || y < 40) ? static_cast<std::uint8_t>(x + y) : 255;
        }
        TIFFWriteScanline(t, row.data(), y, 0);
      }
      TIFFClose(t);
      sources.push_back(path);
    }
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

dtf::Sheet bench_sheet() {
  dtf::Sheet sheet;
  for (int i = 0; i < kItems; ++i) {
    dtf::PlacedItem item;
    item.source_path = fixture().sources[static_cast<std::size_t>(i % 4)];
    item.x_in = static_cast<float>(i % 2) * (kItemWidthIn + 0.5f);
    item.y_in = static_cast<float>(i / 2) * (kItemHeightIn + 0.5f);
    item.width_in = kItemWidthIn;
    item.height_in = kItemHeightIn;
    sheet.items.push_back(item);
  }
  return sheet;
}

// state.range(0): ICC off (0) or on (1); state.range(1): one thread (1) or
// all threads (0).
void BM_CompositorSource(benchmark::State& state) {
  const bool icc_on = state.range(0) != 0;
  const bool one_thread = state.range(1) != 0;
  if (icc_on && !fixture().profile_ok) {
    state.SkipWithError("cannot build the benchmark CMYK profile");
    return;
  }
  const unsigned threads = std::min(16u, std::max(1u, std::thread::hardware_concurrency()));
  setenv("KELMORIN_PARALLEL_COMPOSE_ITEMS", one_thread ? "off" : "force", 1);
  setenv("KELMORIN_COMPOSE_THREADS", std::to_string(threads).c_str(), 1);

  dtf::CompositorConfig config;
  config.sheet_width_in = 2 * kItemWidthIn + 0.5f;
  config.source_dpi = kDpi;
  config.strip_height = kStripRows;
  config.channels = 5;
  config.white_generation_mode = dtf::WhiteGenerationMode::Auto;
  config.color_resampling = dtf::ResamplingMode::Smooth;
  config.color_linear_light = true;
  config.annotations.item_labels_enabled = false;
  config.annotations.sheet_label_enabled = false;
  dtf::StripCompositor compositor(config);
  compositor.set_sheet(bench_sheet());
  dtf::IccSettings icc;
  icc.enabled = icc_on;
  icc.output_profile = icc_on ? fixture().profile : std::string();
  const std::uint32_t height = compositor.image_h_px();
  compositor.set_profile_enabled(true);

  for (auto _ : state) {
    state.PauseTiming();
    compositor.set_config(config);  // empties every cache
    compositor.set_icc(icc);
    compositor.reset_profile_stats();
    state.ResumeTiming();
    for (std::uint32_t y = 0; y < height; y += kStripRows) {
      const dtf::StripBuffer strip = compositor.compose_strip(y, std::min(kStripRows, height - y));
      benchmark::DoNotOptimize(strip.planes.data());
    }
  }
  const double mpx = kItems * static_cast<double>(kItemWidthIn * kDpi) * (kItemHeightIn * kDpi) / 1e6;
  state.counters["source_Mpx"] = benchmark::Counter(mpx * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["threads"] = one_thread ? 1 : threads;
  // Where the last pass spent its time, summed over threads.
  const dtf::StripCompositorProfileStats stats = compositor.profile_stats();
  state.counters["decode_ms"] = static_cast<double>(stats.image_load_ns) / 1e6;
  state.counters["convert_ms"] = static_cast<double>(stats.color_convert_ns) / 1e6;
  unsetenv("KELMORIN_PARALLEL_COMPOSE_ITEMS");
  unsetenv("KELMORIN_COMPOSE_THREADS");
}

// The floor of ICC on: one Little CMS transform over the same pixel count.
void BM_BareLcmsRgbToCmyk(benchmark::State& state) {
  if (!fixture().profile_ok) {
    state.SkipWithError("cannot build the benchmark CMYK profile");
    return;
  }
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE cmyk = cmsOpenProfileFromFile(fixture().profile.c_str(), "r");
  cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_8, cmyk, TYPE_CMYK_8, INTENT_RELATIVE_COLORIMETRIC, 0);
  const std::size_t pixels = static_cast<std::size_t>(kItemWidthIn * kDpi) * (kItemHeightIn * kDpi);
  std::vector<std::uint8_t> in(pixels * 3), out(pixels * 4);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 31);
  for (auto _ : state) {
    for (int i = 0; i < kItems; ++i) cmsDoTransform(t, in.data(), out.data(), static_cast<cmsUInt32Number>(pixels));
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["source_Mpx"] =
      benchmark::Counter(kItems * static_cast<double>(pixels) / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
  cmsDeleteTransform(t);
  cmsCloseProfile(cmyk);
  cmsCloseProfile(srgb);
}

BENCHMARK(BM_CompositorSource)
    ->ArgNames({"icc", "one_thread"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BareLcmsRgbToCmyk)->Unit(benchmark::kMillisecond);

}  // namespace
