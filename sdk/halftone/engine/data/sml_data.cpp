#include "sdk/halftone/engine/data/sml_data.h"

#include <algorithm>
#include <cstring>

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/ht_controller.h"
#include "sdk/halftone/resources/reader/read_controller.h"

namespace {

constexpr uint32_t kUnitCoefficient = 0x10000;
constexpr uint32_t kMaxNominalAmount = 0x3FFFFF;
constexpr int32_t kNoGamma = 100;

bool ValidColourCount(int32_t n) { return n >= 1 && n <= 32; }

int32_t BitLength(uint32_t v) {
  int32_t bits = 0;
  while (v != 0) {
    ++bits;
    v >>= 1;
  }
  return bits;
}

uint32_t* AllocRates(MemMgr* memory, int32_t grades, int32_t dots) {
  const uint64_t bytes = uint64_t(grades) * uint64_t(dots) * sizeof(uint32_t);
  if (grades <= 0 || dots <= 0 || bytes > UINT32_MAX) return nullptr;
  return static_cast<uint32_t*>(Mgr_AllocMem(memory, static_cast<uint32_t>(bytes)));
}

// Eight times the slope of a table's last grades, from the start j of its
// final run of equal values; grades before 0 read as grade 0, so a short or
// flat table gives a slope of 0 (no extrapolation).
uint32_t Slope8(const uint32_t* table, int32_t grades) {
  const int32_t L = grades - 1;
  const uint32_t V = table[L];
  int32_t j = L;
  while (j > 0 && table[j - 1] == V) --j;
  auto at = [&](int32_t k) { return table[std::max(k, 0)]; };
  return (32 * (V - at(j - 2)) + 6 * (V - at(j - 4)) + (V - at(j - 8))) / 12;
}

uint32_t* Table(const CrctSmlData* crct, int32_t ink, int32_t select) {
  if (select == 2) return crct->weightTable[ink][1];
  if (select == 3) return crct->weightTable[ink][2];
  return nullptr;
}

void UnitCoefficients(uint32_t* c) {
  for (int32_t d = 0; d < kSmlMaxDots; ++d) c[d] = kUnitCoefficient;
}

bool ReadInk(SmlColorData* colour, const SmlResParser* sml, int32_t code, int32_t dots, bool both_16bit,
             MemMgr* memory) {
  if (Rsc_GetSmlGradNum(sml, code) != kSmlGrades) return false;
  colour->gradNum = kSmlGrades;
  if (Rsc_GetSmlMaxValue(sml, code) != static_cast<int32_t>(kSmlMaxRate)) return false;
  const int32_t dotNum = Rsc_GetSmlDotNum(sml, code);
  if (dotNum <= 0 || dotNum > kSmlMaxDots || dotNum != dots) return false;
  colour->dotNum = dotNum;
  int32_t last = 0;
  for (int32_t d = 0; d < dotNum; ++d) {
    const int32_t w = Rsc_GetSmlDotWeight(sml, code, d);
    if (w == 0) continue;
    if (w < last) return false;
    colour->dotWeight[d] = w;
    last = w;
  }
  colour->generateRate = AllocRates(memory, kSmlGrades, dotNum);
  if (colour->generateRate == nullptr) return false;
  for (int32_t g = 0; g < kSmlGrades; ++g) {
    uint32_t sum = 0;
    for (int32_t d = 0; d < dotNum; ++d) {
      const int32_t rate = Rsc_GetSmlGenerateRate(sml, code, d, g);
      if (rate < 0) return false;
      if (colour->dotWeight[d] == 0 && rate != 0) return false;
      colour->generateRate[g * dotNum + d] = static_cast<uint32_t>(rate);
      sum += static_cast<uint32_t>(rate);
      if (sum > kSmlMaxRate) return false;
    }
  }
  const int32_t g0 = Rsc_GetSmlDoubleGamma0(sml, code);
  const int32_t g255 = Rsc_GetSmlDoubleGamma255(sml, code);
  if (both_16bit && (g0 != kNoGamma || g255 != kNoGamma)) return false;
  colour->doubleGamma0 = colour->orgDoubleGamma0 = g0;
  colour->doubleGamma255 = colour->orgDoubleGamma255 = g255;
  return true;
}

// Rates re-interpolated so that the ink amount rises linearly with the grade
// up to the full amount of the largest drop in use.
bool DecodeInk(SmlColorData* colour, CrctSmlData* crct, int32_t ink, MemMgr* memory) {
  const int32_t N = colour->gradNum;
  const int32_t D = colour->dotNum;
  const int32_t s = Dcs_GetSmlUnderDecimalBit(N);
  uint32_t* old_rates = colour->generateRate;
  uint32_t* rates = AllocRates(memory, N, D);
  if (rates == nullptr || N < 2) return false;
  int32_t top = 0;
  for (int32_t d = 0; d < D; ++d) {
    for (int32_t g = 0; g < N; ++g) {
      if (old_rates[g * D + d] != 0) top = d;
    }
  }
  uint32_t* nominal = crct->weightTable[ink][0];
  uint32_t* target = crct->weightTable[ink][1];
  for (int32_t k = 0; k < N; ++k) {
    target[k] = static_cast<uint32_t>(colour->dotWeight[top] * (4080 * k) / (N - 1));
  }
  int32_t hint = 0;
  for (int32_t k = 0; k < N; ++k) {
    const int32_t m = static_cast<int32_t>(target[k]);
    const int32_t p = Dcss_GetSmlIndex(nominal, N, target[k], hint) >> s;
    hint = p;
    for (int32_t d = 0; d < D; ++d) {
      int32_t value = 0;
      if (p < N - 1) {
        const int32_t lo = static_cast<int32_t>(nominal[p]);
        const int32_t hi = static_cast<int32_t>(nominal[p + 1]);
        const int32_t a = static_cast<int32_t>(old_rates[p * D + d]);
        const int32_t b = static_cast<int32_t>(old_rates[(p + 1) * D + d]);
        value = lo == hi ? a : a + (m - lo) * (b - a) / (hi - lo);
      } else {
        const int32_t t = static_cast<int32_t>(nominal[N - 1]);
        const int32_t o = static_cast<int32_t>(target[N - 1]);
        const int32_t a = static_cast<int32_t>(old_rates[(N - 1) * D + d]);
        const int32_t e = d == top ? 4080 : 0;
        value = o == t ? a : a + (m - t) * (e - a) / (o - t);
      }
      rates[k * D + d] = static_cast<uint32_t>(value);
    }
  }
  if (Mgr_FreeMem(memory, old_rates) != 0) return false;
  colour->generateRate = rates;
  colour->doubleGamma0 = kNoGamma;
  colour->doubleGamma255 = kNoGamma;
  uint32_t unit[kSmlMaxDots];
  UnitCoefficients(unit);
  Dcss_MakeInkWeightTable(crct->weightTable[ink][0], colour, unit);
  Dcss_MakeInkWeightTable(crct->weightTable[ink][1], colour, unit);
  return true;
}

bool ApplyCalibration(CrctSmlData* crct, const SmlData* sml, const _QRT_CPR_OPTION_INFO* option,
                      const ClrMgr* colours) {
  const ClbTbl table = Dcs_CreateClbTblParser(option->calib_table);
  if (table.table == nullptr) return false;
  const int32_t n = Cgr_GetOutputColorNum(colours);
  if (!ValidColourCount(n)) return false;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t code = Cgr_GetOutputColorCode(colours, i);
    if (code < 0) return false;
    const uint8_t* curve = Dcs_SearchCalibTable(&table, code);
    const int32_t grades = sml->color[i].gradNum;
    if (curve == nullptr || grades <= 0 || crct->weightTable[i][1] == nullptr) continue;
    for (int32_t j = 0; j < grades; ++j) {
      const int32_t v = Dcs_GetCalibData(curve, j);
      if (v == -1) return false;
      crct->weightTable[i][1][j] = Dcss_Interpolation(crct->weightTable[i][0], grades, v);
    }
  }
  return true;
}

