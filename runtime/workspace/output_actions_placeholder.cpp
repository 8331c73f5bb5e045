// Stands in until these side-effect operations are carried out: refused.
#include "runtime/workspace/output_actions.h"

namespace dtf::gui::runtime {

dtf::qtui::CommandResult apply_output_side_effect(ProductQtRuntimeService&, const ProductGuiSideEffectPlan&,
                                                  const dtf::qtui::UiWindowContext&) {
  return {dtf::qtui::kCommandRefused, "product_gui_runtime.output_action_unavailable",
          "Actions on RIP outputs are not available in this build.", 0};
}

}  // namespace dtf::gui::runtime
