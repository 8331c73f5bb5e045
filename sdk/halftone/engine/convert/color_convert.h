#pragma once

// The colour-conversion controller as the halftone controller drives it:
// the conversion mode chosen from the input type and intent, the ink element
// size, and per band the conversion into the intermediate ink lines. The
// RGB (mode 1) and CMYK (mode 2) bands go through the job's LUT conversion
// object, RGB bands printed as black-and-white photos (mode 4) through the
// grey conversion; direct ink input (modes 5 and 6) is copied into the ink
// lines.

#include <cstdint>

#include "sdk/halftone/engine/engine_records.h"

struct COLOR_CVT_ST;
struct COLOR_CVT_MNVL_ST;
struct ClrMgr;
struct DataController;
struct IntermediateData;
struct MnvlConvertLut;
struct RandNum;
struct Tvr2Data;

struct ColorCvtController {
  int32_t mode;
  int32_t inkElementSize;
  int32_t inputType;
  int32_t sampleSize;
  int32_t pixelOffset;
  int32_t scale;
  int32_t channelCount;
  int32_t maxPixels;  // the widest output line: h_size_max scaled
  COLOR_CVT_ST* lut;  // modes 1 and 2
  COLOR_CVT_MNVL_ST* mnvl;  // mode 4
};

ColorCvtController* Cnv_CreateColorCvtController(const _QRT_CPR_IMAGE_INFO* image,
                                                 const _QRT_CPR_HALFTONE_INFO* halftone,
                                                 const ValueSettings* settings, const _QRT_CPR_JOB_SETTING* job,
                                                 const ClrMgr* colours, MemMgr* memory);
int32_t Cnv_ColorConvert(ColorCvtController* controller, IntermediateData* interm, RandNum* random,
                         const uint8_t* const* input_buffer, const uint8_t* const* intent_data, int32_t h_size,
                         int32_t h_offset, int32_t v_size, int32_t v_position);
int32_t Cnv_SetColorCvtData(ColorCvtController* controller, const Tvr2Data* lut, const DataController* data);
int32_t Cnv_GetColorCvtMode(const ColorCvtController* controller);
int32_t Cnv_GetInkQuantityElementSize(const ColorCvtController* controller);
int32_t Cnv_IfUseLut(const ColorCvtController* controller);
int32_t Cnv_GetColorCvtLutType(const ColorCvtController* controller);
int32_t Cnv_GetColorCvtLutGridNum(const ColorCvtController* controller);
int32_t Cnv_GetColorCvtTextEnhance(const ColorCvtController* controller);
int32_t Cnv_GetColorCvtPixelOffset(const ColorCvtController* controller);
const MnvlConvertLut* Cnv_GetMNVLLutInfo(const ColorCvtController* controller, int32_t index);
int32_t Cnv_GetColorConvertColorConvertData(const ColorCvtController* controller, const ClrMgr* colours,
                                            void* ink_values, const void* colour, int32_t input_type,
                                            int32_t element_size, int32_t area, int32_t colour_count);
int32_t Cnv_CheckColorCvtWPrintParam(ColorCvtWPrintParam* param);
// The white-print and pixel-under-white setters of the engine's value call:
// non-zero when the value is stored.
int32_t Cnv_SetColorCvtWPrintOutputInfo(ColorCvtWPrintParam* param, const int32_t* record);
// record: 32 rates (at most 0x8000), 32 minimum values (at most 0xFF000),
// w_max, w_min (both at most 0xFF000, w_max >= w_min) and a rate (at most 16).
int32_t Cnv_SetColorCvtWPrintWInfo(ColorCvtWPrintParam* param, const uint32_t* record);
// The reduction value: dimension (3), target and range colours (entries 0..2,
// each at most 255), the indexes of the colour and white curves, and the
// reduction table: a count byte, 256 (16-bit LE), 2, 12, then per curve 256
// 16-bit LE factors in 1/4096.
struct WPrintReductionInfo {
  int32_t dimension;
  uint32_t target_color[4];
  uint32_t range_color[4];
  int32_t reduction_color_idx;
  int32_t reduction_white_idx;
  const uint8_t* reduction_table;
};
// 1 when stored; a refusal leaves the record unchanged.
int32_t Cnv_SetColorCvtWPrintReductionInfo(ColorCvtWPrintParam* param, const WPrintReductionInfo* record,
                                           MemMgr* memory);
const uint32_t* Cnvs_GetReductionCurve(const uint8_t* table, int32_t curve_count, int32_t index, MemMgr* memory);
int32_t Cnv_SetPixelUnderWhiteMode(int32_t* setting, const int32_t* value, int32_t input_type);
void Cnv_SetQRTColorCvtWPrintParamDefaultValue(ColorCvtWPrintParam* param);
