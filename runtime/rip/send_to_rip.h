#pragma once

// The "Send to RIP" command: checks the rows, builds one request per row and
// starts the pre-RIP check that queues them.

#include <string>
#include <vector>

#include "runtime/contract/command_types.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// `ids` empty: the selected preparation rows. The flag does not change
// what happens.
dtf::qtui::CommandResult send_to_rip_with_result(ProductQtRuntimeService& service, std::vector<std::string> ids,
                                                 const dtf::qtui::UiWindowContext& context, bool from_command = true);

}  // namespace dtf::gui::runtime
