#include "sdk/halftone/engine/data/sml_table.h"

#include <cstring>

#include "sdk/halftone/engine/clr_mgr.h"

namespace {

bool ValidColourCount(int32_t n) { return n >= 1 && n <= 32; }

const uint32_t* Target(const CrctSmlData* crct, int32_t ink) {
  if (crct->srcSelect[ink] == 2) return crct->weightTable[ink][1];
  if (crct->srcSelect[ink] == 3) return crct->weightTable[ink][2];
  return nullptr;
}

// Rounded to nearest with halves away from zero.
int32_t RoundedStep(int32_t lo, int32_t hi, int32_t t) {
  const int32_t diff = hi - lo;
  return lo + (diff >= 0 ? (diff * t + 128) / 256 : (diff * t - 128) / 256);
}

// The ink's position, its selected target table and its nominal table, for
// the look-ups that turn targets into positions in the nominal curve.
struct InkCurves {
  int32_t ink = -1;
  const uint32_t* target = nullptr;
  const uint32_t* nominal = nullptr;
};

bool FindCurves(const CrctSmlData* crct, const SmlData* sml, int32_t ink_code, const ClrMgr* colours,
                InkCurves* out) {
  if (crct == nullptr || sml == nullptr) return false;
  const int32_t n = Cgr_GetOutputColorNum(colours);
  out->ink = Cgr_GetOutputColorOrder(colours, ink_code);
  if (!ValidColourCount(n) || out->ink < 0) return false;
  out->target = Target(crct, out->ink);
  out->nominal = crct->weightTable[out->ink][0];
  return out->target != nullptr && out->nominal != nullptr;
}

bool SameShape(const SmlColorData* a, const SmlColorData* b) {
  if (a->dotNum != b->dotNum || a->gradNum != b->gradNum) return false;
  for (int32_t d = 0; d < a->dotNum && d < kSmlMaxDots; ++d) {
    if (a->dotWeight[d] != b->dotWeight[d]) return false;
  }
  return true;
}

void CopyShape(SmlColorData* out, const SmlColorData* in) {
  out->dotNum = in->dotNum;
  for (int32_t d = 0; d < kSmlMaxDots; ++d) out->dotWeight[d] = d < in->dotNum ? in->dotWeight[d] : 0;
  out->smlSetting = in->smlSetting;
  out->doubleGamma0 = in->doubleGamma0;
  out->doubleGamma255 = in->doubleGamma255;
  out->orgDoubleGamma0 = in->orgDoubleGamma0;
  out->orgDoubleGamma255 = in->orgDoubleGamma255;
}

}  // namespace

int32_t Dcs_PrepareFinalWeightTable(CrctSmlData* crct, const ClrMgr* colours) {
  const int32_t n = Cgr_GetOutputColorNum(colours);
  if (crct == nullptr || !ValidColourCount(n)) return 1;
  for (int32_t i = 0; i < n; ++i) {
    crct->srcSelect[i] = 2;
    crct->dstSelect[i] = 3;
  }
  return 0;
}

int32_t Dcs_ExecBrs(CrctSmlData* crct, const uint32_t* brs, int32_t ink_code, const ClrMgr* colours) {
  if (crct == nullptr || crct->invalid != 0) return 1;
  const int32_t n = Cgr_GetOutputColorNum(colours);
  const int32_t ink = Cgr_GetOutputColorOrder(colours, ink_code);
  if (!ValidColourCount(n) || ink < 0) return 1;
  if (crct->srcSelect[ink] != 2 || crct->dstSelect[ink] != 3) return 1;
  const uint32_t* nominal = crct->weightTable[ink][0];
  const uint32_t* corrected = crct->weightTable[ink][1];
  uint32_t* final_table = crct->weightTable[ink][2];
  if (nominal == nullptr || corrected == nullptr || final_table == nullptr || brs == nullptr) return 1;
  const int32_t N = crct->gradNum;
  const int32_t s = Dcs_GetSmlUnderDecimalBit(N);
  int32_t hint = 0;
  for (int32_t g = 0; g < N; ++g) {
    const int32_t p = Dcss_GetSmlIndex(nominal, N, corrected[g], hint);
    final_table[g] = Dcss_Interpolation(nominal, N, static_cast<int32_t>(Dcss_Interpolation(brs, 256, p)));
    hint = p >> s;
  }
  crct->srcSelect[ink] = 3;
  return 0;
}

