#include "runtime/rip/row_rip_sources.h"

#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/foundation/logger.h"
#include "core/foundation/source_identity.h"
#include "runtime/preview/preview_cache_keys.h"
#include "runtime/preview/processed_artifact_store.h"
#include "runtime/preview/row_previews.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/startup/startup_restores_internal.h"
#include "runtime/workspace/file_metadata_probe.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/preview_effect_stores.h"
#include "runtime/workspace/row_display_metadata.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::gui::runtime {

namespace {

using Kind = ProductGuiPreviewEffectKind;

bool active(const ProductQtRuntimeService& service, Kind kind, const std::string& row_id) {
  return service.workspace.effect_activation.active(kind, row_id);
}

bool path_present(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status);
}

std::string replace_all(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}


std::vector<const dtf::qtui::PreparationRow*> nest_children(const ProductQtRuntimeService& service,
                                                            const std::string& nest_id) {
  std::vector<const dtf::qtui::PreparationRow*> out;
  for (const auto& row : service.workspace.rows) {
    if (row.kind == "nest_file" && row.parent_id == nest_id) out.push_back(&row);
  }
  return out;
}

}  // namespace


RuntimeRipSourceSelection original_rip_source_for_row(const dtf::qtui::PreparationRow& row,
                                                      const RuntimeFilePreviewMeta* meta) {
  RuntimeRipSourceSelection out;
  out.path = meta != nullptr && !meta->path.empty() ? meta->path : row.subtitle;
  if (meta != nullptr) {
    out.page_index = meta->page_index;
    out.page_count = meta->page_count > 1 ? meta->page_count : 1;
    out.crop = meta->active_crop;
  }
  if (out.path.empty()) out.error = "Selected RIP item has no source path.";
  return out;
}

RuntimeEffectInputSource runtime_effect_input_source_for_row(const ProductQtRuntimeService& service,
                                                             const dtf::qtui::PreparationRow& row,
                                                             const RuntimeFilePreviewMeta* meta) {
  const RuntimeRipSourceSelection original = original_rip_source_for_row(row, meta);
  RuntimeEffectInputSource out;
  out.path = original.path;
  out.page_index = original.page_index;
  out.page_count = original.page_count;
  const auto it = service.workspace.ai_states.find(row.id);
  if (it == service.workspace.ai_states.end()) return out;
  const RuntimeAiUpscaleState& ai = it->second;
  if (!ai.active && !active(service, Kind::ai_upscale, row.id)) return out;
  out.ai_requested = true;
  out.ai_loading = ai.pending;
  if (!out.ai_loading && !ai.output_path.empty() && path_present(ai.output_path)) {
    out.path = ai.output_path;
    out.page_index = 0;
    out.page_count = 1;
    out.uses_ai_output = true;
  }
  return out;
}


