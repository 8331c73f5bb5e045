#include "runtime/workspace/row_removal.h"

#include <algorithm>
#include <set>

#include "core/foundation/logger.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/hotfolder_removed_sources.h"

namespace dtf::gui::runtime {

namespace {

using dtf::qtui::PreparationRow;

// The requested rows, a removed nest's files with them.
std::set<std::string> widen_to_removed_rows(const std::vector<PreparationRow>& rows,
                                            const std::set<std::string>& requested,
                                            std::set<std::string>& affected_nests) {
  std::set<std::string> removed;
  for (const PreparationRow& row : rows) {
    if (requested.count(row.id) == 0) continue;
    removed.insert(row.id);
    if (row.kind == "nest_file" && !row.parent_id.empty()) affected_nests.insert(row.parent_id);
    if (row.kind == "nest") {
      for (const PreparationRow& child : rows) {
        if (child.kind == "nest_file" && child.parent_id == row.id) removed.insert(child.id);
      }
    }
  }
  return removed;
}

// A removed row whose RIP job is queued or running (a nest's file with its
// nest) keeps its cache files until the job ends: the job reads them.
std::set<std::string> rows_bound_to_rip(const ProductQtRuntimeService& service, const std::set<std::string>& removed) {
  // Requests held for the pre-RIP check count: they are about to read too.
  std::set<std::string> active = service.rip.coordinator.source_ids(true);
  const std::set<std::string>& bound = service.rip.active_sources.row_ids();
  active.insert(bound.begin(), bound.end());
  std::set<std::string> held;
  if (active.empty()) return held;
  for (const PreparationRow& row : service.workspace.rows) {
    if (removed.count(row.id) == 0) continue;
    if (active.count(row.id) != 0 || (!row.parent_id.empty() && active.count(row.parent_id) != 0)) held.insert(row.id);
  }
  return held;
}

void stop_background_work(ProductQtRuntimeService& service, const std::set<std::string>& removed) {
  auto& requests = service.workspace.file_preview_tasks.requests;
  requests.erase(std::remove_if(requests.begin(), requests.end(),
                                [&](const auto& request) { return removed.count(request.row_id) != 0; }),
                 requests.end());
  for (const std::string& id : removed) service.workspace.file_preview_priority_ids.erase(id);
}

}  // namespace

void forget_runtime_row_records(ProductQtRuntimeService& service, const std::string& id) {
  WorkspaceState& workspace = service.workspace;
  workspace.overrides.erase(id);
  workspace.file_previews.erase(id);
  workspace.effect_activation.erase_row(id);
  workspace.effect_states.erase(id);
  forget_processed_effect_crop_for_row(service, id);
  workspace.ai_states.erase(id);
}

std::size_t release_runtime_row_disk_caches(ProductQtRuntimeService& service, const std::set<std::string>& row_ids,
                                            const std::string& context) {
  std::size_t files = 0;
  for (const std::string& path : service.rip.disk_cache_ownership.release_rows(row_ids)) {
    std::string error;
    if (remove_runtime_disk_cache_file(path, error)) {
      ++files;
    } else if (!error.empty()) {
      Logger::instance().log(LogCategory::general, LogLevel::WARN, "Runtime disk cache cleanup failed: context=",
                             context, " path=", path, " error=", error);
    }
  }
  return files;
}

void release_rip_deferred_row_caches(ProductQtRuntimeService& service) {
  std::set<std::string>& waiting = service.workspace.rip_held_removed_rows;
  if (waiting.empty()) return;
  // Requests held for the pre-RIP check count: they are about to read too.
  std::set<std::string> active = service.rip.coordinator.source_ids(true);
  const std::set<std::string>& bound = service.rip.active_sources.row_ids();
  active.insert(bound.begin(), bound.end());
  std::set<std::string> released;
  for (auto it = waiting.begin(); it != waiting.end();) {
    // A nest's file was held by its nest's job; once neither is active the
    // caches may go.
    const std::string& id = *it;
    bool held = active.count(id) != 0;
    const std::string::size_type nest_end = id.rfind(":file:");
    if (!held && id.rfind("nestfile:", 0) == 0 && nest_end != std::string::npos) {
      held = active.count("nest:" + id.substr(9, nest_end - 9)) != 0;
    }
    if (held) {
      ++it;
      continue;
    }
    released.insert(id);
    it = waiting.erase(it);
  }
  if (released.empty()) return;
  const std::size_t files = release_runtime_row_disk_caches(service, released, "deferred remove");
  if (files != 0) {
    Logger::instance().log(LogCategory::general, LogLevel::INFO,
                           "Runtime disk cache cleanup: context=deferred remove files=", files, " ai_entries=0");
  }
}

void remove_preparation_rows(ProductQtRuntimeService& service, std::vector<std::string> ids, const std::string& reason,
                             bool finalize_sources) {
  std::set<std::string> requested;
  for (std::string& id : ids) {
    if (!id.empty()) requested.insert(std::move(id));
  }
  if (requested.empty()) return;
  WorkspaceState& workspace = service.workspace;
  std::set<std::string> affected_nests;
  std::set<std::string> removed = widen_to_removed_rows(workspace.rows, requested, affected_nests);
  if (removed.empty()) return;

  const std::set<std::string> held = rows_bound_to_rip(service, removed);
  if (finalize_sources) finalize_runtime_hotfolder_sources_for_removed_rows(service, removed, reason);

  std::erase_if(workspace.rows, [&](const PreparationRow& row) { return removed.count(row.id) != 0; });
  for (const std::string& nest : affected_nests) {
    const bool has_files = std::any_of(workspace.rows.begin(), workspace.rows.end(), [&](const PreparationRow& row) {
      return row.kind == "nest_file" && row.parent_id == nest;
    });
    if (has_files) continue;
    removed.insert(nest);
    std::erase_if(workspace.rows, [&](const PreparationRow& row) { return row.id == nest; });
  }

  stop_background_work(service, removed);

  // Rows a RIP job still reads keep their cache files (and their ownership)
  // until the job ends; the snapshot poll releases them then.
  std::set<std::string> release_now;
  for (const std::string& id : removed) {
    if (held.count(id) != 0) {
      workspace.rip_held_removed_rows.insert(id);
    } else {
      release_now.insert(id);
    }
  }
  const std::size_t files = release_runtime_row_disk_caches(service, release_now, reason);
  if (files != 0) {
    Logger::instance().log(LogCategory::general, LogLevel::INFO, "Runtime disk cache cleanup: context=", reason,
                           " files=", files, " ai_entries=0");
  }

  for (const std::string& id : removed) {
    service.state.selection.preparation_ids.erase(id);
    forget_runtime_row_records(service, id);
  }

  ProductGuiSelectionState& selection = service.state.selection;
  if (removed.count(selection.nest_file_id) != 0) selection.nest_file_id.clear();
  if (removed.count(selection.nest_id) != 0) selection.nest_id.clear();
  if (removed.count(selection.single_copy_edit_id) != 0) selection.single_copy_edit_id.clear();
  refresh_nest_row_counts(service);
  ++workspace.revision;
}

void remove_preparation_row(ProductQtRuntimeService& service, const std::string& id, const std::string& reason,
                            bool finalize_sources) {
  remove_preparation_rows(service, {id}, reason, finalize_sources);
}

void refresh_nest_row_counts(ProductQtRuntimeService& service) {
  std::vector<PreparationRow>& rows = service.workspace.rows;
  for (PreparationRow& nest : rows) {
    if (nest.kind != "nest") continue;
    const auto count = std::count_if(rows.begin(), rows.end(), [&](const PreparationRow& row) {
      return row.kind == "nest_file" && row.parent_id == nest.id;
    });
    nest.copies_text = std::to_string(count) + (count == 1 ? " file" : " files");
    if (nest.nest_mode.empty()) {
      nest.nest_mode = service.state.settings_bridge.nest_mode.empty() ? "box" : service.state.settings_bridge.nest_mode;
    }
    nest.subtitle = nest.nest_mode;
    nest.quantity = 0;
  }
}

}  // namespace dtf::gui::runtime