enum class Step { kDone, kSkip, kFail };

Step ApplyPrecision(CrctSmlData* crct, const SmlData* sml, const ResReadController* reader, int32_t area,
                    const _QRT_CPR_HALFTONE_INFO* halftone, const _QRT_CPR_OPTION_INFO* option,
                    const _QRT_CALLBACK_FUNC* callbacks, const ClrMgr* colours) {
  const CfgResParser* cfg = Rsc_GetCfgRateParser(reader);
  const RateResParser* rate = Rsc_GetRateParser(reader, area);
  const CorrectRecord record =
      Rsc_SearchCorrectMode(cfg, halftone->output_type, halftone->bit_per_color, Rsc_GetMicroStr(reader),
                            Rsc_GetInkSetStr(reader), callbacks != nullptr ? callbacks->compare_strings_n : nullptr);
  if (record.data == nullptr) return Step::kSkip;
  const CrctId id = Dcs_CreateCrctIdParser(option->printer_id);
  const int32_t id_size = Rsc_GetIdPosSize(cfg);
  if (id.length == 0 || (id_size == 1 && id.length > 254)) return Step::kFail;
  const int32_t zero = Dcs_IsCrctIdAllZero(&id);
  if (zero == 1) return Step::kSkip;
  if (zero != 0) return Step::kFail;
  const int32_t n = Cgr_GetOutputColorNum(colours);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t code = Cgr_GetOutputColorCode(colours, i);
    const int32_t dots = Cgr_GetOutputDotNum(colours, i);
    if (code < 0 || dots < 1 || dots > kSmlMaxDots || crct->weightTable[i][1] == nullptr) return Step::kFail;
    uint32_t coefficient[kSmlMaxDots];
    UnitCoefficients(coefficient);
    for (int32_t d = 0; d < dots; ++d) {
      CorrectOffset ids{};
      Rsc_GetCorrectOffset(&ids, record, code, d, id_size, colours);
      if (ids.count <= 0) return Step::kFail;
      int32_t sum = 0;
      for (int32_t k = 0; k < ids.count && k < 4; ++k) {
        const int32_t byte = Dcs_GetCrctId(&id, ids.id[k]);
        if (byte < 0) return Step::kFail;
        sum += byte;
      }
      const int32_t value = Rsc_GetCorrectValue(rate, code, d, sum / ids.count);
      coefficient[d] = value == -1 ? kUnitCoefficient : static_cast<uint32_t>(std::clamp(value, 0x8000, 0x17F00));
    }
    Dcss_MakeInkWeightTable(crct->weightTable[i][1], &sml->color[i], coefficient);
  }
  return Step::kDone;
}

