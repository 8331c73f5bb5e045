#pragma once

// The runtime state every diagnostics report carries, published from the
// finished snapshot.

#include "runtime/contract/main_window_snapshot.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

void publish_runtime_diagnostics_state(ProductQtRuntimeService& service, const dtf::qtui::MainWindowSnapshot& snapshot,
                                       bool background_work_active);
// Teardown: clears what was published.
void clear_runtime_diagnostics_state(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
