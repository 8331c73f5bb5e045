#pragma once

// The service's RIP members: the rows whose job is queued or running, the
// job coordinator, and the completions the workers finished.

#include <deque>

#include "runtime/rip/active_rip_sources.h"
#include "runtime/rip/rip_job_records.h"

namespace dtf::gui::runtime {

struct RipState {
  ProductGuiActiveRipSourceSession active_sources;
  std::deque<RuntimeRipJobCompletion> finished;
};

}  // namespace dtf::gui::runtime