int32_t Dcs_GetSmlTable(uint32_t* out, const CrctSmlData* crct, const SmlData* sml, int32_t ink_code,
                        const ClrMgr* colours) {
  InkCurves curves;
  if (out == nullptr || !FindCurves(crct, sml, ink_code, colours, &curves)) return 1;
  const uint32_t* target = curves.target;
  const uint32_t* nominal = curves.nominal;
  const SmlColorData& colour = sml->color[curves.ink];
  if (colour.generateRate == nullptr) return 1;
  const int32_t N = colour.gradNum;
  const int32_t D = colour.dotNum;
  // The correction tables hold the grades the record was made with.
  if (N != crct->gradNum || N < 1) return 1;
  const int32_t s = Dcs_GetSmlUnderDecimalBit(N);
  const uint32_t one = 1u << s;
  const uint32_t half = s > 0 ? 1u << (s - 1) : 0;
  const uint32_t* rate = colour.generateRate;
  int32_t hint = 0;
  for (int32_t j = 0; j < N; ++j) {
    int32_t p = Dcss_GetSmlIndex(nominal, N, target[j], hint);
    hint = p >> s;
    if ((p >> s) >= N - 1) p = (N - 1) << s;
    const int32_t g = p >> s;
    if (g < N - 1) {
      const uint32_t f = static_cast<uint32_t>(p) & (one - 1);
      for (int32_t d = 0; d < D; ++d) {
        out[j * D + d] = (rate[g * D + d] * (one - f) + rate[(g + 1) * D + d] * f + half) >> s;
      }
    } else {
      for (int32_t d = 0; d < D; ++d) out[j * D + d] = rate[(N - 1) * D + d];
    }
  }
  return 0;
}

int32_t Dcs_GetSmlIndexTable(uint32_t* out, const SmlData* sml, const CrctSmlData* crct, int32_t ink_code,
                             const ClrMgr* colours) {
  InkCurves curves;
  if (out == nullptr || !FindCurves(crct, sml, ink_code, colours, &curves)) return 1;
  const uint32_t* target = curves.target;
  const uint32_t* nominal = curves.nominal;
  const int32_t N = sml->color[curves.ink].gradNum;
  if (N < 256 || N != crct->gradNum) return 1;
  const int32_t s = Dcs_GetSmlUnderDecimalBit(N);
  const int32_t step = N / 256;
  int32_t hint = 0;
  for (int32_t i = 0; i < 256; ++i) {
    const int32_t p = Dcss_GetSmlIndex(nominal, N, target[i * step], hint);
    hint = p >> s;
    out[i] = hint <= 254 ? static_cast<uint32_t>(p) : 255u << s;
  }
  return 0;
}

int32_t Dcs_CheckCoordinationSml(const SmlData* a, const SmlData* b) {
  if (a == nullptr || b == nullptr) return 1;
  for (int32_t i = 0; i < 32; ++i) {
    const SmlColorData& x = a->color[i];
    const SmlColorData& y = b->color[i];
    if (x.gradNum != y.gradNum || x.dotNum != y.dotNum) return 1;
    for (int32_t d = 0; d < kSmlMaxDots; ++d) {
      if (x.dotWeight[d] != y.dotWeight[d]) return 1;
    }
  }
  return 0;
}

int32_t Dcs_CopySmlDataEveryColor(SmlColorData* out, const SmlData* sml, int32_t position, MemMgr* memory) {
  if (out == nullptr || sml == nullptr || position < 0 || position >= 32) return 1;
  const SmlColorData& in = sml->color[position];
  if (in.generateRate == nullptr) return 1;
  const uint32_t size = Mgr_GetMemSize(memory, in.generateRate);
  if (size == 0 || uint64_t(in.gradNum) * uint64_t(in.dotNum) * 4 > size) return 1;
  auto* rates = static_cast<uint32_t*>(Mgr_AllocMem(memory, size));
  if (rates == nullptr) return 1;
  std::memcpy(rates, in.generateRate, uint64_t(in.gradNum) * uint64_t(in.dotNum) * 4);
  CopyShape(out, &in);
  out->gradNum = in.gradNum;
  out->generateRate = rates;
  return 0;
}