bool ApplyMultiDuty(CrctSmlData* crct, int32_t area, const ValueSettings* settings, const ClrMgr* colours) {
  const int32_t n = Cgr_GetOutputColorNum(colours);
  if (!ValidColourCount(n)) return false;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t* src = Table(crct, i, crct->srcSelect[i]);
    uint32_t* dst = Table(crct, i, crct->dstSelect[i]);
    if (src == nullptr || dst == nullptr) return false;
    const uint32_t t = settings->mdfTable[area * 32 + i];
    for (int32_t g = 0; g < crct->gradNum; ++g) {
      const uint32_t u = src[g];
      dst[g] = ((t >> 8) * u + (((t & 0xFF) * u) >> 8) + 2) >> 2;
    }
    crct->srcSelect[i] = crct->dstSelect[i];
    crct->duty[i] = static_cast<int32_t>(t);
  }
  return true;
}

}  // namespace

int32_t Dcs_GetSmlUnderDecimalBit(int32_t grades) { return 16 - BitLength(static_cast<uint32_t>(grades - 1)); }

void Dcss_MakeInkWeightTable(uint32_t* out, const SmlColorData* colour, const uint32_t coefficient[kSmlMaxDots]) {
  for (int32_t g = 0; g < colour->gradNum; ++g) {
    uint32_t sum = 0;
    for (int32_t d = 0; d < colour->dotNum; ++d) {
      sum += static_cast<uint32_t>(colour->dotWeight[d]) * colour->generateRate[g * colour->dotNum + d] *
             (coefficient[d] >> 8);
    }
    out[g] = (sum + 128) >> 8;
  }
}

