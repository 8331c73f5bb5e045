#pragma once

// Ready outputs on their way out: to the Direct Print queue, or to the TCP
// receiver or vendor printer, with the send task polled on the GUI thread.

#include <cstdint>
#include <string>
#include <vector>

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// The window's "send to printer" for ready-output ids ("ripout:...").
void enqueue_rip_output_for_print(ProductQtRuntimeService& service, std::vector<std::string> ids,
                                  std::uint64_t window_id);
// Snapshot poll: progress and end of the output send task.
void poll_tcp_output_send_task(ProductQtRuntimeService& service);
// A send task exists or sends are pending (snapshot activity flag).
bool runtime_output_send_work_active(const ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
