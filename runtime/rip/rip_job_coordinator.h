#pragma once

// Runs RIP jobs on workers, as many at once as their weights allow, and
// hands each finished job back on the GUI thread. What the rest of the
// runtime asks of the coordinator through the service:

#include <cstdint>
#include <utility>

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Cancels every queued and running job: whether anything was cancelled,
// and how many jobs.
std::pair<bool, std::uint32_t> cancel_all_runtime_rip_jobs(ProductQtRuntimeService& service);
// At least one job runs.
bool runtime_rip_task_running(const ProductQtRuntimeService& service);
// A job waits in the pending queue.
bool runtime_rip_request_pending(const ProductQtRuntimeService& service);
// Teardown: cancel flags raised, queue emptied, workers joined.
void shutdown_runtime_rip_coordinator(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
