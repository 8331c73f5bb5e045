#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/print_modes/print_mode_catalogue.h"

namespace dtf {

// The ink one physical output slot prints. An output channel map lists one
// assignment per slot, in physical slot order. Values 5 to 19 are the
// extended ("spot") colours; values above 20 behave as Off.
enum class OutputChannelAssignment : std::int32_t {
  C = 0,
  M = 1,
  Y = 2,
  K = 3,
  W = 4,
  Spot1 = 5,
  Spot2 = 6,
  Spot3 = 7,
  Spot4 = 8,
  Spot5 = 9,
  Spot6 = 10,
  Spot7 = 11,
  FlOrange = 12,
  FlGreen = 13,
  FlYellow = 14,
  FlRed = 15,
  FlCyan = 16,
  FlMagenta = 17,
  Violet = 18,
  FlPurple = 19,
  Off = 20,
};

using OutputChannelMap = std::vector<OutputChannelAssignment>;

// An extended colour with the name dialogs show and the extra normalised
// texts the token grammar accepts for it.
struct ExtendedOutputColorName {
  OutputChannelAssignment assignment;
  std::string_view display_name;
  std::array<std::string_view, 8> aliases;  // unused entries are empty
};

inline constexpr std::array<ExtendedOutputColorName, 15> kExtendedOutputColorNames = {{
    {OutputChannelAssignment::Spot1, "Orange", {"orange", "or", "org", "extorange", "extraorange"}},
    {OutputChannelAssignment::FlOrange, "FL Orange", {"florange", "fluorescentorange"}},
    {OutputChannelAssignment::Spot2, "Green", {"green", "grn", "extgreen", "extragreen"}},
    {OutputChannelAssignment::FlGreen, "FL Green", {"flgreen", "fluorescentgreen"}},
    {OutputChannelAssignment::Spot3, "Blue", {"blue", "blu", "extblue", "extrablue"}},
    {OutputChannelAssignment::FlYellow, "FL Yellow", {"flyellow", "fluorescentyellow"}},
    {OutputChannelAssignment::Spot4, "Red", {"red", "extred", "extrared"}},
    {OutputChannelAssignment::FlRed, "FL Red", {"flred", "fluorescentred"}},
    {OutputChannelAssignment::Spot5, "Light Cyan", {"lightcyan", "ltcyan", "lc", "extlightcyan", "extralightcyan"}},
    {OutputChannelAssignment::FlCyan, "FL Cyan", {"flcyan", "fluorescentcyan"}},
    {OutputChannelAssignment::Spot6, "Light Magenta",
     {"lightmagenta", "ltmagenta", "lm", "extlightmagenta", "extralightmagenta"}},
    {OutputChannelAssignment::FlMagenta, "FL Magenta", {"flmagenta", "fluorescentmagenta"}},
    {OutputChannelAssignment::Spot7, "Purple", {"purple", "extpurple", "extrapurple"}},
    {OutputChannelAssignment::Violet, "Violet", {"violet", "vio"}},
    {OutputChannelAssignment::FlPurple, "FL Purple", {"flpurple", "fluorescentpurple"}},
}};

// The token files store, and the name dialogs show.
const char* output_channel_assignment_to_string(OutputChannelAssignment assignment);
const char* output_channel_assignment_display_name(OutputChannelAssignment assignment);
// An unaccepted text logs a warning and gives Off.
OutputChannelAssignment output_channel_assignment_from_string(const std::string& text);
// The grammar accepts the text and gives exactly this assignment.
bool output_channel_assignment_matches_color_name(OutputChannelAssignment assignment, const std::string& text);
bool try_parse_output_channel_assignment_token(const std::string& text, OutputChannelAssignment& assignment);

bool output_channel_assignment_is_spot(OutputChannelAssignment assignment);
bool output_channel_assignment_is_color(OutputChannelAssignment assignment);
std::int32_t output_channel_assignment_spot_index(OutputChannelAssignment assignment);      // 0..14 or -1
std::int32_t output_channel_assignment_settings_index(OutputChannelAssignment assignment);  // 0..19 or -1

std::size_t device_output_channel_slot_count(const DeviceSpec& device);
OutputChannelMap default_output_channel_map(const DeviceSpec& device);
OutputChannelMap default_extended_output_channel_map(const DeviceSpec& device);
// Throws std::invalid_argument for a Tavik device given a map other than
// empty or C M Y K W.
OutputChannelMap normalize_output_channel_map(const DeviceSpec& device, const OutputChannelMap& map);
OutputChannelMap standard_output_channel_map_only(const DeviceSpec& device, const OutputChannelMap& map);
bool device_supports_extra_output_channels(const DeviceSpec& device);
bool output_channel_map_has_extra_assignments(const DeviceSpec& device, const OutputChannelMap& map);

// The ink planes the compositor composes for a map, in plane order.
OutputChannelMap output_channel_plane_assignments(const OutputChannelMap& map);
std::size_t output_channel_plane_count(const OutputChannelMap& map);

}  // namespace dtf