uint32_t Dcss_Interpolation(const uint32_t* table, int32_t grades, int32_t position) {
  const int32_t L = grades - 1;
  const int32_t s = Dcs_GetSmlUnderDecimalBit(grades);
  const int32_t i = position >> s;
  const uint32_t f = static_cast<uint32_t>(position) & ((1u << s) - 1);
  if (i < 0) return 0;
  if (i < L) {
    const uint32_t half = s > 0 ? 1u << (s - 1) : 0;
    return table[i] + (((table[i + 1] - table[i]) * f + half) >> s);
  }
  const uint32_t slope8 = Slope8(table, grades);
  return table[L] + ((static_cast<uint32_t>(i - L) * slope8) >> 3) + ((f * slope8) >> (s + 3));
}

int32_t Dcss_GetSmlIndex(const uint32_t* table, int32_t grades, uint32_t amount, int32_t start) {
  const int32_t L = grades - 1;
  const int32_t s = Dcs_GetSmlUnderDecimalBit(grades);
  const int32_t h = std::clamp(start, 0, std::max(L, 0));
  if (h == 0 && table[0] >= amount) return 0;
  if (h == L && table[L] <= amount) {
    const uint32_t slope8 = Slope8(table, grades);
    if (slope8 == 0) return L << s;
    const uint64_t scaled = 8ull * (amount - table[L]);
    const uint64_t q = scaled / slope8;
    const uint64_t r = scaled % slope8;
    const uint64_t position = ((uint64_t(L) + q) << s) + ((r << s) / slope8);
    return static_cast<int32_t>(std::min<uint64_t>(position, INT32_MAX));
  }
  int32_t k = h;
  if (table[h] < amount) {
    while (k <= L && table[k] < amount) ++k;
    if (k > L) return L << s;
  } else {
    while (k > 0 && table[k - 1] >= amount) --k;
    if (k == 0) return 0;
  }
  uint64_t w = table[k] - table[k - 1];
  if (w == 0) w = 1;
  return static_cast<int32_t>((int64_t(k) << s) - static_cast<int64_t>((uint64_t(table[k] - amount) << s) / w));
}

SmlData* Dcs_CreateSmlData(const SmlResParser* sml, const LutResParser* lut, const HtController* controller,
                           uint32_t print_data_type, const _QRT_CPR_JOB_SETTING* job, const ClrMgr* colours,
                           MemMgr* memory) {
  if (job == nullptr) return nullptr;
  const int32_t lut_element = Rsc_GetLutRscInkElement(lut);
  if (lut_element == -1) return nullptr;
  const int32_t grades = Htc_GetSmlGradNum(controller);
  if (grades != 0 && grades != kSmlGrades) return nullptr;
  const int32_t n = Cgr_GetOutputColorNum(colours);
  if (!ValidColourCount(n)) return nullptr;
  auto* data = static_cast<SmlData*>(Mgr_AllocMem(memory, sizeof(SmlData)));
  auto* setting = static_cast<SmlSetting*>(Mgr_AllocMem(memory, sizeof(SmlSetting)));
  if (data == nullptr || setting == nullptr) return nullptr;
  setting->addDotRateFlag = Rsc_GetAddDotrateFlag(sml);
  if (setting->addDotRateFlag == -1) {
    setting->addDotRateFlag = print_data_type == kPrintDataTvr2 || print_data_type == kPrintDataRh ? 1 : 0;
  }
  setting->smlOrderType = job->SmlOrderType;
  setting->smlOutdot = job->SmlOutdot;
  setting->smlDirectCalib = job->SmlDirectCalib;
  const bool both_16bit = lut_element == 2 && job->InkElement == 2;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t code = Cgr_GetOutputColorCode(colours, i);
    if (code < 0) return nullptr;
    data->color[i].smlSetting = setting;
    if (!ReadInk(&data->color[i], sml, code, Cgr_GetOutputDotNum(colours, i), both_16bit, memory)) return nullptr;
  }
  return data;
}