RuntimeRipSourceSelection resolve_runtime_rip_source_for_row(const ProductQtRuntimeService& service,
                                                             const dtf::qtui::PreparationRow& row,
                                                             const RuntimeFilePreviewMeta* meta) {
  RuntimeRipSourceSelection out = original_rip_source_for_row(row, meta);
  if (out.path.empty()) return out;
  RuntimeEffectInputSource input = runtime_effect_input_source_for_row(service, row, meta);
  const UiLanguage language = runtime_effective_language(service);
  const bool alpha_requested = service.config.image_processing.alpha_optimization_enabled && meta != nullptr &&
                               meta->has_alpha && !meta->alpha_optimization_excluded;
  const bool effects_requested = alpha_requested || active(service, Kind::background_removal, row.id) ||
                                 active(service, Kind::knockout, row.id) || active(service, Kind::halftone, row.id);
  if ((effects_requested || input.ai_requested) && meta != nullptr && meta->white_or_extra_channels) {
    Logger::instance().log(
        LogLevel::WARN, "RIP source rejected: source='", out.path, "'; effects_requested=", effects_requested ? 1 : 0,
        "; ai_requested=", input.ai_requested ? 1 : 0,
        "; reason=The selected RGB-only effects or AI result cannot preserve this source's White or extra channels. "
        "No RIP output was created. Import the original file again without effects or AI, then RIP that new item.");
    out.error = replace_all(ui_text(UiTextKey::RipRgbExtraChannelsUnsupported, language), "{file}", out.path);
    return out;
  }
  if (input.ai_requested && input.ai_loading) {
    out.error = ui_text(UiTextKey::RipAiStillRunning, language);
    return out;
  }
  if (runtime_preview_effects_active_for_row(service, row)) {
    RuntimeRipSourceSelection processed;
    processed.effects_active = true;
    if (input.ai_requested && input.ai_loading) {
      processed.error = ui_text(UiTextKey::RipAiStillRunning, language);
    } else if (input.ai_requested && !input.uses_ai_output) {
      processed.error = ui_text(UiTextKey::RipAiOutputUnavailable, language);
    } else if (const RuntimeAuthoritativeProcessedSource* source =
                   authoritative_processed_source_for_row(service, row, meta)) {
      processed.path = source->cache_path;
      if (preview_effect_processed_crop_enabled_for_row(service, row.id)) processed.crop = source->crop;
      processed.ai_upscaled = input.uses_ai_output;
      processed.processed = true;
    } else {
      processed.error = ui_text(UiTextKey::RipProcessedSourceNotReady, language);
    }
    return processed;
  }
  if (input.ai_requested && !input.uses_ai_output) {
    out.error = ui_text(UiTextKey::RipAiOutputUnavailable, language);
  } else if (input.uses_ai_output) {
    out.path = input.path;
    out.page_index = 0;
    out.page_count = 1;
    out.crop = meta != nullptr ? runtime_source_crop_for_effect_input(service, *meta, input) : SourceCropRect{};
    out.ai_upscaled = true;
  }
  return out;
}

ProductGuiSessionEffectState preview_effect_state_for_row_const(const ProductQtRuntimeService& service,
                                                                const std::string& row_id) {
  ProductGuiSessionEffectState state = default_preview_effect_state(service);
  const auto it = service.workspace.effect_states.find(row_id);
  if (it != service.workspace.effect_states.end()) state = it->second;
  state.image_processing.alpha_optimization_enabled = false;
  return state;
}


bool ensure_runtime_file_meta_for_row(ProductQtRuntimeService& service, const std::string& row_id, std::string& error) {
  error.clear();
  const dtf::qtui::PreparationRow* row = find_preparation_row_const(service, row_id);
  if (row == nullptr) {
    error = "Selected source is missing.";
    return false;
  }
  if (row->kind == "nest") {
    std::vector<std::string> children;
    for (const auto* child : nest_children(service, row->id)) children.push_back(child->id);
    for (const std::string& child : children) {
      if (!ensure_runtime_file_meta_for_row(service, child, error)) return false;
    }
    return true;
  }
  if (row->kind != "file" && row->kind != "nest_file") return true;
  const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, *row);
  if (meta != nullptr && meta->valid) return true;
  if (row->subtitle.empty()) {
    error = "Selected source has no file path.";
    return false;
  }
  RuntimeFilePreviewMeta probed =
      runtime_probe_file_preview_meta(row->subtitle, row->page_index, service.config.image_processing);
  if (!probed.valid) {
    error = "Could not read selected source metadata.";
    return false;
  }
  dtf::qtui::PreparationRow* live = find_preparation_row(service, row_id);
  if (live == nullptr) {
    error = "Selected source is missing.";
    return false;
  }
  apply_meta_to_runtime_row(service, *live, probed, true);
  service.workspace.file_previews.set_metadata(row_id, std::move(probed));
  refresh_runtime_row_policy(*live);
  return true;
}

