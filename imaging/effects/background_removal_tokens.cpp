#include "imaging/effects/background_removal_tokens.h"

namespace dtf {

const char* background_removal_method_to_string(BackgroundRemovalMethod method) {
  switch (method) {
    case BackgroundRemovalMethod::flat_background:
      return "flat_background";
    case BackgroundRemovalMethod::ai_ben2_base:
      return "ai_ben2_base";
    case BackgroundRemovalMethod::manual_color:
      return "manual_color";
    case BackgroundRemovalMethod::auto_detect:
      break;
  }
  return "auto";
}

const char* background_sample_mode_to_string(BackgroundSampleMode mode) {
  switch (mode) {
    case BackgroundSampleMode::corners:
      return "corners";
    case BackgroundSampleMode::border_ring:
      return "border_ring";
    case BackgroundSampleMode::eyedropper:
      return "eyedropper";
    case BackgroundSampleMode::auto_edges:
      break;
  }
  return "auto_edges";
}

const char* background_removal_alpha_mode_to_string(BackgroundRemovalAlphaMode mode) {
  return mode == BackgroundRemovalAlphaMode::hard_binary ? "hard_binary" : "dtf_safe_soft_edge";
}

}  // namespace dtf
