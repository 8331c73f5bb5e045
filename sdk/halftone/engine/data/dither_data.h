#pragma once

// The dither matrices of a job as the binarization kernels index them: per
// output colour a threshold matrix (shared by colours that name the same
// dither resource) with the fixed threshold addition already applied, and
// per colour a start offset, one set per print-mode area.
//
// Stored layout, order type 0: sizeV rows of `width` values; row y holds the
// thresholds of row y and then, up to `width`, the first thresholds of row
// (y + shiftV) mod sizeV, the start of the tile to the right, so that a group
// of four thresholds that runs over the right edge of the tile reads on
// without a branch. Order type 1: for every pair of rows (y, y + 1) the two
// thresholds of each column side by side.

#include <cstdint>

#include "sdk/halftone/engine/engine_records.h"

struct ClrMgr;
struct DthResMgr;
struct HtController;
struct ResReadController;

struct DthData {
  int32_t sizeH;
  int32_t sizeV;
  int32_t shiftH;
  int32_t shiftV;
  uint16_t* thresholds;
  int32_t width;
  int32_t orderType;
};

struct DthOffPair {
  int32_t offsetH;
  int32_t offsetV;
};

struct DthOffData {
  DthOffPair pair[32];
};

constexpr int32_t kDthDataSlots = 64;

struct DthDataSet {
  int32_t dthNum;
  DthData** dthData;  // 64 entries: 0..31 per output colour, 32..63 unused
  DthOffData* dthOff;
};

// The narrowest matrix the kernels can walk: a group of four thresholds
// must leave the tile after at most one wrap.
constexpr int32_t kDthMinSizeH = 4;

int32_t Dcd_CreateDthDataMgr(DthDataSet** out, const ResReadController* reader, int32_t area_count,
                             uint32_t print_data_type, const HtController* controller,
                             const _QRT_CPR_HALFTONE_INFO* halftone, const _QRT_CPR_JOB_SETTING* job,
                             const ClrMgr* colours, MemMgr* memory);
DthData** Dcd_CreateDthData(int32_t* count, const DthResMgr* dither, const HtController* controller,
                            uint32_t print_data_type, int32_t intent_type, const _QRT_CPR_JOB_SETTING* job,
                            const ClrMgr* colours, MemMgr* memory);
DthData* Dcds_CreateNormalDthData(const DthResMgr* dither, const HtController* controller, uint32_t print_data_type,
                                  int32_t order_type, int32_t position, MemMgr* memory);
DthOffData* Dcd_CreateDthOffData(const DthResMgr* dither, const ClrMgr* colours, MemMgr* memory);

// The dither data type, threshold update pixels and threshold addition of a
// print-data type (-1 for a type without them).
int32_t Dcds_GetDthDataType(uint32_t print_data_type, const HtController* controller, int32_t intent_type);
int32_t Dcds_GetThreshUpdatePixel(uint32_t print_data_type, const HtController* controller);
int32_t Dcds_GetThreshAddition(uint32_t print_data_type, const HtController* controller);
