// Stands in until ready outputs are registered and kept: the coordinator
// holds what a restore appends, and there is nothing to repair or resynchronise.
#include "runtime/outputs/output_queue_coordinator.h"

#include <utility>

namespace dtf::gui::runtime {

void ProductGuiOutputQueueCoordinator::append_output(ProductGuiQueueRowState row, RuntimeRipOutputRecord record) {
  records[row.id] = std::move(record);
  rows.push_back(std::move(row));
}

void ProductGuiOutputQueueCoordinator::reset_ready_outputs() {
  rows.clear();
  records.clear();
}

bool repair_runtime_rip_output_group_children(ProductQtRuntimeService&) { return false; }

void sync_runtime_ready_output_actions_for_output_mode(ProductQtRuntimeService&, bool) {}

}  // namespace dtf::gui::runtime
