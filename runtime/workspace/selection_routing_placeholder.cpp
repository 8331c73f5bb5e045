// Stands in until preparation selection is routed: the request is refused.
#include "runtime/workspace/selection_routing.h"

namespace dtf::gui::runtime {

dtf::qtui::CommandResult select_preparation_with_result(ProductQtRuntimeService&, std::vector<std::string>,
                                                        const dtf::qtui::UiWindowContext&) {
  return {dtf::qtui::kCommandRefused, "product_gui_runtime.selection_unavailable",
          "Selecting preparation items is not available in this build.", 0};
}

}  // namespace dtf::gui::runtime
