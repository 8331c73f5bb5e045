#pragma once

// The colour-conversion kernels as the halftone library's conversions call
// them: the kernel type, every kernel of the list, the empty kernels, the
// direct-ink kernel and the function tables from which a conversion picks its
// kernel pairs when it is created (rows {ink count, vertical-expansion kernel,
// normal kernel, reduction kernel}, ended by a row of count -1).
//
// Every 3-D and 4-D kernel takes the same twelve arguments:
//   lutAreas     the conversion's 64 LUT areas (areas 0 and 1 are read)
//   variantData  the user LUT (user kernels) or the white-print settings
//                (white-print kernels); the others do not read it
//   interm       the intermediate buffers the kernel writes
//   randNum      the band's random number
//   pixelOffset  samples from one pixel to the next in an input plane
//   sampleSize   bytes per input sample, 1 or 2, and per intent value
//   scaleMode    output columns per input pixel, or 0x20001 for halving
//   inputLines   holder of the band's plane pointers (3 per line in 3-D, 4
//                in 4-D), line 0's then line 1's, each at the line's pixel 0
//   intentLines  the intent lines of input lines 0 and 1
//   intentStep   intent values from one pixel to the next (0: no intents)
//   startPixel, endPixel   the band's input pixels [start, end)

#include <cstdint>

#include "sdk/halftone/kernels/intermediate_data.h"
#include "sdk/halftone/kernels/kernel_list.h"
#include "sdk/halftone/kernels/lut_record.h"

#define HTK_KERNEL_PARAMETERS                                                                                    \
  const RebuiltLut *const *lutAreas, const void *variantData, IntermediateData *interm, uint32_t randNum,        \
      int32_t pixelOffset, int32_t sampleSize, int32_t scaleMode, const uint8_t ***inputLines,                   \
      const uint8_t *const *intentLines, int32_t intentStep, int32_t startPixel, int32_t endPixel

extern "C" {

typedef void (*COLOR_CVT_FUNC)(HTK_KERNEL_PARAMETERS);

struct COLOR_FUNC_TABLE_ST {
  int32_t colour_count;
  COLOR_CVT_FUNC expand;
  COLOR_CVT_FUNC normal;
  COLOR_CVT_FUNC reduce;
};

#define HTK_DECLARE_KERNEL(n, ink, dim, variant, walk) void HTK_KERNEL_NAME(n, ink, dim, variant, walk)(HTK_KERNEL_PARAMETERS);
HTK_FOR_EACH_KERNEL(HTK_DECLARE_KERNEL)
#undef HTK_DECLARE_KERNEL

// Empty kernels: a band given to them is accepted and nothing is written,
// not even the writing area.
void Cnv_ColorConvertDummy(HTK_KERNEL_PARAMETERS);
void Cnv_ColorConvertDummyWp(HTK_KERNEL_PARAMETERS);

// Ink-channel input copied into the ink lines: every pixel repeated by the
// horizontal factor, 0 for inks whose direct-ink-off flag is set, 16-bit
// values normalised by v - (v >> 8) for directKind 0 under image
// normalisation, the intent values copied. inputLines holds 2 x channelCount
// plane pointers (line 0's, then line 1's; null for an absent plane).
void Cnv_ColorConvertDirectExpand(int32_t channelCount, int32_t vExpansion, IntermediateData *interm,
                                  int32_t pixelOffset, int32_t sampleSize, int32_t scaleMode,
                                  const uint8_t *const *const *inputLines, const uint8_t *const *intentLines,
                                  int32_t intentStep, int32_t directKind, int32_t startPixel, int32_t endPixel);

extern const COLOR_FUNC_TABLE_ST *const Color3DFuncTable;
extern const COLOR_FUNC_TABLE_ST *const Color16B3DFuncTable;
extern const COLOR_FUNC_TABLE_ST *const Color3DUserSpecFuncTable;
extern const COLOR_FUNC_TABLE_ST *const Color16B3DUserSpecFuncTable;
extern const COLOR_FUNC_TABLE_ST *const Color3DWprintFuncTable;
extern const COLOR_FUNC_TABLE_ST *const Color3DPatternDFuncTable;
extern const COLOR_FUNC_TABLE_ST *const Color3DUserSpecPatternDFuncTable;

extern const COLOR_FUNC_TABLE_ST *const Color4DFuncTable;
extern const COLOR_FUNC_TABLE_ST *const Color4DUserSpecFuncTable;
extern const COLOR_FUNC_TABLE_ST *const Color4DUnderWhiteFuncTable;
extern const COLOR_FUNC_TABLE_ST *const Color4DUserSpecUnderWhiteFuncTable;
extern const COLOR_FUNC_TABLE_ST *const Color4DPatternDFuncTable;
extern const COLOR_FUNC_TABLE_ST *const Color4DUserSpecPatternDFuncTable;
extern const COLOR_FUNC_TABLE_ST *const Color4DUnderWhitePatternDFuncTable;
extern const COLOR_FUNC_TABLE_ST *const Color4DUserSpecUnderWhitePatternDFuncTable;
extern const COLOR_FUNC_TABLE_ST *const Color16B4DFuncTable;
extern const COLOR_FUNC_TABLE_ST *const Color16B4DUserSpecFuncTable;

// Grid points per axis of every rebuilt 4-D LUT (32); the kernels index the
// grid with shifts and do not ask.
int32_t Cvn_GetColorCvt4DLutGridNumCore(void);

// The scaling mode that halves the width: two input pixels to one column.
constexpr int32_t kScaleHalve = 0x20001;

// The kernel pair of a conversion from its table: the row of its colour count,
// then {normal, normal} for an odd scaling mode below 65537, {normal, expand}
// for an even one, {reduce, reduce} for the halving. Entry 0 serves two
// different input lines, entry 1 one line given twice. Answers 1, with both
// entries null, for a missing pair or table, a colour count without a row, a
// reduction ratio other than one half, or an empty cell; else 0.
int32_t Cnvs_GetColorCvtColorFunc(COLOR_CVT_FUNC *pair, int32_t colour_count, int32_t scale_mode,
                                  const COLOR_FUNC_TABLE_ST *table);

}  // extern "C"
