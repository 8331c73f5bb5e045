#include "runtime/workspace/side_effect_plan_application.h"

#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/linearization_actions.h"
#include "runtime/workspace/nest_edit_actions.h"
#include "runtime/workspace/output_actions.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/preview_effect_actions.h"
#include "runtime/workspace/quantity_size_actions.h"
#include "runtime/workspace/settings_dialog_actions.h"

namespace dtf::gui::runtime {
namespace {

using Op = ProductGuiSideEffectOperation;

dtf::qtui::CommandResult target_missing(ProductQtRuntimeService& service) {
  return runtime_command_failed(service, "Runtime side-effect target is missing.",
                                "product_gui_runtime.side_effect_target_missing");
}

// Operations that act on one row and have no refusal of their own.
bool needs_row(Op op) {
  switch (op) {
    case Op::quantity:
    case Op::edit_size:
    case Op::toggle_single_copy_edit:
    case Op::toggle_nest:
    case Op::set_nest_mode_box:
    case Op::set_nest_mode_vector:
    case Op::set_nest_mode_vector_grouped:
    case Op::rename_nest:
      return true;
    default:
      return false;
  }
}

}  // namespace

dtf::qtui::CommandResult apply_side_effect_plan(ProductQtRuntimeService& service, const ProductGuiSideEffectPlan& plan,
                                                const dtf::qtui::UiWindowContext& context) {
  const auto value = static_cast<std::int32_t>(plan.operation);
  if (value < 0 || value > static_cast<std::int32_t>(Op::working_folder)) return target_missing(service);
  if (needs_row(plan.operation) && find_preparation_row_const(service, plan.row_id) == nullptr) {
    return target_missing(service);
  }
  switch (plan.operation) {
    case Op::quantity:
    case Op::edit_size:
    case Op::toggle_single_copy_edit:
    case Op::remove_preparation:
      return apply_quantity_size_side_effect(service, plan, context);
    case Op::select_output:
    case Op::delete_output:
    case Op::cancel_output:
    case Op::save_output:
    case Op::toggle_output_group:
    case Op::enqueue_output_when_ready:
      return apply_output_side_effect(service, plan, context);
    case Op::preview_zoom_out:
    case Op::preview_zoom_in:
    case Op::preview_zoom_fit:
    case Op::preview_background:
    case Op::preview_effect_settings:
    case Op::toggle_ai_upscale_preview:
    case Op::toggle_halftone_preview:
    case Op::toggle_knockout_preview:
    case Op::toggle_background_removal_preview:
    case Op::toggle_processed_preview_crop:
    case Op::export_processed_preview_png:
      return apply_preview_side_effect(service, plan, context);
    case Op::move_preparation:
    case Op::toggle_nest:
    case Op::set_nest_mode_box:
    case Op::set_nest_mode_vector:
    case Op::set_nest_mode_vector_grouped:
    case Op::rename_nest:
    case Op::ungroup_nest:
      return apply_nest_edit_side_effect(service, plan, context);
    case Op::draft_linearization:
    case Op::linearization:
    case Op::linearization_wizard:
    case Op::export_linearization:
    case Op::import_linearization:
    case Op::export_color_config:
    case Op::import_color_config:
      return apply_linearization_side_effect(service, plan, context);
    case Op::nesting_settings:
    case Op::default_job_settings:
    case Op::printer_settings:
    case Op::image_processing:
    case Op::filename_copies:
    case Op::sheet_annotations:
    case Op::rip_performance:
    case Op::hot_folder:
    case Op::output_settings:
    case Op::working_folder:
      return apply_settings_side_effect(service, plan, context);
    case Op::deferred_route:
      return {dtf::qtui::kCommandRefused, "product_gui_runtime.side_effect_deferred_route_unsupported",
              "Runtime side-effect route is not implemented.", 0};
  }
  return target_missing(service);
}

ProductGuiPreparationRowState query_preparation_row_state(const ProductQtRuntimeService& service,
                                                          const std::string& row_id) {
  ProductGuiPreparationRowState state;
  const dtf::qtui::PreparationRow* row = find_preparation_row_const(service, row_id);
  if (row == nullptr) return state;
  state.exists = true;
  state.kind = row->kind == "nest" ? 3 : row->kind == "nest_file" ? 2 : 1;
  state.quantity = row->quantity < 2 ? 1 : row->quantity;
  state.single_copy_capable = row->can_edit_single_copy;
  return state;
}

}  // namespace dtf::gui::runtime
