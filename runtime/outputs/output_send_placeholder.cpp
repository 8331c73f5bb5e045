// Stands in until ready outputs can be sent to the TCP receiver or the
// vendor printer: nothing is sent and no send task ever runs, so the
// pending sends wait.
#include "runtime/outputs/direct_print_enqueue.h"

namespace dtf::gui::runtime {

void enqueue_rip_output_for_print(ProductQtRuntimeService&, std::vector<std::string>, std::uint64_t) {}

void poll_tcp_output_send_task(ProductQtRuntimeService&) {}

bool runtime_output_send_work_active(const ProductQtRuntimeService&) { return false; }

}  // namespace dtf::gui::runtime
