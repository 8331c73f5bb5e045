// The effect cards of the preview's current row (AI upscale, halftone,
// colour removal, background removal with its GPU devices and AI pack,
// crop, save PNG), filled from the row's effect state.
#include <string>

#include "imaging/effects/ai_upscale_policy.h"
#include "imaging/effects/background_removal_tokens.h"
#include "platform/features/platform_features.h"
#include "runtime/workspace/file_preview_meta.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/preview_effect_stores.h"
#include "runtime/workspace/row_ai_crop_state.h"
#include "runtime/workspace/row_display_metadata.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/snapshot_assembly_internal.h"
#include "settings/ui_text/ui_text_table.h"

namespace dtf::gui::runtime {
namespace {

std::int32_t packed_rgb(const RgbColor& color) {
  return (static_cast<std::int32_t>(color.r) << 16) | (static_cast<std::int32_t>(color.g) << 8) | color.b;
}

std::string gpu_label(const EffectCardSource::GpuDevice& device) {
  std::string label = "GPU " + std::to_string(device.index) + ": " + device.name;
  if (device.memory_bytes != 0) label += " (" + std::to_string(device.memory_bytes >> 20) + " MB VRAM)";
  if (device.high_performance) label += " - high performance";
  if (!device.available) label += " - unavailable";
  return label;
}

}  // namespace

const char* halftone_pattern_family(std::int32_t pattern_index) {
  switch (pattern_index) {
    case 0:
    case 1:
    case 7:
      return "grid_dots";
    case 2:
    case 3:
    case 8:
      return "lines";
    case 4:
    case 5:
    case 13:
      return "noise";
    case 9:
      return "mesh_wave";
    case 10:
      return "dot_mesh_wave";
    case 11:
      return "dot_wave";
    case 12:
      return "line_wave";
    default:
      return "grid";
  }
}

void assemble_effect_cards(const EffectCardSource& source, UiLanguage language,
                           dtf::qtui::MainWindowSnapshot& snapshot) {
  if (source.row_id.empty()) return;
  const std::string& row_id = source.row_id;

  snapshot.ai_upscale_row_id = row_id;
  snapshot.ai_upscale_available = source.row_exists && source.ai_upscale_would_run && source.ai_upscale_would_run();
  snapshot.ai_upscale_applied = source.ai_applied;
  snapshot.ai_upscale_running = source.ai_running;
  const std::string upscale_text = ui_text(UiTextKey::PreviewTooltipAiUpscale, language);
  snapshot.ai_upscale_text =
      source.ai_applied ? ui_text(UiTextKey::PreviewTooltipDisableAiUpscale, language) : upscale_text;
  if (!source.ai_running && !source.ai_detail.empty()) snapshot.ai_upscale_text = upscale_text + ": " + source.ai_detail;

  const ImageProcessingSettings& processing = source.image_processing;
  const bool loading = source.processed_preview_loading;

  snapshot.halftone_row_id = row_id;
  snapshot.halftone_text = ui_text(UiTextKey::PreviewTooltipHalftone, language);
  snapshot.halftone_present = true;
  snapshot.halftone_active = source.halftone_active;
  snapshot.halftone_loading = source.halftone_active && loading;
  snapshot.halftone_setting_enabled = source.halftone_setting_enabled;
  snapshot.halftone_pattern = halftone_pattern_family(static_cast<std::int32_t>(processing.halftone_pattern));
  snapshot.halftone_cell_px = processing.halftone_cell_px;
  snapshot.halftone_angle_degrees = processing.halftone_angle_degrees;
  snapshot.halftone_from_center = processing.halftone_from_center;
  snapshot.halftone_wave_amplitude_px = processing.halftone_wave_amplitude_px;
  snapshot.halftone_wave_length_px = processing.halftone_wave_length_px;
  snapshot.halftone_wave_phase_degrees = processing.halftone_wave_phase_degrees;

  snapshot.knockout_row_id = row_id;
  snapshot.knockout_text = ui_text(UiTextKey::PreviewTooltipKnockout, language);
  snapshot.knockout_present = true;
  snapshot.knockout_active = source.knockout_active;
  snapshot.knockout_loading = source.knockout_active && loading;
  snapshot.knockout_setting_enabled = source.knockout_setting_enabled;
  snapshot.knockout_color_rgb = static_cast<std::int32_t>(processing.knockout_color_rgb & 0xFFFFFFu);
  snapshot.knockout_tolerance_pct = processing.knockout_tolerance_pct;
  snapshot.knockout_softness_pct = processing.knockout_softness_pct;

  // The GPU list comes first: the preferred device is checked against it.
  if (source.platform_supports_ai_background_removal) {
    for (const EffectCardSource::GpuDevice& device : source.gpu_devices) {
      snapshot.gpu_devices.push_back(
          {device.index, gpu_label(device), device.high_performance, device.available, device.device_id});
    }
    snapshot.gpu_provider_available = source.gpu_provider_available;
  }

  const BackgroundRemovalOptions& options = source.background_options;
  snapshot.background_removal_row_id = row_id;
  snapshot.background_removal_text = ui_text(UiTextKey::PreviewTooltipBackgroundRemoval, language);
  snapshot.background_removal_present = true;
  snapshot.background_removal_active = source.background_active;
  snapshot.background_removal_loading = source.background_active && loading;
  snapshot.background_setting_enabled = source.background_setting_enabled;
  snapshot.background_removal_method =
      background_removal_method_to_string(static_cast<BackgroundRemovalMethod>(options.method));
  snapshot.background_ai_model_path = options.ai_model_path;
  const std::string& device = options.preferred_device;
  const bool gpu_device = device.rfind("gpu", 0) == 0;
  const bool gpu_usable = snapshot.gpu_provider_available && source.gpu_device_requestable &&
                          source.gpu_device_requestable(device);
  snapshot.background_device = gpu_device && !gpu_usable ? std::string("auto") : device;
  snapshot.background_sample_mode =
      background_sample_mode_to_string(static_cast<BackgroundSampleMode>(options.background_sample_mode));
  snapshot.background_alpha_mode =
      background_removal_alpha_mode_to_string(static_cast<BackgroundRemovalAlphaMode>(options.alpha_mode));
  snapshot.background_manual_color_rgb = packed_rgb(options.manual_background_color);
  snapshot.background_tolerance = options.tolerance;
  snapshot.background_auto_tolerance = options.auto_tolerance;
  snapshot.background_ai_threshold = options.ai_threshold;
  snapshot.background_edge_choke_px = options.edge_choke_px;
  snapshot.background_min_edge_opacity_pct = options.min_edge_opacity * 100.0f;
  snapshot.remove_interior_background_holes = options.remove_interior_background_holes;
  snapshot.remove_tiny_specks = options.remove_tiny_specks;
  snapshot.fill_tiny_holes = options.fill_tiny_holes;
  snapshot.keep_largest_object_only = options.keep_largest_object_only;
  snapshot.preview_mask_overlay = options.preview_mask_overlay;
  snapshot.checkerboard_preview = options.checkerboard_preview;
  snapshot.debug_mode = options.debug_mode;

  // The sentence names the platform the program runs on.
  snapshot.ai_pack_status_text = "AI runtime unavailable on Linux - AI background removal is disabled in this build.";
  if (source.platform_supports_ai_background_removal) {
    snapshot.ai_pack_ready = source.ai_pack_valid_installed_ready;
    snapshot.ai_pack_installing = source.ai_pack_installing;
    if (source.ai_pack_installing) {
      snapshot.ai_pack_status_text =
          source.runtime_status_text.empty() ? std::string("AI pack installing...") : source.runtime_status_text;
    } else {
      snapshot.ai_pack_status_text =
          source.ai_pack_message.empty() ? std::string("AI pack missing - not installed") : source.ai_pack_message;
    }
  }

  snapshot.crop_row_id = row_id;
  snapshot.crop_text = ui_text(UiTextKey::PreviewTooltipCropProcessedPreview, language);
  snapshot.crop_available = !processing.auto_crop_enabled;
  snapshot.crop_setting_enabled = source.crop_setting_enabled;
  snapshot.crop_done = source.crop_done;

  snapshot.save_png_row_id = row_id;
  snapshot.save_png_text = ui_text(UiTextKey::PreviewTooltipSaveProcessedPng, language);
  snapshot.save_png_present = true;
}

EffectCardSource effect_card_source_for_row(const ProductQtRuntimeService& service, const std::string& row_id) {
  EffectCardSource source;
  source.row_id = row_id;
  const WorkspaceState& workspace = service.workspace;
  const dtf::qtui::PreparationRow* row = find_preparation_row_const(service, row_id);
  source.row_exists = row != nullptr;
  if (row != nullptr) {
    const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, *row);
    if (meta != nullptr && meta->valid && meta->probed && meta->width > 0 && meta->height > 0) {
      const std::pair<float, float> print_size = print_size_for_row(service, *row, false);
      if (print_size.first > 0.0f && print_size.second > 0.0f) {
        AiUpscalePolicyInput input;
        input.settings = service.config.image_processing;
        input.settings.ai_upscale_enabled = true;  // the operator asks for this preview
        input.source_width_px = meta->width;
        input.source_height_px = meta->height;
        input.print_width_in = print_size.first;
        input.print_height_in = print_size.second;
        source.ai_upscale_would_run = [input] { return ai_upscale_should_run(input).run; };
      }
    }
  }
  const RuntimeAiUpscaleState ai = preview_ai_state_for_row_const(service, row_id);
  source.ai_applied = ai.active;
  source.ai_running = ai.pending;
  source.ai_detail = ai.error;

