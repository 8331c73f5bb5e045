#include <gtest/gtest.h>

#include "imaging/effects/alpha_crop.h"
#include "imaging/formats/png/png_io.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

std::vector<std::uint8_t> rgba_with_visible_box(std::uint32_t w, std::uint32_t h, std::uint32_t x0, std::uint32_t y0,
                                                std::uint32_t x1, std::uint32_t y1) {
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 0);
  for (std::uint32_t y = y0; y <= y1; ++y) {
    for (std::uint32_t x = x0; x <= x1; ++x) rgba[(std::size_t{y} * w + x) * 4 + 3] = 9;
  }
  return rgba;
}

TEST(AlphaCrop, BoundsOfTheVisiblePixels) {
  testing::TempDir dir;
  const std::string png = (dir / "a.PNG").string();
  ASSERT_TRUE(write_png_wic(png, 100, 80, 300.0f, rgba_with_visible_box(100, 80, 10, 5, 19, 9)));
  EXPECT_EQ(analyze_source_alpha_crop_file(png), (SourceCropRect{10, 5, 10, 5}));
  ASSERT_TRUE(write_png_wic(png, 4, 4, 300.0f, std::vector<std::uint8_t>(64, 0)));
  EXPECT_TRUE(analyze_source_alpha_crop_file(png).empty());  // fully transparent
  ASSERT_TRUE(write_png_wic(png, 4, 4, 300.0f, rgba_with_visible_box(4, 4, 0, 0, 3, 3)));
  EXPECT_TRUE(analyze_source_alpha_crop_file(png).empty());  // touches every border
}

TEST(AlphaCrop, LoadedImageByAlphaOrCoverage) {
  LoadedImage image;
  image.width = 3;
  image.height = 2;
  image.bytes_per_pixel = 4;
  image.has_alpha = true;
  image.channels = {make_channel(ChannelRole::colour, "R", 0), make_channel(ChannelRole::colour, "G", 1),
                    make_channel(ChannelRole::colour, "B", 2), make_channel(ChannelRole::alpha, "A", 3)};
  image.pixels.assign(24, 0);
  image.pixels[(1 * 3 + 2) * 4 + 3] = 1;
  EXPECT_EQ(analyze_source_alpha_crop(image), (SourceCropRect{2, 1, 1, 1}));

  image.has_alpha = false;  // then the white coverage decides
  image.white_coverage = {0, 7, 0, 0, 0, 0};
  EXPECT_EQ(analyze_source_alpha_crop(image), (SourceCropRect{1, 0, 1, 1}));
  image.white_coverage.clear();
  EXPECT_TRUE(analyze_source_alpha_crop(image).empty());
}

}  // namespace
}  // namespace dtf
