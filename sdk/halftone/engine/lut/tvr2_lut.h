#pragma once

// The TVR2 data object of a host-binarizing job: the optional packed user
// LUT, and the job-start step that hands LUT and dot-size data to the
// halftone controller.

#include <cstdint>

#include "sdk/halftone/engine/engine_records.h"

struct ClrMgr;
struct DataController;
struct HtController;

struct Tvr2Data {
  uint32_t* userLut;
};

Tvr2Data* P2m_CreateTVR2Data(HtController* controller, const DataController* data, const _QRT_CPR_IMAGE_INFO* image,
                             const _QRT_CPR_HALFTONE_INFO* halftone, const _QRT_CPR_OPTION_INFO* option,
                             const ValueSettings* settings, const _QRT_CPR_JOB_SETTING* job, const ClrMgr* colours,
                             MemMgr* memory, uint32_t user_spec_color_size);
int32_t P2m_SetPatternDither(const HtController* controller, const DataController* data,
                             const ValueSettings* settings, const ClrMgr* colours, MemMgr* memory);
const uint32_t* P2m_GetLutUserData(const Tvr2Data* tvr2);
