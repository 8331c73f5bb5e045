#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "rip/compositor/strip_compositor.h"
#include "testing/rip/compositor_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using compositor_testing::cmykw_config;
using compositor_testing::place;
using compositor_testing::sheet_of;
using compositor_testing::solid_png;
using testing::TempDir;

TEST(CompositorSourceKeys, KeysFollowTheFileNotItsSpelling) {
  TempDir dir;
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "b");
  const std::string path = solid_png(dir / "b" / "art.png", 4, 4, {1, 2, 3, 255});
  StripCompositor c(cmykw_config());
  const auto direct = c.make_source_cache_key({path, 0}, true);
  const auto detour = c.make_source_cache_key({(dir / "a" / ".." / "b" / "art.png").string(), 0}, true);
  EXPECT_TRUE(direct.cacheable);
  EXPECT_EQ(direct.text, detour.text);
  EXPECT_NE(direct.text.find("png_color_v1=0|"), std::string::npos);
  EXPECT_NE(direct.text.find("|fast_sig=16:"), std::string::npos);

  const auto preserved = c.make_source_cache_key({path, 0}, false);
  EXPECT_NE(preserved.text, direct.text);
  EXPECT_NE(preserved.text.find("preserve_source_alpha=1|"), std::string::npos);
  EXPECT_NE(c.make_source_cache_key({path, 1}, true).text, direct.text);

  // A new modification time is a new key: stale entries are never reused.
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
  EXPECT_NE(c.make_source_cache_key({path, 0}, true).text, direct.text);

  const auto missing = c.make_source_cache_key({(dir / "gone.png").string(), 0}, true);
  EXPECT_FALSE(missing.cacheable);
  EXPECT_TRUE(missing.text.size() >= 12 && missing.text.compare(missing.text.size() - 12, 12, "missing=1:1|") == 0)
      << missing.text;
}

TEST(CompositorSourceKeys, IccSettingsChangeThePngColourPart) {
  TempDir dir;
  const std::string path = solid_png(dir / "art.png", 4, 4, {1, 2, 3, 255});
  StripCompositor c(cmykw_config());
  IccSettings icc;
  icc.enabled = true;
  icc.output_profile = "/printer.icc";
  c.set_icc(icc);
  EXPECT_NE(c.make_source_cache_key({path, 0}, true).text.find("png_color_v1=1|"), std::string::npos);
  icc.input_rgb_profile = "/in.icc";
  c.set_icc(icc);
  EXPECT_NE(c.make_source_cache_key({path, 0}, true).text.find("png_color_v1=2|"), std::string::npos);
}

TEST(CompositorCaches, ImageCacheKeepsTheNewestAndStaysWithinItsBounds) {
  TempDir dir;
  StripCompositor c(cmykw_config());
  std::vector<std::string> paths;
  std::vector<std::shared_ptr<const LoadedImage>> images;
  for (int i = 0; i < 33; ++i) {
    paths.push_back(
        solid_png(dir / ("i" + std::to_string(i) + ".png"), 8, 8, {static_cast<std::uint8_t>(i), 0, 0, 255}));
    const auto key = c.make_source_cache_key({paths.back(), 0}, true);
    images.push_back(c.get_or_load_image({paths.back(), 0}, key, true));
    // The newest image is always cached: a second request returns it.
    EXPECT_EQ(c.get_or_load_image({paths.back(), 0}, key, true), images.back());
  }
  int cached = 0;
  for (int i = 0; i < 33; ++i) {
    const auto key = c.make_source_cache_key({paths[static_cast<std::size_t>(i)], 0}, true);
    if (c.get_or_load_image({paths[static_cast<std::size_t>(i)], 0}, key, true) == images[static_cast<std::size_t>(i)])
      ++cached;
  }
  EXPECT_LE(cached, 32);

  // A byte cap of one image's worth keeps only the newest.
  CompositorCacheByteCaps caps;
  caps.images = 300;
  c.set_cache_byte_caps(caps);
  c.clear_image_cache();
  const auto k0 = c.make_source_cache_key({paths[0], 0}, true);
  const auto k1 = c.make_source_cache_key({paths[1], 0}, true);
  const auto first = c.get_or_load_image({paths[0], 0}, k0, true);
  const auto second = c.get_or_load_image({paths[1], 0}, k1, true);
  EXPECT_EQ(c.get_or_load_image({paths[1], 0}, k1, true), second);
  EXPECT_NE(c.get_or_load_image({paths[0], 0}, k0, true), first) << "evicted by the byte cap";
}

