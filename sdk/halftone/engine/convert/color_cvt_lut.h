#pragma once

// The LUT conversion of a job with RGB (3-D) or CMYK (4-D) input: chooses its
// kernels once at creation, holds the LUTs of the 64 areas and the user LUT,
// and converts each band (or a single colour) through them.

#include <cstdint>

#include "sdk/halftone/engine/engine_records.h"
#include "sdk/halftone/kernels/kernel_api.h"

struct ClrMgr;
struct DataController;
struct IntermediateData;
struct RandNum;
struct Tvr2Data;

struct COLOR_CVT_ST {
  COLOR_CVT_FUNC kernels[2];  // [0] two lines, [1] one line given twice
  COLOR_CVT_FUNC userKernels[2];
  COLOR_CVT_FUNC wprintKernels[2];
  const RebuiltLut* lutAreas[kLutAreaCount];
  const uint32_t* userLut;
  int32_t pixel_offset;
  int32_t element_size;
  int32_t intent_offset;
  int32_t h_size_max;
  int32_t h_expansion;
  int32_t textEnhance;
  ColorCvtWPrintParam wprint;
  // Private: the type (3 or 4), the ink count, and where the kernel views of
  // the attached LUTs are allocated.
  int32_t type;
  int32_t inkCount;
  int32_t inkElement;
  MemMgr* memory;
};

COLOR_CVT_ST* Cnv_CreateColorCvt3D(const _QRT_CPR_IMAGE_INFO* image, ValueSettings* param, int32_t h_expansion,
                                   int32_t ink_element, const ClrMgr* colours, MemMgr* memory);
COLOR_CVT_ST* Cnv_CreateColorCvt4D(const _QRT_CPR_IMAGE_INFO* image, ValueSettings* param, int32_t h_expansion,
                                   int32_t ink_element, const ClrMgr* colours, MemMgr* memory);
// 0 when every area holds a LUT of the object's dimension and of the grid
// its kernels index (64 points in 3-D, 32 in 4-D); else 1.
int32_t Cnv_SetColorCvt3DData(COLOR_CVT_ST* object, const Tvr2Data* user_lut_source, const DataController* lut_data);
int32_t Cnv_SetColorCvt4DData(COLOR_CVT_ST* object, const Tvr2Data* user_lut_source, const DataController* lut_data);
int32_t Cnv_ColorConvert3D(COLOR_CVT_ST* object, IntermediateData* interm, RandNum* random,
                           const uint8_t* const* lines, const uint8_t* const* intent_lines, int32_t h_size,
                           int32_t h_offset, int32_t v_size, int32_t v_position);
int32_t Cnv_ColorConvert4D(COLOR_CVT_ST* object, IntermediateData* interm, RandNum* random,
                           const uint8_t* const* lines, const uint8_t* const* intent_lines, int32_t h_size,
                           int32_t h_offset, int32_t v_size, int32_t v_position);
int32_t Cnv_GetColorCvtClrTextEnhance(const COLOR_CVT_ST* object);
int32_t Cnv_GetColorCvtClrPixelOffset(const COLOR_CVT_ST* object);
int32_t Cnv_GetColorCvt3DLutGridNum(const COLOR_CVT_ST* object);
int32_t Cnv_GetColorCvt4DLutGridNum(const COLOR_CVT_ST* object);
int32_t Cvn_GetColorCvt3DLutGridNumCore(void);
// One colour through the LUT of one area: out gets ink_count 8-bit values
// (4-D: in LUT colour order). 0 or 1.
int32_t Cnv_GetColorConvert3DData(const COLOR_CVT_ST* object, uint8_t* out, const uint8_t* in, int32_t depth,
                                  int32_t area, int32_t ink_count);
int32_t Cnv_GetColorConvert4DData(const COLOR_CVT_ST* object, uint8_t* out, const uint8_t* in, int32_t depth,
                                  int32_t area, int32_t ink_count, const ClrMgr* colours);
