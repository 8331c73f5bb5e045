#include "runtime/workspace/nest_structure_edits.h"

#include <algorithm>
#include <map>
#include <set>

#include "runtime/host/window_posting.h"
#include "runtime/outputs/output_paths.h"
#include "runtime/persistence/workspace_session_file.h"
#include "runtime/preview/preview_rebuild_from_selection.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/nest_moves.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/row_id_transfer.h"
#include "runtime/workspace/row_removal.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::gui::runtime {
namespace {

using dtf::qtui::CommandResult;
using dtf::qtui::PreparationRow;

CommandResult refused(std::string code, std::string message) {
  return {dtf::qtui::kCommandFailed, std::move(code), std::move(message), 0};
}

CommandResult refreshed_ok(std::string code) {
  dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
  return {dtf::qtui::kCommandOk, std::move(code), "", 0};
}

std::set<std::string> busy_rip_ids(const ProductQtRuntimeService& service) {
  std::set<std::string> busy = service.rip.coordinator.source_ids(true);
  const std::set<std::string>& bound = service.rip.active_sources.row_ids();
  busy.insert(bound.begin(), bound.end());
  return busy;
}

const PreparationRow* find_kind(const ProductQtRuntimeService& service, const std::string& id, const char* kind) {
  for (const PreparationRow& row : service.workspace.rows) {
    if (row.id == id && row.kind == kind) return &row;
  }
  return nullptr;
}

std::string label_of(const PreparationRow& row) {
  if (!row.title.empty()) return row.title;
  return row.id.empty() ? "item" : row.id;
}

// Queued auto-RIPs of retired rows now rip the nest they went into; two
// intents for the same nest become one.
void redirect_hotfolder_intents(ProductQtRuntimeService& service, const std::set<std::string>& retired,
                                const std::string& target) {
  HotFolderAppRuntimeState& state = service.hotfolder.session.app_state();
  std::deque<HotFolderAutoRipIntent> queue;
  std::set<std::string> keys;
  for (HotFolderAutoRipIntent intent : state.pending_intents) {
    if (retired.count(intent.id) != 0) {
      intent.kind = HotFolderAutoRipIntent::kNest;
      intent.id = target;
    }
    if (keys.insert(HotFolderAppRuntimeState::intent_key(intent)).second) queue.push_back(std::move(intent));
  }
  state.pending_intents = std::move(queue);
  state.intent_keys = std::move(keys);
  std::erase_if(state.unresolved_intents,
                [&](const HotFolderRuntimeIntent& intent) { return retired.count(intent.id) != 0; });
}

CommandResult move_out_of_nests(ProductQtRuntimeService& service, const std::vector<std::string>& ids) {
  std::vector<std::string> nested;
  for (const std::string& id : ids) {
    if (find_kind(service, id, "nest_file") != nullptr) nested.push_back(id);
  }
  if (preparation_structure_is_rip_bound(service, nested)) return runtime_nest_structure_edit_blocked(service);
  std::size_t moved = 0;
  for (const std::string& id : ids) {
    if (find_kind(service, id, "nest_file") == nullptr) continue;
    if (remove_preparation_row_from_nest(service, id).status == dtf::qtui::kCommandOk) ++moved;
  }
  if (moved == 0) return refreshed_ok("product_gui_runtime.move_no_target");
  rebuild_preview_from_selection(service);
  if (moved == 1) return refreshed_ok("product_gui_runtime.move_out_of_nest");
  return runtime_command_ok(service, "Moved " + std::to_string(moved) + " file(s) out of nest.",
                            "product_gui_runtime.move_out_of_nest");
}

CommandResult move_into_nest(ProductQtRuntimeService& service, const std::vector<std::string>& ids,
                             const PreparationRow& target_row) {
  const std::string target = target_row.id;
  const std::string label = label_of(target_row);
  std::vector<PreparationRow>& rows = service.workspace.rows;
  std::map<std::string, std::string> kind_before;
  for (const PreparationRow& row : rows) kind_before.emplace(row.id, row.kind);

  std::set<std::string> check;
  for (const std::string& id : ids) {
    const PreparationRow* row = find_preparation_row_const(service, id);
    if (row == nullptr || row->id == target || (row->kind == "nest_file" && row->parent_id == target)) continue;
    check.insert(row->id);
    if (row->kind == "nest_file" && !row->parent_id.empty()) check.insert(row->parent_id);
    if (row->kind == "nest") {
      for (const PreparationRow& child : rows) {
        if (child.kind == "nest_file" && child.parent_id == row->id) check.insert(child.id);
      }
    }
  }
  if (!check.empty()) {
    const std::set<std::string> busy = busy_rip_ids(service);
    const bool bound = busy.count(target) != 0 ||
                       std::any_of(check.begin(), check.end(), [&](const std::string& id) { return busy.count(id); });
    if (bound) {
      return refused("product_gui_runtime.move_rip_active",
                     "Cannot move files while the source or target nest is queued for RIP or actively ripping.");
    }
  }

  dtf::qtui::PreparationNestMoveResult moved = dtf::qtui::move_preparation_rows_to_nest(rows, ids, target);
  if (!moved.error.empty()) {
    return refused("product_gui_runtime.move_invalid", "Cannot move preparation items: " + moved.error);
  }
  if (!moved.ok) return refreshed_ok("product_gui_runtime.move_preparation");

  dtf::qtui::normalize_preparation_rows_nests_first(rows);
  transfer_runtime_row_state_ids(service, moved.id_changes);
  std::set<std::string> retired(moved.removed_nest_ids.begin(), moved.removed_nest_ids.end());
  for (const auto& change : moved.id_changes) {
    // The row's own job settings stay behind: inside a nest the nest's apply.
    service.workspace.overrides.set_job_override(change.old_id, std::nullopt);
    if (PreparationRow* row = find_preparation_row(service, change.new_id)) refresh_runtime_row_policy(*row);
    const auto kind = kind_before.find(change.old_id);
    if (kind != kind_before.end() && kind->second == "file") retired.insert(change.old_id);
  }
  // A nest that vanished takes every per-row record with it.
  for (const std::string& nest : moved.removed_nest_ids) forget_runtime_row_records(service, nest);
  redirect_hotfolder_intents(service, retired, target);
  refresh_nest_row_counts(service);

  ProductGuiSelectionState& selection = service.state.selection;
  selection.single_copy_edit_id.clear();
  selection.replace_preparation({target}, target, {}, false);
  selection.clear_ready_output();
  rebuild_preview_from_selection(service);
  persist_runtime_preparation_session_state(service);
  service.hotfolder.session.persist_runtime_state();
  return runtime_command_ok(service, "Moved " + std::to_string(moved.moved_count) + " file(s) to nest: " + label,
                            "product_gui_runtime.move_preparation");
}

// The nested row as the loose file it becomes.
PreparationRow loosened(const PreparationRow& nested) {
  PreparationRow row = nested;
  row.id = nested_source_id_from_row_id(nested.id, nested.parent_id);
  row.parent_id.clear();
  row.kind = "file";
  refresh_runtime_row_policy(row);
  return row;
}

}  // namespace

