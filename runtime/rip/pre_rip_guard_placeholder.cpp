// Stands in until the pre-RIP check runs: it never does.
#include "runtime/rip/pre_rip_guard.h"

namespace dtf::gui::runtime {

bool runtime_pre_rip_guard_in_progress(const ProductQtRuntimeService&) { return false; }

void shutdown_runtime_pre_rip_guard(ProductQtRuntimeService&) {}

}  // namespace dtf::gui::runtime