int32_t Dcs_CopySmlDataEveryColor16bit(SmlColorData* out, const SmlData* sml, int32_t position, MemMgr* memory) {
  if (out == nullptr || sml == nullptr || position < 0 || position >= 32) return 1;
  const SmlColorData& in = sml->color[position];
  if (in.generateRate == nullptr || in.dotNum <= 0 || in.dotNum > kSmlMaxDots) return 1;
  auto* rates = static_cast<uint32_t*>(Mgr_AllocMem(memory, static_cast<uint32_t>(in.dotNum) * kSmlGrades16 * 4));
  if (rates == nullptr) return 1;
  CopyShape(out, &in);
  out->gradNum = kSmlGrades16;
  out->generateRate = rates;
  return 0;
}

int32_t Dcs_AddRateSmlDataEveryColor(SmlColorData* colour) {
  if (colour == nullptr || colour->generateRate == nullptr) return 1;
  const int32_t D = colour->dotNum;
  if (D <= 1) return 0;
  for (int32_t g = 0; g < colour->gradNum; ++g) {
    uint32_t* row = colour->generateRate + int64_t{g} * D;
    for (int32_t d = D - 2; d >= 0; --d) row[d] += row[d + 1];
  }
  return 0;
}

int32_t Dcs_SplitSmlDataEveryColor(SmlColorData* colour, int32_t half) {
  if (colour == nullptr || colour->generateRate == nullptr || half < 0 || half > 1) return 1;
  const int32_t D = colour->dotNum;
  if (D <= 3) return 0;
  if (D > kSmlMaxDots) return 1;
  uint32_t* rates = colour->generateRate;
  // In place: row g moves from g x D to g x 3, which never overtakes a row
  // still to be read.
  for (int32_t g = 0; g < colour->gradNum; ++g) {
    uint32_t kept[3] = {0, 0, 0};
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t d = half == 1 ? k : 3 + k;
      kept[k] = d < D ? rates[int64_t{g} * D + d] : 0;
    }
    for (int32_t k = 0; k < 3; ++k) rates[int64_t{g} * 3 + k] = kept[k];
  }
  std::memset(rates + int64_t{colour->gradNum} * 3, 0, uint64_t(colour->gradNum) * (D - 3) * 4);
  colour->dotNum = 3;
  if (half == 1) {
    for (int32_t k = 0; k < 3; ++k) colour->dotWeight[k] = colour->dotWeight[3 + k];
  }
  for (int32_t k = 3; k < kSmlMaxDots; ++k) colour->dotWeight[k] = 0;
  return 0;
}

int32_t Dcs_CopySmlDotRate(SmlColorData* out, const SmlColorData* in) {
  if (out == nullptr || in == nullptr || out->generateRate == nullptr || in->generateRate == nullptr) return 1;
  if (!SameShape(out, in)) return 1;
  std::memcpy(out->generateRate, in->generateRate, uint64_t(in->gradNum) * uint64_t(in->dotNum) * 4);
  return 0;
}

