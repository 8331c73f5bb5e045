#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dtf {

struct IccSettingsLoadResult;

// ICC rendering intent: 0 perceptual, 1 relative colorimetric, 2 saturation,
// 3 absolute colorimetric; 4 and above are invalid.
using IccIntent = std::uint32_t;

// Colour-management choice: icc_settings.json, and the "icc" object of job
// settings. A value type copied as a whole.
struct IccSettings {
  bool enabled = false;
  std::string input_rgb_profile;  // empty means sRGB
  std::string input_cmyk_profile;
  std::string output_profile;
  // Output channel tokens naming the output profile's channels beyond its
  // first four (at most 4 entries).
  std::vector<std::string> output_profile_extra_channel_map;
  IccIntent intent = 1;
  bool use_bpc = true;
  // Compact JSON object text of keys this version does not know, written
  // back unchanged so a newer file survives a round trip through this one.
  std::string preserved_extension_fields;

  // icc_settings.json in the per-user configuration folder, or a given
  // file (icc_settings_file.h). The checked loads never throw; load and
  // load_from_file throw for anything but a missing or loaded file. Saves
  // never replace a file they cannot read back and return false after one
  // ERROR line.
  static IccSettingsLoadResult load_checked();
  static IccSettingsLoadResult load_from_file_checked(const std::string& path);
  static IccSettings load();
  static IccSettings load_from_file(const std::string& path);
  bool save() const;
  bool save_to_file(const std::string& path) const;
};

// Longest profile path or channel token, and most extra channels.
inline constexpr std::size_t kIccMaxTextBytes = 32768;
inline constexpr std::size_t kIccMaxExtraChannels = 4;

// Intent 0..3, bounded texts, at most four extra channels, and preserved
// fields that are a JSON object which neither replaces nor misspells a
// known field. The first problem goes to `error` when given.
bool validate_icc_settings(const IccSettings& settings, std::string* error);

// "schema_version", "enabled", "input_rgb_profile", "input_cmyk_profile",
// "output_profile", "output_profile_extra_channel_map", "intent", "use_bpc".
bool is_known_icc_settings_field(std::string_view name);

}  // namespace dtf
