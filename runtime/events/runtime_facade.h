#pragma once

// The runtime facade between the window's runtime interface and the
// runtime: four callbacks (snapshot, language, command availability, command
// dispatch) over one runtime state, either its own or one the caller owns.
// A missing callback gets a fixed answer, so a half-wired runtime still
// answers the window. GUI thread only.

#include <functional>

#include "runtime/contract/command_types.h"
#include "runtime/contract/main_window_snapshot.h"
#include "runtime/events/runtime_state.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::gui::runtime {

struct ProductGuiRuntimeCallbacks {
  std::function<dtf::qtui::MainWindowSnapshot()> snapshot;
  std::function<UiLanguage()> language;
  std::function<dtf::qtui::CommandAvailability(const dtf::qtui::MainWindowCommandRequest&)> availability;
  std::function<dtf::qtui::CommandResult(const dtf::qtui::MainWindowCommandRequest&,
                                         const dtf::qtui::UiWindowContext&)>
      dispatch;
};

class ProductGuiRuntime {
 public:
  explicit ProductGuiRuntime(ProductGuiRuntimeCallbacks callbacks);
  // Uses `external` (kept alive by the caller for the runtime's life), or
  // its own state when it is null.
  ProductGuiRuntime(ProductGuiRuntimeCallbacks callbacks, ProductGuiRuntimeState* external);
  ProductGuiRuntime(const ProductGuiRuntime&) = delete;
  ProductGuiRuntime& operator=(const ProductGuiRuntime&) = delete;

  ProductGuiRuntimeState& state() { return *state_; }
  const ProductGuiRuntimeState& state() const { return *state_; }

  // The snapshot callback's snapshot (a default one without it), captured
  // into the state and overlaid with the selection and the log.
  dtf::qtui::MainWindowSnapshot query_snapshot();
  // English without a language callback.
  UiLanguage query_language() const;
  // Enabled and visible without an availability callback.
  dtf::qtui::CommandAvailability command_availability(const dtf::qtui::MainWindowCommandRequest& request) const;
  // Status 1 "product_gui_runtime.dispatcher_missing" without a dispatch
  // callback; the callback's exceptions pass through.
  dtf::qtui::CommandResult dispatch_command_result(const dtf::qtui::MainWindowCommandRequest& request,
                                                   const dtf::qtui::UiWindowContext& context) const;

 private:
  ProductGuiRuntimeCallbacks callbacks_;
  ProductGuiRuntimeState owned_state_;
  ProductGuiRuntimeState* state_;
};

}  // namespace dtf::gui::runtime
