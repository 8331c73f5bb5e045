// Stands in until ready outputs can be selected: refused.
#include "runtime/workspace/rip_output_selection.h"

namespace dtf::gui::runtime {

dtf::qtui::CommandResult select_rip_output_with_result(ProductQtRuntimeService&, std::vector<std::string>,
                                                       const dtf::qtui::UiWindowContext&) {
  return {dtf::qtui::kCommandRefused, "product_gui_runtime.output_selection_unavailable",
          "Selecting RIP outputs is not available in this build.", 0};
}

}  // namespace dtf::gui::runtime
