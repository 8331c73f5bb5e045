#include "runtime/workspace/preview_effect_actions.h"

#include <string>
#include <string_view>

#include "imaging/effects/background_removal_tokens.h"
#include "platform/features/platform_features.h"
#include "runtime/host/window_posting.h"
#include "runtime/preview/preview_rebuild_from_selection.h"
#include "runtime/preview/processed_preview_png.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/file_preview_meta.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/preview_effect_stores.h"
#include "runtime/workspace/settings_bridge.h"

namespace dtf::gui::runtime {
namespace {

using dtf::qtui::CommandResult;

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

CommandResult refused(std::string message, std::string code) {
  return {dtf::qtui::kCommandRefused, std::move(code), std::move(message), 0};
}

// Metadata present and loaded, and not a spot or extra-channel source.
bool effects_available(const ProductQtRuntimeService& service, const std::string& row_id) {
  if (find_preparation_row_const(service, row_id) == nullptr) return false;
  const RuntimeFilePreviewMeta* meta = preview_meta_for_row_id(service, row_id);
  return meta != nullptr && meta->valid && !meta->effects_unavailable;
}

// The enumerations are few: the token of each value is compared in turn,
// so the tokens stay defined in one place. Unknown text gives the default.
template <typename Enum>
Enum enum_from_token(std::string_view text, const char* (*to_string)(Enum), int count, Enum fallback) {
  for (int value = 0; value < count; ++value) {
    const Enum candidate = static_cast<Enum>(value);
    if (text == to_string(candidate)) return candidate;
  }
  return fallback;
}

void normalise_state(ProductGuiSessionEffectState& state) {
  state.image_processing = normalize_image_processing_settings(state.image_processing);
  state.background_removal =
      normalize_background_removal_options(sanitize_runtime_background_removal_ai_options(state.background_removal));
}

void set_halftone(ProductQtRuntimeService& service, ProductGuiSessionEffectState& state, const std::string& row_id,
                  bool on) {
  state.halftone_setting_enabled = on;
  state.image_processing.halftone_enabled = on;
  // Halftone and alpha optimisation exclude each other.
  if (on) state.image_processing.alpha_optimization_enabled = false;
  service.workspace.effect_activation.set(ProductGuiPreviewEffectKind::halftone, row_id, on);
}

void set_knockout(ProductQtRuntimeService& service, ProductGuiSessionEffectState& state, const std::string& row_id,
                  bool on) {
  state.knockout_setting_enabled = on;
  state.image_processing.color_knockout_enabled = on;
  service.workspace.effect_activation.set(ProductGuiPreviewEffectKind::knockout, row_id, on);
}

void set_background(ProductQtRuntimeService& service, ProductGuiSessionEffectState& state, const std::string& row_id,
                    bool on) {
  state.background_setting_enabled = on;
  state.background_removal.enabled = on;
  service.workspace.effect_activation.set(ProductGuiPreviewEffectKind::background_removal, row_id, on);
}

enum class Applied { changed, unsupported, ai_disabled };

Applied apply_setting(ProductQtRuntimeService& service, ProductGuiSessionEffectState& state, const std::string& row_id,
                      const std::string& action) {
  ImageProcessingSettings& ip = state.image_processing;
  BackgroundRemovalOptions& br = state.background_removal;
  bool flag = false;
  float number = 0.0f;
  std::uint32_t rgb = 0;
  std::int32_t integer = 0;
  const std::string_view a = action;
  if (parse_bool_action_value(a, "set_halftone_enabled:", flag)) {
    set_halftone(service, state, row_id, flag);
  } else if (starts_with(a, "set_halftone_pattern:")) {
    ip.halftone_pattern = halftone_pattern_from_string(action.substr(21));
  } else if (parse_float_action_value(a, "set_halftone_cell_px:", number)) {
    ip.halftone_cell_px = number;
  } else if (parse_float_action_value(a, "set_halftone_angle_degrees:", number)) {
    ip.halftone_angle_degrees = number;
  } else if (parse_bool_action_value(a, "set_halftone_from_center:", flag)) {
    ip.halftone_from_center = flag;
  } else if (parse_float_action_value(a, "set_halftone_wave_amplitude_px:", number)) {
    ip.halftone_wave_amplitude_px = number;
  } else if (parse_float_action_value(a, "set_halftone_wave_length_px:", number)) {
    ip.halftone_wave_length_px = number;
  } else if (parse_bool_action_value(a, "set_knockout_enabled:", flag)) {
    set_knockout(service, state, row_id, flag);
  } else if (parse_hex_rgb_action_value(a, "set_knockout_color_rgb:", rgb)) {
    ip.knockout_color_rgb = rgb;
  } else if (parse_float_action_value(a, "set_knockout_tolerance_pct:", number)) {
    ip.knockout_tolerance_pct = number;
  } else if (parse_float_action_value(a, "set_knockout_softness_pct:", number)) {
    ip.knockout_softness_pct = number;
  } else if (parse_bool_action_value(a, "set_background_enabled:", flag)) {
    set_background(service, state, row_id, flag);
  } else if (starts_with(a, "set_background_ai_model:")) {
    if (!dtf::current_platform_feature_is_supported(dtf::PlatformFeature::AiBackgroundRemoval)) {
      return Applied::ai_disabled;
    }
    const std::string rest = action.substr(24);
    const std::size_t bar = rest.find('|');
    br.method = static_cast<std::int32_t>(enum_from_token(std::string_view(rest).substr(0, bar),
                                                          dtf::background_removal_method_to_string, 4,
                                                          dtf::BackgroundRemovalMethod::auto_detect));
    br.ai_model_path = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
    set_background(service, state, row_id, true);
  } else if (starts_with(a, "set_background_device:")) {
    br.preferred_device = action.substr(22);
  } else if (starts_with(a, "set_background_sample_mode:")) {
    br.background_sample_mode = static_cast<std::int32_t>(enum_from_token(
        a.substr(27), dtf::background_sample_mode_to_string, 4, dtf::BackgroundSampleMode::auto_edges));
  } else if (starts_with(a, "set_background_alpha_mode:")) {
    br.alpha_mode = static_cast<std::int32_t>(enum_from_token(a.substr(26), dtf::background_removal_alpha_mode_to_string,
                                                              2, dtf::BackgroundRemovalAlphaMode::dtf_safe_soft_edge));
  } else if (parse_hex_rgb_action_value(a, "set_background_manual_rgb:", rgb)) {
    br.has_manual_background_color = true;
    br.manual_background_color = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                  static_cast<std::uint8_t>(rgb)};
    br.method = static_cast<std::int32_t>(dtf::BackgroundRemovalMethod::manual_color);
    set_background(service, state, row_id, true);
  } else if (parse_float_action_value(a, "set_background_tolerance:", number)) {
    br.tolerance = number;
  } else if (parse_float_action_value(a, "set_background_ai_threshold:", number)) {
    br.ai_threshold = number;
  } else if (parse_int_action_value(a, "set_background_edge_choke:", integer)) {
    br.edge_choke_px = integer;
  } else if (parse_float_action_value(a, "set_background_min_opacity:", number)) {
    br.min_edge_opacity = number / 100.0f;
  } else if (parse_bool_action_value(a, "set_background_auto_tolerance:", flag)) {
    br.auto_tolerance = flag;
  } else if (parse_bool_action_value(a, "set_background_remove_holes:", flag)) {
    br.remove_interior_background_holes = flag;
  } else if (parse_bool_action_value(a, "set_background_remove_specks:", flag)) {
    br.remove_tiny_specks = flag;
  } else if (parse_bool_action_value(a, "set_background_fill_holes:", flag)) {
    br.fill_tiny_holes = flag;
  } else if (parse_bool_action_value(a, "set_background_keep_largest:", flag)) {
    br.keep_largest_object_only = flag;
  } else if (parse_bool_action_value(a, "set_background_mask_overlay:", flag)) {
    br.preview_mask_overlay = flag;
  } else if (parse_bool_action_value(a, "set_background_checkerboard:", flag)) {
    br.checkerboard_preview = flag;
  } else if (parse_bool_action_value(a, "set_background_debug:", flag)) {
    br.debug_mode = flag;
  } else if (a == "clear_background_hints") {
    br.hint_mask_width = br.hint_mask_height = 0;
    br.hint_mask.clear();
    ++state.background_hint_revision;
  } else if (a == "refresh_background_hints") {
    set_background(service, state, row_id, true);
    clear_runtime_processed_preview_cache(service);
  } else {
    // Painted hints need the hint layer of the background-removal code,
    // which this build does not carry yet: refused like any unknown action.
    return Applied::unsupported;
  }
  return Applied::changed;
}

const char* settings_message(std::string_view action) {
  if (starts_with(action, "set_halftone_")) return "Halftone preview settings applied.";
  if (starts_with(action, "set_knockout_")) return "Color knockout preview settings applied.";
  if (starts_with(action, "set_background_") || action == "clear_background_hints" ||
      action == "refresh_background_hints" || starts_with(action, "add_background_hint")) {
    return "Background removal preview settings applied.";
  }
  return "Preview effect settings applied.";
}

CommandResult apply_effect_settings(ProductQtRuntimeService& service, const ProductGuiSideEffectPlan& plan) {
  if (find_preparation_row_const(service, plan.row_id) == nullptr) {
    return {dtf::qtui::kCommandFailed, "product_gui_runtime.preview_effect_target_missing",
            "Preview effect target row is missing.", 0};
  }
  if (!effects_available(service, plan.row_id)) {
    return reject_unavailable_preview_effects(service, plan.row_id,
                                              "Preview effects are disabled for spot or extra-channel files.",
                                              "product_gui_runtime.preview_effect_multichannel_unsupported");
  }
  const std::string& action = plan.action;
  const bool hint = action == "clear_background_hints" || starts_with(action, "add_background_hint:") ||
                    starts_with(action, "add_background_hint_batch:");
  ProductGuiSessionEffectState& state = preview_effect_state_for_row(service, plan.row_id);
  const Applied applied = apply_setting(service, state, plan.row_id, action);
  if (applied == Applied::ai_disabled) {
    return refused("AI background removal is disabled in this macOS build.", "product_gui_runtime.background_ai_disabled");
  }
  if (applied == Applied::unsupported) {
    return refused("Unsupported preview effect setting.", "product_gui_runtime.preview_effect_setting_unsupported");
  }
  normalise_state(state);
  if (!hint) clear_runtime_processed_preview_cache(service);
  rebuild_preview_from_selection(service);
  return runtime_command_ok(service, settings_message(action), "product_gui_runtime.preview_effect");
}

struct ToggleTexts {
  ProductGuiPreviewEffectKind kind;
  const char* rejection;
  const char* rejection_code;
  const char* done;
  const char* done_code;
};

CommandResult toggle_effect(ProductQtRuntimeService& service, const std::string& row_id, const ToggleTexts& texts) {
  if (!effects_available(service, row_id)) {
    CommandResult result = reject_unavailable_preview_effects(service, row_id, texts.rejection, texts.rejection_code);
    rebuild_preview_from_selection(service);
    return result;
  }
  service.workspace.effect_activation.toggle(texts.kind, row_id);
  const bool on = service.workspace.effect_activation.active(texts.kind, row_id);
  ProductGuiSessionEffectState& state = preview_effect_state_for_row(service, row_id);
  switch (texts.kind) {
    case ProductGuiPreviewEffectKind::halftone: set_halftone(service, state, row_id, on); break;
    case ProductGuiPreviewEffectKind::knockout: set_knockout(service, state, row_id, on); break;
    default: set_background(service, state, row_id, on); break;
  }
  normalise_state(state);
  clear_runtime_processed_preview_cache(service);
  rebuild_preview_from_selection(service);
  return runtime_command_ok(service, texts.done, texts.done_code);
}

CommandResult apply_preview_background(ProductQtRuntimeService& service, const ProductGuiSideEffectPlan& plan) {
  RipSettings settings = RipSettings::load();
  settings.image_processing.preview_background_mode =
      plan.background == "solid" ? PreviewBackgroundMode::solid : PreviewBackgroundMode::checkerboard;
  settings.image_processing.preview_background_color_rgb = plan.background_rgb & 0xFFFFFFu;
  if (!settings.save()) {
    return runtime_command_failed(service, "Preview background settings could not be saved.",
                                  "product_gui_runtime.preview_background_save_failed");
  }
  store_runtime_settings_bridge(service, settings);
  return runtime_command_ok(service, "Preview background updated.", "product_gui_runtime.preview_background");
}

}  // namespace

