// Stands in until the RIP commands are handled: they are refused.
#include "runtime/rip/rip_command_handler.h"

namespace dtf::gui::runtime {

dtf::qtui::CommandResult handle_rip_output_command(ProductQtRuntimeService&, const dtf::qtui::MainWindowCommandRequest&,
                                                   const dtf::qtui::UiWindowContext&) {
  return {dtf::qtui::kCommandRefused, "product_gui_runtime.rip_output_unsupported", "Unsupported RIP/output command.",
          0};
}

}  // namespace dtf::gui::runtime