bool preparation_structure_is_rip_bound(const ProductQtRuntimeService& service, const std::vector<std::string>& ids) {
  const std::set<std::string> busy = busy_rip_ids(service);
  if (busy.empty()) return false;
  const std::vector<PreparationRow>& rows = service.workspace.rows;
  for (const std::string& id : ids) {
    if (busy.count(id) != 0) return true;
    const PreparationRow* row = find_preparation_row_const(service, id);
    if (row == nullptr) continue;
    if (row->kind == "nest_file" && busy.count(row->parent_id) != 0) return true;
    if (row->kind == "nest" && std::any_of(rows.begin(), rows.end(), [&](const PreparationRow& child) {
          return child.kind == "nest_file" && child.parent_id == id && busy.count(child.id) != 0;
        })) {
      return true;
    }
  }
  return false;
}

CommandResult runtime_nest_structure_edit_blocked(ProductQtRuntimeService& service) {
  const UiLanguage language = resolve_effective_ui_language(ui_language_from_string(service.config.settings.ui_language));
  const std::string code = "product_gui_runtime.nest_structure_rip_active";
  const std::string message = ui_text(UiTextKey::NestStructureRipActive, language);
  CommandResult result = refused(code, message);
  const dtf::qtui::UiErrorModel error =
      product_gui_event_error(code, ui_text(UiTextKey::NestStructureRipActiveTitle, language), message);
  service.state.set_status(message);
  service.state.append_log_line("[WARN] " + code + ": " + message);
  service.state.set_error(error);
  if (dtf::qtui::PresentQtMainWindowErrorNow(error)) result.presented = 1;
  dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
  return result;
}

