#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dtf {

// What an output (printer) ICC profile says about its device channels.
struct IccOutputProfileInfo {
  std::uint32_t channel_count = 0;  // 4 to 12; 0 after a failed inspection
  // One per channel: the profile's colorant name where it gives one, else
  // "C", "M", "Y", "K" and "Profile channel <n>".
  std::vector<std::string> colorant_names;
  bool has_profile_colorants = false;
  bool is_four_channel_cmyk_output = false;
};

// Colour conversion through Little CMS.
class IccConverter {
 public:
  // Whether the profile at `path` can drive the printer: CMYK, or CMYK
  // with additional channels whose first four colorants are named C, M, Y
  // and K. On false `error` (when given) holds one sentence.
  static bool inspect_output_profile(const std::string& path, IccOutputProfileInfo& info, std::string* error);
};

}  // namespace dtf
