#pragma once

// The job's colour adjustment and duty setting applied to a LUT's source
// data before it is rebuilt: saturation and three tone curves (brightness,
// contrast, gamma, per-channel strength) reshape a 3-D LUT, which is then
// looked up again at the adjusted points; the duty factor scales a 3-D
// LUT's ink amounts directly and a 4-D LUT's through its rebuild grid.

#include <cstdint>

#include "sdk/halftone/engine/engine_records.h"
#include "sdk/halftone/engine/lut/lut_rebuild.h"

constexpr int32_t kCurve8 = 256;
constexpr int32_t kCurve16 = 4081;

// Validates the adjustment (detail codes 2040001 to 2040003) and runs the
// form of the ink element; color_control 0 keeps only the gamma. 0 or 1.
int32_t Dcl_AdjustColor(LutBuildInfo* build, GrayLutInfo* gray, const _QRT_CPR_HALFTONE_INFO* halftone,
                        const _QRT_CPR_OPTION_INFO* option, int32_t ink_element, int32_t color_control,
                        MemMgr* memory);
int32_t Dcl_AdjustColor8bit(LutBuildInfo* build, GrayLutInfo* gray, const _QRT_CPR_COLOR_ADJUST_INFO* adjust,
                            MemMgr* memory);
int32_t Dcl_AdjustColor16bit(LutBuildInfo* build, GrayLutInfo* gray, const _QRT_CPR_COLOR_ADJUST_INFO* adjust,
                             MemMgr* memory);
int32_t Dcl_AdjustDuty(LutBuildInfo* build, GrayLutInfo* gray, const _QRT_CPR_OPTION_INFO* option,
                       int32_t ink_element, const ClrMgr* colours);

void Dcls_AdjustBrightness8bit(int32_t* curve, int32_t value);
void Dcls_AdjustContrast8bit(int32_t* curve, int32_t value);
// curves: R, G, B, one after the other. 1 for a LUT gamma that is not
// positive, else 0.
int32_t Dcls_AdjustGamma8bit(int32_t* curves, int32_t requested, int32_t lut_gamma);
void Dcls_AdjustStrength8bit(int32_t* curves, int32_t r, int32_t g, int32_t b);
void Dcls_AdjustBrightness16bit(int32_t* curve, int32_t value);
void Dcls_AdjustContrast16bit(int32_t* curve, int32_t value);
int32_t Dcls_AdjustGamma16bit(int32_t* curves, int32_t requested, int32_t lut_gamma, MemMgr* memory);
void Dcls_AdjustStrength16bit(int32_t* curves, int32_t r, int32_t g, int32_t b);
