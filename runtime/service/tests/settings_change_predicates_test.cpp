#include "runtime/service/settings_change_predicates.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "settings/print_modes/print_mode_catalogue.h"

namespace dtf::gui::runtime {
namespace {

TEST(SettingsChangePredicates, LayoutChangesOfJobSettings) {
  JobSettings before;
  JobSettings after = before;
  EXPECT_FALSE(runtime_job_settings_affects_nest_layout(before, after));
  after.sheet_width_in = before.sheet_width_in + 0.00005f;
  EXPECT_FALSE(runtime_job_settings_affects_nest_layout(before, after));
  after.sheet_width_in = before.sheet_width_in + 0.0002f;
  EXPECT_TRUE(runtime_job_settings_affects_nest_layout(before, after));

  JobSettings nan_before;
  nan_before.nesting_gap_in = std::numeric_limits<float>::quiet_NaN();
  JobSettings nan_after = nan_before;
  EXPECT_TRUE(runtime_job_settings_affects_nest_layout(nan_before, nan_after));  // NaN is never nearly equal

  JobSettings placement = before;
  placement.sheet_placement_mode = SheetPlacementMode::AlignLeft;
  EXPECT_TRUE(runtime_job_settings_affects_nest_layout(before, placement));

  JobSettings printer = before;  // device, mode and white do not move the layout
  printer.print_mode.passes += 2;
  printer.white_choke_enabled = !before.white_choke_enabled;
  EXPECT_FALSE(runtime_job_settings_affects_nest_layout(before, printer));
}

TEST(SettingsChangePredicates, ImageProcessingMetadataAndPixels) {
  const ImageProcessingSettings before;
  struct Change {
    const char* name;
    std::function<void(ImageProcessingSettings&)> apply;
    bool metadata;
    bool pixels;
  };
  const Change changes[] = {
      {"auto crop", [](auto& s) { s.auto_crop_enabled = !s.auto_crop_enabled; }, true, true},
      {"threshold", [](auto& s) { s.transparency_threshold_pct += 1.0f; }, true, true},
      {"threshold within 1e-4", [](auto& s) { s.transparency_threshold_pct += 0.00005f; }, false, false},
      {"halftone angle", [](auto& s) { s.halftone_angle_degrees += 5.0f; }, false, true},
      {"knockout colour", [](auto& s) { s.knockout_color_rgb ^= 0x10u; }, false, true},
      {"preview background", [](auto& s) { s.preview_background_mode = PreviewBackgroundMode::solid; }, false, false},
      {"pre-RIP upscale", [](auto& s) { s.ai_upscale_pre_rip_enabled = !s.ai_upscale_pre_rip_enabled; }, false, false},
      {"alpha optimisation", [](auto& s) { s.alpha_shift_pct += 3.0f; }, false, false},
  };
  for (const Change& change : changes) {
    ImageProcessingSettings after = before;
    change.apply(after);
    EXPECT_EQ(runtime_image_processing_affects_source_metadata(before, after), change.metadata) << change.name;
    EXPECT_EQ(runtime_image_processing_affects_preview_pixels(before, after), change.pixels) << change.name;
  }
}

TEST(SettingsChangePredicates, SheetLabelLayoutAndVisuals) {
  SheetAnnotationSettings before;
  before.sheet_label_logo_path = "/logos/a.png";
  SheetAnnotationSettings logo = before;
  logo.sheet_label_logo_path = "/logos/b.png";
  EXPECT_FALSE(runtime_sheet_annotations_affect_layout(before, logo));
  EXPECT_TRUE(runtime_sheet_annotations_affect_visuals(before, logo));
  logo.sheet_label_logo_path.clear();
  EXPECT_TRUE(runtime_sheet_annotations_affect_layout(before, logo));

  SheetAnnotationSettings colour = before;
  colour.label_color_rgb ^= 1u;
  EXPECT_FALSE(runtime_sheet_annotations_affect_layout(before, colour));
  EXPECT_TRUE(runtime_sheet_annotations_affect_visuals(before, colour));
  SheetAnnotationSettings counter = before;
  counter.sheet_label_counter_enabled = !counter.sheet_label_counter_enabled;
  EXPECT_FALSE(runtime_sheet_annotations_affect_layout(before, counter));
  EXPECT_TRUE(runtime_sheet_annotations_affect_visuals(before, counter));
  SheetAnnotationSettings offset = before;
  offset.item_label_offset_in += 0.01f;
  EXPECT_TRUE(runtime_sheet_annotations_affect_layout(before, offset));
  EXPECT_FALSE(runtime_sheet_annotations_affect_visuals(before, before));
}

TEST(PrinterSettingsTransfer, CopiesThePrinterNeverTheLayoutOrWhite) {
  JobSettings target;
  target.sheet_width_in = 30.0f;
  target.sheet_margin_left_in = 0.25f;
  target.white_ink_limit_enabled = true;
  target.max_white_pct = 80.0f;
  target.icc.enabled = true;
  target.icc.output_profile = "/icc/board.icc";

  JobSettings source;
  source.sheet_width_in = 12.0f;
  source.white_ink_limit_enabled = false;
  source.print_mode.id = "mode-b";
  source.print_mode.passes = 8;
  source.extra_output_channels_enabled = true;
  source.icc.output_profile = "/icc/other.icc";

  runtime_apply_printer_settings(target, source);
  EXPECT_EQ(target.print_mode.id, "mode-b");
  EXPECT_EQ(target.print_mode.passes, 8);
  EXPECT_TRUE(target.extra_output_channels_enabled);
  EXPECT_FLOAT_EQ(target.sheet_width_in, 30.0f);
  EXPECT_FLOAT_EQ(target.sheet_margin_left_in, 0.25f);
  EXPECT_TRUE(target.white_ink_limit_enabled);
  EXPECT_FLOAT_EQ(target.max_white_pct, 80.0f);
  // A board device keeps its own ICC settings.
  ASSERT_FALSE(is_tavik_device(target.device));
  EXPECT_EQ(target.icc.output_profile, "/icc/board.icc");
}

}  // namespace
}  // namespace dtf::gui::runtime
