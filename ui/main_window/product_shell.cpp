#include "ui/main_window/product_shell.h"

#include <utility>

#include "ui/main_window/main_window_entry.h"
#include "ui/main_window/sample_snapshot.h"

namespace dtf::gui::qt {

QtProductBootstrapDecision make_qt_product_bootstrap_decision(const QtProductBootstrapRequest& request) {
  QtProductBootstrapDecision decision;
  decision.shell_requested = request.qt_shell_requested;
  decision.runtime_shell = request.qt_shell_requested && !request.sample_shell;
  decision.sample_shell = request.qt_shell_requested && request.sample_shell;
  decision.queue_startup_update_check = decision.runtime_shell;
  decision.queue_update_status = decision.runtime_shell && request.show_update_status;
  return decision;
}

int run_qt_product_shell(QtProductShellRunRequest request) {
  dtf::qtui::MainWindowCallbacks callbacks = std::move(request.callbacks);
  if (request.decision.sample_shell) {
    // The sample window talks to no runtime: without the service and its
    // snapshot hook it stays detached.
    callbacks.runtime.reset();
    callbacks.query_snapshot = nullptr;
    return dtf::qtui::RunQtMainWindowPreview(dtf::qtui::MakePreviewMainWindowSnapshot(), std::move(callbacks));
  }
  if (request.decision.queue_startup_update_check) {
    callbacks.startup_commands.push_back({dtf::qtui::MainWindowCommand::startup_update_check, {}, 60});
  }
  if (request.decision.queue_update_status) {
    callbacks.startup_commands.push_back({dtf::qtui::MainWindowCommand::updates, {}, 60});
  }
  return dtf::qtui::RunQtMainWindowPreview(request.snapshot, std::move(callbacks));
}

}  // namespace dtf::gui::qt
