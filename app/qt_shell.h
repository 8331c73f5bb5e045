#pragma once

// The ordinary start's hand-off to the window: the start-up settings, the
// command-line overrides, the runtime service with its callback bundle, the
// scripted seed start-up, and the product shell until the window closes.

#include <memory>

#include "runtime/startup/runtime_options.h"
#include "ui/main_window/product_shell.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Everything up to the shell itself: either an exit code, or the service
// and the shell request to run.
struct QtShellPreparation {
  bool ready = false;
  int exit_code = 0;
  std::shared_ptr<ProductQtRuntimeService> service;
  dtf::gui::qt::QtProductShellRunRequest shell;
};

QtShellPreparation prepare_qt_shell(const ProductGuiRuntimeOptions& options);

// The exit code: 2 the operator refused the settings; 0 the ready-output
// restore was cancelled; 19, 20, 21 the seed start-up failed; otherwise
// the window's.
int run_qt_shell(const ProductGuiRuntimeOptions& options);

}  // namespace dtf::gui::runtime
