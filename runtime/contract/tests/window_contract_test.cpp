#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/contract/main_window_callbacks.h"
#include "runtime/contract/main_window_snapshot.h"
#include "runtime/contract/preview_model.h"

namespace dtf::qtui {
namespace {

// A default snapshot is an empty window: the builder overwrites only what
// it knows, so these defaults are what the window shows for everything else.
TEST(MainWindowSnapshotDefaults, AreAnEmptyWindow) {
  const MainWindowSnapshot snapshot;
  EXPECT_TRUE(snapshot.preparation_rows.empty());
  EXPECT_TRUE(snapshot.queue_rows.empty() && snapshot.rip_output_rows.empty() && snapshot.direct_print_rows.empty());
  EXPECT_FALSE(snapshot.update_indicator_visible);
  EXPECT_EQ(snapshot.update_indicator_phase, "none");
  EXPECT_EQ(snapshot.output_target, "file");
  EXPECT_EQ(snapshot.display_units, "in");
  EXPECT_EQ(snapshot.preview_background_mode, "checkerboard");
  EXPECT_EQ(snapshot.preview_background_rgb, 0x111820);
  EXPECT_EQ(snapshot.ai_pack_status_text, "AI pack missing - not installed");
  EXPECT_TRUE(snapshot.direct_print_total_estimate_known);
  EXPECT_DOUBLE_EQ(snapshot.media_roll_remaining, 100.0);
  EXPECT_DOUBLE_EQ(snapshot.preview_job_region_end, 1.0);
  EXPECT_EQ(snapshot.background_removal_method, "auto");
  EXPECT_EQ(snapshot.background_manual_color_rgb, 0xFFFFFF);
  EXPECT_FLOAT_EQ(snapshot.background_min_edge_opacity_pct, 75.0f);
  EXPECT_EQ(snapshot.default_nest_mode, "box");
  EXPECT_TRUE(snapshot.workspace_flags[0]);
  EXPECT_FALSE(snapshot.workspace_flags[1]);
  EXPECT_TRUE(snapshot.tcp_auto_send);

  const QueueRow row;
  EXPECT_TRUE(row.actions_enabled);
  EXPECT_FALSE(row.estimated_seconds.has_value());
  EXPECT_EQ(row.state, QueueRowStateKind::unknown);
  EXPECT_DOUBLE_EQ(row.region_end, 1.0);
}

PreviewImage image_of(int width, int height, int stride, std::size_t words) {
  PreviewImage image;
  image.width = width;
  image.height = height;
  image.stride = stride;
  image.pixels.assign(words, 0xFF000000u);
  return image;
}

// Every consumer tests images the same way before reading pixels.
TEST(PreviewImageValid, NeedsPositiveSizeEnoughWordsAndAFullStride) {
  EXPECT_FALSE(PreviewImage{}.valid());
  EXPECT_TRUE(image_of(4, 3, 16, 12).valid());
  EXPECT_FALSE(image_of(4, 3, 15, 12).valid());  // stride below four bytes a pixel
  EXPECT_FALSE(image_of(4, 3, 16, 11).valid());  // one word short
  EXPECT_FALSE(image_of(0, 3, 16, 12).valid());
  EXPECT_FALSE(image_of(4, -1, 16, 12).valid());
  EXPECT_TRUE(image_of(4, 3, 20, 12).valid());  // wider rows are allowed
}

TEST(PreviewImageValid, SharedPixelsTakePrecedence) {
  PreviewImage image = image_of(4, 3, 16, 12);
  image.shared_pixels = std::make_shared<const PreviewPixels>(11, 0u);  // short
  EXPECT_FALSE(image.valid());
  image.shared_pixels = std::make_shared<const PreviewPixels>(12, 0u);
  image.pixels.clear();
  EXPECT_TRUE(image.valid());
}

TEST(PreviewModelDefaults, MatchTheContract) {
  const PreviewImage image;
  EXPECT_EQ(image.pixel_format, 2);
  EXPECT_EQ(image.format_tag, "ui-preview-bgra");
  EXPECT_EQ(image.page_count, 1);
  const PreviewSheet sheet;
  EXPECT_DOUBLE_EQ(sheet.source_crop_w_norm, 1.0);
  EXPECT_DOUBLE_EQ(sheet.source_crop_h_norm, 1.0);
  EXPECT_TRUE(sheet.draw_item_frames);
  EXPECT_EQ(PreviewItem{}.page_count, 1u);
  EXPECT_EQ(PreviewSheetLabel{}.color_rgb, 0x0E1218u);
}

// Copying a sheet shares its big buffers and copies its own vectors.
TEST(PreviewModelCopies, ShareTheSharedBuffers) {
  PreviewSheet sheet;
  sheet.shared_raster_pixels = std::make_shared<const PreviewPixels>(64, 1u);
  sheet.raster_pixels.assign(4, 2u);
  PreviewSheet copy = sheet;
  EXPECT_EQ(copy.shared_raster_pixels.get(), sheet.shared_raster_pixels.get());
  copy.raster_pixels[0] = 9u;
  EXPECT_EQ(sheet.raster_pixels[0], 2u);
}

// The window calls these unconditionally; empty ones must do nothing.
TEST(MainWindowCallbacksDefaults, EmptyBundleIsUnattachedAndSafeToCall) {
  MainWindowCallbacks callbacks;
  EXPECT_EQ(callbacks.runtime, nullptr);
  EXPECT_FALSE(static_cast<bool>(callbacks.query_snapshot));
  EXPECT_TRUE(callbacks.auto_refresh);
  callbacks.select_rip_outputs({"ripout:1"}, 1);
  callbacks.direct_print_action({"direct:1"}, "remove", 1);

  std::vector<std::string> seen;
  callbacks.select_rip_outputs =
      RipOutputIdsCallback([&seen](std::vector<std::string> ids, std::uint64_t) { seen = std::move(ids); });
  MainWindowCallbacks copy = callbacks;
  copy.select_rip_outputs({"ripout:2", "ripout:3"}, 5);
  EXPECT_EQ(seen, (std::vector<std::string>{"ripout:2", "ripout:3"}));
}

}  // namespace
}  // namespace dtf::qtui
