#include <gtest/gtest.h>

#include "rip/compositor/strip_compositor.h"
#include "testing/rip/compositor_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using compositor_testing::at;
using compositor_testing::cmykw_config;
using compositor_testing::place;
using compositor_testing::Rgba;
using compositor_testing::sheet_of;
using compositor_testing::solid_png;
using compositor_testing::write_rgba_png;
using compositor_testing::write_rgba_tiff;
using compositor_testing::write_tiff;
using testing::LogCapture;
using testing::ScopedEnv;
using testing::TempDir;

Rgba pattern(std::uint32_t x, std::uint32_t y) {
  return Rgba{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 3),
              static_cast<std::uint8_t>((x ^ y) & 255), static_cast<std::uint8_t>(x % 64 == 0 ? 0 : 255)};
}

StripBuffer compose_one(StripCompositor& c, const PlacedItem& item, std::uint32_t rows) {
  c.set_sheet(sheet_of({item}));
  return c.compose_strip(0, rows);
}

// The large-source rule: 2048 x 2048 streams its rows, one column fewer is
// decoded whole, and both paths draw the same pixels.
TEST(ItemBlit, LargeTiffStreamsRowsSmallerOneLoadsWhole) {
  TempDir dir;
  const std::string large = write_rgba_tiff(dir / "large.tif", 2048, 2048, pattern);
  const std::string smaller = write_rgba_tiff(dir / "smaller.tif", 2047, 2048, pattern);
  const std::string same_png = write_rgba_png(dir / "large.png", 2048, 2048, pattern);
  CompositorConfig config = cmykw_config(2.0f);
  config.emit_alpha = true;
  StripCompositor c(config);
  c.set_profile_enabled(true);

  const StripBuffer streamed = compose_one(c, place(large, 0.1f, 0.1f, 1.3f, 1.2f), 140);
  EXPECT_EQ(c.profile_stats().lowmem_items, 1u);
  EXPECT_EQ(c.profile_stats().full_load_items, 0u);

  c.reset_profile_stats();
  compose_one(c, place(smaller, 0.1f, 0.1f, 1.3f, 1.2f), 140);
  EXPECT_EQ(c.profile_stats().lowmem_items, 0u);
  EXPECT_EQ(c.profile_stats().full_load_items, 1u);

  // The same pixels decoded whole from a PNG (never large below 256 MiB).
  c.reset_profile_stats();
  const StripBuffer loaded = compose_one(c, place(same_png, 0.1f, 0.1f, 1.3f, 1.2f), 140);
  EXPECT_EQ(c.profile_stats().full_load_items, 1u);
  EXPECT_EQ(streamed.planes, loaded.planes);
  EXPECT_EQ(streamed.alpha, loaded.alpha);

  // A rotated large item is drawn from the whole image.
  c.reset_profile_stats();
  PlacedItem turned = place(large, 0.1f, 0.1f, 1.2f, 1.3f);
  turned.rotated = true;
  compose_one(c, turned, 140);
  EXPECT_EQ(c.profile_stats().lowmem_items, 0u);
  EXPECT_EQ(c.profile_stats().full_load_items, 1u);
}

TEST(ItemBlit, OutputOverridesAreReportedNotHonoured) {
  TempDir dir;
  const std::string small = solid_png(dir / "small.png", 10, 10, {0, 0, 0, 255});
  ScopedEnv force("KELMORIN_FORCE_LOW_MEMORY_IMAGES", "1");
  LogCapture log;
  StripCompositor c(cmykw_config());
  c.set_profile_enabled(true);
  compose_one(c, place(small, 0, 0, 0.1f, 0.1f), 10);
  compose_one(c, place(small, 0, 0, 0.1f, 0.1f), 10);
  EXPECT_EQ(c.profile_stats().lowmem_items, 0u);
  EXPECT_LE(log.count("RIP output env override ignored in production/release: KELMORIN_FORCE_LOW_MEMORY_IMAGES"), 1u);
}

