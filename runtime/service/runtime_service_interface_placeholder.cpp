// Stands in until the service answers the window's interface: no command
// handler is installed, snapshots are empty, nothing waits at close.
#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {

dtf::qtui::CommandAvailability ProductQtRuntimeService::command_availability(
    const dtf::qtui::MainWindowCommandRequest&) {
  return {false, false, "No runtime command handler is installed for this command family."};
}

dtf::qtui::CommandResult ProductQtRuntimeService::dispatch_command_result(const dtf::qtui::MainWindowCommandRequest&,
                                                                          const dtf::qtui::UiWindowContext&) {
  return {dtf::qtui::kCommandRefused, "product_gui_runtime.dispatcher_missing",
          "No product GUI command dispatcher is installed.", 0};
}

dtf::qtui::MainWindowSnapshot ProductQtRuntimeService::query_snapshot() { return {}; }

UiLanguage ProductQtRuntimeService::query_language() { return UiLanguage::English; }

bool ProductQtRuntimeService::pump_import_work() { return false; }

void ProductQtRuntimeService::dispatch_command(const dtf::qtui::MainWindowCommandRequest& request,
                                               std::uint64_t window_id) {
  dispatch_command_result(request, dtf::qtui::make_runtime_parent(window_id));
}

bool ProductQtRuntimeService::prepare_close(std::string& reason) {
  reason.clear();
  return true;
}

}  // namespace dtf::gui::runtime
