#pragma once

// The halftone engine's flat interface over an opaque instance: creation
// with the caller's parameter blocks and callback table, value settings,
// job start (where the print mode's resources become the job's LUT,
// dot-size and dither data), per-page and per-band calls, queries, and
// deletion, which releases everything the instance owns at once.

#include <cstdint>

#include "sdk/halftone/engine/engine_records.h"

using QRT_CPR_HANDLE = void*;

// Value ids of QRT_CPR_SetValue.
constexpr int32_t QRT_CPR_VALUE_MDF = 768;
constexpr int32_t QRT_CPR_VALUE_CLEAR_FLAG = 1024;
constexpr int32_t QRT_CPR_VALUE_ADDITIONAL_LUT = 1280;
constexpr int32_t QRT_CPR_VALUE_WPRINT_OUTPUT = 4096;
constexpr int32_t QRT_CPR_VALUE_WPRINT_W = 4112;
constexpr int32_t QRT_CPR_VALUE_WPRINT_REDUCTION = 4128;
constexpr int32_t QRT_CPR_VALUE_PATTERN_DITHER = 4352;
constexpr int32_t QRT_CPR_VALUE_PIXEL_UNDER_WHITE = 4608;
constexpr int32_t QRT_CPR_VALUE_REDUCTION_METHOD = 4864;
constexpr int32_t QRT_CPR_VALUE_TEXT_ENHANCE = 5120;

int32_t QRT_CPR_GetOutputColorOrderRough(int32_t output_type, int8_t* codes, const _QRT_CALLBACK_FUNC* callbacks);
int32_t QRT_CPR_CreateInstance(QRT_CPR_HANDLE* handle, const _QRT_CPR_IMAGE_INFO* image,
                               const _QRT_CPR_HALFTONE_INFO* halftone, const _QRT_CPR_OPTION_INFO* option,
                               const _QRT_CALLBACK_FUNC* callbacks, uint32_t mode, uint32_t area_num);
int32_t QRT_CPR_SetValue(QRT_CPR_HANDLE instance, int32_t id, int32_t area, const void* value);
int32_t QRT_CPR_StartJob(QRT_CPR_HANDLE instance, _QRT_CPR_JOB_SETTING* job);
int32_t QRT_CPR_SetBRSFunc(QRT_CPR_HANDLE instance, const _QRT_CPR_BRS_FUNC* brs);
int32_t QRT_CPR_SetDataShiftFunc(QRT_CPR_HANDLE instance, const _QRT_CPR_DATASHIFT_FUNC* shift);
int32_t QRT_CPR_StartPage(QRT_CPR_HANDLE instance);
int32_t QRT_CPR_Halftone(QRT_CPR_HANDLE instance, uint8_t** output_buffer, int32_t* generate_flag,
                         const uint8_t* const* input_buffer, const uint8_t* const* intent_data, int32_t h_size,
                         int32_t h_offset, int32_t v_size, int32_t v_position);
int32_t QRT_CPR_ConvertColor(QRT_CPR_HANDLE instance, void** ink_buffer, int32_t* start_offset, int32_t* data_size,
                             const uint8_t* const* input_buffer, const uint8_t* const* intent_data, int32_t h_size,
                             int32_t h_offset, int32_t v_size, int32_t v_position);
int32_t QRT_CPR_EndPage(QRT_CPR_HANDLE instance);
int32_t QRT_CPR_GetOutputColorOrder(QRT_CPR_HANDLE instance, int8_t* codes);
int32_t QRT_CPR_GetOutputBufferSize(QRT_CPR_HANDLE instance, int32_t* sizes);
int32_t QRT_CPR_GetInkBufferSize(QRT_CPR_HANDLE instance, int32_t* size);
int32_t QRT_CPR_GetDotCount64(QRT_CPR_HANDLE instance, uint64_t* count);
int32_t QRT_CPR_GetDoubleGamma(QRT_CPR_HANDLE instance, int32_t area, int8_t ink_code, int32_t* lut0, int32_t* lut255,
                               int32_t* sml0, int32_t* sml255, int32_t* dec0, int32_t* dec255);
int32_t QRT_CPR_GetSlutGeneralValue(QRT_CPR_HANDLE instance, _QRT_CPR_SLUT_GENERALVALUE* value);
int32_t QRT_CPR_GetSlut(QRT_CPR_HANDLE instance, const uint8_t** data, int32_t* size);
int32_t QRT_CPR_GetColorConvertData(QRT_CPR_HANDLE instance, void* ink_values, const void* colour, int32_t area,
                                    const _QRT_CPR_IMAGE_INFO* image);
int32_t QRT_CPR_EndJob(QRT_CPR_HANDLE instance);
void QRT_CPR_DeleteInstance(QRT_CPR_HANDLE instance);

// The bytes a user colour record occupies by its own header.
uint32_t QRT_CPR_UserSpecColorSize(const uint8_t* record);
