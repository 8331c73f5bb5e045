#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dtf {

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
};

}  // namespace dtf
