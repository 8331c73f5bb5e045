#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "settings/devices/tavik_model.h"

namespace dtf::tavik {

// Which model, print mode and media a cached vendor output ICC profile was
// made for, where it lies and its SHA-256. A print-mode index of -1 with
// empty texts is the empty binding: no profile bound.
struct ProfileBinding {
  Model model = Model::r600;
  std::int32_t pmi = -1;
  std::string mdx_id;
  std::string path;
  std::string sha256;  // 64 lowercase hexadecimal digits
};

bool operator==(const ProfileBinding& a, const ProfileBinding& b);
bool operator!=(const ProfileBinding& a, const ProfileBinding& b);

// Returns for a valid binding (the empty one included); otherwise throws
// std::invalid_argument.
void validate_profile_binding(const ProfileBinding& binding);

// The empty binding is JSON null; any other is {"schema": 1, "model", "pmi",
// "mdx_id", "path", "sha256"}. to_json validates first; from_json changes the
// target only when the whole value was accepted.
void to_json(nlohmann::json& json, const ProfileBinding& binding);
void from_json(const nlohmann::json& json, ProfileBinding& binding);

}  // namespace dtf::tavik
