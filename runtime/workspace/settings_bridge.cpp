#include "runtime/workspace/settings_bridge.h"

#include "platform/files/working_folder.h"
#include "runtime/host/window_posting.h"
#include "runtime/outputs/output_paths.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/row_display_metadata.h"
#include "settings/document/runtime_settings_validation.h"

namespace dtf::gui::runtime {
namespace {

std::string output_target_token(const RipSettings& settings) {
  if (settings.output_target == "tavik") return "tavik";
  if (settings_output_target_is_tcp(settings)) return "tcp";
  if (settings_output_target_is_direct(settings)) return "hoson_direct";
  return "file";
}

}  // namespace

void store_runtime_settings_bridge(ProductQtRuntimeService& service, const RipSettings& settings) {
  RipSettings& current = service.config.settings;
  // The custom output folder follows new settings only while the working
  // folder is the one this run started with: a changed working folder
  // takes effect at restart, and the output folder with it.
  const bool output_folder_may_change = !current.prefer_custom_output_folder &&
                                        !service.workspace.working_folder_change_saved &&
                                        settings.working_folder_path == current.working_folder_path;
  const bool kept_output_enabled = current.custom_output_folder_enabled;
  const std::string kept_output_path = current.custom_output_folder_path;
  const bool kept_prefer_custom = current.prefer_custom_output_folder;

  current = settings;
  current.working_folder_path = session_working_folder();
  current.prefer_custom_output_folder = kept_prefer_custom;
  if (!output_folder_may_change) {
    current.custom_output_folder_enabled = kept_output_enabled;
    current.custom_output_folder_path = kept_output_path;
  }

  service.config.image_processing = normalize_image_processing_settings(current.image_processing);
  service.config.preview_background_mode =
      service.config.image_processing.preview_background_mode == PreviewBackgroundMode::solid ? "solid"
                                                                                              : "checkerboard";
  service.config.preview_background_rgb = service.config.image_processing.preview_background_color_rgb & 0xFFFFFFu;

  ProductGuiSettingsBridgeState bridge = service.state.settings_bridge;
  bridge.nest_mode = dtf::gui::normalized_nest_mode_token(current.default_nesting_mode);
  bridge.output_target = output_target_token(current);
  bridge.display_units = current.display_units;
  bridge.tcp_auto_send = current.output_tcp_auto_send;
  service.state.replace_settings_state(std::move(bridge));
}

void refresh_display_unit_text_from_cached_state(ProductQtRuntimeService& service) {
  for (dtf::qtui::PreparationRow& row : service.workspace.rows) {
    if (row.kind == "file" || row.kind == "nest_file") refresh_runtime_row_display_metadata(service, row);
  }
  ProductGuiOutputQueueCoordinator& outputs = service.outputs.coordinator;
  for (ProductGuiQueueRowState& row : outputs.rows) {
    if (row.detail_kind != 1) continue;
    auto record = outputs.records.find(row.id);
    if (record == outputs.records.end()) continue;
    std::string detail = runtime_rip_output_print_size_detail(record->second.preview_sheets,
                                                              service.config.settings.display_units);
    if (!detail.empty()) row.detail = std::move(detail);
  }
  ++service.workspace.revision;
  ++service.state.queue_revision;
  dtf::qtui::NotifyQtMainWindowSnapshotChangedSoon(1);
}

}  // namespace dtf::gui::runtime
