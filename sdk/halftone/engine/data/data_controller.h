#pragma once

// The halftone data controller: per area of a job the conversion LUT, the
// dot-size (SML) sets of both kinds and the dither sets, built at job start
// in that order; the checks and stores of the per-area MDF, duty-factor,
// clear-flag and additional-LUT settings; the little-endian byte writers of
// the printer-side screening data.

#include <cstdint>

#include "sdk/halftone/engine/data/dither_data.h"
#include "sdk/halftone/engine/data/sml_data.h"
#include "sdk/halftone/engine/engine_interface.h"

struct LutSlot;

struct DataController {
  LutSlot** lutSlots;
  SmlDataSet** smlSets;
  SmlDataSet** smlSets2;
  DthDataSet** dthSets;
  uint32_t areaCount;
  int32_t dblGamma0;
  int32_t dblGamma255;
};

// A byte cursor: a null position makes a measuring pass.
struct WriteCursor {
  uint8_t* at;
};

DataController* Dcm_CreateController(const ResReadController* reader, const HtController* controller,
                                     const _QRT_CPR_HALFTONE_INFO* halftone, const _QRT_CPR_OPTION_INFO* option,
                                     const _QRT_CPR_JOB_SETTING* job, const ValueSettings* settings,
                                     uint32_t print_data_type, int32_t area_count,
                                     const _QRT_CALLBACK_FUNC* callbacks, const ClrMgr* colours, MemMgr* memory);
// The area's LUT of each kind, or none (no controller, an area past the
// count, no slot, or a slot of another kind).
const struct ColorLutData* Dcm_GetLut3DData(const DataController* data, int32_t area);
const struct ColorLutData* Dcm_GetLut4DData(const DataController* data, int32_t area);
const void* Dcm_GetLutMNVLData(const DataController* data, int32_t area);
int32_t Dcm_GetDoubleGamma(const DataController* data, const HtController* controller, const ClrMgr* colours,
                           int32_t area, int32_t ink_code, int32_t* lut0, int32_t* lut255, int32_t* sml0,
                           int32_t* sml255, int32_t* dec0, int32_t* dec255);
int32_t Dcm_GetDutyFactorValue(const uint32_t* entry);
int32_t Dcm_CheckDutyFactorParam(const uint32_t* entry);
int32_t Dcm_CheckMDFParam(const uint32_t* entry, int32_t colour_count);
void Dcm_CopyData(uint32_t* destination, const uint32_t* source, int32_t n);

int32_t Dcm_SetMDFValue(uint32_t* mdf_table, int32_t area, int32_t area_count, const uint32_t* entry);
int32_t Dcm_SetClearFlag(int32_t* clear_flags, int32_t area, int32_t area_count, const int32_t* flag,
                         int32_t output_type, const _QRT_CALLBACK_FUNC* callbacks);
int32_t Dcm_SetCopyAdditionalLUT(AdditionalLut* table, int32_t area, int32_t area_count,
                                 const ValueSettings* settings, const AdditionalLut* record,
                                 uint32_t print_data_type, MemMgr* memory);

int32_t Dcm_WriteLe4Byte(WriteCursor* cursor, uint32_t value);
int32_t Dcm_WriteLe2Byte(WriteCursor* cursor, uint32_t value);
int32_t Dcm_Write1Byte(WriteCursor* cursor, uint32_t value);
int32_t Dcm_Write0(WriteCursor* cursor, int32_t n);
void Dcm_WriteLe2ByteCore(uint8_t* destination, uint32_t value);
int32_t Dcm_GetBurySizeAlign4(int32_t size);
int32_t Dcm_GetBurySizeAlign2(int32_t size);

// The duty mode of the areas' MDF entries: 1 every area holds an MDF list,
// 2 area 0 holds a duty-factor entry and no area an MDF list; else a
// failure code (recorded in the detail-error slot).
int32_t Dcls_MdfDfCheck(int32_t* mode, const uint32_t* mdf_table, int32_t area_count, const ClrMgr* colours);