SmlData* Dcs_CreateMNVLSmlData(const SmlData* sml, const ClrMgr* colours, MemMgr* memory) {
  const int32_t n = Cgr_GetOutputColorNum(colours);
  if (sml == nullptr || !ValidColourCount(n)) return nullptr;
  auto* data = static_cast<SmlData*>(Mgr_AllocMem(memory, sizeof(SmlData)));
  if (data == nullptr) return nullptr;
  for (int32_t i = 0; i < n; ++i) {
    const SmlColorData& src = sml->color[i];
    SmlColorData& dst = data->color[i];
    dst = src;
    dst.generateRate = AllocRates(memory, src.gradNum, src.dotNum);
    if (dst.generateRate == nullptr) return nullptr;
  }
  return data;
}

CrctSmlData* Dcs_CreateCrctSmlData(const SmlData* sml, const ClrMgr* colours, MemMgr* memory) {
  if (sml == nullptr) return nullptr;
  auto* crct = static_cast<CrctSmlData*>(Mgr_AllocMem(memory, sizeof(CrctSmlData)));
  const int32_t n = Cgr_GetOutputColorNum(colours);
  if (crct == nullptr || !ValidColourCount(n)) return nullptr;
  const int32_t grades = sml->color[0].gradNum;
  const uint64_t bytes = uint64_t(grades) * uint64_t(n) * 3 * sizeof(uint32_t);
  if (grades <= 0 || bytes > UINT32_MAX) return nullptr;
  crct->tableBlock = static_cast<uint32_t*>(Mgr_AllocMem(memory, static_cast<uint32_t>(bytes)));
  if (crct->tableBlock == nullptr) return nullptr;
  uint32_t unit[kSmlMaxDots];
  UnitCoefficients(unit);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t t = 0; t < 3; ++t) crct->weightTable[i][t] = crct->tableBlock + (int64_t{i} * 3 + t) * grades;
    // Every ink must have the grades of ink 0, which the block was sized by.
    if (sml->color[i].gradNum != grades || sml->color[i].generateRate == nullptr) return nullptr;
    Dcss_MakeInkWeightTable(crct->weightTable[i][0], &sml->color[i], unit);
    Dcss_MakeInkWeightTable(crct->weightTable[i][1], &sml->color[i], unit);
  }
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t* nominal = crct->weightTable[i][0];
    for (int32_t g = 0; g < grades; ++g) {
      if (nominal[g] > kMaxNominalAmount || (g + 1 < grades && nominal[g] > nominal[g + 1])) {
        crct->invalid = 1;
        return nullptr;
      }
    }
  }
  crct->invalid = 0;
  crct->gradNum = grades;
  for (int32_t i = 0; i < 32; ++i) {
    crct->srcSelect[i] = i < n ? 2 : 0;
    crct->dstSelect[i] = i < n ? 2 : 0;
    crct->duty[i] = 1024;
  }
  return crct;
}

int32_t Dcs_DecodeSml(SmlData* sml, CrctSmlData* crct, const LutResParser* lut, const _QRT_CPR_JOB_SETTING* job,
                      const ClrMgr* colours, MemMgr* memory) {
  if (sml == nullptr || crct == nullptr || job == nullptr) return 1;
  const int32_t lut_element = Rsc_GetLutRscInkElement(lut);
  if (lut_element == -1) return 1;
  const int32_t n = Cgr_GetOutputColorNum(colours);
  if (!ValidColourCount(n)) return 1;
  if (lut_element != 1 || job->InkElement != 2) return 0;
  for (int32_t i = 0; i < n; ++i) {
    SmlColorData& colour = sml->color[i];
    if (colour.doubleGamma0 == kNoGamma && colour.doubleGamma255 == kNoGamma) continue;
    if (!DecodeInk(&colour, crct, i, memory)) return 1;
  }
  return 0;
}

