// The first half of the snapshot: activity and import strip, units, update
// indicator, the visible preparation rows and their selection, the RIP
// queue, the ready outputs with their print-time estimates, the selected
// outputs, the output target and the vendor-printer action, the preview.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/import/import_commands.h"
#include "runtime/outputs/output_queue_coordinator.h"
#include "runtime/outputs/ready_output_registration.h"
#include "runtime/persistence/ready_output_catalogue_file.h"
#include "runtime/preview/preview_polls.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/snapshot_assembly_internal.h"
#include "runtime/workspace/effective_job_settings.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/row_display_metadata.h"
#include "settings/print_modes/print_mode_catalogue.h"

namespace dtf::gui::runtime {
namespace {

using dtf::qtui::MainWindowSnapshot;
using dtf::qtui::PreparationRow;

bool russian(UiLanguage language) { return language == UiLanguage::Russian; }

void assemble_import_strip(const ProductQtRuntimeService& service, MainWindowSnapshot& snapshot) {
  const RuntimeImportProgress progress = runtime_import_progress(service);
  snapshot.import_visible = progress.visible;
  snapshot.import_adding = progress.adding;
  snapshot.import_waiting_for_cache_cleanup = progress.waiting_for_cache_cleanup;
  snapshot.import_cancelling = progress.cancelling;
  if (progress.adding) {
    snapshot.import_done = progress.done;
    snapshot.import_total = progress.total;
  }
}

void assemble_update_indicator(const ProductQtRuntimeService& service, UiLanguage language,
                               MainWindowSnapshot& snapshot) {
  const UpdateDeadlineStatus status = service.updates.session.deadline_status();
  if (!status.active) return;
  snapshot.update_indicator_visible = true;
  snapshot.update_indicator_enabled = true;
  static const char* const kPhases[] = {"none", "blue", "orange", "red", "expired"};
  snapshot.update_indicator_phase = status.stage <= 4 ? kPhases[status.stage] : "none";
  snapshot.update_seconds_remaining = status.remaining_seconds;

  const bool deadline = status.mandatory;
  const bool expired = status.stage == 4;
  const bool ru = russian(language);
  const std::string countdown = update_countdown_text(status.remaining_seconds, language);
  if (deadline && !expired) {
    snapshot.update_button_text = (ru ? "Обновить · " : "Update · ") + countdown;
  } else if (deadline) {
    snapshot.update_button_text = ru ? "Обновить сейчас" : "Update now";
  } else {
    snapshot.update_button_text = ru ? "Доступно обновление" : "Update available";
  }

  std::string tooltip = deadline ? (ru ? "Последнее обязательное обновление" : "Latest mandatory update")
                                 : (ru ? "Последнее доступное обновление" : "Latest available update");
  if (!status.latest_version.empty()) tooltip += ": " + status.latest_version;
  if (!status.latest_build_id.empty()) tooltip += " (" + status.latest_build_id + ")";
  if (deadline) {
    tooltip += ". ";
    if (expired) {
      tooltip += ru ? "Срок истёк; обновление обязательно при доступной сети."
                    : "The grace period expired; update is required when online.";
    } else {
      tooltip += (ru ? "Осталось активного времени: " : "Active app time remaining: ") + countdown + ".";
    }
  }
  snapshot.update_button_tooltip = std::move(tooltip);
}

// A row bound to a queued or running RIP job is hidden, with the files of
// such a nest.
bool hidden_by_active_rip(const ProductQtRuntimeService& service, const PreparationRow& row) {
  const ProductGuiActiveRipSourceSession& bound = service.rip.active_sources;
  if (bound.contains(row.id)) return true;
  return row.kind == "nest_file" && !row.parent_id.empty() && bound.contains(row.parent_id);
}

bool visible_in_snapshot(const ProductQtRuntimeService& service, const PreparationRow& row) {
  if (hidden_by_active_rip(service, row)) return false;
  if (row.kind != "nest_file") return true;
  const PreparationRow* parent = find_preparation_row_const(service, row.parent_id);
  return parent != nullptr && parent->kind == "nest" && parent->expanded && !hidden_by_active_rip(service, *parent);
}

void assemble_preparation_rows(ProductQtRuntimeService& service, MainWindowSnapshot& snapshot) {
  std::set<std::string> visible_ids;
  for (const PreparationRow& row : service.workspace.rows) {
    if (!visible_in_snapshot(service, row)) continue;
    PreparationRow copy = row;
    refresh_runtime_row_display_metadata(service, copy);
    visible_ids.insert(copy.id);
    snapshot.preparation_rows.push_back(std::move(copy));
  }
  // A hidden selected nest file stands for its nest, which is named once.
  std::set<std::string> named;
  for (const std::string& id : service.state.selection.preparation_ids) {
    std::string shown;
    if (visible_ids.count(id) != 0) {
      shown = id;
    } else if (const PreparationRow* row = find_preparation_row_const(service, id);
               row != nullptr && row->kind == "nest_file") {
      const PreparationRow* parent = find_preparation_row_const(service, row->parent_id);
      if (parent != nullptr && parent->kind == "nest" && !parent->id.empty()) shown = parent->id;
    }
    if (!shown.empty() && named.insert(shown).second) snapshot.selected_preparation_ids.push_back(shown);
  }
}

// Outputs the Direct Print queue refers to are locked against actions.
std::set<std::string> direct_print_locked_ready_output_ids(const ProductQtRuntimeService& service) {
  std::set<std::string> locked;
  for (const RuntimeDirectPrintQueueItem& item : service.direct_print.items) {
    if (!item.source_output_id.empty()) locked.insert(item.source_output_id);
  }
  return locked;
}

void assemble_ready_outputs(ProductQtRuntimeService& service, const std::string& output_target,
                            MainWindowSnapshot& snapshot) {
  if (service.outputs.coordinator.rows.empty()) return;
  // A group whose vendor-printer snapshots disagree cannot be repaired; the
  // snapshot still shows the rows as they are, and the operator is told
  // once rather than on every refresh.
  try {
    if (repair_runtime_rip_output_group_children(service)) {
      runtime_sort_output_queue_rows_by_live_order(service);
      persist_runtime_ready_rip_outputs_state(service);
    }
  } catch (const std::exception& e) {
    const std::string line = std::string("[ERROR] ") + e.what();
    if (service.state.status_text() != e.what()) {
      service.state.append_log_line(line);
      service.state.set_status(e.what());
    }
  }
  const std::set<std::string> locked = direct_print_locked_ready_output_ids(service);
  std::map<std::string, bool> group_expanded;
  for (const ProductGuiQueueRowState& row : service.outputs.coordinator.rows) {
    if (row.kind == "rip_output_group") group_expanded[row.id] = row.expanded;
  }
  for (const ProductGuiQueueRowState& state : service.outputs.coordinator.rows) {
    if (state.kind == "rip_output_child" && !state.parent_id.empty()) {
      auto group = group_expanded.find(state.parent_id);
      if (group != group_expanded.end() && !group->second) continue;
    }
    dtf::qtui::QueueRow row = dtf::qtui::queue_row_from_runtime_state(state);
    row.actions_enabled = locked.count(row.id) == 0;
    // The printer's planning record of an output is kept by the Direct
    // Print runtime, which this build does not hold: the estimate stays
    // absent, never zero.
    if (output_target == "hoson_direct") row.in_time_estimate = true;
    snapshot.rip_output_rows.push_back(std::move(row));
  }
}

void assemble_selected_outputs(const ProductQtRuntimeService& service, MainWindowSnapshot& snapshot) {
  const ProductGuiSelectionState& selection = service.state.selection;
  snapshot.selected_rip_output_id = selection.ready_output_id;
  snapshot.selected_rip_output_ids.assign(selection.ready_output_ids.begin(), selection.ready_output_ids.end());
  if (snapshot.selected_rip_output_ids.empty() && !selection.ready_output_id.empty()) {
    snapshot.selected_rip_output_ids.push_back(selection.ready_output_id);
  }
  for (const dtf::qtui::QueueRow& row : snapshot.rip_output_rows) {
    if (row.id == selection.ready_output_id || selection.ready_output_ids.count(row.id) != 0) {
      snapshot.selected_rip_output_sendable = row.sendable;
      break;
    }
  }
}

// The family name of a vendor printer.
std::string vendor_model_name(tavik::Model model) { return model == tavik::Model::r900 ? "TK-R900" : "TK-R600"; }

struct VendorAction {
  std::string action;
  std::string model;
  std::string detail;
  bool operator==(const VendorAction&) const = default;
};

// The action a job would take on the vendor printer. The white mode and the
// printable width of the detail line come from the vendor printer's own
// tables, which this build does not hold: the detail stays empty.
VendorAction vendor_action(const ProductQtRuntimeService& service, const JobSettings& job,
                           const std::string& output_target) {
  if (!is_tavik_device(job.device)) return {};
  VendorAction result;
  if (output_target == "file" || job.tavik.delivery == 0) {
    result.action = "file";
  } else {
    result.action = service.config.settings.output_tavik_auto_send ? "print" : "prepare";
  }
  result.model = vendor_model_name(tavik_model(job.device));
  return result;
}

// The settings bridge follows every change of the settings' output target.
std::string snapshot_output_target(const ProductQtRuntimeService& service) {
  const std::string& target = service.state.settings_bridge.output_target;
  return target == "tavik" || target == "tcp" || target == "hoson_direct" ? target : "file";
}

void assemble_output_target(ProductQtRuntimeService& service, UiLanguage language, MainWindowSnapshot& snapshot) {
  snapshot.output_target = snapshot_output_target(service);
  snapshot.tcp_auto_send = service.config.settings.output_tcp_auto_send;
  if (snapshot.output_target == "file" || snapshot.output_target == "tavik") {
    VendorAction action = vendor_action(service, service.config.job_settings, snapshot.output_target);
    bool first = true;
    for (const std::string& id : snapshot.selected_preparation_ids) {
      const PreparationRow* row = find_preparation_row_const(service, id);
      if (row == nullptr) continue;
      VendorAction row_action = vendor_action(service, effective_job_settings_for_row(service, *row), snapshot.output_target);
      if (first) {
        action = std::move(row_action);
        first = false;
      } else if (!(row_action == action)) {
        action = {"mixed", "", ui_inline_text("The selected jobs have different printer settings.", language)};
        break;
      }
    }
    snapshot.tavik_action = action.action;
    snapshot.tavik_model_name = action.model;
    snapshot.tavik_detail = action.detail;
  }

  std::set<std::string> models;
  bool all_vendor = !snapshot.selected_rip_output_ids.empty();
  for (const std::string& id : snapshot.selected_rip_output_ids) {
    auto record = service.outputs.coordinator.records.find(id);
    if (record == service.outputs.coordinator.records.end() || !record->second.tavik_job ||
        !is_tavik_device(record->second.tavik_job->device)) {
      all_vendor = false;
      break;
    }
    models.insert(vendor_model_name(tavik_model(record->second.tavik_job->device)));
  }
  if (all_vendor && models.size() == 1) snapshot.tavik_output_model_name = *models.begin();
}

void assemble_preview(ProductQtRuntimeService& service, MainWindowSnapshot& snapshot) {
  snapshot.preview_background_mode = service.config.preview_background_mode;
  snapshot.preview_background_rgb = static_cast<std::int32_t>(service.config.preview_background_rgb & 0xFFFFFFu);
  snapshot.workspace_flags = {service.state.settings_bridge.hotfolder_pdf_auto_nest_pages,
                              service.state.settings_bridge.hotfolder_archive_auto_rip};
  publish_runtime_preview_to_snapshot(service, snapshot);
}

}  // namespace

std::string update_countdown_text(std::uint64_t seconds, UiLanguage language) {
  const std::uint64_t total = seconds + 59;
  const std::uint64_t hours = total / 3600;
  const std::uint64_t minutes = (total / 60) % 60;
  const bool ru = russian(language);
  return std::to_string(hours) + (ru ? "ч " : "h ") + (minutes < 10 ? "0" : "") + std::to_string(minutes) +
         (ru ? "м" : "m");
}

void assemble_workspace_snapshot(ProductQtRuntimeService& service, bool background_work_active,
                                 MainWindowSnapshot& snapshot) {
  const UiLanguage language = runtime_effective_language(service);
  snapshot.background_work_active = background_work_active;
  assemble_import_strip(service, snapshot);
  snapshot.display_units = service.config.settings.display_units;
  assemble_update_indicator(service, language, snapshot);
  assemble_preparation_rows(service, snapshot);
  for (const ProductGuiQueueRowState& state : service.state.queue_rows) {
    snapshot.queue_rows.push_back(dtf::qtui::queue_row_from_runtime_state(state));
  }
  assemble_ready_outputs(service, snapshot_output_target(service), snapshot);
  assemble_selected_outputs(service, snapshot);
  if (!service.state.settings_bridge.nest_mode.empty()) snapshot.default_nest_mode = service.state.settings_bridge.nest_mode;
  assemble_output_target(service, language, snapshot);
  assemble_preview(service, snapshot);
}

}  // namespace dtf::gui::runtime
