// Alpha-only processed sources: full resolution, written row by row, a
// sound cache file reused, a broken one replaced.
#include "runtime/preview/streaming_alpha_source.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "imaging/formats/png/png_io.h"
#include "testing/fixtures/image_fixtures.h"
#include "testing/runtime/session_cache_area.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

class StreamingAlphaSource : public ::testing::Test {
 protected:
  StreamingAlphaSource() { settings.alpha_optimization_enabled = true; }

  // Opaque red inside a soft band, transparent outside (x0..x1, y0..y1).
  std::string source_png(std::uint32_t w, std::uint32_t h, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                         std::uint32_t y1, std::uint32_t inside_alpha = 255) {
    testing::PngSpec spec;
    spec.width = w;
    spec.height = h;
    spec.ppm_x = spec.ppm_y = 11811;  // 300 dpi
    const fs::path path = dir / ("source_" + std::to_string(w) + "_" + std::to_string(inside_alpha) + ".png");
    testing::write_png(path.string(), spec, [=](std::uint32_t x, std::uint32_t y, std::uint32_t c) -> std::uint32_t {
      const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
      if (c == 3) return inside ? inside_alpha : 0u;
      return c == 0 ? 255u : 0u;
    });
    return path.string();
  }
  std::string cache_file(const std::string& name) { return (cache / "rip_sources" / name).string(); }

  testing::SessionCacheArea area;
  const fs::path& cache = area.cache();
  testing::TempDir dir;
  ImageProcessingSettings settings;
};

TEST_F(StreamingAlphaSource, KeepsFullResolutionAndReusesItsFile) {
  const std::string source = source_png(640, 480, 40, 30, 600, 400);
  const std::string out = cache_file("rip_source_1.png");
  const RuntimeProcessedCropAnalysisResult first = run_runtime_streaming_alpha_source_worker(source, 0, settings, out, false);
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_FALSE(first.from_cache);
  EXPECT_EQ(first.processed_width, 640u);
  EXPECT_EQ(first.processed_height, 480u);
  EXPECT_EQ(first.crop, (SourceCropRect{40, 30, 560, 370}));
  EXPECT_TRUE(first.thumbnail.valid());
  // Read back independently: full size, 300 dpi, the box opaque.
  const dtf::RgbaRaster raw = dtf::read_png_libpng(out);
  ASSERT_EQ(raw.width, 640u);
  EXPECT_EQ(raw.pixels[(100 * 640 + 100) * 4 + 3], 255);
  EXPECT_EQ(raw.pixels[(5 * 640 + 5) * 4 + 3], 0);
  EXPECT_NEAR(dtf::probe_png_libpng_meta(out).dpi_x, 300.0, 0.03);

  const RuntimeProcessedCropAnalysisResult again = run_runtime_streaming_alpha_source_worker(source, 0, settings, out, false);
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_TRUE(again.from_cache);
  EXPECT_EQ(again.crop, first.crop);
}

TEST_F(StreamingAlphaSource, RobustnessBrokenCacheFilesAreReplaced) {
  const std::string source = source_png(120, 90, 10, 10, 100, 80);
  const std::string out = cache_file("rip_source_2.png");
  ASSERT_TRUE(run_runtime_streaming_alpha_source_worker(source, 0, settings, out, false).ok);
  const std::string good = testing::read_file(out);
  std::uint32_t seed = 99;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 9;
  };
  for (int round = 0; round < 40; ++round) {
    std::string bytes = good;
    if (round % 4 == 0) {
      bytes.resize(next() % bytes.size());  // a crash or a full disk mid-write
    } else {
      for (int i = 0; i < 4; ++i) bytes[8 + next() % (bytes.size() - 8)] = static_cast<char>(next());
    }
    testing::write_file(out, bytes);
    const RuntimeProcessedCropAnalysisResult result = run_runtime_streaming_alpha_source_worker(source, 0, settings, out, false);
    ASSERT_TRUE(result.ok) << round << ": " << result.error;
    EXPECT_EQ(result.crop, (SourceCropRect{10, 10, 90, 70})) << round;
    const dtf::RgbaRaster raw = dtf::read_png_libpng(out);
    EXPECT_EQ(raw.width, 120u) << round;
  }
  // Another size is no version of this source either.
  ASSERT_TRUE(run_runtime_streaming_alpha_source_worker(source_png(60, 45, 0, 0, 60, 45), 0, settings,
                                                       cache_file("other.png"), false).ok);
  fs::copy_file(cache_file("other.png"), out, fs::copy_options::overwrite_existing);
  const RuntimeProcessedCropAnalysisResult replaced = run_runtime_streaming_alpha_source_worker(source, 0, settings, out, false);
  ASSERT_TRUE(replaced.ok) << replaced.error;
  EXPECT_FALSE(replaced.from_cache);
}

TEST_F(StreamingAlphaSource, RefusalsLeaveNoFileBehind) {
  // Alpha below the zero threshold everywhere: all transparent after
  // optimisation, found on the last row; the writer leaves nothing.
  const std::string faint = source_png(50, 40, 0, 0, 50, 40, 20);
  const std::string out = cache_file("rip_source_3.png");
  const RuntimeProcessedCropAnalysisResult none = run_runtime_streaming_alpha_source_worker(faint, 0, settings, out, false);
  EXPECT_FALSE(none.ok);
  EXPECT_NE(none.error.find("Alpha optimization produced a fully transparent image."), std::string::npos) << none.error;
  EXPECT_FALSE(fs::exists(out));

  ImageProcessingSettings both = settings;
  both.halftone_enabled = true;
  const std::string source = source_png(50, 40, 5, 5, 45, 35);
  EXPECT_EQ(run_runtime_streaming_alpha_source_worker(source, 0, both, out, false).error,
            "Alpha optimization settings are invalid.");

  testing::TiffSpec cmyk;
  cmyk.samples = 4;
  cmyk.photometric = PHOTOMETRIC_SEPARATED;
  const std::string tiff = (dir / "cmyk.tif").string();
  testing::write_tiff(tiff, cmyk);
  EXPECT_EQ(run_runtime_streaming_alpha_source_worker(tiff, 0, settings, out, false).error,
            "Alpha source requires an RGB or grayscale raster without spot channels.");
  EXPECT_EQ(run_runtime_streaming_alpha_source_worker((dir / "none.png").string(), 0, settings, out, false).error,
            "Alpha source could not be opened.");
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace dtf::gui::runtime