bool preview_effect_processed_crop_enabled_for_row(const ProductQtRuntimeService& service, const std::string& row_id) {
  const ProductGuiSessionEffectState state = preview_effect_state_for_row_const(service, row_id);
  return normalize_image_processing_settings(state.image_processing).auto_crop_enabled || state.crop_setting_enabled;
}

bool processed_effect_crop_required_for_row(const ProductQtRuntimeService& service, const std::string& row_id) {
  const dtf::qtui::PreparationRow* row = find_preparation_row_const(service, row_id);
  return row != nullptr && runtime_preview_effects_active_for_row(service, *row) &&
         preview_effect_processed_crop_enabled_for_row(service, row_id);
}

bool processed_effect_crop_ready_for_output(const ProductQtRuntimeService& service, const std::string& row_id,
                                            std::string& error) {
  error.clear();
  if (!processed_effect_crop_required_for_row(service, row_id)) return true;
  const auto& crops = service.workspace.crops;
  if (const auto e = crops.errors.find(row_id); e != crops.errors.end()) {
    error = e->second.empty() ? "Auto Crop could not analyze processed pixels." : e->second;
    return false;
  }
  const auto crop = crops.crop(row_id);
  if (crops.ready.count(row_id) != 0 && crop) {
    if (crop->image_width == 0 || crop->image_height == 0) {
      error = "Processed crop canvas is empty.";
      return false;
    }
    return true;
  }
  error = "Auto Crop is still preparing processed pixels. Wait for the preview to finish.";
  return false;
}

void mark_processed_effect_crop_error(ProductQtRuntimeService& service, const std::string& row_id, std::string text) {
  service.workspace.crop_queue.remove(row_id);
  if (text.empty()) text = "Auto Crop could not analyze processed pixels.";
  auto& crops = service.workspace.crops;
  crops.crops.erase(row_id);
  crops.ready.erase(row_id);
  crops.pending.erase(row_id);
  const auto it = crops.errors.find(row_id);
  if (it != crops.errors.end() && it->second == text) return;
  crops.errors[row_id] = text;
  service.state.append_log_line("[WARN] " + text);
  service.state.set_status(text);
}

bool complete_processed_effect_crop_from_result(ProductQtRuntimeService& service, const std::string& row_id,
                                                const RuntimeProcessedCropAnalysisResult& result) {
  dtf::qtui::PreparationRow* row = find_preparation_row(service, row_id);
  const RuntimeFilePreviewMeta* meta = preview_meta_for_row_id(service, row_id);
  if (row == nullptr || meta == nullptr || !meta->valid) {
    mark_processed_effect_crop_error(service, row_id, "Auto Crop source metadata is not available.");
    return false;
  }
  if (!result.ok || result.crop.width == 0 || result.crop.height == 0 || result.processed_width == 0 ||
      result.processed_height == 0) {
    mark_processed_effect_crop_error(service, row_id, result.error);
    return false;
  }
  auto& crops = service.workspace.crops;
  crops.crops[row_id] = ProductGuiSessionCrop{result.crop.x,      result.crop.y,          result.crop.width,
                                              result.crop.height, result.processed_width, result.processed_height};
  crops.pending.erase(row_id);
  crops.errors.erase(row_id);
  crops.ready.insert(row_id);
  service.workspace.crop_queue.remove(row_id);
  row->crop_margin_detected = result.crop.x != 0 || result.crop.y != 0 || result.crop.width < result.processed_width ||
                              result.crop.height < result.processed_height;
  const auto [w, h] = print_size_for_row(service, *row, false);
  row->size_text = runtime_size_text(w, h, service.config.settings.display_units);
  refresh_runtime_row_fit_badge(service, *row);
  refresh_runtime_row_dpi_badge(service, *row);
  return true;
}

