#pragma once

#include <optional>
#include <string>

#include "direct_print/profile/direct_print_profile.h"

namespace dtf::direct_print {

// A copy of `profile` whose logical configuration read (the command that
// the configuration write names as its read command) is the read command of
// the start-up route `route_id`. The profile itself is unchanged. Empty on
// failure, with the reason in `error` when given; on success `error` is
// cleared.
std::optional<DirectPrintProfile> bind_direct_print_config_read_route(const DirectPrintProfile& profile,
                                                                      const std::string& route_id,
                                                                      std::string* error = nullptr);

}  // namespace dtf::direct_print
