#include "rip/driver/occupancy_masks.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "rip/engine/row_chunks.h"

namespace dtf {
namespace {

// v un-premultiplied by coverage a (rounding half up, at most 255) at
// [a][v]: four table reads a pixel instead of four divisions.
const std::array<std::array<std::uint8_t, 256>, 256>& unpremultiplied() {
  static const auto table = [] {
    std::array<std::array<std::uint8_t, 256>, 256> t{};
    for (unsigned a = 1; a < 256; ++a) {
      for (unsigned v = 0; v < 256; ++v) t[a][v] = static_cast<std::uint8_t>(std::min(255u, (v * 255u + a / 2u) / a));
    }
    return t;
  }();
  return table;
}

OutputChannelAssignment default_assignment(std::size_t index) {
  return index < 5 ? static_cast<OutputChannelAssignment>(index) : OutputChannelAssignment::Off;
}

}  // namespace

std::vector<std::uint8_t> compute_color_occupancy_mask_from_channels(const InkPlanes& planes,
                                                                     const std::vector<OutputChannelAssignment>& assignments,
                                                                     std::uint32_t width, std::uint32_t height,
                                                                     unsigned threads) {
  const std::size_t n = std::size_t{width} * height;
  std::vector<std::uint8_t> mask(n, 0);
  std::vector<const std::uint8_t*> colour_planes;
  for (std::size_t i = 0; i < planes.size(); ++i) {
    const bool colour = i < assignments.size() ? output_channel_assignment_is_color(assignments[i]) : i < 4;
    if (colour && planes[i].size() >= n) colour_planes.push_back(planes[i].data());
  }
  if (colour_planes.empty()) return mask;
  detail::run_row_chunks(height, threads, [&](std::uint32_t first, std::uint32_t end) {
    const std::size_t begin = std::size_t{first} * width;
    const std::size_t stop = std::size_t{end} * width;
    std::uint8_t* out = mask.data();
    for (const std::uint8_t* plane : colour_planes) {
      for (std::size_t p = begin; p < stop; ++p) out[p] = std::max(out[p], plane[p]);
    }
  });
  return mask;
}

const std::vector<std::uint8_t>* channel_ptr_for_assignment(const InkPlanes& planes,
                                                            const std::vector<OutputChannelAssignment>& assignments,
                                                            OutputChannelAssignment wanted, std::int32_t fallback_index,
                                                            std::uint64_t minimum_bytes) {
  const std::vector<std::uint8_t>* plane = nullptr;
  if (!assignments.empty()) {
    const auto it = std::find(assignments.begin(), assignments.end(), wanted);
    const std::size_t index = static_cast<std::size_t>(it - assignments.begin());
    if (it != assignments.end() && index < planes.size()) plane = &planes[index];
  } else if (fallback_index >= 0 && static_cast<std::size_t>(fallback_index) < planes.size()) {
    plane = &planes[static_cast<std::size_t>(fallback_index)];
  }
  return plane != nullptr && plane->size() >= minimum_bytes ? plane : nullptr;
}

std::vector<std::uint8_t> compute_adaptive_white_light_protection_mask_from_channels(
    const InkPlanes& planes, const std::vector<OutputChannelAssignment>& assignments, std::uint32_t width,
    std::uint32_t height, float lightness_threshold, const std::uint8_t* coverage, unsigned threads) {
  const std::size_t n = std::size_t{width} * height;
  std::vector<std::uint8_t> mask(n, 0);
  const std::vector<std::uint8_t>* inks[4];
  for (int i = 0; i < 4; ++i) {
    inks[i] = channel_ptr_for_assignment(planes, assignments, default_assignment(static_cast<std::size_t>(i)), i, n);
    if (inks[i] == nullptr) return mask;
  }
  const float threshold = std::clamp(lightness_threshold, 0.0f, 100.0f);
  constexpr float u = 0.003921569f;  // 1 / 255
  const std::uint8_t* c_plane = inks[0]->data();
  const std::uint8_t* m_plane = inks[1]->data();
  const std::uint8_t* y_plane = inks[2]->data();
  const std::uint8_t* k_plane = inks[3]->data();
  // L* rises with the luminance, so away from the luminance at which L*
  // meets the threshold the answer is known without the cube root. The band
  // left to the exact formula (0.1 % either side) is far wider than its
  // rounding; below an L* of 9 the formula's linear part is near, and every
  // pixel takes the exact way.
  const bool bounded = threshold > 9.0f;
  const double meets = std::pow((static_cast<double>(threshold) + 16.0) / 116.0, 3.0);
  const auto below_band = static_cast<float>(meets * 0.999);
  const auto above_band = static_cast<float>(meets * 1.001);
  const auto& unpremultiply = unpremultiplied();
  const auto protected_pixel = [&](std::size_t p) {
    unsigned c = c_plane[p];
    unsigned m = m_plane[p];
    unsigned y = y_plane[p];
    unsigned k = k_plane[p];
    const unsigned a = coverage != nullptr ? coverage[p] : 255u;
    float lightness = 0.0f;
    if (a != 0) {
      if (coverage != nullptr) {
        const auto& by_coverage = unpremultiply[a];
        c = by_coverage[c];
        m = by_coverage[m];
        y = by_coverage[y];
        k = by_coverage[k];
      }
      const float kk = 1.0f - static_cast<float>(k) * u;
      const float r = (1.0f - static_cast<float>(c) * u) * kk;
      const float g = (1.0f - static_cast<float>(m) * u) * kk;
      const float b = (1.0f - static_cast<float>(y) * u) * kk;
      const float luminance = 0.2126f * r + 0.7152f * g + 0.0722f * b;
      if (bounded && luminance < below_band) return false;
      if (bounded && luminance > above_band) return true;
      const float f = luminance > 0.008856f ? std::cbrt(luminance) : 7.787f * luminance + 0.13793103f;
      lightness = std::clamp(116.0f * f - 16.0f, 0.0f, 100.0f);
    }
    return threshold <= lightness;
  };
  std::uint8_t* out = mask.data();
  detail::run_row_chunks(height, threads, [&](std::uint32_t first, std::uint32_t end) {
    for (std::size_t p = std::size_t{first} * width; p < std::size_t{end} * width; ++p) {
      out[p] = protected_pixel(p) ? 255 : 0;
    }
  });
  return mask;
}

}  // namespace dtf
