#include "runtime/events/runtime_facade.h"

#include <utility>

namespace dtf::gui::runtime {

ProductGuiRuntime::ProductGuiRuntime(ProductGuiRuntimeCallbacks callbacks)
    : ProductGuiRuntime(std::move(callbacks), nullptr) {}

ProductGuiRuntime::ProductGuiRuntime(ProductGuiRuntimeCallbacks callbacks, ProductGuiRuntimeState* external)
    : callbacks_(std::move(callbacks)), state_(external != nullptr ? external : &owned_state_) {}

dtf::qtui::MainWindowSnapshot ProductGuiRuntime::query_snapshot() {
  dtf::qtui::MainWindowSnapshot snapshot = callbacks_.snapshot ? callbacks_.snapshot() : dtf::qtui::MainWindowSnapshot{};
  state_->capture_snapshot_state(snapshot);
  state_->apply_snapshot_overlay(snapshot);
  return snapshot;
}

UiLanguage ProductGuiRuntime::query_language() const {
  return callbacks_.language ? callbacks_.language() : UiLanguage::English;
}

dtf::qtui::CommandAvailability ProductGuiRuntime::command_availability(
    const dtf::qtui::MainWindowCommandRequest& request) const {
  if (callbacks_.availability) return callbacks_.availability(request);
  return {true, true, {}};
}

dtf::qtui::CommandResult ProductGuiRuntime::dispatch_command_result(const dtf::qtui::MainWindowCommandRequest& request,
                                                                    const dtf::qtui::UiWindowContext& context) const {
  if (callbacks_.dispatch) return callbacks_.dispatch(request, context);
  return {dtf::qtui::kCommandRefused, "product_gui_runtime.dispatcher_missing",
          "No product GUI command dispatcher is installed.", 0};
}

}  // namespace dtf::gui::runtime
