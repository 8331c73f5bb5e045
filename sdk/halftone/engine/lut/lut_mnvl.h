#pragma once

// The black-and-white photo LUT (LUT type 17): a one-dimensional LUT from a
// gray input level to the gray and toning inks (codes 1 to 5), built from
// the print mode's photo LUT resource and reshaped by the user's photo
// adjustments: tone curve, toning by a point of the hue circle, and the
// total-ink limit.
//
// The photo LUT is read as one entry per input level by the tone-curve
// resampling and by the dot-size merge of every line, which reads 256
// levels per ink: a photo LUT of any other grid count is refused.

#include <cstdint>

#include "sdk/halftone/engine/engine_records.h"

struct ClrMgr;
struct CreateLutParam;
struct LutResParser;

constexpr int32_t kMnvlGrid = 256;
constexpr uint32_t kMnvlFullScale = 65280;

struct MnvlLutInfo {
  uint32_t* values;  // inkNum per grid entry
  int32_t gridNum;
  int32_t gridPos[256];
  int32_t inkNum;
  int32_t dimension;
  int32_t gamma;
  int32_t totalInkDuty;
  int32_t maxValue;
  int32_t toneControlCount;
  int32_t toneRateUnit;
  int32_t (*tonePositions)[6];  // three tables
  int32_t (*toneRates)[6];
  int32_t posCode1;
  int32_t posCode4;
  int32_t posCode2;
  int32_t posCode5;
  int32_t posCode3;
};

struct MnvlLutData {
  uint32_t* values;
  int32_t gridNum;
  int32_t inkElement;
  int32_t unitWords;
  int32_t gridTable[64];
};

MnvlLutData* Dcl_CreateLutMNVLData(const LutResParser* parser, int32_t check, const CreateLutParam* param,
                                   const _QRT_CPR_JOB_SETTING* job, const _QRT_CPR_MNVL_ADJUST_INFO* adjust,
                                   const ClrMgr* colours, MemMgr* memory);
// 0, or 1 for a setting out of range, missing ink roles, a tone-rate unit
// other than 1 or 2 or a negative toning factor.
int32_t Dcl_AdjustColorMNVL(MnvlLutInfo* info, const _QRT_CPR_MNVL_ADJUST_INFO* adjust, MemMgr* memory);
