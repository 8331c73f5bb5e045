#pragma once

#include <cstdint>

namespace dtf {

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
    case ColorChokeStrategy::legacy_same_grid_distance_mask: return "legacy_same_grid_distance_mask";
    case ColorChokeStrategy::production: return "production";
    default: return "baseline";
  }
}

}  // namespace dtf
