// A row's crop in other bitmaps, sheet-label names and the extra-channel
// message.
#include "runtime/preview/row_crops.h"

#include <gtest/gtest.h>

#include "runtime/preview/tests/preview_test_support.h"

namespace dtf::gui::runtime {
namespace {

using test::PreviewHarness;

TEST(RowCrops, CropInAnotherBitmap) {
  PreviewHarness h;
  const std::string path = h.write_png("art.png", 1000, 500);
  h.add_file_row("file:1", path, 1000, 500);
  ProductQtRuntimeService& s = *h.service;
  const dtf::qtui::PreparationRow& row = h.row("file:1");
  EXPECT_EQ(display_crop_for_row_bitmap(s, row, 500, 250, nullptr), (SourceCropRect{0, 0, 500, 250}));

  s.workspace.file_previews.metadata("file:1")->active_crop = {100, 50, 800, 400};
  EXPECT_EQ(display_crop_for_row_bitmap(s, row, 500, 250, h.meta("file:1")), (SourceCropRect{50, 25, 400, 200}));

  s.workspace.crops.crops["file:1"] = ProductGuiSessionCrop{200, 100, 400, 200, 0, 500};  // no reference width
  EXPECT_EQ(display_crop_for_row_bitmap(s, row, 500, 250, h.meta("file:1")), (SourceCropRect{50, 25, 400, 200}));
  s.workspace.crops.crops["file:1"] = ProductGuiSessionCrop{200, 100, 400, 200, 1000, 500};
  EXPECT_EQ(display_crop_for_row_bitmap(s, row, 500, 250, h.meta("file:1")), (SourceCropRect{100, 50, 200, 100}));
  s.workspace.crops.crops["file:1"] = ProductGuiSessionCrop{900, 100, 400, 200, 1000, 500};
  EXPECT_EQ(display_crop_for_row_bitmap(s, row, 1000, 500, h.meta("file:1")), (SourceCropRect{900, 100, 100, 200}));
}

TEST(RowCrops, CropOnAnAiUpscaledInput) {
  PreviewHarness h;
  const std::string path = h.write_png("art.png", 100, 50);
  const std::string upscaled = h.write_png("art_x2.png", 200, 100);
  h.add_file_row("file:1", path, 100, 50);
  RuntimeFilePreviewMeta meta = *h.meta("file:1");
  meta.active_crop = {10, 5, 30, 20};
  RuntimeEffectInputSource input;
  input.path = path;
  EXPECT_EQ(runtime_source_crop_for_effect_input(*h.service, meta, input), meta.active_crop);
  input.path = upscaled;
  input.uses_ai_output = true;
  EXPECT_EQ(runtime_source_crop_for_effect_input(*h.service, meta, input), (SourceCropRect{20, 10, 60, 40}));
  input.path = (h.homes.root() / "missing.png").string();
  EXPECT_EQ(runtime_source_crop_for_effect_input(*h.service, meta, input), meta.active_crop);
  meta.active_crop = {};
  EXPECT_EQ(runtime_source_crop_for_effect_input(*h.service, meta, input), SourceCropRect{});
}

TEST(RowCrops, LabelNamesAndRejectionMessage) {
  dtf::qtui::PreparationRow row;
  row.title = "Logo front.png";
  row.subtitle = "/art/logo.png";
  EXPECT_EQ(runtime_annotation_sheet_label_for_file_row(row), "Logo front");
  row.title = "";
  EXPECT_EQ(runtime_annotation_sheet_label_for_file_row(row), "logo");

  const std::string message = product_gui_rgb_source_rejection_message("/a/{file}.tif", UiLanguage::English);
  EXPECT_EQ(message,
            "The selected effects or AI result for '/a/{file}.tif' cannot preserve its White or extra channels. This "
            "RIP attempt did not create output. Import this original file again without effects or AI, then send "
            "the new item to RIP.");
}

}  // namespace
}  // namespace dtf::gui::runtime
