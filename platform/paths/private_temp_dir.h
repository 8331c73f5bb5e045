#pragma once

// A fresh folder in the temporary folder that only this user can reach
// (mode 0700, a name no other process can predict or claim first), for
// files that must not be planted or read by others.

#include <string>

namespace dtf {

// "<temp>/<prefix>XXXXXX" made by mkdtemp; empty with `error` set (when
// given) on failure.
std::string platform_make_private_temp_dir(const std::string& prefix, std::string* error);

}  // namespace dtf
