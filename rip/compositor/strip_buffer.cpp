#include "rip/compositor/strip_buffer.h"

#include <algorithm>

namespace dtf {

void StripBuffer::allocate() {
  const std::uint64_t n = static_cast<std::uint64_t>(width) * height;
  planes.assign(plane_count, std::vector<std::uint8_t>());
  for (auto& plane : planes) plane.assign(n, 0);
  explicit_white.assign(n, 0);
  white_before_adjust.clear();
  if (has_alpha) {
    alpha.assign(n, 0);
  } else {
    alpha.clear();
  }
  if (has_srgb) {
    srgb.assign(n * 3, 0);
  } else {
    srgb.clear();
  }
}

StripRowPointers strip_row_write_pointers(StripBuffer& strip, std::uint32_t row) {
  StripRowPointers rows;
  rows.planes.assign(strip.planes.size(), nullptr);
  if (row >= strip.height) return rows;
  const std::uint64_t begin = static_cast<std::uint64_t>(row) * strip.width;
  const std::uint64_t end = begin + strip.width;
  for (std::size_t p = 0; p < strip.planes.size(); ++p) {
    if (strip.planes[p].size() >= end) rows.planes[p] = strip.planes[p].data() + begin;
  }
  if (strip.explicit_white.size() >= end) rows.explicit_white = strip.explicit_white.data() + begin;
  if (strip.alpha.size() >= end) rows.alpha = strip.alpha.data() + begin;
  if (strip.srgb.size() >= end * 3) rows.srgb = strip.srgb.data() + begin * 3;
  return rows;
}

int strip_white_plane_index(const StripBuffer& strip) {
  if (strip.assignments.empty()) return strip.planes.size() >= 5 ? 4 : -1;
  const auto it = std::find(strip.assignments.begin(), strip.assignments.end(), OutputChannelAssignment::W);
  if (it == strip.assignments.end()) return -1;
  const auto index = static_cast<std::size_t>(it - strip.assignments.begin());
  return index < strip.planes.size() ? static_cast<int>(index) : -1;
}

}  // namespace dtf
