// The window's interface of the service: every call goes through the
// runtime facade over the service's state; a command that throws becomes a
// failed result and the service keeps running.
#include <exception>

#include "core/foundation/logger.h"
#include "runtime/import/import_commands.h"
#include "runtime/service/command_handlers.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/import_cache_cleanup.h"

namespace dtf::gui::runtime {
namespace {

ProductGuiRuntime& facade(ProductQtRuntimeService& service) {
  install_runtime_dispatch(service);
  return *service.dispatch.runtime;
}

}  // namespace

dtf::qtui::CommandAvailability ProductQtRuntimeService::command_availability(
    const dtf::qtui::MainWindowCommandRequest& request) {
  return facade(*this).command_availability(request);
}

dtf::qtui::CommandResult ProductQtRuntimeService::dispatch_command_result(
    const dtf::qtui::MainWindowCommandRequest& request, const dtf::qtui::UiWindowContext& context) {
  try {
    return facade(*this).dispatch_command_result(request, context);
  } catch (const std::exception& e) {
    Logger::instance().log(LogLevel::ERROR, "ZUVRA runtime command stopped by exception: ", e.what());
    return runtime_command_failed(*this, std::string("Operation stopped safely: ") + e.what(),
                                  "product_gui_runtime.command_exception");
  } catch (...) {
    Logger::instance().log(LogLevel::ERROR, "ZUVRA runtime command stopped by unknown exception.");
    return runtime_command_failed(*this, "Operation stopped safely because of an unexpected runtime error.",
                                  "product_gui_runtime.command_exception");
  }
}

dtf::qtui::MainWindowSnapshot ProductQtRuntimeService::query_snapshot() { return facade(*this).query_snapshot(); }

UiLanguage ProductQtRuntimeService::query_language() { return facade(*this).query_language(); }

bool ProductQtRuntimeService::pump_import_work() {
  poll_runtime_managed_cache_cleanup(*this);
  poll_runtime_import(*this);
  return runtime_import_work_pending(*this);
}

void ProductQtRuntimeService::dispatch_command(const dtf::qtui::MainWindowCommandRequest& request,
                                               std::uint64_t window_id) {
  dispatch_command_result(request, dtf::qtui::make_runtime_parent(window_id));
}

}  // namespace dtf::gui::runtime
