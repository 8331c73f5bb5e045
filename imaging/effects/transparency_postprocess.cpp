#include "imaging/effects/transparency_postprocess.h"

#include <array>
#include <cmath>

namespace dtf {
namespace {

bool valid_percent(float v) { return std::isfinite(v) && v >= 0.0f && v <= 100.0f; }

bool fail(std::string* error, const char* message) {
  if (error != nullptr) *error = message;
  return false;
}

}  // namespace

bool optimize_image_alpha(std::vector<std::uint8_t>& pixels, std::uint32_t channels, std::uint32_t alpha_index,
                          const ImageProcessingSettings& settings, std::string* error) {
  const float z = settings.alpha_zero_threshold_pct;
  const float m = settings.alpha_max_threshold_pct;
  const float s = settings.alpha_shift_pct;
  if (!valid_percent(z) || !valid_percent(m) || !valid_percent(s) || z > m ||
      (settings.alpha_optimization_enabled && settings.halftone_enabled)) {
    return fail(error,
                "Invalid alpha optimization: percentages must be 0..100, zero threshold must not exceed maximum, and "
                "halftone must be disabled.");
  }
  if (!settings.alpha_optimization_enabled) return true;
  if (channels == 0 || alpha_index >= channels || pixels.size() % channels != 0) {
    return fail(error, "Alpha optimization buffer/channel layout is invalid.");
  }
  std::array<std::uint8_t, 256> ramp{};
  for (int i = 0; i < 256; ++i) {
    const double p = i * 100.0 / 255.0;
    double v;
    if (p < z) {
      v = 0.0;
    } else if (p >= m) {
      v = 255.0;
    } else {
      v = std::round(((100.0 - s) * (p - z) / (static_cast<double>(m) - z) + s) * 255.0 / 100.0);
    }
    ramp[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::min(std::max(v, 0.0), 255.0));
  }
  for (std::size_t i = alpha_index; i < pixels.size(); i += channels) pixels[i] = ramp[pixels[i]];
  return true;
}

}  // namespace dtf
