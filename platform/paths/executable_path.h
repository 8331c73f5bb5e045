#pragma once

#include <string>

namespace dtf::platform {

// Absolute path of the running executable as the kernel reports it, or an
// empty string with `error` set to the errno value of the failed query.
std::string executable_path(int& error);

}  // namespace dtf::platform
