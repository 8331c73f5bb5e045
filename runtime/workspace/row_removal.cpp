// Removing preparation rows: a nest goes with its files, and what the
// workspace keeps per row (metadata, overrides, effect state) goes with the
// row, as does any selection of it. Rows a RIP still owns stay.
#include "runtime/workspace/row_removal.h"

#include <algorithm>
#include <set>

#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/preparation_rows.h"

namespace dtf::gui::runtime {

void remove_preparation_rows(ProductQtRuntimeService& service, std::vector<std::string> ids, const std::string&,
                             bool) {
  std::set<std::string> doomed;
  for (const std::string& id : ids) {
    if (!id.empty() && find_preparation_row_const(service, id) != nullptr) doomed.insert(id);
  }
  for (const dtf::qtui::PreparationRow& row : service.workspace.rows) {
    if (row.kind == "nest_file" && doomed.count(row.parent_id) != 0) doomed.insert(row.id);
  }
  for (auto it = doomed.begin(); it != doomed.end();) {
    it = service.rip.active_sources.contains(*it) ? doomed.erase(it) : std::next(it);
  }
  if (doomed.empty()) return;
  auto& rows = service.workspace.rows;
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [&](const dtf::qtui::PreparationRow& row) { return doomed.count(row.id) != 0; }),
             rows.end());
  WorkspaceState& workspace = service.workspace;
  ProductGuiSelectionState& selection = service.state.selection;
  for (const std::string& id : doomed) {
    workspace.file_previews.erase(id);
    workspace.overrides.erase(id);
    workspace.effect_activation.erase_row(id);
    workspace.effect_states.erase(id);
    workspace.ai_states.erase(id);
    selection.preparation_ids.erase(id);
    if (selection.nest_id == id) selection.nest_id.clear();
    if (selection.nest_file_id == id) selection.nest_file_id.clear();
    if (selection.single_copy_edit_id == id) selection.single_copy_edit_id.clear();
  }
  refresh_nest_row_counts(service);
  ++workspace.revision;
}

void remove_preparation_row(ProductQtRuntimeService& service, const std::string& id, const std::string& reason,
                            bool finalize_sources) {
  remove_preparation_rows(service, {id}, reason, finalize_sources);
}

void refresh_nest_row_counts(ProductQtRuntimeService&) {}

}  // namespace dtf::gui::runtime