TEST(ItemBlit, CropIsClampedToTheSource) {
  TempDir dir;
  const std::string halves = write_rgba_png(dir / "halves.png", 20, 20, [](std::uint32_t x, std::uint32_t) {
    return x < 10 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
  });
  StripCompositor c(cmykw_config());
  PlacedItem item = place(halves, 0, 0, 0.1f, 0.1f);
  item.crop = {10, 0, 1000, 1000};  // the blue half, cut at the image edge
  StripBuffer strip = compose_one(c, item, 10);
  EXPECT_EQ(at(strip, 0, 0, 0), 255);
  EXPECT_EQ(at(strip, 0, 9, 9), 255);
  EXPECT_EQ(at(strip, 1, 5, 5), 255);
  item.crop = {10, 0, 0, 5};  // no width: the whole image
  strip = compose_one(c, item, 10);
  EXPECT_EQ(at(strip, 0, 0, 0), 0);
  EXPECT_EQ(at(strip, 0, 9, 0), 255);
}

TEST(ItemBlit, CoverageReplacesEarlierInkAndTransparencyLeavesIt) {
  TempDir dir;
  const std::string red = solid_png(dir / "red.png", 10, 10, {255, 0, 0, 255});
  const std::string veil = write_rgba_png(dir / "veil.png", 10, 10, [](std::uint32_t x, std::uint32_t) {
    return Rgba{0, 0, 0, static_cast<std::uint8_t>(x < 5 ? 0 : 128)};
  });
  for (auto mode : {WhiteGenerationMode::Auto, WhiteGenerationMode::SpotOnly}) {
    CompositorConfig config = cmykw_config();
    config.white_generation_mode = mode;
    StripCompositor c(config);
    c.set_sheet(sheet_of({place(red, 0, 0, 0.1f, 0.1f), place(veil, 0, 0, 0.1f, 0.1f)}));
    const StripBuffer strip = c.compose_strip(0, 10);
    EXPECT_EQ(at(strip, 1, 2, 2), 255) << "transparent pixel leaves the red";
    EXPECT_EQ(at(strip, 1, 8, 2), 0) << "coverage 128 replaces the red";
    EXPECT_EQ(at(strip, 3, 8, 2), (255 * 128 + 127) / 255);
  }
}

TEST(ItemBlit, OpaqueRgbWithoutAlphaGetsFullWhiteAndAlpha) {
  TempDir dir;
  const std::string rgb = write_tiff(dir / "rgb.tif", 8, 8, 3, PHOTOMETRIC_RGB, {},
                                     [](std::uint32_t, std::uint32_t, std::uint16_t c) { return c == 0 ? 200 : 10; });
  CompositorConfig config = cmykw_config();
  config.emit_alpha = true;
  StripCompositor c(config);
  const StripBuffer strip = compose_one(c, place(rgb, 0, 0, 0.08f, 0.08f), 8);
  for (std::uint32_t x = 0; x < 8; ++x) {
    EXPECT_EQ(at(strip, 4, x, 3), 255);
    EXPECT_EQ(strip.alpha[3 * strip.width + x], 255);
  }
}

TEST(ItemBlit, WhiteChannelDrivesWhiteByMode) {
  TempDir dir;
  // RGB plus an unspecified extra sample, which TIFF readers take as White;
  // a byte of 0 is full white ink.
  const std::string tif = write_tiff(dir / "rgbw.tif", 4, 4, 4, PHOTOMETRIC_RGB, {EXTRASAMPLE_UNSPECIFIED},
                                     [](std::uint32_t, std::uint32_t, std::uint16_t c) { return c == 3 ? 0 : 90; });
  const std::pair<WhiteGenerationMode, std::uint8_t> cases[] = {
      {WhiteGenerationMode::Auto, 255}, {WhiteGenerationMode::SpotOnly, 255}, {WhiteGenerationMode::None, 0}};
  for (const auto& [mode, white] : cases) {
    CompositorConfig config = cmykw_config();
    config.white_generation_mode = mode;
    StripCompositor c(config);
    const StripBuffer strip = compose_one(c, place(tif, 0, 0, 0.04f, 0.04f), 4);
    EXPECT_EQ(at(strip, 4, 1, 1), white) << white_generation_mode_to_string(mode);
    const bool explicit_white = mode != WhiteGenerationMode::None;
    EXPECT_EQ(strip.explicit_white[strip.width + 1], explicit_white ? 255 : 0);
  }
}

