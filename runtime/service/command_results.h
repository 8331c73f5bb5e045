#pragma once

// How every runtime command builds its answer, so that success and failure
// always reach the operator the same way.

#include <string>

#include "runtime/contract/command_types.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Status text and a log line with the message, a window refresh; status 0.
dtf::qtui::CommandResult runtime_command_ok(ProductQtRuntimeService& service, std::string message, std::string code);
// A diagnostics breadcrumb, the runtime error "Runtime command unavailable"
// with the message, the status text, a window refresh; status 3.
dtf::qtui::CommandResult runtime_command_failed(ProductQtRuntimeService& service, std::string message,
                                                std::string code);

}  // namespace dtf::gui::runtime
