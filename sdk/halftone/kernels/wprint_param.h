#pragma once

// The white-print settings as the white-print kernels read them: the 3-D
// conversion's own copy, taken when it is created. Amounts are 8.8 fixed
// point (0xFF00 = 255.0); products with factors in 1/4096 are 8.20
// (0xFF00000 = 255.0), the unit of reduction_w_min, w_max, w_min and the rated
// bounds. The int32 before the curves is written by no setter; it keeps the
// curve pointers where every reader of the record expects them.

#include <cstdint>

struct ColorCvtWPrintParam {
  int32_t w_output_type;  // -1 off; 0 white only; 1 colours only; 2 both
  uint32_t set_flags;     // bit 0 white generation, bit 1 dark-input reduction
  int32_t white_idx;      // LUT channel of the white ink
  uint32_t reduction_rate[32];
  uint32_t reduction_w_min[32];
  uint32_t w_max;
  uint32_t w_min;
  uint32_t w_max_rated;
  uint32_t w_min_rated;
  uint32_t rate;
  uint32_t target_color[4];
  uint32_t range_color[4];
  uint32_t range_color_max;
  int32_t reserved;
  const uint32_t* reduction_color_curve;  // 256 factors in 1/4096
  const uint32_t* reduction_white_curve;
};
