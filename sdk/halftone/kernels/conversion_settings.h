#pragma once

// The colour-conversion settings that reach the kernels through the job's
// LUTs and intermediate buffers: the reduction method of the halving scale
// and the pattern-dither values. The engine's set-value call (value ids 4864
// and 4352) hands each setter the address of its field of the instance's
// settings; the values take effect when the next job starts.

#include <cstdint>

// Stores `value` (0: mean of two ink values, 1: mean of their amounts) and
// answers 1 when both pointers exist, the instance halves its width (scaling
// mode 0x20001) and the value is 0 or 1; otherwise 0 and nothing changes.
int32_t Cnv_SetReductionMethod(int32_t* setting, const int32_t* value, int32_t scale_mode);

// Where the pattern-dither values may be non-zero: the output colour
// positions of ink codes 1 and 2 (-1 for an ink the set lacks), as the
// colour manager's output colour order gives them.
struct PatternDitherInks {
  int32_t ink1_position = -1;
  int32_t ink2_position = -1;
};

// Checks and stores 32 values into pattern-dither table `index` (0 or 1) or
// into both (-1): at the positions of ink codes 1 and 2 a value up to 255, 0
// everywhere else. Answers 1 when all are stored. A refused value ends the
// call with 0, the entries before it stored; any other index, and null
// tables or values, are refused with nothing written.
int32_t Cnv_SetPatternDitherInfo(int32_t (*tables)[32], int32_t index, const uint32_t* values,
                                 const PatternDitherInks& inks);

// 1 when any of the 2 x 32 values lies in 1..255: the conversion then takes
// the pattern-dither kernels. 0 for null tables.
int32_t Cnv_IsPatternDitherColorConvert(const int32_t (*tables)[32]);
