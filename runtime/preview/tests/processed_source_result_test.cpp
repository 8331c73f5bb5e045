// Visible boxes and thumbnails of processed pixels.
#include "runtime/preview/processed_source_result.h"

#include <gtest/gtest.h>

namespace dtf::gui::runtime {
namespace {

dtf::qtui::PreviewImage solid(std::int32_t w, std::int32_t h) {
  dtf::qtui::PreviewImage image;
  image.width = w;
  image.height = h;
  image.stride = 4 * w;
  auto words = std::make_shared<dtf::qtui::PreviewPixels>(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < words->size(); ++i) (*words)[i] = 0xFF000000u | static_cast<std::uint32_t>(i % w);
  image.shared_pixels = words;
  image.source_path = "/p.png";
  image.page_count = 2;
  return image;
}

TEST(ProcessedSourceResult, VisibleBoxOfProcessedPixels) {
  std::vector<std::uint8_t> rgba(10 * 6 * 4, 0);
  EXPECT_EQ(runtime_analyze_processed_crop_rgba(rgba, 10, 6).error, "Auto Crop found no visible pixels after processing.");
  EXPECT_EQ(runtime_analyze_processed_crop_rgba(rgba, 11, 6).error, "Auto Crop processed pixels are not available.");
  EXPECT_EQ(runtime_analyze_processed_crop_rgba(rgba, 0, 6).error, "Auto Crop processed pixels are not available.");
  rgba[(2 * 10 + 3) * 4 + 3] = 9;
  rgba[(4 * 10 + 6) * 4 + 3] = 255;
  const RuntimeProcessedCropAnalysisResult box = runtime_analyze_processed_crop_rgba(rgba, 10, 6);
  ASSERT_TRUE(box.ok);
  EXPECT_EQ(box.crop, (SourceCropRect{3, 2, 4, 3}));
  EXPECT_EQ(box.processed_width, 10u);
  std::vector<std::uint8_t> full(10 * 6 * 4, 255);
  EXPECT_EQ(runtime_analyze_processed_crop_rgba(full, 10, 6).crop, (SourceCropRect{0, 0, 10, 6}));
}

TEST(ProcessedSourceResult, ThumbnailsOfProcessedImages) {
  const dtf::qtui::PreviewImage big = solid(4000, 3000);
  const dtf::qtui::PreviewImage thumb = runtime_thumbnail_from_processed_image(big);
  ASSERT_TRUE(thumb.valid());
  EXPECT_EQ(thumb.width, 683);
  EXPECT_EQ(thumb.height, 512);
  EXPECT_EQ(thumb.source_path, "/p.png");
  EXPECT_EQ(thumb.page_count, 2);
  // Column tx samples x = trunc((tx + 0.5) * 4000 / 683).
  EXPECT_EQ(thumb.active_pixels()[10] & 0xFFFFu, static_cast<std::uint32_t>((10 + 0.5) * 4000 / 683.0));
  const dtf::qtui::PreviewImage small = solid(500, 300);
  const dtf::qtui::PreviewImage same = runtime_thumbnail_from_processed_image(small);
  EXPECT_EQ(same.shared_pixels.get(), small.shared_pixels.get());
  EXPECT_FALSE(runtime_thumbnail_from_processed_image(dtf::qtui::PreviewImage{}).valid());
}

}  // namespace
}  // namespace dtf::gui::runtime
