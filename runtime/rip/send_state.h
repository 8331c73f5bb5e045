#pragma once

// The service's Send-to-RIP members: the pre-RIP check session, the source
// snapshot store, the optional-processing choice and the completions
// waiting for it.

namespace dtf::gui::runtime {

struct SendState {};

}  // namespace dtf::gui::runtime
