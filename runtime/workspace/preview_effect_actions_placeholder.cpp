// Stands in until these side-effect operations are carried out: refused.
#include "runtime/workspace/preview_effect_actions.h"

namespace dtf::gui::runtime {

dtf::qtui::CommandResult apply_preview_side_effect(ProductQtRuntimeService&, const ProductGuiSideEffectPlan&,
                                                   const dtf::qtui::UiWindowContext&) {
  return {dtf::qtui::kCommandRefused, "product_gui_runtime.preview_action_unavailable",
          "Preview actions are not available in this build.", 0};
}

}  // namespace dtf::gui::runtime