int32_t Dcs_ExpandSml(SmlColorData* out, const SmlColorData* in) {
  if (out == nullptr || in == nullptr || out->generateRate == nullptr || in->generateRate == nullptr) return 1;
  const int32_t a = in->gradNum;
  const int32_t n = in->dotNum;
  if (a <= 0 || out->gradNum < a) return 1;
  const int32_t k = out->gradNum / a;
  if (k == 1) return 0;
  int32_t b = 0;
  while ((1 << b) < k) ++b;  // bit length of k - 1
  uint32_t* dst = out->generateRate;
  const uint32_t* src = in->generateRate;
  for (int32_t i = 0; i < a - 1; ++i) {
    for (int32_t j = 0; j < k; ++j) {
      uint32_t* row = dst + (int64_t{i} * k + j) * n;
      for (int32_t d = 0; d < n; ++d) {
        if (i == 0 && j == 0) {
          row[d] = src[d];
          continue;
        }
        const int32_t c = static_cast<int32_t>(src[(i + 1) * n + d]);
        const int32_t p = static_cast<int32_t>(src[i * n + d]);
        row[d] = static_cast<uint32_t>(c + (((c - p) * (j - k)) >> b));
      }
    }
  }
  uint32_t* last = dst + int64_t{a - 1} * k * n;
  std::memcpy(last, src + int64_t{a - 1} * n, uint64_t(n) * 4);
  std::memset(last + n, 0, uint64_t(k - 1) * n * 4);
  out->dotNum = n;
  out->gradNum = kSmlGrades16;
  for (int32_t d = 0; d < n; ++d) out->dotWeight[d] = in->dotWeight[d];
  return 0;
}

int32_t Dcs_ExpandSmlMNVL(SmlColorData* out, const SmlColorData* in) {
  if (out == nullptr || in == nullptr || out->generateRate == nullptr || in->generateRate == nullptr) return 1;
  const int32_t a = in->gradNum;
  const int32_t n = in->dotNum;
  // 256 rows per source grade must fit the 65536 grades of the destination.
  if (a < 2 || a > 256 || out->gradNum < 256 * a) return 1;
  uint32_t* dst = out->generateRate;
  const uint32_t* src = in->generateRate;
  for (int32_t i = 0; i < a - 1; ++i) {
    for (int32_t t = 0; t < 256; ++t) {
      for (int32_t d = 0; d < n; ++d) {
        dst[(int64_t{i} * 256 + t) * n + d] = static_cast<uint32_t>(
            RoundedStep(static_cast<int32_t>(src[i * n + d]), static_cast<int32_t>(src[(i + 1) * n + d]), t));
      }
    }
  }
  const int64_t last = int64_t{a - 1} * 256;
  std::memcpy(dst + last * n, dst + (last - 1) * n, uint64_t(n) * 4);
  std::memset(dst + (last + 1) * n, 0, uint64_t(out->gradNum - last - 1) * n * 4);
  out->dotNum = n;
  out->gradNum = kSmlGrades16;
  for (int32_t d = 0; d < n; ++d) out->dotWeight[d] = in->dotWeight[d];
  return 0;
}

int32_t Dcs_GetSmlMNVLMergeLut(SmlData* mnvl, const SmlColorData* in, const uint32_t* lut, int32_t step,
                               int32_t position, int32_t lut_position) {
  if (mnvl == nullptr || in == nullptr || lut == nullptr || in->generateRate == nullptr) return 1;
  if (position < 0 || position >= 32 || lut_position < 0 || lut_position >= step) return 1;
  SmlColorData& out = mnvl->color[position];
  const int32_t N = in->gradNum;
  const int32_t n = in->dotNum;
  // The photo LUT has 256 levels per colour; the photo entry holds N grades.
  if (out.generateRate == nullptr || N != 256 || out.gradNum != N || out.dotNum != n) return 1;
  const uint32_t* src = in->generateRate;
  for (int32_t i = 0; i < N; ++i) {
    const uint32_t v = lut[int64_t{i} * step + lut_position];
    const int32_t g = static_cast<int32_t>((v >> 8) & 0xFF);
    const int32_t f = static_cast<int32_t>(v & 0xFF);
    for (int32_t d = 0; d < n; ++d) {
      out.generateRate[i * n + d] =
          g < N - 1 ? static_cast<uint32_t>(RoundedStep(static_cast<int32_t>(src[g * n + d]),
                                                        static_cast<int32_t>(src[(g + 1) * n + d]), f))
                    : src[(N - 1) * n + d];
    }
  }
  out.dotNum = n;
  out.gradNum = N;
  out.smlSetting = in->smlSetting;
  for (int32_t d = 0; d < n; ++d) out.dotWeight[d] = in->dotWeight[d];
  return 0;
}