TEST(ItemBlit, CmykPreviewColours) {
  TempDir dir;
  const std::string cmyk = write_tiff(dir / "cmyk.tif", 2, 1, 4, PHOTOMETRIC_SEPARATED, {},
                                      [](std::uint32_t x, std::uint32_t, std::uint16_t c) {
                                        return static_cast<std::uint8_t>(x == 0 && c == 3 ? 255 : 0);
                                      });
  CompositorConfig config = cmykw_config();
  config.emit_alpha = config.emit_srgb = true;
  StripCompositor c(config);
  const StripBuffer strip = compose_one(c, place(cmyk, 0, 0, 0.02f, 0.01f), 1);
  EXPECT_EQ(std::vector<std::uint8_t>(strip.srgb.begin(), strip.srgb.begin() + 6),
            (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255}));
  EXPECT_EQ(at(strip, 3, 0, 0), 255);
  EXPECT_EQ(at(strip, 3, 1, 0), 0);
}

TEST(ItemBlit, QuarterTurnPutsTheLeftColumnOnTop) {
  TempDir dir;
  const std::string pair = write_rgba_png(dir / "pair.png", 2, 1, [](std::uint32_t x, std::uint32_t) {
    return x == 0 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
  });
  StripCompositor c(cmykw_config());
  PlacedItem item = place(pair, 0, 0, 0.1f, 0.2f);
  item.rotated = true;
  const StripBuffer strip = compose_one(c, item, 20);
  EXPECT_EQ(at(strip, 2, 5, 2), 255) << "red (yellow ink) on top";
  EXPECT_EQ(at(strip, 0, 5, 17), 255) << "blue (cyan ink) below";
}

TEST(ItemBlit, UpscaledHardEdgedAlphaKeepsTwoLevelWhite) {
  TempDir dir;
  const std::string hard = write_rgba_png(dir / "hard.png", 2, 1, [](std::uint32_t x, std::uint32_t) {
    return Rgba{0, 0, 0, static_cast<std::uint8_t>(x == 0 ? 0 : 255)};
  });
  const std::string soft = write_rgba_png(dir / "soft.png", 2, 1, [](std::uint32_t x, std::uint32_t) {
    return Rgba{0, 0, 0, static_cast<std::uint8_t>(x == 0 ? 0 : 200)};
  });
  CompositorConfig config = cmykw_config();
  config.white_generation_mode = WhiteGenerationMode::Alpha;
  auto whites = [&](const std::string& path) {
    StripCompositor c(config);
    const StripBuffer strip = compose_one(c, place(path, 0, 0, 0.2f, 0.01f), 1);
    return std::vector<std::uint8_t>(strip.planes[4].begin(), strip.planes[4].begin() + 20);
  };
  for (std::uint8_t v : whites(hard)) EXPECT_TRUE(v == 0 || v == 255) << int(v);
  const auto smooth = whites(soft);
  EXPECT_TRUE(std::any_of(smooth.begin(), smooth.end(), [](std::uint8_t v) { return v > 0 && v < 200; }));
}

TEST(ItemBlit, UnopenableSourceFailsTheStrip) {
  TempDir dir;
  testing::write_file(dir / "junk.png", "not a png");
  StripCompositor c(cmykw_config());
  LogCapture log;
  c.set_sheet(sheet_of({place((dir / "junk.png").string(), 0, 0, 0.1f, 0.1f)}));
  try {
    c.compose_strip(0, 10);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(
        std::string(e.what()).rfind("StripCompositor: cannot render source '" + (dir / "junk.png").string() + "': ", 0),
        0u)
        << e.what();
  }
  EXPECT_TRUE(log.has("StripCompositor: cannot open raster source: "));
}

}  // namespace
}  // namespace dtf
