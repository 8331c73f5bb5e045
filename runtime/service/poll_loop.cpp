// The polls that collect RIP work on the GUI thread: a finished pre-RIP
// check, the progress and completions of running jobs, and the completions
// that wait for the operator's choice. None of them waits for anything.
#include "runtime/service/poll_loop.h"

#include <utility>

#include "runtime/rip/rip_completion.h"
#include "runtime/rip/rip_job_coordinator.h"
#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf::gui::runtime {

void poll_runtime_rip_tasks(ProductQtRuntimeService& service) {
  poll_runtime_rip_job_sessions(service);

  // One waiting completion per poll. While closing nobody is asked: the job
  // ends as cancelled. Otherwise the operator's choice to go on without the
  // failed optional step belongs to the optional-processing road, which
  // presents it; until it exists the completion keeps waiting.
  if (service.rip.finished.empty() || !service.updates.closing) return;
  RuntimeRipJobCompletion completion = std::move(service.rip.finished.front());
  service.rip.finished.pop_front();
  completion.retry_request.reset();
  completion.cancelled = true;
  apply_runtime_rip_completion(service, std::move(completion), {});
}

}  // namespace dtf::gui::runtime
