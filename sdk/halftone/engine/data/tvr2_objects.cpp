#include "sdk/halftone/engine/data/tvr2_objects.h"

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/data/sml_table.h"

namespace {

bool ValidArea(int32_t area) { return area == 0 || area == 1; }

bool ValidKind(int32_t kind) { return kind == 0 || kind == 1; }

void ScaleRates(SmlColorData* c, int32_t sml_rate) {
  const int64_t count = int64_t{c->gradNum} * c->dotNum;
  for (int64_t i = 0; i < count; ++i) c->generateRate[i] = c->generateRate[i] * static_cast<uint32_t>(sml_rate) / 255;
}

uint32_t GradeSum(const SmlColorData& c, int32_t grade) {
  uint32_t sum = 0;
  for (int32_t d = 0; d < c.dotNum; ++d) sum += c.generateRate[grade * c.dotNum + d];
  return sum;
}

}  // namespace

Tvr2DthData* P2d_CreateTVR2DthData(MemMgr* memory) {
  return static_cast<Tvr2DthData*>(Mgr_AllocMem(memory, sizeof(Tvr2DthData)));
}

int32_t P2d_SetDthMgr(Tvr2DthData* object, DthDataSet* set, int32_t area) {
  if (object == nullptr || !ValidArea(area)) return 1;
  object->set[area] = set;
  return 0;
}

const DthData* P2d_GetDthDataSingleInfo(const Tvr2DthData* object, int32_t area, int32_t position) {
  if (object == nullptr || !ValidArea(area) || position < 0 || position >= 32) return nullptr;
  const DthDataSet* set = object->set[area];
  if (set == nullptr || set->dthData == nullptr) return nullptr;
  return set->dthData[position];
}

const DthOffPair* P2d_GetDthOffDataSingleInfo(const Tvr2DthData* object, int32_t area, int32_t position) {
  if (object == nullptr || !ValidArea(area) || position < 0 || position >= 32) return nullptr;
  const DthDataSet* set = object->set[area];
  if (set == nullptr || set->dthOff == nullptr) return nullptr;
  return &set->dthOff->pair[position];
}

int32_t P2d_CalcDitherOffset(DthCell* out, int32_t sizeH, int32_t sizeV, int32_t shiftH, int32_t shiftV, int32_t x,
                             int32_t y, int32_t offsetH, int32_t offsetV) {
  if (out == nullptr || sizeH < 1 || sizeV < 1) return 1;
  const int64_t X = int64_t{x} + offsetH;
  const int64_t Y = int64_t{y} + offsetV;
  out->h = static_cast<int32_t>((X + shiftH * (Y / sizeV)) % sizeH);
  out->v = static_cast<int32_t>((Y + shiftV * (X / sizeH)) % sizeV);
  return 0;
}

Tvr2SmlData* P2s_CreateTVR2SmlData(const _QRT_CPR_BRS_FUNC* brs, MemMgr* memory) {
  auto* object = static_cast<Tvr2SmlData*>(Mgr_AllocMem(memory, sizeof(Tvr2SmlData)));
  if (object == nullptr || P2s_SetBrsRuntimeSml(object, brs) != 0) return nullptr;
  for (auto& area : object->cacheKey) {
    for (SmlCacheKey& key : area) key = SmlCacheKey{-1, -1};
  }
  return object;
}

int32_t P2s_SetBrsRuntimeSml(Tvr2SmlData* object, const _QRT_CPR_BRS_FUNC* brs) {
  if (object == nullptr || (brs != nullptr && brs->entries[0] != nullptr)) return 1;
  object->brsFunc[0] = nullptr;
  object->brsFunc[1] = nullptr;
  return 0;
}

int32_t P2s_BrsGetCorrection(const Tvr2SmlData* object) {
  if (object == nullptr || object->brsFunc[0] != nullptr || object->brsFunc[1] != nullptr) return 1;
  return 0;
}

int32_t P2s_SetSmlData(Tvr2SmlData* object, SmlDataSet* set, int32_t area, int32_t kind, int32_t ink_element,
                       const ClrMgr* colours, MemMgr* memory) {
  if (object == nullptr || !ValidKind(kind) || !ValidArea(area)) return 1;
  object->smlDataSet[area][kind] = set;
  const int32_t count = Cgr_GetHalftoneColorNum(colours);
  if (count == 0 || set == nullptr || set->sml == nullptr) return 1;
  for (int32_t k = 0; k < count && k < 32; ++k) {
    const int32_t e = Cgr_GetOutputColorOrderByHalftoneIndex(colours, k);
    if (Dcs_CopySmlDataEveryColor(&object->base[area][k], set->sml, e, memory) != 0) return 1;
    int32_t copied = 1;
    if (ink_element == 2) {
      copied = Dcs_CopySmlDataEveryColor16bit(&object->work[area][k], set->sml, e, memory);
    } else if (ink_element == 1) {
      copied = Dcs_CopySmlDataEveryColor(&object->work[area][k], set->sml, e, memory);
    }
    if (copied != 0) return 1;
    // A table installed anew is built again at its next use.
    object->cacheKey[area][k] = SmlCacheKey{-1, -1};
  }
  return 0;
}

int32_t P2s_PrepareEveryLineSml(Tvr2SmlData* object, int32_t area, int32_t kind, const ClrMgr* colours) {
  if (object == nullptr || !ValidKind(kind) || !ValidArea(area)) return 1;
  SmlDataSet* set = object->smlDataSet[area][kind];
  if (set == nullptr) return 1;
  return Dcs_PrepareFinalWeightTable(set->crct, colours) != 0 ? 1 : 0;
}

