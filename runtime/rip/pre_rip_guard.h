#pragma once

// The check that runs before RIP jobs are queued (update guard, sources).

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

bool runtime_pre_rip_guard_in_progress(const ProductQtRuntimeService& service);
// Teardown: cancels the waiting requests and waits for the check.
void shutdown_runtime_pre_rip_guard(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
