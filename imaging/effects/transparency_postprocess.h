#pragma once

// Clean-up of an image's alpha before it is printed: partly transparent
// pixels print badly under DTF white, so alpha is pushed towards 0 and 255
// by the user's ramp.

#include <cstdint>
#include <string>
#include <vector>

#include "settings/document/image_processing_settings.h"

namespace dtf {

// Maps every alpha sample (position alpha_index of each channels-byte pixel)
// through the ramp of alpha_zero_threshold_pct, alpha_max_threshold_pct and
// alpha_shift_pct. True, untouched, when alpha optimisation is off; false
// with a sentence for invalid percentages (checked even when off), a
// halftone conflict or a layout that does not fit.
bool optimize_image_alpha(std::vector<std::uint8_t>& pixels, std::uint32_t channels, std::uint32_t alpha_index,
                          const ImageProcessingSettings& settings, std::string* error = nullptr);

}  // namespace dtf
