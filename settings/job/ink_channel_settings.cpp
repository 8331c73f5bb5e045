#include "settings/job/ink_channel_settings.h"

#include <algorithm>
#include <cmath>

#include "settings/document/rip_settings.h"
#include "settings/document/settings_readers.h"

namespace dtf {

namespace {

using json = nlohmann::json;

struct SlotDefault {
  const char* name;
  float limit;
  float gamma;
};

// Base inks keep headroom below full coverage: DTF film cannot hold 255 of
// every colour ink, and K is the most aggressive.
constexpr std::array<SlotDefault, kRipSettingsChannelCount> kSlots = {{
    {"C", 220.0f, 1.2f},
    {"M", 220.0f, 1.2f},
    {"Y", 190.0f, 1.4f},
    {"K", 150.0f, 1.5f},
    {"W", 255.0f, 1.0f},
    {"Orange", 255.0f, 1.0f},
    {"Green", 255.0f, 1.0f},
    {"Blue", 255.0f, 1.0f},
    {"Red", 255.0f, 1.0f},
    {"Light Cyan", 255.0f, 1.0f},
    {"Light Magenta", 255.0f, 1.0f},
    {"Purple", 255.0f, 1.0f},
    {"FL Orange", 255.0f, 1.0f},
    {"FL Green", 255.0f, 1.0f},
    {"FL Yellow", 255.0f, 1.0f},
    {"FL Red", 255.0f, 1.0f},
    {"FL Cyan", 255.0f, 1.0f},
    {"FL Magenta", 255.0f, 1.0f},
    {"Violet", 255.0f, 1.0f},
    {"FL Purple", 255.0f, 1.0f},
}};

float safe_ink_value(float value) {
  if (!std::isfinite(value) || value < 0.0f) return 0.0f;
  return value > 255.0f ? 255.0f : value;
}

int slot_index_by_name(const std::string& name) {
  for (int i = 0; i < kRipSettingsChannelCount; ++i) {
    if (name == kSlots[static_cast<std::size_t>(i)].name) return i;
  }
  return -1;
}

}  // namespace

const char* rip_settings_channel_name(int index) {
  return index >= 0 && index < kRipSettingsChannelCount ? kSlots[static_cast<std::size_t>(index)].name : "";
}

bool rip_settings_channel_is_base(int index) { return index >= 0 && index <= 4; }

int rip_settings_channel_index_for_assignment(OutputChannelAssignment assignment) {
  const int index = output_channel_assignment_settings_index(assignment);
  return index >= 0 && index < kRipSettingsChannelCount ? index : -1;
}

RipSettingsChannels default_rip_settings_channels() {
  RipSettingsChannels channels;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    channels[i].limit = kSlots[i].limit;
    channels[i].gamma = kSlots[i].gamma;
  }
  return channels;
}

bool channel_from_json_checked(const json& value, ChannelSettings& slot, std::string& error, std::string_view path,
                               std::vector<std::string>* unrecognized) {
  const std::string prefix(path);
  if (!value.is_object()) {
    error = prefix + " must be an object.";
    return false;
  }
  static constexpr const char* kKeys[] = {"limit", "gamma", "lut"};
  ChannelSettings copy = slot;
  if (!reject_unknown_object_keys(value, kKeys, prefix, error, unrecognized) ||
      !read_optional_float_range(value, "limit", copy.limit, 0.0f, 255.0f, error, prefix) ||
      !read_optional_float_range(value, "gamma", copy.gamma, 0.1f, 5.0f, error, prefix)) {
    return false;
  }
  if (const auto it = value.find("lut"); it != value.end()) {
    const std::string lut_path = prefix + ".lut";
    if (it->is_null()) {
      copy.lut.clear();
    } else if (it->is_array() && it->size() == kEngineLutSize) {
      std::vector<float> lut;
      lut.reserve(kEngineLutSize);
      for (std::size_t i = 0; i < kEngineLutSize; ++i) {
        const json& entry = (*it)[i];
        const std::string entry_path = lut_path + "[" + std::to_string(i) + "]";
        if (!entry.is_number()) {
          error = entry_path + " must be a finite number.";
          return false;
        }
        const double number = entry.get<double>();
        if (!std::isfinite(number) || number < 0.0 || number > 255.0) {
          error = entry_path + " must be finite and in range 0..255.";
          return false;
        }
        lut.push_back(static_cast<float>(number));
      }
      copy.lut = std::move(lut);
    } else {
      error = lut_path + " must be null or an array of exactly 256 numbers.";
      return false;
    }
  }
  slot = std::move(copy);
  return true;
}

