#pragma once

// What the strip compositor delivers: horizontal strips of 8-bit ink planes
// on the compositor grid, one plane per output channel plus the auxiliary
// planes the RIP and the continuous-tone outputs read.

#include <cstdint>
#include <vector>

#include "rip/compositor/compositor_config.h"
#include "settings/job/output_channels.h"

namespace dtf {

struct StripBuffer {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t y = 0;  // first row of the strip in its grid
  std::uint32_t plane_count = 0;
  std::vector<std::vector<std::uint8_t>> planes;  // width x height each, 0 no ink .. 255 full
  std::vector<OutputChannelAssignment> assignments;
  // 255 where the white plane holds the source's own white, which the white
  // ink limit leaves alone.
  std::vector<std::uint8_t> explicit_white;
  std::vector<std::uint8_t> white_before_adjust;  // the white plane before the underbase synthesis
  bool has_alpha = false;
  std::vector<std::uint8_t> alpha;
  bool has_srgb = false;
  std::vector<std::uint8_t> srgb;  // 3 x width x height, interleaved R, G, B

  // Sizes and zeroes every buffer from the counters and flags;
  // white_before_adjust is emptied.
  void allocate();
};

// Write pointers of one strip row: one per plane (null for a plane that is
// too short), and into explicit_white, alpha and srgb. All null when the row
// lies outside the strip.
struct StripRowPointers {
  std::vector<std::uint8_t*> planes;
  std::uint8_t* explicit_white = nullptr;
  std::uint8_t* alpha = nullptr;
  std::uint8_t* srgb = nullptr;
};
StripRowPointers strip_row_write_pointers(StripBuffer& strip, std::uint32_t row);

// The white plane of a strip: the first plane assigned W, or plane 4 of a
// strip without assignments that has at least five planes; -1 when none.
int strip_white_plane_index(const StripBuffer& strip);

}  // namespace dtf
