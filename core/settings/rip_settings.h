#pragma once

#include <string>

namespace dtf {

// The application settings (settings.json).
struct RipSettings {
  std::string print_mode_id = "720x1800_6pass";
  float nesting_gap_in = 0.5f;
  float sheet_width_in = 23.0f;
  float max_length_in = 120.0f;
};

}  // namespace dtf
