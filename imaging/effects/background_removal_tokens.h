#pragma once

// The tokens of the background-removal choices, as the window and the
// settings show them.

#include "imaging/effects/background_removal_options.h"

namespace dtf {

// "auto", "flat_background", "ai_ben2_base", "manual_color"; "auto" for an
// unknown value.
const char* background_removal_method_to_string(BackgroundRemovalMethod method);
// "auto_edges", "corners", "border_ring", "eyedropper"; "auto_edges" for an
// unknown value.
const char* background_sample_mode_to_string(BackgroundSampleMode mode);
// "dtf_safe_soft_edge", "hard_binary"; "dtf_safe_soft_edge" for an unknown value.
const char* background_removal_alpha_mode_to_string(BackgroundRemovalAlphaMode mode);

}  // namespace dtf
