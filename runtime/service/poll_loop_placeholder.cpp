// Stands in until RIP work is collected: there is none.
#include "runtime/service/poll_loop.h"

namespace dtf::gui::runtime {

void poll_runtime_pre_rip_guard_task(ProductQtRuntimeService&) {}

void poll_runtime_rip_tasks(ProductQtRuntimeService&) {}

}  // namespace dtf::gui::runtime
