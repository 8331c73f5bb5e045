// Fresh thumbnails reach the sheets on screen.
#include "runtime/preview/preview_thumbnail_refresh.h"

#include <gtest/gtest.h>

#include "runtime/preview/tests/preview_test_support.h"
#include "runtime/workspace/perf_telemetry.h"

namespace dtf::gui::runtime {
namespace {

using test::PreviewHarness;

dtf::qtui::PreviewImage image_of(std::int32_t w, std::int32_t h) {
  dtf::qtui::PreviewImage image;
  image.width = w;
  image.height = h;
  image.stride = 4 * w;
  image.shared_pixels = std::make_shared<const dtf::qtui::PreviewPixels>(static_cast<std::size_t>(w) * h, 0xFF112233u);
  return image;
}

dtf::qtui::PreviewItem item(const std::string& id, const std::string& source_id) {
  dtf::qtui::PreviewItem it;
  it.id = id;
  it.source_id = source_id;
  it.thumbnail_width_px = 400;
  it.thumbnail_height_px = 300;
  it.thumbnail_crop_x_px = 40;
  it.thumbnail_crop_y_px = 30;
  it.thumbnail_crop_w_px = 200;
  it.thumbnail_crop_h_px = 150;
  return it;
}

std::size_t telemetry_lines() {
  std::ifstream in(runtime_perf_telemetry_path());
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) n += line.find("event=preview_thumbnail_applied") != std::string::npos;
  return n;
}

TEST(PreviewThumbnailRefresh, CopiesOfTheRowTakeTheNewThumbnailWithTheirCrop) {
  PreviewHarness h;
  const std::string path = h.write_png("art.png", 80, 60);
  dtf::qtui::PreparationRow& row = h.add_file_row("file:1", path, 80, 60);
  ProductQtRuntimeService& s = *h.service;

  dtf::qtui::PreviewSheet sheet;
  sheet.content_signature = 5;
  sheet.items = {item("file:1#1", "file:1"), item("file:1#2", "file:1"), item("file:10", "file:10"),
                 item("x", "")};
  sheet.items[3].image_path = path;  // matched by its path and page
  s.previews.coordinator.replace_presentation({sheet}, "Nest");

  apply_runtime_thumbnail_to_current_preview_items(s, row, true);  // no thumbnail yet
  EXPECT_EQ(s.previews.coordinator.sheets[0].content_signature, 5u);
  EXPECT_EQ(telemetry_lines(), 0u);

  row.thumbnail = image_of(800, 600);
  apply_runtime_thumbnail_to_current_preview_items(s, h.row("file:1"), true);
  const dtf::qtui::PreviewSheet& after = s.previews.coordinator.sheets[0];
  EXPECT_NE(after.content_signature, 5u);
  for (std::size_t i : {0u, 1u, 3u}) {
    const dtf::qtui::PreviewItem& it = after.items[i];
    EXPECT_EQ(it.thumbnail_width_px, 800) << i;
    EXPECT_EQ(it.thumbnail_image.shared_pixels.get(), row.thumbnail.shared_pixels.get()) << i;
    EXPECT_EQ(it.thumbnail_crop_x_px, 80) << i;
    EXPECT_EQ(it.thumbnail_crop_y_px, 60) << i;
    EXPECT_EQ(it.thumbnail_crop_w_px, 400) << i;
    EXPECT_EQ(it.thumbnail_crop_h_px, 300) << i;
  }
  EXPECT_EQ(after.items[2].thumbnail_width_px, 400);  // "file:10" is another row
  EXPECT_EQ(telemetry_lines(), 1u);

  const std::uint64_t signature = after.content_signature;
  apply_runtime_thumbnail_to_current_preview_items(s, h.row("file:1"), false);
  EXPECT_EQ(s.previews.coordinator.sheets[0].content_signature, signature);
  EXPECT_EQ(telemetry_lines(), 1u);
}

}  // namespace
}  // namespace dtf::gui::runtime
