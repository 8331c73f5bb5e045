// Stands in until the runtime publishes its state for diagnostics reports:
// nothing is published.
#include "runtime/service/runtime_diagnostics_state.h"

namespace dtf::gui::runtime {

void publish_runtime_diagnostics_state(ProductQtRuntimeService&, const dtf::qtui::MainWindowSnapshot&, bool) {}

void clear_runtime_diagnostics_state(ProductQtRuntimeService&) {}

}  // namespace dtf::gui::runtime