int32_t Dcs_MakeCrctWeightTable(CrctSmlData* crct, const SmlData* sml, const ResReadController* reader, int32_t area,
                                int32_t mdf_flag, const _QRT_CPR_HALFTONE_INFO* halftone,
                                const _QRT_CPR_OPTION_INFO* option, const ValueSettings* settings,
                                const _QRT_CALLBACK_FUNC* callbacks, const ClrMgr* colours) {
  const AdjustmentInfo* adjustment = Rsc_GetAdjustmentParser(reader, area);
  const int32_t color_base = adjustment != nullptr ? Rsc_GetColorBaseFlag(adjustment) : 1;
  const int32_t precision = adjustment != nullptr ? Rsc_GetPrecisionCorrectionFlag(adjustment) : 1;
  if (crct == nullptr || sml == nullptr || halftone == nullptr || option == nullptr || settings == nullptr) return 1;
  if (color_base == 1 && option->calib_table != nullptr) {
    if (!ApplyCalibration(crct, sml, option, colours)) return 1;
  } else if (precision == 1 && option->printer_id != nullptr && Rsc_GetCfgRateParser(reader) != nullptr &&
             Rsc_GetRateParser(reader, area) != nullptr) {
    if (ApplyPrecision(crct, sml, reader, area, halftone, option, callbacks, colours) == Step::kFail) return 1;
  }
  if (mdf_flag == 1 && settings->mdfTable != nullptr) {
    if (!ApplyMultiDuty(crct, area, settings, colours)) return 1;
  }
  return 0;
}

int32_t Dcs_GetSmlDoubleGamma(const SmlDataSet* set, const ClrMgr* colours, int32_t ink_code, int32_t* org0,
                              int32_t* org255, int32_t* dec0, int32_t* dec255) {
  auto fail = [&] {
    for (int32_t* out : {org0, org255, dec0, dec255}) {
      if (out != nullptr) *out = -1;
    }
    return 0;
  };
  if (set == nullptr || org0 == nullptr || org255 == nullptr || dec0 == nullptr || dec255 == nullptr) return fail();
  const SmlData* data = set->mnvlSml != nullptr ? set->mnvlSml : set->sml;
  const int32_t n = Cgr_GetOutputColorNum(colours);
  if (data == nullptr || !ValidColourCount(n)) return fail();
  auto put = [&](int32_t out_index, int32_t position) {
    const SmlColorData& c = data->color[position];
    org0[out_index] = c.orgDoubleGamma0;
    org255[out_index] = c.orgDoubleGamma255;
    dec0[out_index] = c.doubleGamma0;
    dec255[out_index] = c.doubleGamma255;
  };
  if ((ink_code & 0xFF) == 0xFF) {
    for (int32_t i = 0; i < n; ++i) put(i, i);
    return n;
  }
  const int32_t position = Cgr_GetOutputColorOrder(colours, ink_code);
  if (position < 0) return fail();
  put(0, position);
  return 1;
}

int32_t Dcs_CreateSmlDataMgr(SmlDataSet** out, const ResReadController* reader, const HtController* controller,
                             const _QRT_CPR_HALFTONE_INFO* halftone, const _QRT_CPR_OPTION_INFO* option,
                             const ValueSettings* settings, const _QRT_CPR_JOB_SETTING* job,
                             const _QRT_CALLBACK_FUNC* callbacks, uint32_t print_data_type, int32_t area_count,
                             int32_t kind, int32_t mdf_flag, const ClrMgr* colours, MemMgr* memory) {
  if (out == nullptr || halftone == nullptr) return 810000;
  if (Rsc_GetSmlParser(reader, kind, 0) == nullptr) return 0;
  for (int32_t area = 0; area < area_count; ++area) {
    const SmlResParser* sml_parser = Rsc_GetSmlParser(reader, kind, area);
    if (sml_parser == nullptr) return 810001;
    const LutResParser* lut_parser = Rsc_GetLutParser(reader, area);
    if (lut_parser == nullptr) return 810007;
    SmlData* sml = Dcs_CreateSmlData(sml_parser, lut_parser, controller, print_data_type, job, colours, memory);
    if (sml == nullptr) return 810002;
    SmlData* mnvl = nullptr;
    if (CPR_IsIntentMNVL(halftone->intent_type) != 0) {
      mnvl = Dcs_CreateMNVLSmlData(sml, colours, memory);
      if (mnvl == nullptr) return 810003;
    }
    CrctSmlData* crct = Dcs_CreateCrctSmlData(sml, colours, memory);
    if (crct == nullptr) return 810004;
    if (Dcs_DecodeSml(sml, crct, lut_parser, job, colours, memory) != 0) return 810008;
    if (Dcs_MakeCrctWeightTable(crct, sml, reader, area, mdf_flag, halftone, option, settings, callbacks, colours) !=
        0) {
      return 810005;
    }
    auto* set = static_cast<SmlDataSet*>(Mgr_AllocMem(memory, sizeof(SmlDataSet)));
    if (set == nullptr) return 810006;
    *set = SmlDataSet{sml, crct, mnvl};
    out[area] = set;
  }
  return 0;
}

