// Stands in until plans are carried out: every plan is refused and every
// row reads as missing.
#include "runtime/workspace/side_effect_plan_application.h"

namespace dtf::gui::runtime {

dtf::qtui::CommandResult apply_side_effect_plan(ProductQtRuntimeService&, const ProductGuiSideEffectPlan&,
                                                const dtf::qtui::UiWindowContext&) {
  return {dtf::qtui::kCommandRefused, "product_gui_runtime.side_effect_deferred_route_unsupported",
          "Runtime side-effect route is not implemented.", 0};
}

ProductGuiPreparationRowState query_preparation_row_state(const ProductQtRuntimeService&, const std::string&) {
  return {};
}

}  // namespace dtf::gui::runtime