void clear_runtime_processed_preview_cache(ProductQtRuntimeService& service) {
  service.previews.processed.previews.clear();
  service.previews.processed.failures.clear();
  service.previews.processed.authoritative_failures.clear();
}

CommandResult apply_preview_side_effect(ProductQtRuntimeService& service, const ProductGuiSideEffectPlan& plan,
                                        const dtf::qtui::UiWindowContext&) {
  switch (plan.operation) {
    case ProductGuiSideEffectOperation::preview_zoom_out:
    case ProductGuiSideEffectOperation::preview_zoom_in:
    case ProductGuiSideEffectOperation::preview_zoom_fit:
      return refused("Preview zoom is handled by the Qt preview canvas.",
                     "product_gui_runtime.preview_navigation_canvas_owned");
    case ProductGuiSideEffectOperation::preview_background: return apply_preview_background(service, plan);
    case ProductGuiSideEffectOperation::preview_effect_settings: return apply_effect_settings(service, plan);
    case ProductGuiSideEffectOperation::toggle_halftone_preview:
      return toggle_effect(service, plan.row_id,
                           {ProductGuiPreviewEffectKind::halftone,
                            "Halftone preview is disabled for spot or extra-channel files.",
                            "product_gui_runtime.preview_halftone_multichannel_unsupported",
                            "Halftone preview state updated.", "product_gui_runtime.preview_halftone"});
    case ProductGuiSideEffectOperation::toggle_knockout_preview:
      return toggle_effect(service, plan.row_id,
                           {ProductGuiPreviewEffectKind::knockout,
                            "Knockout preview is disabled for spot or extra-channel files.",
                            "product_gui_runtime.preview_knockout_multichannel_unsupported",
                            "Knockout preview state updated.", "product_gui_runtime.preview_knockout"});
    case ProductGuiSideEffectOperation::toggle_background_removal_preview:
      return toggle_effect(service, plan.row_id,
                           {ProductGuiPreviewEffectKind::background_removal,
                            "Background removal preview is disabled for spot or extra-channel files.",
                            "product_gui_runtime.preview_background_multichannel_unsupported",
                            "Background removal preview state updated.",
                            "product_gui_runtime.preview_background_removal"});
    default: break;
  }
  return refused("Preview actions are not available in this build.", "product_gui_runtime.preview_action_unavailable");
}

}  // namespace dtf::gui::runtime