CommandResult move_preparation_items(ProductQtRuntimeService& service, const std::vector<std::string>& ids,
                                     const std::string& target) {
  if (ids.empty()) return refused("product_gui_runtime.move_empty", "Move preparation request has no rows.");
  const PreparationRow* target_row = find_preparation_row_const(service, target);
  if (target_row != nullptr && target_row->kind == "nest") {
    const PreparationRow copy = *target_row;
    return move_into_nest(service, ids, copy);
  }
  return move_out_of_nests(service, ids);
}

CommandResult remove_preparation_row_from_nest(ProductQtRuntimeService& service, const std::string& id) {
  const PreparationRow* found = find_kind(service, id, "nest_file");
  if (found == nullptr) {
    return refused("product_gui_runtime.nest_remove_target_missing", "Remove-from-nest target file is missing.");
  }
  if (preparation_structure_is_rip_bound(service, {id})) return runtime_nest_structure_edit_blocked(service);
  const std::string parent = found->parent_id;
  const std::string label = label_of(*found);
  PreparationRow loose = loosened(*found);
  loose.nest_mode.clear();
  const std::string new_id = loose.id;
  service.workspace.overrides.set_job_override(id, std::nullopt);
  transfer_runtime_row_state_id(service, id, new_id);

  std::vector<PreparationRow>& rows = service.workspace.rows;
  rows.erase(std::find_if(rows.begin(), rows.end(),
                          [&](const PreparationRow& row) { return row.id == id && row.kind == "nest_file"; }));
  rows.push_back(std::move(loose));
  const bool nest_emptied = std::none_of(rows.begin(), rows.end(), [&](const PreparationRow& row) {
    return row.kind == "nest_file" && row.parent_id == parent;
  });
  if (nest_emptied) {
    std::erase_if(rows, [&](const PreparationRow& row) { return row.id == parent; });
    service.workspace.overrides.set_job_override(parent, std::nullopt);
  }

  ProductGuiSelectionState& selection = service.state.selection;
  selection.preparation_ids = {new_id};
  selection.nest_id.clear();
  selection.nest_file_id.clear();
  refresh_nest_row_counts(service);
  return runtime_command_ok(service, "Moved out of nest: " + label, "product_gui_runtime.nest_remove");
}

CommandResult ungroup_nest_row(ProductQtRuntimeService& service, const std::string& nest_id) {
  if (find_kind(service, nest_id, "nest") == nullptr) {
    return refused("product_gui_runtime.ungroup_target_missing", "Ungroup target nest is missing.");
  }
  if (preparation_structure_is_rip_bound(service, {nest_id})) return runtime_nest_structure_edit_blocked(service);
  std::vector<PreparationRow>& rows = service.workspace.rows;
  std::vector<PreparationRow> loose_rows;
  std::set<std::string> selected;
  std::vector<dtf::qtui::PreparationNestMoveIdChange> changes;
  for (const PreparationRow& row : rows) {
    if (row.kind != "nest_file" || row.parent_id != nest_id) continue;
    loose_rows.push_back(loosened(row));
    selected.insert(loose_rows.back().id);
    changes.push_back({row.id, loose_rows.back().id});
  }
  transfer_runtime_row_state_ids(service, changes);
  std::erase_if(rows, [&](const PreparationRow& row) {
    return row.id == nest_id || (row.kind == "nest_file" && row.parent_id == nest_id);
  });
  rows.insert(rows.end(), std::make_move_iterator(loose_rows.begin()), std::make_move_iterator(loose_rows.end()));

  ProductGuiSelectionState& selection = service.state.selection;
  selection.preparation_ids = std::move(selected);
  selection.nest_id.clear();
  selection.nest_file_id.clear();
  rebuild_preview_from_selection(service);
  return runtime_command_ok(service, "Nest ungrouped.", "product_gui_runtime.ungroup_nest");
}

std::string sanitize_runtime_nest_title(std::string title) {
  std::replace_if(title.begin(), title.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
  const char* blanks = " \t\n\v\f\r";
  const std::size_t first = title.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return title.substr(first, title.find_last_not_of(blanks) - first + 1);
}

}  // namespace dtf::gui::runtime
