#pragma once

// The service's Send-to-RIP members: the pre-RIP check session (its held
// requests live with the RIP job coordinator) and the optional-processing
// choice.

#include "runtime/rip/optional_processing.h"
#include "runtime/rip/pre_rip_guard.h"

namespace dtf::gui::runtime {

struct SendState {
  ProductGuiPreRipGuardSession pre_rip_guard;
  RuntimeOptionalRipDecision optional_choice;
};

}  // namespace dtf::gui::runtime
