#pragma once

// What the conversion kernels read of a rebuilt LUT (one per LUT area; the
// LUT creation builds it, the kernels only read it).
//
// entries: grid^dims nodes, channel 0 the slowest axis. A node of 8-bit ink
// values is ceil(n/4) words (channel c in word c/4 at shift 0, 16, 8, 24 for
// c mod 4 = 0..3), one of 16-bit ink values ceil(n/2) words (channel c in word
// c/2, low half for even c). pre_table[v]: the grid position of input level v
// (v x 256 on the 16-bit scale) with 8 fraction bits for 8-bit ink values and
// 16 for 16-bit ones; never decreasing, at most (grid - 1) x 2^F, so that an
// offset below one cell keeps every grid index on the grid. The double-gamma
// tables exist for 8-bit ink values; pattern_dither_upper_value is 0 unless
// the job sets pattern dither.

#include <cstdint>

struct RebuiltLut {
  const uint32_t* entries;
  int32_t grid_count;
  int32_t pre_table[256];
  uint32_t decode[256];
  uint32_t encode[257];
  uint32_t pattern_dither_upper_value[32];
};

using RebuiltLut3D = RebuiltLut;
using RebuiltLut4D = RebuiltLut;

// The conversion's 64 LUT areas; an area without a LUT of its own holds area
// 0's. The kernels read areas 0 and 1.
constexpr int32_t kLutAreaCount = 64;
