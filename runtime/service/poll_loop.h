#pragma once

// The polls that collect what RIP workers finished, on the GUI thread.

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// A finished pre-RIP check: its accepted requests are queued and drained.
void poll_runtime_pre_rip_guard_task(ProductQtRuntimeService& service);
// Progress of running jobs, finished completions, the coordinator drained.
void poll_runtime_rip_tasks(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
