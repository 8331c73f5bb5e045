#include "runtime/service/command_results.h"

#include "runtime/host/window_posting.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "services/diagnostics/breadcrumbs.h"

namespace dtf::gui::runtime {

dtf::qtui::CommandResult runtime_command_ok(ProductQtRuntimeService& service, std::string message, std::string code) {
  service.state.set_status(message);
  service.state.append_log_line(message);
  dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
  return {dtf::qtui::kCommandOk, std::move(code), std::move(message), 0};
}

dtf::qtui::CommandResult runtime_command_failed(ProductQtRuntimeService& service, std::string message,
                                                std::string code) {
  diagnostics_record_breadcrumb("runtime_command_failed", {{"code", code}});
  dtf::qtui::UiErrorModel error;
  error.code = code;
  error.title = "Runtime command unavailable";
  error.message = message;
  error.recoverable = false;
  error.needs_attention = true;
  service.state.set_error(std::move(error));
  service.state.set_status(message);
  dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
  return {dtf::qtui::kCommandFailed, std::move(code), std::move(message), 0};
}

UiLanguage runtime_effective_language(const ProductQtRuntimeService& service) {
  return resolve_effective_ui_language(ui_language_from_string(service.config.settings.ui_language));
}

std::vector<std::pair<std::string, std::string>> manual_diagnostics_operation_details(
    const ProductQtRuntimeService&) {
  return {};
}

}  // namespace dtf::gui::runtime
