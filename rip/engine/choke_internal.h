#pragma once

#include <cstdint>
#include <vector>

#include "rip/engine/rip_engine.h"

namespace dtf::detail {

// The diagonal choke rays: for radii of at least one device pixel both
// ways, offsets on the four diagonals from the centre to the corners of the
// radius rectangle (never on the axes), each listed once.
std::vector<RipEngine::DeviceDomainChokeContext::DiagonalSourceOffset> diagonal_source_offsets(float radius_px_x,
                                                                                               float radius_px_y,
                                                                                               std::uint32_t width);

// Per row of a width x height plane: first set column and last set column
// + 1 (width and 0 for a row without any).
void compute_u8_mask_row_ranges(const RipEngine::DeviceDomainChokeContext::Plane& plane, std::uint32_t width,
                                std::uint32_t height, std::vector<std::uint32_t>& begin, std::vector<std::uint32_t>& end);

// Per device row of the context's sampling pass, whether a plane got any
// set pixel in that row; rows without any are never written.
struct SampledRows {
  explicit SampledRows(std::uint32_t rows)
      : colour(rows, 0), explicit_white(rows, 0), coverage(rows, 0), presence(rows, 0), light(rows, 0) {}
  std::vector<std::uint8_t> colour;
  std::vector<std::uint8_t> explicit_white;
  std::vector<std::uint8_t> coverage;
  std::vector<std::uint8_t> presence;
  std::vector<std::uint8_t> light;
};

// A plane of n zero bytes straight from calloc: its pages are touched only
// where it is written.
inline void zeroed_plane(RipEngine::DeviceDomainChokeContext::Plane& plane, std::size_t n) {
  RipEngine::DeviceDomainChokeContext::Plane fresh;
  fresh.resize(n);
  plane.swap(fresh);
}

}  // namespace dtf::detail
