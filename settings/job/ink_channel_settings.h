#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/job/output_channels.h"

namespace dtf {

// The transfer settings of one ink: the highest ink value it may reach
// (0..255), the exponent of its curve, and an optional 256-entry
// correction curve (the ink's linearization) that replaces both when set.
struct ChannelSettings {
  float limit = 255.0f;
  float gamma = 1.0f;
  std::vector<float> lut;
};

// Slots 0..4 are C, M, Y, K, W; 5..19 the extra inks. A slot's index is
// the numeric value of the OutputChannelAssignment that prints it.
inline constexpr int kRipSettingsChannelCount = 20;
inline constexpr std::size_t kEngineLutSize = 256;
using RipSettingsChannels = std::array<ChannelSettings, kRipSettingsChannelCount>;

// The slot's name (its key under "channels"); "" outside 0..19.
const char* rip_settings_channel_name(int index);
bool rip_settings_channel_is_base(int index);
// The slot of the assignment, or -1.
int rip_settings_channel_index_for_assignment(OutputChannelAssignment assignment);

// Every slot at its default limit and gamma, without curve.
RipSettingsChannels default_rip_settings_channels();

// Strict reader of one slot at `path` (such as "channels.K").
bool channel_from_json_checked(const nlohmann::json& value, ChannelSettings& slot, std::string& error,
                               std::string_view path, std::vector<std::string>* unrecognized = nullptr);
// Strict reader of the "channels" member: slots named in it are read, the
// others keep their values; `channels` changes only when all passed.
bool channels_from_json_checked(const nlohmann::json& member, RipSettingsChannels& channels, std::string& error,
                                std::vector<std::string>* unrecognized = nullptr);
// One slot: "limit", "gamma" and "lut", which is null unless the curve has
// exactly 256 entries.
nlohmann::json channel_to_json(const ChannelSettings& slot);
// All twenty slots by name.
nlohmann::json channels_to_json(const RipSettingsChannels& channels);

// The 256-entry transfer table of one slot: its curve made safe, or
// limit x (v/255)^gamma in single precision.
std::vector<float> channel_engine_table(const ChannelSettings& slot);

}  // namespace dtf
