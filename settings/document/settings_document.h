#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/document/rip_settings.h"

namespace dtf {

struct JobSettings;

// Largest settings.json, read or written, in bytes.
inline constexpr std::uint64_t kRipSettingsMaxBytes = 1048576;
// Largest direct_mode_choice_state in its compact form, in bytes.
inline constexpr std::size_t kDirectModeChoiceStateMaxBytes = 131072;

// Strict reader of a parsed settings.json. Starts from the defaults; on
// true `out` is replaced as a whole, on false it is untouched and `*error`
// holds one sentence that begins with the setting's dotted path wherever
// one can be named. Unrecognised members are appended to `unrecognized`
// when given (the read goes on), and refused otherwise.
bool rip_settings_from_json_checked(const nlohmann::json& document, RipSettings& out, std::string* error,
                                    std::vector<std::string>* unrecognized);

// The settings channel slots linearization covers for the job: C, M, Y, K,
// W, then the extra inks its output planes print.
std::vector<int> rip_settings_linearization_channels_for_job(const JobSettings& job);

}  // namespace dtf
