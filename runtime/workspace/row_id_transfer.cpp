#include "runtime/workspace/row_id_transfer.h"

#include <algorithm>

#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/row_rekey.h"

namespace dtf::gui::runtime {

namespace {

RuntimeRowIdRemap build_remap(const std::vector<dtf::qtui::PreparationNestMoveIdChange>& changes) {
  RuntimeRowIdRemap remap;
  remap.reserve(changes.size());
  for (const auto& change : changes) {
    if (change.old_id.empty() || change.new_id.empty() || change.old_id == change.new_id) continue;
    remap[change.old_id] = change.new_id;
  }
  return remap;
}

// Metadata, running tasks and queued requests follow their rows; a task
// that finishes later reports under the new id.
void transfer_file_previews(WorkspaceState& workspace, const RuntimeRowIdRemap& remap) {
  for (const auto& [old_id, new_id] : remap) workspace.file_previews.transfer(old_id, new_id);

  auto& session = workspace.file_preview_tasks;
  rekey_rows_old_wins(session.tasks, remap);
  for (auto& [id, task] : session.tasks) task.row_id = remapped_row_id(task.row_id, remap);
  for (auto& request : session.requests) request.row_id = remapped_row_id(request.row_id, remap);

  std::unordered_set<std::string> priority;
  for (const std::string& id : workspace.file_preview_priority_ids) priority.insert(remapped_row_id(id, remap));
  workspace.file_preview_priority_ids = std::move(priority);
  std::stable_partition(session.requests.begin(), session.requests.end(), [&](const auto& request) {
    return workspace.file_preview_priority_ids.count(request.row_id) != 0;
  });
}

}  // namespace

void transfer_runtime_row_state_ids(ProductQtRuntimeService& service,
                                    const std::vector<dtf::qtui::PreparationNestMoveIdChange>& changes) {
  const RuntimeRowIdRemap remap = build_remap(changes);
  if (remap.empty()) return;
  WorkspaceState& workspace = service.workspace;

  transfer_file_previews(workspace, remap);
  for (const auto& [old_id, new_id] : remap) workspace.overrides.transfer_size_override(old_id, new_id);
  workspace.effect_activation.remap_rows(remap);
  rekey_rows_old_wins(workspace.effect_states, remap);
  workspace.crops.remap_rows(remap);
  workspace.crop_queue.remap_rows(remap);
  rekey_rows_old_wins(workspace.ai_states, remap);
  rekey_rows_old_wins(service.hotfolder.session.app_state().deferred_file_removals, remap);
  service.rip.disk_cache_ownership.remap_rows(remap);

  std::string& single_copy = service.state.selection.single_copy_edit_id;
  single_copy = std::string(remapped_row_id(single_copy, remap));
}

void transfer_runtime_row_state_id(ProductQtRuntimeService& service, const std::string& old_id,
                                   const std::string& new_id) {
  dtf::qtui::PreparationNestMoveIdChange change;
  change.old_id = old_id;
  change.new_id = new_id;
  transfer_runtime_row_state_ids(service, {change});
}

}  // namespace dtf::gui::runtime
