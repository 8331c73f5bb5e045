#pragma once

// The effect settings of one preparation row as the workspace session
// saves them: its image-processing settings, its background-removal options
// with the hint mask, and which of its effects are switched on.

#include <cstdint>
#include <string>

#include "imaging/effects/background_removal_options.h"
#include "settings/document/image_processing_settings.h"

namespace dtf::gui::runtime {

struct ProductGuiSessionEffectState {
  ImageProcessingSettings image_processing;
  BackgroundRemovalOptions background_removal;
  std::uint64_t background_hint_revision = 0;  // counts changes of the hint mask
  bool background_setting_enabled = false;
  bool halftone_setting_enabled = false;
  bool knockout_setting_enabled = false;
  bool crop_setting_enabled = false;
  std::string restore_review_reason;  // why the row needs review after a restore
};

}  // namespace dtf::gui::runtime
