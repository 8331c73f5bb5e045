#include "runtime/workspace/quantity_size_actions.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "runtime/host/dialog_hooks.h"
#include "runtime/persistence/workspace_session_file.h"
#include "runtime/preview/file_preview_queue.h"
#include "runtime/preview/preview_rebuild_from_selection.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/row_display_metadata.h"
#include "runtime/workspace/row_removal.h"
#include "runtime/workspace/selection_routing.h"
#include "runtime/workspace/size_overrides.h"

namespace dtf::gui::runtime {
namespace {

using dtf::qtui::CommandResult;
using dtf::qtui::PreparationRow;
using Op = ProductGuiSideEffectOperation;

// A print size is never stored below a hundredth of an inch.
constexpr double kMinPrintSizeIn = 0.01;

struct PendingGroupSizeUpdate {
  std::string row_id;
  float width = 0.0f;
  float height = 0.0f;
};

CommandResult refused(std::string message, std::string code) {
  return {dtf::qtui::kCommandFailed, std::move(code), std::move(message), 0};
}

CommandResult fallback(ProductQtRuntimeService& service) {
  return runtime_command_failed(service, "Runtime side-effect target is missing.",
                                "product_gui_runtime.side_effect_target_missing");
}

CommandResult set_copies(ProductQtRuntimeService& service, const ProductGuiSideEffectPlan& plan) {
  PreparationRow* row = find_preparation_row(service, plan.row_id);
  if (row == nullptr) return fallback(service);
  row->quantity = plan.quantity < 2 ? 1 : plan.quantity;
  refresh_runtime_row_policy(*row);
  std::string& single_copy = service.state.selection.single_copy_edit_id;
  if (!row->can_edit_single_copy && single_copy == row->id) single_copy.clear();
  // A file inside a nest re-lays its nest, so the nest is what gets selected.
  const std::string& scope = plan.scope_id.empty() ? plan.row_id : plan.scope_id;
  const PreparationRow* selected = find_preparation_row_const(service, scope);
  replace_selection_with_single_preparation_row(service, selected != nullptr ? *selected : *row);
  row = find_preparation_row(service, plan.row_id);
  const std::string message =
      "Quantity updated: " + runtime_preparation_row_log_title(*row) + " x" + std::to_string(row->quantity);
  rebuild_preview_from_selection(service);
  return runtime_command_ok(service, message, "product_gui_runtime.quantity");
}

std::vector<std::string> edit_size_candidates(const ProductQtRuntimeService& service,
                                              const ProductGuiSideEffectPlan& plan) {
  std::vector<std::string> ids = plan.row_ids;
  const std::set<std::string>& selected = service.state.selection.preparation_ids;
  if (ids.empty() && selected.size() > 1 && selected.count(plan.row_id) != 0) ids.assign(selected.begin(), selected.end());
  if (ids.empty()) ids.push_back(plan.row_id);
  return ids;
}

void store_size(ProductQtRuntimeService& service, PreparationRow& row, double width, double height) {
  service.workspace.overrides.set_size_override(row.id, {width, height});
  row.size_text = runtime_size_text(width, height, service.config.settings.display_units);
  refresh_runtime_row_dpi_badge(service, row);
}

CommandResult apply_group_size(ProductQtRuntimeService& service, const std::vector<std::string>& targets,
                               const EditSizeDialogResult& result) {
  std::vector<PendingGroupSizeUpdate> updates;
  for (const std::string& id : targets) {
    const PreparationRow* row = find_preparation_row_const(service, id);
    const auto [width, height] = intrinsic_print_size_for_row(service, *row, false);
    const GroupEditSizeResult size =
        result.max_dimension_mode
            ? resolve_group_edit_max_dimension(width, height, static_cast<float>(result.max_dimension))
            : resolve_group_edit_size_dimensions(width, height, static_cast<float>(result.width),
                                                 static_cast<float>(result.height));
    if (!size.valid) {
      return refused("Group Edit Size could not preserve a selected file's aspect ratio.",
                     "product_gui_runtime.size_group_invalid");
    }
    if (size.changed) updates.push_back({id, size.width, size.height});
  }
  if (updates.empty()) return runtime_command_ok(service, "Size unchanged.", "product_gui_runtime.size_unchanged");
  for (const PendingGroupSizeUpdate& update : updates) {
    store_size(service, *find_preparation_row(service, update.row_id), update.width, update.height);
  }
  rebuild_preview_from_selection(service);
  persist_runtime_preparation_session_state(service);
  return runtime_command_ok(service, "Size updated for " + std::to_string(updates.size()) + " selected files.",
                            "product_gui_runtime.size_group");
}

CommandResult edit_size(ProductQtRuntimeService& service, const ProductGuiSideEffectPlan& plan,
                        const dtf::qtui::UiWindowContext& context) {
  if (find_preparation_row_const(service, plan.row_id) == nullptr) return fallback(service);
  std::vector<std::string> targets;
  std::set<std::string> seen;
  std::size_t pending = 0;
  for (const std::string& id : edit_size_candidates(service, plan)) {
    if (!seen.insert(id).second) continue;
    const PreparationRow* row = find_preparation_row_const(service, id);
    if (row == nullptr) {
      return refused("A selected Edit Size target is missing.", "product_gui_runtime.size_target_missing");
    }
    if (row->kind != "file" && row->kind != "nest_file") {
      return refused("Group Edit Size supports selected file rows only.",
                     "product_gui_runtime.size_target_unsupported");
    }
    const RuntimeFilePreviewMeta* meta = preview_meta_for_row(service, *row);
    if (meta == nullptr || !meta->valid) {
      const PreparationRow copy = *row;
      schedule_runtime_file_preview_load(service, copy, true);
      ++pending;
    }
    targets.push_back(id);
  }
  if (pending != 0) {
    return refused("Selected image dimensions are still loading (" + std::to_string(pending) + " of " +
                       std::to_string(targets.size()) + "). Edit Size was not changed; try again when loading finishes.",
                   "product_gui_runtime.size_target_metadata_pending");
  }

  EditSizeDialogRequest request;
  if (targets.size() == 1) {
    const PreparationRow* row = find_preparation_row_const(service, targets.front());
    const auto [width, height] = print_size_for_row(service, *row, false);
    request.title = row->title;
    request.width = std::max<double>(width, kMinPrintSizeIn);
    request.height = std::max<double>(height, kMinPrintSizeIn);
  }
  request.display_unit = service.config.settings.display_units;
  request.language = runtime_effective_language(service);
  request.group = targets.size() > 1;
  EditSizeDialogResult result;
  if (!ShowEditSizeDialog(context.window_id, request, result) || !result.accepted) {
    return {dtf::qtui::kCommandCancelled, "product_gui_runtime.size_cancelled", "Edit size dialog cancelled.", 0};
  }
  if (targets.size() > 1) return apply_group_size(service, targets, result);

  PreparationRow& row = *find_preparation_row(service, targets.front());
  store_size(service, row, std::max(result.width, kMinPrintSizeIn), std::max(result.height, kMinPrintSizeIn));
  const std::string message = "Size updated: " + runtime_preparation_row_log_title(row) + " (" + row.size_text + ")";
  rebuild_preview_from_selection(service);
  persist_runtime_preparation_session_state(service);
  return runtime_command_ok(service, message, "product_gui_runtime.size");
}

CommandResult toggle_single_copy(ProductQtRuntimeService& service, const ProductGuiSideEffectPlan& plan) {
  PreparationRow* row = find_preparation_row(service, plan.row_id);
  if (row == nullptr) return fallback(service);
  refresh_runtime_row_policy(*row);
  if (!row->can_edit_single_copy) {
    return refused("Toggle single-copy edit requires more than one copy.",
                   "product_gui_runtime.single_copy_unavailable");
  }
  std::string& single_copy = service.state.selection.single_copy_edit_id;
  const bool on = single_copy != row->id;
  single_copy = on ? row->id : std::string();
  for (PreparationRow& each : service.workspace.rows) each.edit_single_copy_active = each.id == single_copy;
  const std::string title = runtime_preparation_row_log_title(*row);
  rebuild_preview_from_selection(service);
  return runtime_command_ok(service, (on ? "Single-copy edit enabled: " : "Single-copy edit disabled: ") + title,
                            "product_gui_runtime.line_toggle");
}

CommandResult remove_rows(ProductQtRuntimeService& service, const ProductGuiSideEffectPlan& plan) {
  const PreparationRow* row = find_preparation_row_const(service, plan.row_id);
  if (row == nullptr) {
    return refused("Selected item is already removed.", "product_gui_runtime.remove_target_missing");
  }
  const std::string message = plan.row_ids.size() < 2
                                  ? runtime_preparation_removed_log_message(*row, service.workspace.rows)
                                  : "Removed " + std::to_string(plan.row_ids.size()) + " selected items.";
  std::vector<std::string> ids = plan.row_ids.empty() ? std::vector<std::string>{row->id} : plan.row_ids;
  remove_preparation_rows(service, std::move(ids), "manual remove", true);
  rebuild_preview_from_selection(service);
  return runtime_command_ok(service, message, "product_gui_runtime.remove");
}

}  // namespace

CommandResult apply_quantity_size_side_effect(ProductQtRuntimeService& service, const ProductGuiSideEffectPlan& plan,
                                              const dtf::qtui::UiWindowContext& context) {
  switch (plan.operation) {
    case Op::quantity:
      return set_copies(service, plan);
    case Op::edit_size:
      return edit_size(service, plan, context);
    case Op::toggle_single_copy_edit:
      return toggle_single_copy(service, plan);
    case Op::remove_preparation:
      return remove_rows(service, plan);
    default:
      return fallback(service);
  }
}

}  // namespace dtf::gui::runtime
