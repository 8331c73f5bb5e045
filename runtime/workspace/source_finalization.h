#pragma once

// Finalizing the hot-folder sources of removed rows (deleting them or
// marking them processed) on a worker, and applying the results.

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Snapshot poll: applies finished source finalizations.
void poll_runtime_source_finalization(ProductQtRuntimeService& service);
// The session is busy, runs a task or has queued work (snapshot activity flag).
bool runtime_source_finalization_active(const ProductQtRuntimeService& service);
// Teardown: shuts the session down and applies what it returns.
void shutdown_runtime_source_finalization(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
