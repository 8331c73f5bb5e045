#pragma once

// The last step of the program's start: what kind of shell to run (the
// product window over the runtime, or the sample window without one) and
// running it until the window closes.

#include "runtime/contract/main_window_callbacks.h"
#include "runtime/contract/main_window_snapshot.h"

namespace dtf::gui::qt {

struct QtProductBootstrapRequest {
  bool qt_shell_requested = true;
  bool sample_shell = false;        // --qt-main-shell-sample
  bool show_update_status = false;  // --show-update-status
};

struct QtProductBootstrapDecision {
  bool shell_requested = false;
  bool runtime_shell = false;
  bool sample_shell = false;
  bool queue_startup_update_check = false;
  bool queue_update_status = false;
};

QtProductBootstrapDecision make_qt_product_bootstrap_decision(const QtProductBootstrapRequest& request);

struct QtProductShellRunRequest {
  QtProductBootstrapDecision decision;
  dtf::qtui::MainWindowSnapshot snapshot;
  dtf::qtui::MainWindowCallbacks callbacks;
};

// The sample shell drops the runtime and shows the sample snapshot; the
// runtime shell queues the start-up update check (and the update status
// when decided) after the bundle's own start-up commands. Returns the
// window's exit code (2 without an application).
int run_qt_product_shell(QtProductShellRunRequest request);

}  // namespace dtf::gui::qt