bool channels_from_json_checked(const json& member, RipSettingsChannels& channels, std::string& error,
                                std::vector<std::string>* unrecognized) {
  if (!member.is_object()) {
    error = "channels must be an object.";
    return false;
  }
  for (const auto& [name, value] : member.items()) {
    (void)value;
    if (slot_index_by_name(name) >= 0) continue;
    const std::string path = "channels." + name;
    if (unrecognized == nullptr) {
      error = path + " is not a recognized setting.";
      return false;
    }
    unrecognized->push_back(path);
  }
  RipSettingsChannels copy = channels;
  for (std::size_t i = 0; i < copy.size(); ++i) {
    const auto it = member.find(kSlots[i].name);
    if (it == member.end()) continue;
    if (!channel_from_json_checked(*it, copy[i], error, std::string("channels.") + kSlots[i].name, unrecognized)) {
      return false;
    }
  }
  channels = std::move(copy);
  return true;
}

json channel_to_json(const ChannelSettings& slot) {
  json lut = nullptr;
  if (slot.lut.size() == kEngineLutSize) {
    lut = json::array();
    for (const float v : slot.lut) lut.push_back(static_cast<double>(v));
  }
  return json{
      {"limit", static_cast<double>(slot.limit)}, {"gamma", static_cast<double>(slot.gamma)}, {"lut", std::move(lut)}};
}

json channels_to_json(const RipSettingsChannels& channels) {
  json out = json::object();
  for (std::size_t i = 0; i < channels.size(); ++i) out[kSlots[i].name] = channel_to_json(channels[i]);
  return out;
}

std::vector<float> channel_engine_table(const ChannelSettings& slot) {
  std::vector<float> table(kEngineLutSize);
  if (slot.lut.size() == kEngineLutSize) {
    for (std::size_t v = 0; v < kEngineLutSize; ++v) table[v] = safe_ink_value(slot.lut[v]);
    return table;
  }
  const float limit = std::isfinite(slot.limit) ? (slot.limit < 0.0f ? 0.0f : std::min(slot.limit, 255.0f)) : 255.0f;
  float gamma = slot.gamma;
  if (!std::isfinite(gamma) || gamma <= 0.0f) {
    gamma = 1.0f;
  } else {
    gamma = std::clamp(gamma, 0.1f, 5.0f);
  }
  for (std::size_t v = 0; v < kEngineLutSize; ++v) {
    const float t = std::pow(static_cast<float>(v) / 255.0f, gamma) * limit;
    table[v] = safe_ink_value(t);
  }
  return table;
}

std::vector<std::vector<float>> RipSettings::make_engine_lut(
    const std::vector<OutputChannelAssignment>& assignments) const {
  std::vector<std::vector<float>> tables;
  tables.reserve(assignments.size());
  for (const OutputChannelAssignment assignment : assignments) {
    const int index = rip_settings_channel_index_for_assignment(assignment);
    if (index < 0) {
      std::vector<float> identity(kEngineLutSize);
      for (std::size_t v = 0; v < kEngineLutSize; ++v) identity[v] = static_cast<float>(v);
      tables.push_back(std::move(identity));
    } else {
      tables.push_back(channel_engine_table(channels[static_cast<std::size_t>(index)]));
    }
  }
  return tables;
}

std::vector<std::vector<float>> RipSettings::make_engine_lut() const {
  // The default six-plane list; both of its white planes take the W slot.
  static const std::vector<OutputChannelAssignment> kDefaultPlanes = {
      OutputChannelAssignment::C, OutputChannelAssignment::M, OutputChannelAssignment::Y,
      OutputChannelAssignment::K, OutputChannelAssignment::W, OutputChannelAssignment::W};
  return make_engine_lut(kDefaultPlanes);
}

}  // namespace dtf
