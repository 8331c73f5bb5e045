#include "runtime/workspace/job_settings_override.h"

#include "runtime/host/dialog_hooks.h"
#include "runtime/preview/preview_rebuild_from_selection.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/settings_bridge.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::gui::runtime {
namespace {

using dtf::qtui::PreparationRow;

// A row handed to the RIP (or whose nest is) no longer takes new settings.
bool taken_by_active_rip(const ProductQtRuntimeService& service, const PreparationRow& row) {
  const ProductGuiActiveRipSourceSession& active = service.rip.active_sources;
  return active.contains(row.id) || (!row.parent_id.empty() && active.contains(row.parent_id));
}

// Accepting the dialog is the operator's review of restored work.
void clear_review_notes(ProductQtRuntimeService& service, const PreparationRow& row) {
  bool cleared = false;
  const auto clear = [&](const std::string& id) {
    const auto it = service.workspace.effect_states.find(id);
    if (it == service.workspace.effect_states.end() || it->second.restore_review_reason.empty()) return;
    it->second.restore_review_reason.clear();
    cleared = true;
  };
  clear(row.id);
  if (row.kind == "nest") {
    for (const PreparationRow& child : service.workspace.rows) {
      if (child.kind == "nest_file" && child.parent_id == row.id) clear(child.id);
    }
  }
  if (cleared) {
    service.state.append_log_line(
        "[INFO] New Job Settings were explicitly accepted for restored work. Unrecorded historical settings/effects "
        "were not recovered; current reviewed values will be used.");
  }
}

}  // namespace

dtf::qtui::CommandResult show_job_settings_for_row(ProductQtRuntimeService& service, const std::string& row_id,
                                                   const dtf::qtui::UiWindowContext& context) {
  const PreparationRow* row = find_preparation_row_const(service, row_id);
  if (row == nullptr) {
    return runtime_command_failed(service, "Job settings target row is missing.",
                                  "product_gui_runtime.job_settings_target_missing");
  }
  if (row->kind == "nest_file") {
    return runtime_command_failed(service, "Nested files use the nest job settings override.",
                                  "product_gui_runtime.job_settings_nested_file_unsupported");
  }
  const std::string kind = row->kind;
  const std::string subtitle = row->subtitle;
  const std::uint32_t page = row->page_index;

  JobSettingsDialogRequest request;
  request.mode = kind == "nest" ? 2 : 1;
  request.target_label = row->title;
  request.job_settings = service.config.job_settings;
  if (const JobSettingsOverride* existing = service.workspace.overrides.job_override(row_id)) {
    request.override_settings = *existing;
  }
  request.display_units = service.config.settings.display_units;
  request.language = runtime_effective_language(service);
  JobSettingsDialogResult result;
  if (!ShowJobSettingsDialog(context.window_id, request, result)) {
    return {dtf::qtui::kCommandCancelled, "product_gui_runtime.job_settings_cancelled",
            "Job settings dialog cancelled.", 0};
  }

  // The dialog ran an event loop: the row may have gone, changed or been
  // handed to the RIP meanwhile.
  row = find_preparation_row_const(service, row_id);
  if (row == nullptr || row->kind != kind || row->subtitle != subtitle || row->page_index != page ||
      taken_by_active_rip(service, *row)) {
    return runtime_command_failed(service, ui_text(UiTextKey::JobSettingsTargetChanged, request.language),
                                  "product_gui_runtime.job_settings_target_changed");
  }
  const bool applied = result.has_override && result.override_settings.has_value();
  service.workspace.overrides.set_job_override(row_id, applied ? result.override_settings : std::nullopt);
  clear_review_notes(service, *row);
  refresh_display_unit_text_from_cached_state(service);
  rebuild_preview_from_selection(service);
  return runtime_command_ok(service, applied ? "Job settings override applied." : "Job settings override removed.",
                            "product_gui_runtime.job_settings");
}

}  // namespace dtf::gui::runtime
