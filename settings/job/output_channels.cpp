#include "settings/job/output_channels.h"

#include <algorithm>
#include <stdexcept>

#include "settings/document/settings_enums.h"

namespace dtf {
namespace {

using A = OutputChannelAssignment;

constexpr std::int32_t value_of(A a) { return static_cast<std::int32_t>(a); }

// Negative values are as out of range as values above Off.
constexpr bool in_range(A a) { return static_cast<std::uint32_t>(value_of(a)) <= static_cast<std::uint32_t>(A::Off); }

constexpr const char* kTokens[] = {
    "C",         "M",      "Y",       "K",          "W",      "Spot1",     "Spot2",
    "Spot3",     "Spot4",  "Spot5",   "Spot6",      "Spot7",  "FL Orange", "FL Green",
    "FL Yellow", "FL Red", "FL Cyan", "FL Magenta", "Violet", "FL Purple", "Off",
};

const OutputChannelMap kStandardPlanes = {A::C, A::M, A::Y, A::K, A::W};

}  // namespace

bool try_parse_output_channel_assignment_token(const std::string& text, OutputChannelAssignment& assignment) {
  static constexpr SettingsTokenText<A> kBaseTexts[] = {
      {"c", A::C}, {"cyan", A::C},   {"m", A::M},     {"magenta", A::M}, {"y", A::Y},     {"yellow", A::Y},
      {"k", A::K}, {"key", A::K},    {"black", A::K}, {"w", A::W},       {"white", A::W},
  };
  const std::string token = normalize_text_token(text);
  if (match_normalised_token(token, kBaseTexts, assignment)) return true;

  // The display names in normalised form, in table order.
  static const auto kNormalisedNames = [] {
    std::array<std::string, kExtendedOutputColorNames.size()> names;
    for (std::size_t i = 0; i < names.size(); ++i) {
      names[i] = normalize_text_token(std::string(kExtendedOutputColorNames[i].display_name));
    }
    return names;
  }();
  for (std::size_t i = 0; i < kExtendedOutputColorNames.size(); ++i) {
    const auto& record = kExtendedOutputColorNames[i];
    bool matches = kNormalisedNames[i] == token;
    for (const auto alias : record.aliases) matches = matches || (!alias.empty() && alias == token);
    if (matches) {
      assignment = record.assignment;
      return true;
    }
  }

  // Spot numbers: s1..s7 and spot1..spot7, nothing longer.
  const bool short_form = token.size() == 2 && token[0] == 's';
  const bool long_form = token.size() == 5 && token.compare(0, 4, "spot") == 0;
  if ((short_form || long_form) && token.back() >= '1' && token.back() <= '7') {
    assignment = static_cast<A>(value_of(A::Spot1) + (token.back() - '1'));
    return true;
  }

  if (token == "off" || token == "none" || token == "disabled") {
    assignment = A::Off;
    return true;
  }
  return false;
}

const char* output_channel_assignment_to_string(OutputChannelAssignment assignment) {
  return in_range(assignment) ? kTokens[value_of(assignment)] : "Off";
}

const char* output_channel_assignment_display_name(OutputChannelAssignment assignment) {
  for (const auto& record : kExtendedOutputColorNames) {
    // The table's views point at string literals, so data() is terminated.
    if (record.assignment == assignment) return record.display_name.data();
  }
  return output_channel_assignment_to_string(assignment);
}

OutputChannelAssignment output_channel_assignment_from_string(const std::string& text) {
  A assignment = A::Off;
  if (!try_parse_output_channel_assignment_token(text, assignment)) {
    warn_unknown_settings_token("output_channel_assignment", text, "Off");
  }
  return assignment;
}

bool output_channel_assignment_matches_color_name(OutputChannelAssignment assignment, const std::string& text) {
  A parsed = A::Off;
  return try_parse_output_channel_assignment_token(text, parsed) && parsed == assignment;
}

bool output_channel_assignment_is_spot(OutputChannelAssignment assignment) {
  return value_of(assignment) >= value_of(A::Spot1) && value_of(assignment) <= value_of(A::FlPurple);
}

bool output_channel_assignment_is_color(OutputChannelAssignment assignment) {
  return (value_of(assignment) >= value_of(A::C) && value_of(assignment) <= value_of(A::K)) ||
         output_channel_assignment_is_spot(assignment);
}

std::int32_t output_channel_assignment_spot_index(OutputChannelAssignment assignment) {
  return output_channel_assignment_is_spot(assignment) ? value_of(assignment) - value_of(A::Spot1) : -1;
}

std::int32_t output_channel_assignment_settings_index(OutputChannelAssignment assignment) {
  return in_range(assignment) && assignment != A::Off ? value_of(assignment) : -1;
}

std::size_t device_output_channel_slot_count(const DeviceSpec& device) {
  if (is_tavik_device(device)) return 5;
  switch (device.board) {
    case DeviceBoard::BYHX: return 10;
    case DeviceBoard::Senyang: return 8;
    case DeviceBoard::WellPrintM1630: return 5;
    case DeviceBoard::Hoson: break;
  }
  switch (device.head) {
    case PrintHead::QX300: return 7;
    case PrintHead::Q1900: return 6;
    case PrintHead::Q3900: break;
  }
  return 12;
}

OutputChannelMap default_output_channel_map(const DeviceSpec& device) {
  if (is_tavik_device(device)) return kStandardPlanes;
  switch (device.board) {
    case DeviceBoard::BYHX: return {A::Y, A::M, A::C, A::K, A::W};
    case DeviceBoard::Senyang: return {A::K, A::C, A::M, A::Y, A::Off, A::Off, A::W, A::W};
    case DeviceBoard::WellPrintM1630: return {A::K, A::C, A::M, A::Y, A::W};
    case DeviceBoard::Hoson: break;
  }
  switch (device.head) {
    case PrintHead::QX300: return {A::K, A::C, A::M, A::Y, A::W, A::Off, A::Off};
    case PrintHead::Q1900:
    case PrintHead::Q3900: break;
  }
  // Q1900 fills its six slots; Q3900 has twelve, the rest free for extras.
  return {A::K, A::C, A::M, A::Y, A::W, A::Off};
}

OutputChannelMap default_extended_output_channel_map(const DeviceSpec& device) {
  if (device.board == DeviceBoard::BYHX && device.head == PrintHead::Q3900) {
    return {A::Y, A::M, A::C, A::K, A::Spot1, A::Spot2, A::Spot3, A::Spot4, A::W, A::W};
  }
  OutputChannelMap map = default_output_channel_map(device);
  map.resize(std::max(map.size(), device_output_channel_slot_count(device)), A::Off);
  return map;
}

OutputChannelMap normalize_output_channel_map(const DeviceSpec& device, const OutputChannelMap& map) {
  OutputChannelMap defaults = default_output_channel_map(device);
  if (is_tavik_device(device)) {
    if (!map.empty() && map != defaults) {
      throw std::invalid_argument("Tavik uses fixed CMYK + W ink channels; correct Printer Settings before output.");
    }
    return defaults;
  }
  // A short map is completed from the default; a long one keeps every entry.
  OutputChannelMap result = map;
  if (result.size() < defaults.size()) result.insert(result.end(), defaults.begin() + result.size(), defaults.end());
  if (device.board == DeviceBoard::Hoson && device.head == PrintHead::Q3900) {
    while (result.size() > defaults.size() && result.back() == A::Off) result.pop_back();
  }
  return result;
}

OutputChannelMap standard_output_channel_map_only(const DeviceSpec& device, const OutputChannelMap& map) {
  const OutputChannelMap defaults = default_output_channel_map(device);
  OutputChannelMap result = map;
  result.resize(defaults.size(), A::Off);
  for (std::size_t i = 0; i < result.size(); ++i) {
    if (output_channel_assignment_is_spot(result[i])) result[i] = defaults[i];
  }
  return normalize_output_channel_map(device, result);
}

bool device_supports_extra_output_channels(const DeviceSpec& device) {
  return default_output_channel_map(device).size() < device_output_channel_slot_count(device);
}

bool output_channel_map_has_extra_assignments(const DeviceSpec& device, const OutputChannelMap& map) {
  if (!device_supports_extra_output_channels(device)) return false;
  const std::size_t default_size = default_output_channel_map(device).size();
  for (std::size_t i = 0; i < map.size(); ++i) {
    if ((i >= default_size && map[i] != A::Off) || output_channel_assignment_is_spot(map[i])) return true;
  }
  return false;
}

OutputChannelMap output_channel_plane_assignments(const OutputChannelMap& map) {
  if (map.empty()) return kStandardPlanes;
  OutputChannelMap planes = map;
  while (planes.size() > kStandardPlanes.size() && planes.back() == A::Off) planes.pop_back();
  // A short map is completed with the standard inks it lacks, in C M Y K W
  // order. Filling by position instead would turn "K C" into K C Y K W:
  // magenta lost and black composed twice.
  for (const A ink : kStandardPlanes) {
    if (planes.size() >= kStandardPlanes.size()) break;
    if (std::find(planes.begin(), planes.end(), ink) == planes.end()) planes.push_back(ink);
  }
  return planes;
}

std::size_t output_channel_plane_count(const OutputChannelMap& map) {
  return output_channel_plane_assignments(map).size();
}

}  // namespace dtf
