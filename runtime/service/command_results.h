#pragma once

// How every runtime command builds its answer, so that success and failure
// always reach the operator the same way, and the few facts every handler
// reads (the language texts are looked up in).

#include <string>
#include <utility>
#include <vector>

#include "runtime/contract/command_types.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Status text and a log line with the message, a window refresh; status 0.
dtf::qtui::CommandResult runtime_command_ok(ProductQtRuntimeService& service, std::string message, std::string code);
// A diagnostics breadcrumb, the runtime error "Runtime command unavailable"
// with the message, the status text, a window refresh; status 3. No log
// line.
dtf::qtui::CommandResult runtime_command_failed(ProductQtRuntimeService& service, std::string message,
                                                std::string code);

// English or Russian: the language of the service's settings, resolved.
UiLanguage runtime_effective_language(const ProductQtRuntimeService& service);

// What a diagnostics report says about the printer operation in flight.
// The Direct Print runtime is not part of this build, so there is never a
// printer operation to describe: empty.
std::vector<std::pair<std::string, std::string>> manual_diagnostics_operation_details(
    const ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
