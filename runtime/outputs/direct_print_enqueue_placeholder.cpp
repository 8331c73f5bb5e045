// Stands in until ready outputs can be sent on: nothing is sent, no send
// task ever runs, and the Direct Print queue takes nothing from here.
#include "runtime/outputs/direct_print_enqueue.h"

namespace dtf::gui::runtime {

void enqueue_rip_output_for_print(ProductQtRuntimeService&, std::vector<std::string>, std::uint64_t) {}

void poll_tcp_output_send_task(ProductQtRuntimeService&) {}

bool runtime_output_send_work_active(const ProductQtRuntimeService&) { return false; }

void enqueue_direct_print_outputs(ProductQtRuntimeService&, std::vector<std::string>, std::uint64_t) {}

void queue_pending_rip_output_for_print(ProductQtRuntimeService&, std::vector<std::string>, bool, std::uint64_t) {}

void drain_pending_rip_output_print_queue(ProductQtRuntimeService&) {}

}  // namespace dtf::gui::runtime
