#pragma once

// Small rules the compositor's units share: pixel sizes and positions on the
// compositor grid and timing.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/types/sheet.h"
#include "imaging/formats/png/png_colour_transform.h"
#include "imaging/sources/image_types.h"
#include "rip/compositor/strip_buffer.h"
#include "settings/colour/icc_settings.h"

namespace dtf {

// A size in pixels: ceil(inches x dpi - 0.0001), at least 1 (a placement
// never vanishes).
inline std::int64_t item_pixel_extent(double inches, std::uint32_t dpi) {
  const double v = std::ceil(inches * dpi - 0.0001);
  if (!(v >= 1.0)) return 1;
  return v > 4294967295.0 ? 4294967295LL : static_cast<std::int64_t>(v);
}

// Every strip of the sheet is this wide.
inline std::uint32_t sheet_width_px(const CompositorConfig& config) {
  const double v = std::ceil(static_cast<double>(config.sheet_width_in) * config.source_dpi - 0.0001);
  if (!(v > 0.0)) return 0;
  return v > 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(v);
}

// Byte index of the first channel of a role within a pixel; -1 when none.
inline int channel_index_of(const std::vector<ChannelInfo>& channels, ChannelRole role) {
  for (const ChannelInfo& c : channels) {
    if (c.channel_role() == role) return c.index;
  }
  return -1;
}

// How a source is opened under the sheet's ICC settings: a PNG that ICC
// converts delivers its own samples.
PngRgbUse png_rgb_use_for(const IccSettings& icc, const std::string& path);

inline std::uint32_t source_page(const PlacedItem& item) {
  return item.page_index > 0 ? static_cast<std::uint32_t>(item.page_index) : 0u;
}

inline std::uint64_t elapsed_ns(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace dtf
