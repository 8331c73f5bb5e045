// Stands in until these side-effect operations are carried out: refused.
#include "runtime/workspace/settings_dialog_actions.h"

namespace dtf::gui::runtime {

dtf::qtui::CommandResult apply_settings_side_effect(ProductQtRuntimeService&, const ProductGuiSideEffectPlan&,
                                                    const dtf::qtui::UiWindowContext&) {
  return {dtf::qtui::kCommandRefused, "product_gui_runtime.settings_unavailable",
          "Settings dialogs are not available in this build.", 0};
}

}  // namespace dtf::gui::runtime