int32_t P2s_CorrectBrs(Tvr2SmlData* object, int32_t ink_code, int32_t nozzle, int32_t area, int32_t kind,
                       const ClrMgr* colours) {
  if (object == nullptr) return 1;
  if (object->brsFunc[0] == nullptr) return 0;
  int32_t found = -1;
  for (int32_t i = 0; i < object->brsNum && i < 64; ++i) {
    if (object->brsInkCode[i] == (ink_code & 0xFF) && object->brsNozzle[i] == nozzle) {
      found = i;
      break;
    }
  }
  if (found < 0 || !ValidKind(kind) || !ValidArea(area) || object->brsTable[found] == nullptr) return 1;
  for (int32_t i = 0; i < 256; ++i) object->brsWork[i] = object->brsTable[found][i] << 4;
  SmlDataSet* set = object->smlDataSet[area][kind];
  if (set == nullptr) return 1;
  return Dcs_ExecBrs(set->crct, object->brsWork, ink_code, colours) != 0 ? 1 : 0;
}

const SmlColorData* P2s_GetSmlTable(Tvr2SmlData* object, int32_t ink_code, int32_t area, int32_t kind,
                                    int32_t sml_rate, int32_t dither_mode, int32_t ink_element,
                                    const MnvlConvertLut* mnvl, const ClrMgr* colours) {
  if (object == nullptr || !ValidKind(kind) || !ValidArea(area)) return nullptr;
  const int32_t e = Cgr_GetOutputColorOrder(colours, ink_code);
  const int32_t f = Cgr_GetHalftoneColorOrder(colours, ink_code);
  if (e < 0 || f < 0 || e >= 32 || f >= 32) return nullptr;
  SmlColorData* work = &object->work[area][f];
  if (object->brsFunc[0] == nullptr && object->cacheKey[area][f].kind == kind &&
      object->cacheKey[area][f].rate == sml_rate) {
    return work;
  }
  const SmlDataSet* set = object->smlDataSet[area][kind];
  if (set == nullptr || set->sml == nullptr) return nullptr;
  const SmlColorData& entry = set->sml->color[e];
  SmlColorData* base = &object->base[area][e];
  if (work->generateRate == nullptr || base->generateRate == nullptr) return nullptr;
  work->dotNum = entry.dotNum;
  for (int32_t d = 0; d < kSmlMaxDots; ++d) work->dotWeight[d] = entry.dotWeight[d];
  if (Dcs_GetSmlTable(base->generateRate, set->crct, set->sml, ink_code, colours) != 0) return nullptr;
  if (sml_rate != 255) ScaleRates(base, sml_rate);
  if (dither_mode == 4) {
    const int32_t lut_position = Cgr_GetLutColorOrder(colours, ink_code);
    if (set->mnvlSml == nullptr || mnvl == nullptr || mnvl->colourCount == 0 || lut_position < 0) return nullptr;
    if (Dcs_GetSmlMNVLMergeLut(set->mnvlSml, base, mnvl->lut, mnvl->colourCount, e, lut_position) != 0) {
      return nullptr;
    }
    if (Dcs_CopySmlDotRate(base, &set->mnvlSml->color[e]) != 0) return nullptr;
  }
  int32_t filled = 1;
  if (ink_element == 2) {
    filled = dither_mode == 4 || dither_mode == 6 ? Dcs_ExpandSmlMNVL(work, base) : Dcs_ExpandSml(work, base);
  } else if (ink_element == 1) {
    filled = Dcs_CopySmlDotRate(work, base);
  }
  if (filled != 0) return nullptr;
  if (base->smlSetting == nullptr) return nullptr;
  if (base->smlSetting->addDotRateFlag == 1 && Dcs_AddRateSmlDataEveryColor(work) != 0) return nullptr;
  if (Dcs_SplitSmlDataEveryColor(work, Cgr_IsV6UpperColor(colours, ink_code) == 1 ? 1 : 0) != 0) return nullptr;
  object->cacheKey[area][f] = SmlCacheKey{kind, sml_rate};
  return work;
}

const SmlColorData* P2s_GetOrgSmlTable(const Tvr2SmlData* object, int32_t ink_code, int32_t area, int32_t kind,
                                       const ClrMgr* colours) {
  if (object == nullptr || !ValidKind(kind) || !ValidArea(area)) return nullptr;
  const int32_t e = Cgr_GetOutputColorOrder(colours, ink_code);
  const SmlDataSet* set = object->smlDataSet[area][kind];
  if (e < 0 || e >= 32 || set == nullptr || set->sml == nullptr) return nullptr;
  return &set->sml->color[e];
}

int32_t P2s_CalibPatternDitherUpperValue(const SmlDataSet* set, int32_t grade, int32_t position, int32_t ink_code,
                                         const ClrMgr* colours, MemMgr* memory) {
  if (set == nullptr) return 0;
  SmlColorData nominal{};
  SmlColorData corrected{};
  Dcs_CopySmlDataEveryColor(&nominal, set->sml, position, memory);
  Dcs_CopySmlDataEveryColor(&corrected, set->sml, position, memory);
  if (corrected.generateRate != nullptr) Dcs_GetSmlTable(corrected.generateRate, set->crct, set->sml, ink_code, colours);
  if (nominal.generateRate == nullptr || corrected.generateRate == nullptr || corrected.gradNum <= 0) return -1;
  if (grade < 0 || grade >= nominal.gradNum) return -1;
  const uint32_t S = GradeSum(nominal, grade);
  uint32_t previous = 0;
  for (int32_t i = 0; i < corrected.gradNum; ++i) {
    const uint32_t T = GradeSum(corrected, i);
    if (T == S) return i;
    if (T > S) return T - S > S - previous ? i - 1 : i;
    previous = T;
  }
  return corrected.gradNum - 1;
}

int32_t P2s_GetAddDotRateFlag() { return 1; }
