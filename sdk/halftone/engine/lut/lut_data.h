#pragma once

// The per-area conversion LUTs of a job: each area's colour LUT is read from
// its LUT resource, checked against the engine's LUT ink order, adjusted by
// the job's colour and duty settings (lut_adjust.h) and rebuilt onto the
// engine's grid (lut_rebuild.h); a black-and-white photo area gets the
// photo LUT of lut_mnvl.h. The printer-side forms' create and after-create
// steps are not built (print-data types 2 and 4 answer 710021).

#include <cstdint>

#include "sdk/halftone/engine/engine_records.h"

struct ClrMgr;
struct HtController;
struct LutResParser;
struct AdjustmentInfo;
struct ResReadController;

constexpr int32_t kLutType3D = 3;
constexpr int32_t kLutType4D = 4;
constexpr int32_t kLutTypeMnvl = 17;

struct CreateLutParam {
  int32_t lutType;
  int32_t rebuildGridNum;
  int32_t clearMode;
  int32_t colorControl;
};

struct ColorLutData {
  int32_t slutTableType;
  int32_t lutType;
  uint32_t* rebuiltLut;
  int32_t rebuiltGridNum;
  int32_t unitWords;
  void* sourceLut;  // rows padded to sourceRowStride elements (8-bit or 16-bit)
  int32_t sourceGridNum;
  int32_t sourceRowStride;
  void* grayLut;
  int32_t inkElement;
  int32_t preTable[256];
  uint32_t decodeTable[256];
  uint32_t encodeTable[257];
  int32_t gridTableType;
  int32_t sourceIndexTable[256];
  int32_t rebuiltGridPos[256];
  int32_t patternDitherUpper[32];
  int32_t doubleGamma0;
  int32_t doubleGamma255;
};

struct LutSlot {
  void* lutData;
  int32_t lutType;
};

// sml_gamma: per area 64 values, the 32 dot-size gammas at 0 of the output
// colours, then their 32 gammas at 255.
int32_t Dcl_CreateLutDataMgr(LutSlot** table, const ResReadController* reader, const HtController* controller,
                             const _QRT_CPR_HALFTONE_INFO* halftone, const _QRT_CPR_OPTION_INFO* option,
                             const ValueSettings* settings, const _QRT_CPR_JOB_SETTING* job, uint32_t kind,
                             int32_t area_count, const ClrMgr* colours, MemMgr* memory, const int32_t* sml_gamma);
ColorLutData* Dcl_CreateLutData(const LutResParser* parser, int32_t lut_type, const CreateLutParam* param,
                                const _QRT_CPR_HALFTONE_INFO* halftone, const _QRT_CPR_OPTION_INFO* option,
                                const _QRT_CPR_JOB_SETTING* job, int32_t area, const ClrMgr* colours, MemMgr* memory,
                                const int32_t* sml_gamma);
const ColorLutData* Dcl_GetLut3DColor(const LutSlot* slot);
const ColorLutData* Dcl_GetLut4DColor(const LutSlot* slot);
const void* Dcl_GetLutMNVL(const LutSlot* slot);
int32_t Dcl_GetLutDoubleGamma(const LutSlot* slot, int32_t* lut0, int32_t* lut255);

// The TVR2 form's create parameters and after-create step.
int32_t P2l_GetCreateLutParam(CreateLutParam* out, const LutResParser* parser, const AdjustmentInfo* adjustment,
                              const HtController* controller, const _QRT_CPR_HALFTONE_INFO* halftone,
                              const _QRT_CPR_OPTION_INFO* option, const ValueSettings* settings, int32_t area);
int32_t P2l_AfterCreatelut(LutSlot* slot, const LutResParser* parser, const CreateLutParam* param,
                           const HtController* controller, const _QRT_CPR_HALFTONE_INFO* halftone,
                           const _QRT_CPR_OPTION_INFO* option, const ValueSettings* settings,
                           const _QRT_CPR_JOB_SETTING* job, int32_t area, const ClrMgr* colours, MemMgr* memory);
// 1 when stored; 0 for no slot or a photo LUT slot.
int32_t P2l_SetPatternDitherUpperValue(LutSlot* slot, int32_t value, int32_t lut_order);
