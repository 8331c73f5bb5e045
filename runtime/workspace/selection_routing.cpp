#include "runtime/workspace/selection_routing.h"

#include "runtime/host/window_posting.h"
#include "runtime/preview/preview_rebuild_from_selection.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/preparation_rows.h"

namespace dtf::gui::runtime {

RuntimeNormalizedSelection normalize_runtime_preparation_selection(const std::vector<dtf::qtui::PreparationRow>& rows,
                                                                   const std::vector<std::string>& ids) {
  RuntimeNormalizedSelection selection;
  std::set<std::string> selected_nests;
  std::vector<const dtf::qtui::PreparationRow*> nested_files;
  for (const std::string& id : ids) {
    const dtf::qtui::PreparationRow* row = nullptr;
    for (const dtf::qtui::PreparationRow& candidate : rows) {
      if (candidate.id == id) {
        row = &candidate;
        break;
      }
    }
    if (row == nullptr) continue;
    if (row->kind == "file") {
      selection.ids.insert(row->id);
    } else if (row->kind == "nest") {
      selection.ids.insert(row->id);
      selected_nests.insert(row->id);
      if (selection.nest_id.empty()) selection.nest_id = row->id;
    } else if (row->kind == "nest_file") {
      nested_files.push_back(row);
    }
  }
  for (const dtf::qtui::PreparationRow* row : nested_files) {
    if (selected_nests.count(row->parent_id) != 0) continue;  // its nest covers it
    selection.ids.insert(row->id);
    if (selection.nest_id.empty() && !row->parent_id.empty()) selection.nest_id = row->parent_id;
    if (selection.nest_file_id.empty()) selection.nest_file_id = row->id;
  }
  return selection;
}

dtf::qtui::CommandResult select_preparation_with_result(ProductQtRuntimeService& service, std::vector<std::string> ids,
                                                        const dtf::qtui::UiWindowContext&) {
  service.direct_print.selected_id.clear();
  service.direct_print.selected_ids.clear();
  service.direct_print.selected_item_started = false;
  RuntimeNormalizedSelection selection = normalize_runtime_preparation_selection(service.workspace.rows, ids);
  service.state.selection.replace_preparation(std::move(selection.ids), std::move(selection.nest_id),
                                              std::move(selection.nest_file_id), ids.empty());
  service.state.selection.clear_ready_output();
  rebuild_preview_from_selection(service);
  dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
  return {dtf::qtui::kCommandOk, "product_gui_runtime.selection", "", 0};
}

void replace_selection_with_single_preparation_row(ProductQtRuntimeService& service,
                                                   const dtf::qtui::PreparationRow& row) {
  std::string nest_id;
  if (row.kind == "nest") {
    nest_id = row.id;
  } else if (row.kind == "nest_file") {
    nest_id = row.parent_id;
  }
  const std::string nest_file_id = row.kind == "nest_file" ? row.id : std::string();
  service.state.selection.replace_preparation({row.id}, std::move(nest_id), nest_file_id, false);
  service.state.selection.clear_ready_output();
}

std::string runtime_preparation_row_log_title(const dtf::qtui::PreparationRow& row) {
  if (!row.title.empty()) return row.title;
  if (!row.id.empty()) return row.id;
  return "item";
}

}  // namespace dtf::gui::runtime
