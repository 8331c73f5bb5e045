#pragma once

// The service's ready-output members: the output queue coordinator, the
// next ready-output number and the pending sends.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "runtime/outputs/output_queue_coordinator.h"

namespace dtf::gui::runtime {

// One parked send: the output (or group) ids and whether the program asked
// for it after a RIP rather than the operator.
struct RuntimeOutputPendingSend {
  std::vector<std::string> ids;
  bool automatic = false;
};

struct OutputState {
  ProductGuiOutputQueueCoordinator coordinator;
  std::uint64_t next_ready_id = 0;  // saved by the catalogue as "next_id"
  std::deque<RuntimeOutputPendingSend> pending_sends;  // oldest first; one send runs at a time
};

}  // namespace dtf::gui::runtime
