// Stands in until these side-effect operations are carried out: refused.
#include "runtime/workspace/nest_edit_actions.h"

namespace dtf::gui::runtime {

dtf::qtui::CommandResult apply_nest_edit_side_effect(ProductQtRuntimeService&, const ProductGuiSideEffectPlan&,
                                                     const dtf::qtui::UiWindowContext&) {
  return {dtf::qtui::kCommandRefused, "product_gui_runtime.nest_edit_unavailable",
          "Editing nests is not available in this build.", 0};
}

}  // namespace dtf::gui::runtime
