#pragma once

// The ready-output selection the window asks for.

#include <string>
#include <vector>

#include "runtime/contract/command_types.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

dtf::qtui::CommandResult select_rip_output_with_result(ProductQtRuntimeService& service, std::vector<std::string> ids,
                                                       const dtf::qtui::UiWindowContext& context);

}  // namespace dtf::gui::runtime
