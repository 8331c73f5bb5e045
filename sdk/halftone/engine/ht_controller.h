#pragma once

// The halftone controller: the four objects that process a band (colour
// conversion, intermediate ink buffers, randomiser, binarization) and the
// queries the data builders ask of them.

#include <cstdint>

#include "sdk/halftone/engine/engine_records.h"

struct BinarizeController;
struct ClrMgr;
struct ColorCvtController;
struct DataController;
struct IntermediateData;
struct RandNum;
struct Tvr2Data;

struct HtController {
  RandNum* randomiser;
  IntermediateData* intermediate;
  ColorCvtController* conversion;
  BinarizeController* binarize;
};

HtController* Htc_CreateHtController(const _QRT_CPR_IMAGE_INFO* image, const _QRT_CPR_HALFTONE_INFO* halftone,
                                     const _QRT_CPR_OPTION_INFO* option, const ValueSettings* settings,
                                     const _QRT_CPR_JOB_SETTING* job, const ClrMgr* colours, MemMgr* memory);
int32_t Htc_SetResourceData(HtController* controller, const Tvr2Data* lut, const DataController* data,
                            const ClrMgr* colours, MemMgr* memory);
int32_t Htc_SetColorCvtData(HtController* controller, const DataController* data);
int32_t Htc_SetHybridED(HtController* controller, const _QRT_CPR_IMAGE_INFO* image,
                        const _QRT_CPR_HALFTONE_INFO* halftone, const ClrMgr* colours, MemMgr* memory);
int32_t Htc_SetBrs(HtController* controller, const _QRT_CPR_BRS_FUNC* brs);
int32_t Htc_SetDataShift(HtController* controller, const _QRT_CPR_DATASHIFT_FUNC* shift);

int32_t Htc_StartPage(HtController* controller);
int32_t Htc_Halftone(HtController* controller, uint8_t** output_buffer, int32_t* generate_flag,
                     const uint8_t* const* input_buffer, const uint8_t* const* intent_data, int32_t h_size,
                     int32_t h_offset, int32_t v_size, int32_t v_position);
int32_t Htc_ConvertColor(HtController* controller, void** ink_buffer, int32_t* start_offset, int32_t* data_size,
                         const uint8_t* const* input_buffer, const uint8_t* const* intent_data, int32_t h_size,
                         int32_t h_offset, int32_t v_size, int32_t v_position);
int32_t Htc_EndPage(HtController* controller);
int32_t Htc_GetHalftoneColorConvertData(HtController* controller, const ClrMgr* colours, void* ink_values,
                                        const void* colour, int32_t input_type, int32_t element_size, int32_t area,
                                        int32_t colour_count);

int32_t Htc_NeedLut(const HtController* controller);
int32_t Htc_GetLutType(const HtController* controller);
int32_t Htc_IfLutType3D4D(const HtController* controller);
int32_t Htc_GetLutGridNum(const HtController* controller);
int32_t Htc_GetSmlGradNum(const HtController* controller);
int32_t Htc_GetDthThreshAddition(const HtController* controller);
int32_t Htc_GetDthDataBytes(const HtController* controller);
int32_t Htc_GetDthDataType(const HtController* controller);
int32_t Htc_GetDthThreshUpdatePixel(const HtController* controller);
int32_t Htc_GetWriteOutBufSize(const HtController* controller, int32_t colour);
int32_t Htc_GetWriteInkBufSize(const HtController* controller);
int32_t Htc_GetColorConvertMode(const HtController* controller);
int32_t Htc_GetTextEnhance(const HtController* controller);
int32_t Htc_GetInkQtElementSize(const HtController* controller);
int32_t Htc_GetOutputColorOrder(const HtController* controller, int32_t index);
int32_t Htc_GetHalftoneColorNum(const HtController* controller);
int32_t Htc_GetPixelOffset(const HtController* controller);

// The processing width of h_size_max under h_expansion: w x e, or, with
// d = e >> 16 and m = e & 0xFFFF, w x m / d rounded up; -1 when it does not
// fit in int32.
int32_t Htc_ProcessingWidth(int32_t h_size_max, int32_t h_expansion);