TEST(CompositorCaches, PreparedRastersAreSharedByCopiesAndBoundedByBytes) {
  TempDir dir;
  const std::string path = solid_png(dir / "art.png", 20, 20, {0, 100, 200, 255});
  StripCompositor c(cmykw_config(4.0f));
  PlacedItem a = place(path, 0, 0, 0.5f, 0.5f);
  PlacedItem b = place(path, 1, 0, 0.5f, 0.5f);
  c.set_sheet(sheet_of({a, b}));
  const auto key = c.make_source_cache_key({path, 0}, true);
  const auto ra = c.get_or_prepare_item_raster(a, key, 50, 50, nullptr);
  ASSERT_TRUE(ra);
  EXPECT_EQ(c.get_or_prepare_item_raster(b, key, 50, 50, nullptr), ra) << "a second copy reuses the raster";
  PlacedItem cropped = b;
  cropped.crop = {2, 2, 10, 10};
  EXPECT_NE(c.get_or_prepare_item_raster(cropped, key, 50, 50, nullptr), ra);
  EXPECT_EQ(ra->copy_mode, 2);
  EXPECT_FALSE(c.get_or_prepare_item_raster(a, key, 0, 50, nullptr));
  EXPECT_FALSE(c.get_or_prepare_item_raster(a, key, 50331649, 1, nullptr));
  EXPECT_FALSE(
      c.get_or_prepare_item_raster(a, c.make_source_cache_key({(dir / "gone.png").string(), 0}, true), 5, 5, nullptr));
  CompositorConfig srgb = cmykw_config(4.0f);
  srgb.emit_srgb = true;
  c.set_config(srgb);
  EXPECT_FALSE(c.get_or_prepare_item_raster(a, key, 50, 50, nullptr));

  StripCompositor capped(cmykw_config(4.0f));
  CompositorCacheByteCaps caps;
  caps.prepared_rasters = ra->memory_bytes();
  capped.set_cache_byte_caps(caps);
  const auto first = capped.get_or_prepare_item_raster(a, key, 50, 50, nullptr);
  const auto other = capped.get_or_prepare_item_raster(a, key, 40, 40, nullptr);
  EXPECT_EQ(capped.get_or_prepare_item_raster(a, key, 40, 40, nullptr), other);
  EXPECT_NE(capped.get_or_prepare_item_raster(a, key, 50, 50, nullptr), first);
}

TEST(CompositorCaches, MalformedPreparedRasterIsDeclined) {
  StripCompositor c(cmykw_config());
  StripCompositor::PreparedItemRaster r;
  r.width = r.height = 2;
  r.coverage.assign(4, 1);
  r.row_begin = r.row_end = {0, 0};
  r.row_full = {0, 0};
  r.planes = {std::vector<std::uint8_t>(4), std::vector<std::uint8_t>(3)};
  StripBuffer strip;
  strip.width = strip.height = 4;
  strip.plane_count = 2;
  strip.allocate();
  EXPECT_FALSE(c.blit_prepared_item(r, place("x", 0, 0, 0.02f, 0.02f), strip, 0, 4, 0, 2, nullptr, 0, 0));
  r.planes[1].resize(4);
  EXPECT_TRUE(c.blit_prepared_item(r, place("x", 0, 0, 0.02f, 0.02f), strip, 0, 4, 0, 2, nullptr, 0, 0));
}

