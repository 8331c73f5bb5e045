// Stands in until RIP jobs run: none is ever queued or running.
#include "runtime/rip/coordinator_callbacks.h"
#include "runtime/rip/rip_job_coordinator.h"

namespace dtf::gui::runtime {

std::pair<bool, std::uint32_t> cancel_all_runtime_rip_jobs(ProductQtRuntimeService&) { return {false, 0}; }

bool runtime_rip_task_running(const ProductQtRuntimeService&) { return false; }

bool runtime_rip_request_pending(const ProductQtRuntimeService&) { return false; }

void shutdown_runtime_rip_coordinator(ProductQtRuntimeService&) {}

void configure_runtime_rip_job_coordinator_callbacks(ProductQtRuntimeService&) {}

}  // namespace dtf::gui::runtime
