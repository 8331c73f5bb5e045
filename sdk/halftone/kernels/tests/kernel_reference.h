#pragma once

// A plain reference of the three walks of the 3-D and 4-D kernels, written apart from
// the kernels: column by column from the output column's input pixel, one
// channel at a time, with no repeat counter, no pointer walk and no lane
// arithmetic. It gives, for every output column of both lines, the ink values
// and the intent value a kernel must write.

#include <cstdint>
#include <vector>

#include "sdk/halftone/kernels/kernel_registry.h"
#include "sdk/halftone/kernels/tests/kernel_fixture.h"

namespace kref {

struct Expected {
  int64_t first = 0;
  int64_t end = 0;
  // [line][column][ink], columns from 0 to end - 1.
  std::vector<std::vector<uint32_t>> ink[2];
  std::vector<uint32_t> intent[2];
  bool lines = true;  // the walk writes both lines (else line 0 only)
};

struct Inputs {
  const htk::KernelInfo* kernel;
  const kt::LutPair* luts;
  const kt::Band* band;
  uint32_t seed;
  int32_t scale;
  int32_t start;
  int32_t end;
  bool normalize;
  int32_t reduction_method;
  const uint32_t* user_lut;
  const ColorCvtWPrintParam* white_print;
  int32_t clear_pos = -1;  // the intermediate data's clear position (under white)
};

Expected Reference(const Inputs& in);

}  // namespace kref
