#pragma once

// The service's dispatch members: the command and interaction dispatchers, the
// side-effect runtime and the runtime facade over the service's state.

namespace dtf::gui::runtime {

struct RuntimeDispatch {};

}  // namespace dtf::gui::runtime