// ---- printer identification and calibration table -------------------------

int32_t Dcs_GetCrctIdRecordSize(const uint8_t* printer_id) {
  if (printer_id == nullptr) return 0;
  if (printer_id[0] == 0x20) return printer_id[1] + 2;
  if (printer_id[0] == 0x30) return CPR_LeToUint16(printer_id + 1) + 3;
  return 0;
}

CrctId Dcs_CreateCrctIdParser(const uint8_t* printer_id) {
  if (printer_id == nullptr) return CrctId{0, nullptr};
  int32_t length = 0;
  const uint8_t* first = nullptr;
  if (printer_id[0] == 0x20) {
    length = printer_id[1];
    first = printer_id + 3;
  } else if (printer_id[0] == 0x30) {
    length = CPR_LeToUint16(printer_id + 1);
    first = printer_id + 4;
  }
  if (length < 2) return CrctId{0, nullptr};
  return CrctId{length - 1, first};
}

int32_t Dcs_IsCrctIdAllZero(const CrctId* id) {
  if (id == nullptr) return -1;
  for (int32_t i = 0; i < id->length; ++i) {
    if (id->bytes[i] != 0) return 0;
  }
  return 1;
}

int32_t Dcs_GetCrctId(const CrctId* id, int32_t position) {
  if (id == nullptr || position < 0 || position >= id->length) return -1;
  return id->bytes[position];
}

ClbTbl Dcs_CreateClbTblParser(const uint8_t* calib_table) {
  constexpr ClbTbl kNone{nullptr, 0};
  if (calib_table == nullptr) return kNone;
  const uint32_t total = CPR_LeToUint32(calib_table);
  if (total < 32) return kNone;
  const int32_t count = CPR_LeToInt32(calib_table + 24);
  if (CPR_LeToUint16(calib_table + 8) != 400 || CPR_LeToUint32(calib_table + 16) != 256 ||
      CPR_LeToUint32(calib_table + 20) != 12 || count < 1 || count > 12) {
    return kNone;
  }
  if (uint64_t(total) < uint64_t(count) * 512 + 128) return kNone;
  // Every curve must lie inside the size the table declares.
  for (int32_t i = 0; i < count; ++i) {
    const uint64_t offset = CPR_LeToUint32(calib_table + 32 + 8 * i);
    if (offset + 512 > total) return kNone;
  }
  return ClbTbl{calib_table, count};
}

const uint8_t* Dcs_SearchCalibTable(const ClbTbl* table, int32_t ink_code) {
  if (table == nullptr || table->table == nullptr || table->count <= 0) return nullptr;
  for (int32_t i = 0; i < table->count; ++i) {
    const uint8_t* entry = table->table + 32 + 8 * i;
    if (CPR_LeToInt32(entry + 4) == ink_code) return table->table + CPR_LeToUint32(entry);
  }
  return nullptr;
}

int32_t Dcs_GetCalibData(const uint8_t* curve, int32_t grade) {
  if (curve == nullptr || grade < 0 || grade > 255) return -1;
  return CPR_LeToInt16(curve + 2 * grade) * 16;
}
