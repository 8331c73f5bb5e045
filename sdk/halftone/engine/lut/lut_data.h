#pragma once

// The per-area conversion LUTs of a job. The rebuild onto the engine's
// grids is lut_rebuild.h and the colour and duty adjustments lut_adjust.h;
// the creation around them (reading the LUT resources, the black-and-white
// photo LUT) is not built yet: jobs whose conversion needs a LUT are refused at job start,
// while direct ink input needs none.

#include <cstdint>

#include "sdk/halftone/engine/engine_records.h"

struct ClrMgr;
struct HtController;
struct LutSlot;
struct ResReadController;

int32_t Dcl_CreateLutDataMgr(LutSlot** out, const ResReadController* reader, const HtController* controller,
                             const _QRT_CPR_HALFTONE_INFO* halftone, const _QRT_CPR_OPTION_INFO* option,
                             const ValueSettings* settings, const _QRT_CPR_JOB_SETTING* job,
                             uint32_t print_data_type, int32_t area_count, const ClrMgr* colours, MemMgr* memory,
                             const int32_t* sml_gamma);
int32_t Dcl_GetLutDoubleGamma(const LutSlot* slot, int32_t* lut0, int32_t* lut255);
