// Stands in until these side-effect operations are carried out: refused.
#include "runtime/workspace/quantity_size_actions.h"

namespace dtf::gui::runtime {

dtf::qtui::CommandResult apply_quantity_size_side_effect(ProductQtRuntimeService&, const ProductGuiSideEffectPlan&,
                                                         const dtf::qtui::UiWindowContext&) {
  return {dtf::qtui::kCommandRefused, "product_gui_runtime.quantity_size_unavailable",
          "Changing copies or sizes is not available in this build.", 0};
}

}  // namespace dtf::gui::runtime
