// Cached processed PNGs: path rules, writes that never leave a partial
// file, and reads that treat the cached bytes as untrusted.
#include "runtime/preview/processed_preview_png.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "imaging/formats/png/png_io.h"
#include "platform/features/platform_features.h"
#include "runtime/preview/preview_pixels.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

dtf::qtui::PreviewImage sample_image(std::int32_t w, std::int32_t h, double dpi) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  for (std::int32_t i = 0; i < w * h; ++i) {
    rgba[i * 4 + 0] = static_cast<std::uint8_t>(i * 7);
    rgba[i * 4 + 1] = 200;
    rgba[i * 4 + 2] = 10;
    rgba[i * 4 + 3] = i % 3 == 0 ? 255 : (i % 3 == 1 ? 0 : 128);
  }
  dtf::qtui::PreviewImage source;
  source.source_path = "/art.png";
  source.page_index = 2;
  source.page_count = 3;
  dtf::qtui::PreviewImage image = preview_image_from_rgba(rgba, w, h, source);
  image.dpi_x = image.dpi_y = dpi;
  return image;
}

TEST(ProcessedPreviewPng, PathKeysAndRoots) {
  EXPECT_EQ(runtime_cache_path_key(""), "");
  EXPECT_EQ(runtime_cache_path_key("/a/b/../c/x.png"), runtime_cache_path_key("/a/c/x.png"));
  EXPECT_EQ(runtime_cache_path_key("/a/b\\c.png"), "/a/b/c.png");
  EXPECT_TRUE(runtime_cache_path_is_under_root("/cache/root/rip_sources/x.png", "/cache/root"));
  EXPECT_TRUE(runtime_cache_path_is_under_root("/cache/root/x.png", "/cache/root/"));
  EXPECT_FALSE(runtime_cache_path_is_under_root("/cache/root", "/cache/root"));
  EXPECT_FALSE(runtime_cache_path_is_under_root("/cache/root2/x.png", "/cache/root"));
  EXPECT_FALSE(runtime_cache_path_is_under_root("/cache/root/../x.png", "/cache/root"));
  EXPECT_FALSE(runtime_cache_path_is_under_root("", "/cache/root"));
}

TEST(ProcessedPreviewPng, WrittenFilesReadBackWithTheirPixelsAndResolution) {
  testing::TempDir dir;
  const dtf::qtui::PreviewImage image = sample_image(7, 5, 300.0);
  EXPECT_EQ(image.source_path, "/art.png");
  EXPECT_EQ(image.page_count, 3);
  const fs::path file = dir / "rip_source_1.png";
  std::string error = "stale";
  ASSERT_TRUE(write_preview_image_png(image, file, &error, dtf::PngWriteCompression::fast)) << error;
  EXPECT_TRUE(error.empty());

  // An independent read of the file: straight RGBA at 300 DPI.
  const dtf::PngImageMeta meta = dtf::probe_png_libpng_meta(file.string());
  EXPECT_NEAR(meta.dpi_x, 300.0, 0.5);
  const dtf::RgbaRaster raw = dtf::read_png_libpng(file.string());
  EXPECT_EQ(raw.pixels, preview_image_to_rgba_unpremultiplied(image));

  const dtf::qtui::PreviewImage back = read_preview_image_png(file);
  ASSERT_TRUE(back.valid());
  EXPECT_EQ(back.active_pixels(), image.active_pixels());
  EXPECT_NEAR(back.dpi_x, 300.0, 0.5);
  EXPECT_EQ(back.source_path, file.string());
  EXPECT_EQ(back.page_count, 1);

  // DPI 0 is written as 96; nothing but the final file is left behind.
  const fs::path plain = dir / "plain.png";
  ASSERT_TRUE(write_preview_image_png(sample_image(3, 3, 0.0), plain, &error, dtf::PngWriteCompression::normal));
  EXPECT_NEAR(dtf::probe_png_libpng_meta(plain.string()).dpi_x, 96.0, 0.5);
  std::size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) entries += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 2u);
}