TEST(CompositorCaches, UseMutexIsSharedPerKeyWhileAlive) {
  TempDir dir;
  const std::string path = solid_png(dir / "art.png", 2, 2, {0, 0, 0, 255});
  StripCompositor c(cmykw_config());
  const auto key = c.make_source_cache_key({path, 0}, true);
  const auto m1 = c.get_raster_source_use_mutex(key);
  EXPECT_EQ(c.get_raster_source_use_mutex(key), m1);
  StripCompositor::SourceCacheKey uncacheable{"x", false};
  EXPECT_NE(c.get_raster_source_use_mutex(uncacheable), c.get_raster_source_use_mutex(uncacheable));
}

TEST(CompositorSourceAlpha, PremultipliedCmykAndSeparatedCoverage) {
  ImageProcessingSettings off;
  std::string error;
  std::vector<std::uint8_t> px = {200, 0, 0, 0, 100};
  EXPECT_FALSE(optimize_rip_source_alpha(px, 5, 4, -1, off, error, 2));
  EXPECT_EQ(error, "A premultiplied CMYK TIFF ink sample exceeds its alpha.");
  px = {50, 100, 0, 10, 100, 9, 9, 9, 9, 0};
  ASSERT_TRUE(optimize_rip_source_alpha(px, 5, 4, -1, off, error, 2));
  EXPECT_EQ(px, (std::vector<std::uint8_t>{128, 255, 0, 26, 100, 0, 0, 0, 0, 0}));
  std::vector<std::uint8_t> four = {1, 2, 3, 4};
  EXPECT_FALSE(optimize_rip_source_alpha(four, 4, 3, -1, off, error, 2));
  EXPECT_EQ(error, "Invalid associated CMYK TIFF sample layout.");

  ImageProcessingSettings ramp;
  ramp.alpha_optimization_enabled = true;
  ramp.alpha_zero_threshold_pct = 50.0f;
  ramp.alpha_max_threshold_pct = 50.0f;
  // Grey, alpha, separated coverage: both opacity channels take one ramp.
  std::vector<std::uint8_t> pdf = {10, 0, 200, 100, 0, 0, 130, 0, 40};
  ASSERT_TRUE(optimize_rip_source_alpha(pdf, 3, 1, 2, ramp, error, 0));
  EXPECT_EQ(pdf, (std::vector<std::uint8_t>{10, 0, 255, 100, 0, 0, 130, 0, 0}));
  EXPECT_FALSE(optimize_rip_source_alpha(pdf, 3, 1, 3, ramp, error, 0));
  EXPECT_EQ(error, "Invalid separated PDF coverage channel layout");
}

TEST(CompositorSourceAlpha, LoadedImagesAreOptimisedOnlyWhenAllowed) {
  TempDir dir;
  const std::string path = solid_png(dir / "soft.png", 4, 4, {9, 9, 9, 100});
  CompositorConfig config = cmykw_config();
  config.image_processing.alpha_optimization_enabled = true;
  config.image_processing.alpha_zero_threshold_pct = 50.0f;
  config.image_processing.alpha_max_threshold_pct = 50.0f;
  StripCompositor c(config);
  const auto optimised = c.get_or_load_image({path, 0}, c.make_source_cache_key({path, 0}, true), true);
  const auto kept = c.get_or_load_image({path, 0}, c.make_source_cache_key({path, 0}, false), false);
  EXPECT_EQ(optimised->pixels[3], 0);
  EXPECT_EQ(kept->pixels[3], 100);
  config.image_processing.alpha_zero_threshold_pct = 90.0f;  // above the maximum: invalid
  c.set_config(config);
  try {
    c.get_or_load_image({path, 0}, c.make_source_cache_key({path, 0}, true), true);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Alpha optimization failed: Invalid alpha optimization:", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace dtf
