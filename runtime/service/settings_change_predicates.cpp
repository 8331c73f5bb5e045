#include "runtime/service/settings_change_predicates.h"

#include <cmath>

#include "settings/print_modes/print_mode_catalogue.h"
#include "settings/print_modes/vendor_printer_choices.h"

namespace dtf::gui::runtime {
namespace {

bool nearly_equal(float a, float b) {
  if (!std::isfinite(a) || !std::isfinite(b)) return a == b;
  return std::fabs(a - b) <= 1e-4f;
}

bool differs(float a, float b) { return !nearly_equal(a, b); }

}  // namespace

bool runtime_job_settings_affects_nest_layout(const JobSettings& before, const JobSettings& after) {
  return differs(before.nesting_gap_in, after.nesting_gap_in) || differs(before.sheet_width_in, after.sheet_width_in) ||
         differs(before.max_length_in, after.max_length_in) ||
         differs(before.sheet_margin_left_in, after.sheet_margin_left_in) ||
         differs(before.sheet_margin_right_in, after.sheet_margin_right_in) ||
         differs(before.sheet_margin_top_in, after.sheet_margin_top_in) ||
         differs(before.sheet_margin_bottom_in, after.sheet_margin_bottom_in) ||
         before.sheet_placement_mode != after.sheet_placement_mode;
}

bool runtime_image_processing_affects_source_metadata(const ImageProcessingSettings& before,
                                                      const ImageProcessingSettings& after) {
  return before.auto_crop_enabled != after.auto_crop_enabled ||
         differs(before.transparency_threshold_pct, after.transparency_threshold_pct);
}

bool runtime_image_processing_affects_preview_pixels(const ImageProcessingSettings& before,
                                                     const ImageProcessingSettings& after) {
  return before.auto_crop_enabled != after.auto_crop_enabled ||
         differs(before.transparency_threshold_pct, after.transparency_threshold_pct) ||
         before.ai_upscale_enabled != after.ai_upscale_enabled ||
         differs(before.ai_upscale_below_dpi, after.ai_upscale_below_dpi) ||
         before.ai_upscale_preview_enabled != after.ai_upscale_preview_enabled ||
         before.ai_upscale_timeout_seconds != after.ai_upscale_timeout_seconds ||
         before.ai_upscale_device != after.ai_upscale_device || before.ai_upscale_gpu_id != after.ai_upscale_gpu_id ||
         before.post_upscale_alpha_cleanup_enabled != after.post_upscale_alpha_cleanup_enabled ||
         differs(before.post_upscale_alpha_cutoff_pct, after.post_upscale_alpha_cutoff_pct) ||
         before.halftone_enabled != after.halftone_enabled || before.halftone_pattern != after.halftone_pattern ||
         differs(before.halftone_cell_px, after.halftone_cell_px) ||
         differs(before.halftone_angle_degrees, after.halftone_angle_degrees) ||
         before.halftone_from_center != after.halftone_from_center ||
         differs(before.halftone_wave_amplitude_px, after.halftone_wave_amplitude_px) ||
         differs(before.halftone_wave_length_px, after.halftone_wave_length_px) ||
         differs(before.halftone_wave_phase_degrees, after.halftone_wave_phase_degrees) ||
         before.color_knockout_enabled != after.color_knockout_enabled ||
         before.knockout_color_rgb != after.knockout_color_rgb ||
         differs(before.knockout_tolerance_pct, after.knockout_tolerance_pct) ||
         differs(before.knockout_softness_pct, after.knockout_softness_pct);
}

bool runtime_sheet_annotations_affect_layout(const SheetAnnotationSettings& before,
                                             const SheetAnnotationSettings& after) {
  return before.item_labels_enabled != after.item_labels_enabled ||
         before.item_label_data_matrix_enabled != after.item_label_data_matrix_enabled ||
         before.item_label_placement != after.item_label_placement ||
         differs(before.item_label_offset_in, after.item_label_offset_in) ||
         differs(before.item_label_font_height_in, after.item_label_font_height_in) ||
         differs(before.label_edge_margin_in, after.label_edge_margin_in) ||
         before.sheet_label_enabled != after.sheet_label_enabled ||
         before.sheet_label_data_matrix_enabled != after.sheet_label_data_matrix_enabled ||
         before.sheet_label_placement != after.sheet_label_placement ||
         differs(before.sheet_label_offset_in, after.sheet_label_offset_in) ||
         differs(before.sheet_label_font_height_in, after.sheet_label_font_height_in) ||
         before.sheet_label_logo_enabled != after.sheet_label_logo_enabled ||
         // Only whether a logo is set moves the layout; which one is a redraw.
         before.sheet_label_logo_path.empty() != after.sheet_label_logo_path.empty() ||
         differs(before.sheet_label_logo_height_in, after.sheet_label_logo_height_in);
}

bool runtime_sheet_annotations_affect_visuals(const SheetAnnotationSettings& before,
                                              const SheetAnnotationSettings& after) {
  return runtime_sheet_annotations_affect_layout(before, after) || before.label_color_rgb != after.label_color_rgb ||
         before.label_font_family != after.label_font_family || before.label_bold != after.label_bold ||
         before.label_italic != after.label_italic || before.label_underline != after.label_underline ||
         before.sheet_label_logo_path != after.sheet_label_logo_path ||
         before.sheet_label_counter_enabled != after.sheet_label_counter_enabled;
}

void runtime_apply_printer_settings(JobSettings& target, const JobSettings& source) {
  const PrinterBackend previous_backend = target.device.backend;
  target.device = source.device;
  target.tavik_printers = source.tavik_printers;
  target.board_output = source.board_output;
  target.print_mode = source.print_mode;
  target.output_channel_map = source.output_channel_map;
  target.extra_output_channels_enabled = source.extra_output_channels_enabled;
  if (is_tavik_device(target.device)) {
    target.tavik = source.tavik;
    target.tavik_profile = source.tavik_profile;
    target.icc = source.icc;
  } else {
    restore_board_output_after_tavik(target, previous_backend);
  }
}

}  // namespace dtf::gui::runtime
