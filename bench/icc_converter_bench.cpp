// The colour converter turning 8-bit and 16-bit RGB into a CMYK printer
// profile's channels, next to a bare Little CMS transform of the same
// pixels with the same profiles, intent and flags: the converter's own cost
// is the gap between the two. Each runs on one thread and on all hardware
// threads, one converter (or transform) per thread as the compositor uses
// them. The profile is a CLUT-based printer profile built with Little CMS.

#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/logger.h"
#include "imaging/colour/icc_converter.h"
#include "testing/fixtures/icc_test_profiles.h"

namespace {

constexpr std::uint32_t kPixels = 1 << 20;  // one megapixel per iteration
constexpr std::uint32_t kRow = 4096;        // pixels per conversion call, as a strip row

struct Fixture {
  std::filesystem::path dir;
  dtf::IccSettings settings;
  std::vector<std::uint8_t> rgb8;
  std::vector<std::uint16_t> rgb16;
  std::vector<std::uint8_t> profile;

  Fixture() {
    // Each converter logs its initialisation; keep the table readable.
    dtf::Logger::instance().configure_category_filters("*:warn");
    dir = std::filesystem::temp_directory_path() / ("zuvra-icc-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    dtf::testing::PrinterProfileSpec recipe;
    recipe.grid = 17;
    profile = dtf::testing::printer_profile(recipe);
    const std::string path = (dir / "printer.icc").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(profile.data()),
                                                static_cast<std::streamsize>(profile.size()));
    settings.enabled = true;
    settings.output_profile = path;
    settings.intent = INTENT_RELATIVE_COLORIMETRIC;
    settings.use_bpc = true;
    rgb8.resize(static_cast<std::size_t>(kPixels) * 3);
    rgb16.resize(rgb8.size());
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < rgb8.size(); ++i) {
      state = state * 1664525u + 1013904223u;  // LCG: reproducible, cache-unfriendly colours
      rgb8[i] = static_cast<std::uint8_t>(state >> 24);
      rgb16[i] = static_cast<std::uint16_t>(state >> 16);
    }
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void report(benchmark::State& state) {
  state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPixels / 1e6,
                                               benchmark::Counter::kIsRate);
}

template <typename Sample, typename Convert>
void run_rows(benchmark::State& state, const std::vector<Sample>& pixels, Convert&& convert) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kRow) * 4);
  for (auto _ : state) {
    for (std::uint32_t first = 0; first < kPixels; first += kRow) convert(pixels.data() + first * 3, out.data(), kRow);
    benchmark::DoNotOptimize(out.data());
  }
  report(state);
}

void BM_IccConverter_Rgb8(benchmark::State& state) {
  Fixture& f = fixture();
  dtf::IccConverter converter;
  if (!converter.init_rgb_to_cmyk(f.settings)) state.SkipWithError("converter init failed");
  run_rows(state, f.rgb8, [&](const std::uint8_t* in, std::uint8_t* out, std::uint32_t n) {
    converter.convert_rgb_to_output(in, out, n);
  });
}

void BM_IccConverter_Rgb16(benchmark::State& state) {
  Fixture& f = fixture();
  dtf::IccConverter converter;
  if (!converter.init_rgb_to_cmyk(f.settings)) state.SkipWithError("converter init failed");
  run_rows(state, f.rgb16, [&](const std::uint16_t* in, std::uint8_t* out, std::uint32_t n) {
    converter.convert_rgb16_to_output(in, out, n);
  });
}

// The baseline: the transform Little CMS builds for the same request.
cmsHTRANSFORM bare_transform(cmsUInt32Number input_format) {
  Fixture& f = fixture();
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE out = cmsOpenProfileFromMem(f.profile.data(), static_cast<cmsUInt32Number>(f.profile.size()));
  cmsHTRANSFORM t = cmsCreateTransform(srgb, input_format, out, TYPE_CMYK_8, f.settings.intent,
                                       cmsFLAGS_BLACKPOINTCOMPENSATION);
  cmsCloseProfile(srgb);
  cmsCloseProfile(out);
  return t;
}

void BM_BareLittleCms_Rgb8(benchmark::State& state) {
  cmsHTRANSFORM t = bare_transform(TYPE_RGB_8);
  run_rows(state, fixture().rgb8,
           [&](const std::uint8_t* in, std::uint8_t* out, std::uint32_t n) { cmsDoTransform(t, in, out, n); });
  cmsDeleteTransform(t);
}

void BM_BareLittleCms_Rgb16(benchmark::State& state) {
  cmsHTRANSFORM t = bare_transform(TYPE_RGB_16);
  run_rows(state, fixture().rgb16,
           [&](const std::uint16_t* in, std::uint8_t* out, std::uint32_t n) { cmsDoTransform(t, in, out, n); });
  cmsDeleteTransform(t);
}

const int kAllThreads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

}  // namespace

BENCHMARK(BM_IccConverter_Rgb8)->Threads(1)->Threads(kAllThreads)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLittleCms_Rgb8)->Threads(1)->Threads(kAllThreads)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IccConverter_Rgb16)->Threads(1)->Threads(kAllThreads)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLittleCms_Rgb16)->Threads(1)->Threads(kAllThreads)->UseRealTime()->Unit(benchmark::kMillisecond);
