#include "runtime/workspace/nest_edit_actions.h"

#include "runtime/host/window_posting.h"
#include "runtime/preview/preview_rebuild_from_selection.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/nest_structure_edits.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/row_removal.h"
#include "runtime/workspace/selection_routing.h"

namespace dtf::gui::runtime {
namespace {

using dtf::qtui::CommandResult;
using dtf::qtui::PreparationRow;
using Op = ProductGuiSideEffectOperation;

CommandResult target_missing(ProductQtRuntimeService& service) {
  return runtime_command_failed(service, "Runtime side-effect target is missing.",
                                "product_gui_runtime.side_effect_target_missing");
}

void select_alone(ProductQtRuntimeService& service, const PreparationRow& row) {
  replace_selection_with_single_preparation_row(service, row);
  rebuild_preview_from_selection(service);
}

CommandResult set_nest_mode(ProductQtRuntimeService& service, PreparationRow& row, Op operation) {
  const char* token = operation == Op::set_nest_mode_box ? "box" : operation == Op::set_nest_mode_vector ? "vector"
                                                                                                           : "vector_grouped";
  const char* suffix = operation == Op::set_nest_mode_box      ? " -> Box."
                       : operation == Op::set_nest_mode_vector ? " -> Vector."
                                                               : " -> Grouped vector.";
  const std::string title = runtime_preparation_row_log_title(row);
  const std::string id = row.id;
  row.subtitle = token;
  row.nest_mode = token;
  refresh_nest_row_counts(service);
  select_alone(service, *find_preparation_row_const(service, id));
  return runtime_command_ok(service, "Nest mode updated: " + title + suffix, "product_gui_runtime.nest_mode");
}

CommandResult rename_nest(ProductQtRuntimeService& service, PreparationRow& row, const std::string& action) {
  if (row.kind != "nest") return target_missing(service);
  constexpr std::string_view kPrefix = "rename_nest:";
  const std::string requested = action.rfind(kPrefix, 0) == 0 ? action.substr(kPrefix.size()) : action;
  const std::string title = sanitize_runtime_nest_title(requested);
  if (title.empty()) {
    return {dtf::qtui::kCommandFailed, "product_gui_runtime.nest_rename_empty", "Nest name cannot be empty.", 0};
  }
  row.title = title;
  select_alone(service, row);
  return runtime_command_ok(service, "Nest renamed to: " + title, "product_gui_runtime.nest_rename");
}

}  // namespace

CommandResult apply_nest_edit_side_effect(ProductQtRuntimeService& service, const ProductGuiSideEffectPlan& plan,
                                          const dtf::qtui::UiWindowContext&) {
  if (plan.operation == Op::move_preparation) return move_preparation_items(service, plan.row_ids, plan.target_id);
  if (plan.operation == Op::ungroup_nest) return ungroup_nest_row(service, plan.row_id);
  PreparationRow* row = find_preparation_row(service, plan.row_id);
  if (row == nullptr) return target_missing(service);
  switch (plan.operation) {
    case Op::toggle_nest:
      row->expanded = !row->expanded;
      select_alone(service, *row);
      dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
      return {dtf::qtui::kCommandOk, "product_gui_runtime.nest_toggle", "", 0};
    case Op::set_nest_mode_box:
    case Op::set_nest_mode_vector:
    case Op::set_nest_mode_vector_grouped:
      return set_nest_mode(service, *row, plan.operation);
    case Op::rename_nest:
      return rename_nest(service, *row, plan.action);
    default:
      return target_missing(service);
  }
}

}  // namespace dtf::gui::runtime
