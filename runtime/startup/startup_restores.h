#pragma once

// The start-up restores the service runs while it is constructed, in this
// order after the hot folder: the preparation list, the ready outputs, the
// Direct Print queue; then the hot-folder reconciliation. Each reports
// through the runtime state and the start-up notices; none aborts start-up.

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

void restore_runtime_preparation_session_state(ProductQtRuntimeService& service);
// Sets the do-not-persist flag when the operator cancels the restore.
void restore_runtime_ready_rip_outputs_state(ProductQtRuntimeService& service);
void restore_runtime_direct_print_queue_state(ProductQtRuntimeService& service);
void reconcile_runtime_hotfolder_startup(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
