// The polls that collect RIP work on the GUI thread: a finished pre-RIP
// check, the progress and completions of running jobs, and the completions
// that wait for the operator's choice. None of them waits for anything.
#include "runtime/service/poll_loop.h"

#include <utility>

#include "runtime/rip/optional_processing.h"
#include "runtime/rip/rip_completion.h"
#include "runtime/rip/rip_job_coordinator.h"
#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {

void poll_runtime_rip_tasks(ProductQtRuntimeService& service) {
  poll_runtime_rip_job_sessions(service);

  // One waiting completion per poll: the operator may go on without the
  // failed optional step (while closing nobody is asked).
  poll_runtime_optional_rip_choices(service);
}

}  // namespace dtf::gui::runtime
