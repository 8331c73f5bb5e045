#pragma once

// The handler of the RIP command family: send_to_rip and cancel_rip.

#include "runtime/contract/command_types.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

dtf::qtui::CommandResult handle_rip_output_command(ProductQtRuntimeService& service,
                                                   const dtf::qtui::MainWindowCommandRequest& request,
                                                   const dtf::qtui::UiWindowContext& context);

}  // namespace dtf::gui::runtime
