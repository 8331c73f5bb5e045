// Stands in until command results reach the status line, the log and the
// window: the result records only.
#include "runtime/service/command_results.h"

#include <utility>

namespace dtf::gui::runtime {

dtf::qtui::CommandResult runtime_command_ok(ProductQtRuntimeService&, std::string message, std::string code) {
  return {dtf::qtui::kCommandOk, std::move(code), std::move(message), 0};
}

dtf::qtui::CommandResult runtime_command_failed(ProductQtRuntimeService&, std::string message, std::string code) {
  return {dtf::qtui::kCommandFailed, std::move(code), std::move(message), 0};
}

}  // namespace dtf::gui::runtime
