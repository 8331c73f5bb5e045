#pragma once

// The ordinary start's hand-off to the window: the start-up settings, the
// command-line overrides, the runtime service with its callback bundle, the
// scripted seed start-up, and the product shell until the window closes.

#include "runtime/startup/runtime_options.h"

namespace dtf::gui::runtime {

// The exit code: 2 the operator refused the settings; 0 the ready-output
// restore was cancelled; 19, 20, 21 the seed start-up failed; otherwise
// the window's.
int run_qt_shell(const ProductGuiRuntimeOptions& options);

}  // namespace dtf::gui::runtime
