#pragma once

#include <string>

namespace dtf::platform {

// The per-user temporary folder: $XDG_RUNTIME_DIR when it names an existing
// folder owned by the effective user with mode 0700, otherwise "/tmp".
// Callers that keep private state there still check ownership and mode of
// what they create inside it.
std::string per_user_temp_dir();

}  // namespace dtf::platform
