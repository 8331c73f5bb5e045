#pragma once

// The every-colour binarizer's dither and SML objects for host-side (TVR2)
// binarization: the dither sets of the two areas with the matrix cell of a
// pixel, and the SML sets per area and SML kind with the per-line drop-rate
// tables the kernels read, cached until the line's SML kind or rate changes.
// The BRS hooks exist but the engine accepts no BRS function, so they stay
// empty.

#include <cstdint>

#include "sdk/halftone/engine/data/dither_data.h"
#include "sdk/halftone/engine/data/sml_data.h"

struct Tvr2DthData {
  DthDataSet* set[2];
};

struct SmlCacheKey {
  int32_t kind;
  int32_t rate;
};

struct Tvr2SmlData {
  void* brsFunc[2];
  int32_t brsNum;
  int32_t brsInkCode[64];
  int32_t brsNozzle[64];
  const uint32_t* brsTable[64];
  uint32_t brsWork[256];
  SmlDataSet* smlDataSet[2][2];
  SmlColorData work[2][32];
  SmlColorData base[2][32];
  SmlCacheKey cacheKey[2][32];
};

// The photo LUT of the black-and-white photo conversion: 256 levels per LUT
// colour, each value 0..65280 with the level in its high byte and the
// fraction in its low byte.
struct MnvlConvertLut {
  const uint32_t* lut;
  int32_t colourCount;
};

struct DthCell {
  int32_t h;
  int32_t v;
};

Tvr2DthData* P2d_CreateTVR2DthData(MemMgr* memory);
int32_t P2d_SetDthMgr(Tvr2DthData* object, DthDataSet* set, int32_t area);
const DthData* P2d_GetDthDataSingleInfo(const Tvr2DthData* object, int32_t area, int32_t position);
const DthOffPair* P2d_GetDthOffDataSingleInfo(const Tvr2DthData* object, int32_t area, int32_t position);
// 0, or 1 for sizes below 1.
int32_t P2d_CalcDitherOffset(DthCell* out, int32_t sizeH, int32_t sizeV, int32_t shiftH, int32_t shiftV, int32_t x,
                             int32_t y, int32_t offsetH, int32_t offsetV);

Tvr2SmlData* P2s_CreateTVR2SmlData(const _QRT_CPR_BRS_FUNC* brs, MemMgr* memory);
int32_t P2s_SetBrsRuntimeSml(Tvr2SmlData* object, const _QRT_CPR_BRS_FUNC* brs);
int32_t P2s_BrsGetCorrection(const Tvr2SmlData* object);
int32_t P2s_SetSmlData(Tvr2SmlData* object, SmlDataSet* set, int32_t area, int32_t kind, int32_t ink_element,
                       const ClrMgr* colours, MemMgr* memory);
int32_t P2s_PrepareEveryLineSml(Tvr2SmlData* object, int32_t area, int32_t kind, const ClrMgr* colours);
int32_t P2s_CorrectBrs(Tvr2SmlData* object, int32_t ink_code, int32_t nozzle, int32_t area, int32_t kind,
                       const ClrMgr* colours);
const SmlColorData* P2s_GetSmlTable(Tvr2SmlData* object, int32_t ink_code, int32_t area, int32_t kind,
                                    int32_t sml_rate, int32_t dither_mode, int32_t ink_element,
                                    const MnvlConvertLut* mnvl, const ClrMgr* colours);
const SmlColorData* P2s_GetOrgSmlTable(const Tvr2SmlData* object, int32_t ink_code, int32_t area, int32_t kind,
                                       const ClrMgr* colours);
int32_t P2s_CalibPatternDitherUpperValue(const SmlDataSet* set, int32_t grade, int32_t position, int32_t ink_code,
                                         const ClrMgr* colours, MemMgr* memory);
int32_t P2s_GetAddDotRateFlag();
