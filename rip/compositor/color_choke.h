#pragma once

// The colour choke: colour planes of a composed strip are expanded outward
// over the rim of the white, so the white underbase never peeks out beside
// the colour. Every uncoloured pixel within the choke radius of a coloured
// one takes the colour values of its nearest coloured pixel.

#include <cstdint>
#include <string_view>
#include <vector>

namespace dtf {

struct StripBuffer;

// How colour planes are choked: in the compositor's own grid (baseline,
// legacy_same_grid_distance_mask), or left to the RIP engine in the device
// domain (production).
enum class ColorChokeStrategy : std::uint8_t {
  baseline = 0,
  legacy_same_grid_distance_mask = 1,
  production = 2,
};

inline const char* color_choke_strategy_name(ColorChokeStrategy strategy) {
  switch (strategy) {
    case ColorChokeStrategy::legacy_same_grid_distance_mask:
      return "legacy_same_grid_distance_mask";
    case ColorChokeStrategy::production:
      return "production";
    default:
      return "baseline";
  }
}

// The choke amount, given in pixels at 300 dpi, at `dpi`; 0 for dpi 0 or a
// non-positive amount.
float choke_amount_runtime_px(unsigned dpi, float amount_px_at_300dpi);
// Whole pixels of a radius: 0 for a non-positive radius, else
// ceil(radius - 0.0001) and at least 1.
unsigned quantize_choke_radius_px(float radius);

// Lenient token reading: characters below 33 and '-', '.', '_' are dropped
// and the rest lower-cased; an empty or unknown token gives the fallback.
ColorChokeStrategy parse_color_choke_strategy(std::string_view text, ColorChokeStrategy fallback);
inline ColorChokeStrategy production_color_choke_strategy() { return ColorChokeStrategy::production; }
// production unless overriding is allowed and DTF_WHITE_CHOKE_STRATEGY
// names another strategy.
ColorChokeStrategy resolve_color_choke_strategy_for_runtime(bool allow_override);
ColorChokeStrategy resolve_color_choke_strategy_from_env(ColorChokeStrategy fallback);
// Planning figure of the scratch memory of one strip's choke.
std::uint64_t estimate_color_choke_scratch_bytes(ColorChokeStrategy strategy, unsigned width, unsigned height);

// Chokes the strip's colour planes in place. `occupancy_before` and
// `occupancy_after` (either may be null) receive the colour occupancy mask
// (255 where a pixel outside the explicit-white mask has colour above 2)
// before and after the expansion. production leaves the planes alone and
// only reports the occupancy.
void apply_color_choke_outward_with_strategy(StripBuffer& strip, unsigned dpi, float amount_px_at_300dpi,
                                             ColorChokeStrategy strategy, std::vector<std::uint8_t>* occupancy_before,
                                             std::vector<std::uint8_t>* occupancy_after);
void apply_color_choke_outward(StripBuffer& strip, unsigned dpi, float amount_px_at_300dpi,
                               std::vector<std::uint8_t>* occupancy_before, std::vector<std::uint8_t>* occupancy_after);

}  // namespace dtf
