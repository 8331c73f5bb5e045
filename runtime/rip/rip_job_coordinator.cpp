#include "runtime/rip/rip_job_coordinator.h"

#include <algorithm>

#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {

std::pair<bool, std::uint32_t> cancel_all_runtime_rip_jobs(ProductQtRuntimeService& service) {
  return service.rip.coordinator.cancel_all();
}

bool runtime_rip_task_running(const ProductQtRuntimeService& service) {
  return service.rip.coordinator.running_count() != 0;
}

bool runtime_rip_request_pending(const ProductQtRuntimeService& service) {
  return !service.rip.coordinator.queue.empty();
}

void shutdown_runtime_rip_coordinator(ProductQtRuntimeService& service) {
  service.rip.coordinator.shutdown();
}

bool poll_runtime_rip_job_sessions(ProductQtRuntimeService& service) { return service.rip.coordinator.poll(); }

bool remove_runtime_queue_row(ProductQtRuntimeService& service, const std::string& queue_id) {
  if (queue_id.empty()) return false;
  auto& rows = service.state.queue_rows;
  const auto before = rows.size();
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [&](const ProductGuiQueueRowState& row) { return row.id == queue_id; }),
             rows.end());
  if (rows.size() == before) return false;
  ++service.state.queue_revision;
  return true;
}

}  // namespace dtf::gui::runtime
