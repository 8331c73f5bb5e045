#pragma once

// Reshaping the white plane of a composed strip after its placements are
// drawn: the white ink limit thins generated white under dense colour, and a
// compositor-grid colour choke spreads colour over the white's rim. Which
// pixels get white at all is decided while placements are drawn.

#include <cstdint>
#include <vector>

#include "rip/compositor/color_choke.h"
#include "rip/compositor/strip_buffer.h"
#include "settings/job/job_settings.h"

namespace dtf {

struct WhiteUnderbaseOptions {
  WhiteGenerationMode mode = WhiteGenerationMode::Auto;
  bool choke_enabled = false;
  float choke_amount_px_at_300dpi = 0.0f;
  ColorChokeStrategy color_choke_strategy = ColorChokeStrategy::production;
  bool ink_limit_enabled = false;
  float total_ink_budget_pct = 0.0f;   // colour density above which white is reduced
  float max_white_pct = 100.0f;        // white at or below the budget
  float min_white_pct = 100.0f;        // white at full colour density
  float color_density_max_pct = 0.0f;  // <= 0: 100 per colour plane
};

// What one synthesis saw, for diagnostics; filled on request.
struct WhiteUnderbaseDebugPlanes {
  std::vector<std::uint8_t> color_max;
  std::vector<float> color_sum_pct;  // empty unless the ink limit ran
  std::vector<std::uint8_t> occupancy;
  std::vector<std::uint8_t> source_white_mask;
};

// The options of a job: its white mode, choke and ink limit; the choke is
// left to the device domain (production).
WhiteUnderbaseOptions make_white_underbase_options(const JobSettings& job);

// Acts only on a strip with a white plane, in a mode that allows
// adjustments (Auto, Alpha), with the ink limit or a compositor-grid choke
// on. Keeps the incoming white in white_before_adjust; pixels with explicit
// (source) white are never thinned.
void synthesize_white_underbase_strip(StripBuffer& strip, unsigned dpi, const WhiteUnderbaseOptions& options,
                                      WhiteUnderbaseDebugPlanes* debug = nullptr);

}  // namespace dtf
