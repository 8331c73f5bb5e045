#pragma once

// The service's Send-to-RIP members: the pre-RIP check session (its held
// requests live with the RIP job coordinator).

#include "runtime/rip/pre_rip_guard.h"

namespace dtf::gui::runtime {

struct SendState {
  ProductGuiPreRipGuardSession pre_rip_guard;
};

}  // namespace dtf::gui::runtime
