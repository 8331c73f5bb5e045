#pragma once

// The service's update members: the update session, the start-up update
// check and the background AI-pack install (which never runs in this build).

namespace dtf::gui::runtime {

struct UpdateState {};

}  // namespace dtf::gui::runtime