TEST(ProcessedPreviewPng, FailedWritesLeaveTheOldFileAndNoPartialOne) {
  testing::TempDir dir;
  const fs::path file = dir / "rip_source_2.png";
  std::string error;
  ASSERT_TRUE(write_preview_image_png(sample_image(4, 4, 300.0), file, &error, dtf::PngWriteCompression::fast));
  const std::string before = testing::read_file(file);
  EXPECT_FALSE(write_preview_image_png(dtf::qtui::PreviewImage{}, file, &error, dtf::PngWriteCompression::fast));
  EXPECT_EQ(error, "preview image is empty");
  EXPECT_FALSE(write_preview_image_png(sample_image(4, 4, 300.0), dir / "missing" / "x.png", &error,
                                       dtf::PngWriteCompression::fast));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(testing::read_file(file), before);
  EXPECT_FALSE(fs::exists(dir / "missing"));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(ProcessedPreviewPng, RobustnessAgainstMutatedCacheFiles) {
  testing::TempDir dir;
  const fs::path good = dir / "good.png";
  std::string error;
  ASSERT_TRUE(write_preview_image_png(sample_image(48, 32, 300.0), good, &error, dtf::PngWriteCompression::normal));
  const std::string original = testing::read_file(good);
  EXPECT_FALSE(read_preview_image_png(dir / "none.png").valid());
  std::uint32_t seed = 777;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 7;
  };
  const fs::path mutated = dir / "mutated.png";
  for (int round = 0; round < 300; ++round) {
    std::string bytes = original;
    if (round % 5 == 0) {
      bytes.resize(next() % bytes.size());
    } else {
      const int flips = 1 + static_cast<int>(next() % 8);
      // Past the signature, so the mutations reach chunks and pixel data.
      for (int i = 0; i < flips; ++i) bytes[8 + next() % (bytes.size() - 8)] = static_cast<char>(next());
    }
    if (round % 9 == 0) {
      // A header that claims a gigantic image (CRC left wrong or not).
      bytes.replace(16, 8, std::string("\x00\x01\x00\x00\x00\x01\x00\x00", 8));
    }
    testing::write_file(mutated, bytes);
    const dtf::qtui::PreviewImage image = read_preview_image_png(mutated);
    if (image.valid()) {
      EXPECT_LE(static_cast<std::uint64_t>(image.width) * image.height, kRuntimeCachedPreviewMaxPixels);
    } else {
      EXPECT_EQ(image.width, 0);
    }
  }
}

TEST(ProcessedPreviewPng, BackgroundRemovalOptionsFollowThePlatform) {
  dtf::BackgroundRemovalOptions options;
  options.method = static_cast<std::int32_t>(dtf::BackgroundRemovalMethod::manual_color);
  options.ai_model_path = "/models/x";
  const dtf::BackgroundRemovalOptions manual = sanitize_runtime_background_removal_ai_options(options);
  EXPECT_EQ(manual.method, options.method);
  EXPECT_EQ(manual.ai_model_path, "/models/x");
  options.method = static_cast<std::int32_t>(dtf::BackgroundRemovalMethod::auto_detect);
  const dtf::BackgroundRemovalOptions automatic = sanitize_runtime_background_removal_ai_options(options);
  if (dtf::current_platform_feature_is_supported(dtf::PlatformFeature::AiBackgroundRemoval)) {
    EXPECT_EQ(automatic.method, options.method);
  } else {
    EXPECT_EQ(automatic.method, static_cast<std::int32_t>(dtf::BackgroundRemovalMethod::flat_background));
    EXPECT_TRUE(automatic.ai_model_path.empty());
    EXPECT_EQ(automatic.preferred_device, "cpu");
  }
}

}  // namespace
}  // namespace dtf::gui::runtime