bool validate_processed_effect_crops_ready_for_rip_row(const ProductQtRuntimeService& service,
                                                       const dtf::qtui::PreparationRow& row, std::string& error,
                                                       const std::set<std::string>& bypassed) {
  error.clear();
  const auto test = [&](const dtf::qtui::PreparationRow& file) {
    if (bypassed.count(file.id) != 0) return true;
    std::string text;
    if (processed_effect_crop_ready_for_output(service, file.id, text)) return true;
    if (text.empty()) text = "Auto Crop is not ready for RIP.";
    error = file.title.empty() ? text : file.title + ": " + text;
    return false;
  };
  if (row.kind == "file" || row.kind == "nest_file") return test(row);
  if (row.kind == "nest") {
    for (const auto* child : nest_children(service, row.id)) {
      if (!test(*child)) return false;
    }
  }
  return true;
}


namespace {

bool workspace_test(const ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row,
                    std::string& message, std::string& code) {
  const auto state = service.workspace.effect_states.find(row.id);
  if (state != service.workspace.effect_states.end() && !state->second.restore_review_reason.empty()) {
    message = (row.title.empty() ? row.id : row.title) + ": " + state->second.restore_review_reason;
    code = "product_gui_runtime.workspace_review_required";
    return false;
  }
  if (row.kind != "file" && row.kind != "nest_file") return true;
  const std::string path = row.thumbnail_path.empty() ? row.subtitle : row.thumbnail_path;
  if (runtime_source_path_exists_for_restore(path)) return true;
  message = "Source file is unavailable: " + path + ". Item retained; restore disk/network access and retry. Nothing "
            "was sent to RIP.";
  code = "product_gui_runtime.workspace_source_unavailable";
  return false;
}

// 0 ok, 1 no metadata, 2 the source is gone, 3 it was replaced or changed.
int source_guard(const ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row, std::string& detail) {
  detail.clear();
  const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, row);
  int outcome = 0;
  std::string text;
  if (meta == nullptr) {
    outcome = 1;
  } else if (meta->source_identity.source_backed && !meta->source_identity.normalized_path.empty()) {
    const SourceValidityResult result = validate_source_identity(meta->source_identity);
    switch (result.status) {
      case SourceValidityStatus::missing:
        outcome = 2;
        text = "Source path no longer exists.";
        break;
      case SourceValidityStatus::changed:
        outcome = 3;
        text = "Source content changed at the same path.";
        break;
      case SourceValidityStatus::probe_failed:
        outcome = 3;
        text = result.observed.probe_error.empty() ? "Source probe failed." : result.observed.probe_error;
        break;
      default:
        break;
    }
  }
  if (outcome != 0) detail = (row.title.empty() ? row.id : row.title) + (text.empty() ? "" : " (" + text + ")");
  return outcome;
}

bool guard_test(const ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row, std::string& message,
                std::string& code) {
  std::string detail;
  const int outcome = source_guard(service, row, detail);
  if (outcome == 0) return true;
  static const char* const kMessages[] = {"", "RIP source entry is missing", "RIP source disappeared",
                                          "RIP source was replaced or updated"};
  static const char* const kCodes[] = {"", "product_gui_runtime.rip_source_guard_entry_missing",
                                       "product_gui_runtime.rip_source_guard_missing",
                                       "product_gui_runtime.rip_source_guard_drifted"};
  message = std::string(kMessages[outcome]) + (detail.empty() ? "" : ": " + detail);
  code = kCodes[outcome];
  return false;
}

}  // namespace

bool validate_runtime_rip_sources_for_row(const ProductQtRuntimeService& service, const dtf::qtui::PreparationRow& row,
                                          std::string& message, std::string& code) {
  message.clear();
  code.clear();
  if (!workspace_test(service, row, message, code)) return false;
  if (row.kind == "file" || row.kind == "nest_file") return guard_test(service, row, message, code);
  if (row.kind == "nest") {
    for (const auto* child : nest_children(service, row.id)) {
      if (!workspace_test(service, *child, message, code) || !guard_test(service, *child, message, code)) return false;
    }
  }
  return true;
}

}  // namespace dtf::gui::runtime