  auto stored = workspace.effect_states.find(row_id);
  const ProductGuiSessionEffectState state =
      stored != workspace.effect_states.end() ? stored->second : default_preview_effect_state(service);
  source.image_processing = normalize_image_processing_settings(state.image_processing);
  source.background_options = normalize_background_removal_options(state.background_removal);
  source.background_setting_enabled = state.background_setting_enabled;
  source.halftone_setting_enabled = state.halftone_setting_enabled;
  source.knockout_setting_enabled = state.knockout_setting_enabled;
  source.crop_setting_enabled = state.crop_setting_enabled;
  source.halftone_active = workspace.effect_activation.active(ProductGuiPreviewEffectKind::halftone, row_id);
  source.knockout_active = workspace.effect_activation.active(ProductGuiPreviewEffectKind::knockout, row_id);
  source.background_active =
      workspace.effect_activation.active(ProductGuiPreviewEffectKind::background_removal, row_id);
  source.crop_done = workspace.crops.crop(row_id).has_value();
  source.platform_supports_ai_background_removal =
      current_platform_feature_is_supported(PlatformFeature::AiBackgroundRemoval);
  source.ai_pack_installing = service.state.background_ai_pack_install_inflight;
  source.runtime_status_text = service.state.status_text();
  return source;
}

// The preview's current effect row belongs to the preview state, which
// this build does not hold yet: no row, no cards.
EffectCardSource effect_card_source(const ProductQtRuntimeService&) { return {}; }

}  // namespace dtf::gui::runtime
