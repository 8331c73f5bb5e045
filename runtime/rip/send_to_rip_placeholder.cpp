// Stands in until rows can be sent to the RIP: the command is refused.
#include "runtime/rip/send_to_rip.h"

namespace dtf::gui::runtime {

dtf::qtui::CommandResult send_to_rip_with_result(ProductQtRuntimeService&, std::vector<std::string>,
                                                 const dtf::qtui::UiWindowContext&, bool) {
  return {dtf::qtui::kCommandRefused, "product_gui_runtime.rip_unavailable",
          "Sending items to the RIP is not available in this build.", 0};
}

}  // namespace dtf::gui::runtime
