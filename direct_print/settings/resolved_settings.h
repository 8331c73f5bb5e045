#pragma once

// The profile's settings resolved to values for one printer and job: one
// canonical value text per setting id ("true"/"false" for booleans, decimal
// integers, choice ids). Resolution against the profile's setting
// declarations fills `values`; consumers read typed values through the
// accessors.

#include <map>
#include <optional>
#include <string>

#include "direct_print/profile/direct_print_profile.h"

namespace dtf::direct_print {

struct ResolvedDirectPrintSettings {
  // The profile the values were resolved against; not owned.
  const DirectPrintProfile* profile = nullptr;
  std::map<std::string, std::string> values;

  // The value text; absent when the id has no value.
  std::optional<std::string> text(const std::string& id) const;
  // Present only for the exact texts "true" and "false".
  std::optional<bool> boolean(const std::string& id) const;
};

}  // namespace dtf::direct_print
