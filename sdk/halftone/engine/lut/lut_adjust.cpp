#include "sdk/halftone/engine/lut/lut_adjust.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/data/data_controller.h"
#include "sdk/halftone/resources/tagged/translate_gamma.h"

namespace {

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

int32_t Clamp(int64_t v, int32_t top) { return v < 0 ? 0 : v > top ? top : static_cast<int32_t>(v); }

// Positions that rise strictly: every cell of the adjustment's lookups has
// a width to divide by.
bool StrictlyRising(const int32_t* pos, int32_t count) {
  if (count < 2) return false;
  for (int32_t i = 1; i < count; ++i) {
    if (pos[i] <= pos[i - 1]) return false;
  }
  return true;
}

// The cubic term of the 16-bit curves: c x ((t x (t^2 / 4081)) / 4081) / 1000.
int64_t Cubic16(int64_t c, int64_t t) {
  const int64_t square = static_cast<int64_t>(static_cast<uint64_t>(t * t) / 4081u);
  return c * ((t * square) / 4081) / 1000;
}

int64_t Coefficient16(int64_t k, int64_t p) {
  const uint64_t d = static_cast<uint64_t>(3 * p * p) / 10;
  return d == 0 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(k * 16654561) / d);
}

// ---- one precision's curves and lookups ------------------------------------

template <bool Wide>
struct Form {
  using Value = std::conditional_t<Wide, uint16_t, uint8_t>;
  static constexpr int32_t kLength = Wide ? kCurve16 : kCurve8;
  static constexpr int32_t kCap = Wide ? 65280 : 255;

  static void Brightness(int32_t* c, int32_t v) {
    Wide ? Dcls_AdjustBrightness16bit(c, v) : Dcls_AdjustBrightness8bit(c, v);
  }
  static void Contrast(int32_t* c, int32_t v) { Wide ? Dcls_AdjustContrast16bit(c, v) : Dcls_AdjustContrast8bit(c, v); }
  static int32_t Gamma(int32_t* c, int32_t requested, int32_t lut, MemMgr* memory) {
    return Wide ? Dcls_AdjustGamma16bit(c, requested, lut, memory) : Dcls_AdjustGamma8bit(c, requested, lut);
  }
  static void Strength(int32_t* c, int32_t r, int32_t g, int32_t b) {
    Wide ? Dcls_AdjustStrength16bit(c, r, g, b) : Dcls_AdjustStrength8bit(c, r, g, b);
  }
  // A coordinate through a curve.
  static int32_t Lookup(const int32_t* curve, int32_t x) {
    if (!Wide) return curve[std::clamp(x, 0, 255)];
    const int32_t idx = (x >> 4) & 0xFFF;
    if (idx > 4079) return 65280;
    return 16 * curve[idx] + (x & 15) * (curve[idx + 1] - curve[idx]);
  }
  static int64_t Divide(const int64_t* products, int32_t v) {
    if (Wide) return products[0] / v + products[1] / v + products[2] / v + products[3] / v;
    return (products[0] + products[1] + products[2] + products[3]) / v;
  }
};

// The four curves (base, R, G, B) of an adjustment.
template <bool Wide>
bool BuildCurves(std::vector<int32_t>& curves, const _QRT_CPR_COLOR_ADJUST_INFO& a, int32_t lut_gamma,
                 bool strength, MemMgr* memory) {
  using F = Form<Wide>;
  curves.assign(size_t(4) * F::kLength, 0);
  int32_t* base = curves.data();
  for (int32_t i = 0; i < F::kLength; ++i) base[i] = i;
  F::Brightness(base, a.brightness);
  F::Contrast(base, a.contrast);
  for (int32_t c = 1; c < 4; ++c) std::memcpy(base + c * F::kLength, base, sizeof(int32_t) * F::kLength);
  const int32_t requested = a.gamma == -1 ? lut_gamma : a.gamma;
  if (F::Gamma(base + F::kLength, requested, lut_gamma, memory) != 0) return false;
  F::Strength(base + F::kLength, strength ? a.r_strength : 0, strength ? a.g_strength : 0, strength ? a.b_strength : 0);
  return true;
}

void Saturate(int32_t& R, int32_t& G, int32_t& B, int32_t s, int32_t cap) {
  if (s == 0 || (R == G && G == B)) return;
  const int32_t o = s + 100;
  if (G < R && G <= B) {
    R = G + o * (R - G) / 100;
    B = G + o * (B - G) / 100;
  } else if ((B < G && G < R) || (B < R && R <= G)) {
    const int32_t t = s * 80 / 100 + 100;
    R = B + t * (R - B) / 100;
    G = B + t * (G - B) / 100;
  } else {
    B = R + o * (B - R) / 100;
    G = R + o * (G - R) / 100;
  }
  R = std::min(R, cap);
  G = std::min(G, cap);
  B = std::min(B, cap);
}

struct AxisCell {
  int32_t index;  // the cell's lower grid index
  int32_t lower;
  int32_t width;
};

AxisCell CellOf(const int32_t* pos, int32_t count, int32_t x) {
  int32_t j = 1;
  while (j < count - 1 && pos[j] < x) ++j;
  return AxisCell{j - 1, pos[j - 1], pos[j] - pos[j - 1]};
}

// The unadjusted LUT at (R, G, B): tetrahedral in the cell, the fractions
// scaled to the R cell's width.
template <bool Wide>
void LookupPoint(const LutBuildInfo* b, const typename Form<Wide>::Value* src, int32_t R, int32_t G, int32_t B,
                 typename Form<Wide>::Value* out) {
  const int32_t n = b->gridNum;
  const int64_t inks = b->inkNum;
  const AxisCell cr = CellOf(b->gridPos, n, R), cg = CellOf(b->gridPos, n, G), cb = CellOf(b->gridPos, n, B);
  const int32_t v = cr.width;
  const int32_t f[3] = {R - cr.lower, v * (G - cg.lower) / cg.width, v * (B - cb.lower) / cb.width};
  const int64_t stride[3] = {int64_t{n} * n * inks, int64_t{n} * inks, inks};
  // Axis order by decreasing fraction; ties as the order table sets them.
  int32_t order[3];
  if (f[0] < f[1]) {
    if (f[0] < f[2]) {
      order[0] = f[1] >= f[2] ? 1 : 2, order[1] = f[1] >= f[2] ? 2 : 1, order[2] = 0;
    } else {
      order[0] = 1, order[1] = 0, order[2] = 2;
    }
  } else if (f[0] < f[2]) {
    order[0] = 2, order[1] = 0, order[2] = 1;
  } else {
    order[0] = 0, order[1] = f[1] >= f[2] ? 1 : 2, order[2] = f[1] >= f[2] ? 2 : 1;
  }
  const int32_t w[4] = {v - f[order[0]], f[order[0]] - f[order[1]], f[order[1]] - f[order[2]], f[order[2]]};
  const int64_t base = (int64_t{cr.index} * n * n + int64_t{cg.index} * n + cb.index) * inks;
  const int64_t corner[4] = {base, base + stride[order[0]], base + stride[order[0]] + stride[order[1]],
                             base + stride[0] + stride[1] + stride[2]};
  for (int64_t ink = 0; ink < inks; ++ink) {
    int64_t products[4];
    for (int32_t k = 0; k < 4; ++k) products[k] = int64_t{w[k]} * src[corner[k] + ink];
    out[ink] = static_cast<typename Form<Wide>::Value>(Clamp(Form<Wide>::Divide(products, v), Form<Wide>::kCap));
  }
}

template <bool Wide>
bool AdjustGray(GrayLutInfo* gray, const _QRT_CPR_COLOR_ADJUST_INFO& a, MemMgr* memory) {
  const int32_t n = gray->gridNum;
  if (gray->data == nullptr || n < 2 || n > 64 || !StrictlyRising(gray->gridPos, n) || gray->inkNum < 1) return false;
  std::vector<int32_t> curves;
  if (!BuildCurves<Wide>(curves, a, gray->gamma, false, memory)) return false;
  const int32_t* curveR = curves.data() + Form<Wide>::kLength;
  std::vector<uint32_t> values(size_t(n) * size_t(gray->inkNum));
  for (int32_t e = 0; e < n; ++e) {
    const int32_t x = e == 0 || e == n - 1 ? gray->gridPos[e] : Form<Wide>::Lookup(curveR, gray->gridPos[e]);
    int32_t j = 1;
    while (j < n - 1 && gray->gridPos[j] < x) ++j;
    const int64_t p0 = gray->gridPos[j - 1], p1 = gray->gridPos[j];
    for (int32_t k = 0; k < gray->inkNum; ++k) {
      const int64_t lo = gray->data[int64_t{j - 1} * gray->inkNum + k];
      const int64_t hi = gray->data[int64_t{j} * gray->inkNum + k];
      values[size_t(e) * size_t(gray->inkNum) + size_t(k)] =
          static_cast<uint32_t>(std::max<int64_t>(0, (lo * (p1 - x) + hi * (x - p0)) / (p1 - p0)));
    }
  }
  auto* data = static_cast<uint32_t*>(Mgr_AllocMem(memory, static_cast<uint32_t>(values.size() * 4)));
  if (data == nullptr) return false;
  std::memcpy(data, values.data(), values.size() * 4);
  gray->data = data;
  return true;
}

template <bool Wide>
int32_t AdjustColor(LutBuildInfo* build, GrayLutInfo* gray, const _QRT_CPR_COLOR_ADJUST_INFO* adjust,
                    MemMgr* memory) {
  using F = Form<Wide>;
  using Value = typename F::Value;
  if (build == nullptr || adjust == nullptr) return 1;
  if (build->dimension != 3) return 0;
  const int32_t n = build->gridNum;
  if (build->data == nullptr || n < 2 || n > 32 || build->inkNum < 1 || build->inkNum > 32 ||
      !StrictlyRising(build->gridPos, n)) {
    return 1;
  }
  std::vector<int32_t> curves;
  if (!BuildCurves<Wide>(curves, *adjust, build->gamma, true, memory)) return 1;
  const int32_t* R_curve = curves.data() + F::kLength;
  const int32_t* G_curve = R_curve + F::kLength;
  const int32_t* B_curve = G_curve + F::kLength;
  const uint64_t count = uint64_t(n) * n * n * uint64_t(build->inkNum);
  auto* out = static_cast<Value*>(Mgr_AllocMem(memory, static_cast<uint32_t>(count * sizeof(Value))));
  if (out == nullptr) return 1;
  const auto* src = static_cast<const Value*>(build->data);
  for (int32_t r = 0; r < n; ++r) {
    for (int32_t g = 0; g < n; ++g) {
      for (int32_t b = 0; b < n; ++b) {
        int32_t R = build->gridPos[r], G = build->gridPos[g], B = build->gridPos[b];
        const bool corner = (r == 0 && g == 0 && b == 0) || (r == n - 1 && g == n - 1 && b == n - 1);
        if (!corner) {
          Saturate(R, G, B, adjust->saturation, F::kCap);
          R = F::Lookup(R_curve, R);
          G = F::Lookup(G_curve, G);
          B = F::Lookup(B_curve, B);
        }
        LookupPoint<Wide>(build, src, R, G, B, out + ((int64_t{r} * n + g) * n + b) * build->inkNum);
      }
    }
  }
  build->data = out;
  if (gray != nullptr && !AdjustGray<Wide>(gray, *adjust, memory)) return 1;
  return 0;
}

}  // namespace

void Dcls_AdjustBrightness8bit(int32_t* curve, int32_t b) {
  if (b == 0) return;
  if (b > 0) {
    const int64_t k = 10000 / (100 - b);
    const int64_t p = (76800 - 256 * k) / (2 * k);
    const int64_t c = (k * 65536) / (3 * (p - 256) * (p - 256));
    for (int32_t i = 0; i < kCurve8; ++i) {
      const int64_t v = curve[i];
      const int64_t t = v - 256;
      curve[i] = Clamp(i < p ? v * k / 100 : c * t * t * t / 6553600 + 256, 255);
    }
  } else {
    const int64_t k = 10000 / (b + 100);
    const int64_t p = (768 * k - 76800) / (2 * k);
    const int64_t c = p == 0 ? 0 : (k * 65536) / (3 * p * p);
    for (int32_t i = 0; i < kCurve8; ++i) {
      const int64_t v = curve[i];
      curve[i] = Clamp(i < p ? c * v * v * v / 6553600 : ((v - 256) * k + 25600) / 100, 255);
    }
  }
}

void Dcls_AdjustContrast8bit(int32_t* curve, int32_t a) {
  if (a == 0) return;
  if (a < 0) {
    for (int32_t i = 0; i < kCurve8; ++i) {
      const int64_t x = int64_t{curve[i]} * (a + 100) - 128 * a;
      curve[i] = x < -99 ? 0 : x > 25599 ? 255 : Clamp(x / 100, 255);
    }
    return;
  }
  const int64_t k = 10000 / (100 - a);
  const int64_t p1 = (384 * k - 38400) / (2 * k);
  const int64_t p2 = (128 * k + 38400) / (2 * k);
  const int64_t c1 = p1 == 0 ? 0 : (k * 65536) / (3 * p1 * p1);
  const int64_t c2 = (k * 65536) / (3 * (p2 - 256) * (p2 - 256));
  for (int32_t i = 0; i < kCurve8; ++i) {
    const int64_t v = curve[i];
    int64_t r = 0;
    if (i < p1) {
      r = c1 * v * v * v / 6553600;
    } else if (i < p2) {
      r = (k * (v - 128) + 12800) / 100;
    } else {
      r = c2 * (v - 256) * (v - 256) * (v - 256) / 6553600 + 256;
    }
    curve[i] = Clamp(r, 255);
  }
}

int32_t Dcls_AdjustGamma8bit(int32_t* curves, int32_t requested, int32_t lut_gamma) {
  if (requested == lut_gamma) return 0;
  if (lut_gamma <= 0) return 1;
  const int32_t ratio = requested * 1000 / lut_gamma;
  for (int32_t i = 0; i < kCurve8; ++i) {
    const int32_t delta = TranslateGamma(i, ratio) - i;
    for (int32_t c = 0; c < 3; ++c) curves[c * kCurve8 + i] += delta;
  }
  return 0;
}

void Dcls_AdjustStrength8bit(int32_t* curves, int32_t r, int32_t g, int32_t b) {
  const int32_t add[3] = {r, g, b};
  for (int32_t c = 0; c < 3; ++c) {
    int32_t* e = curves + c * kCurve8;
    for (int32_t i = 0; i < kCurve8; ++i) e[i] = Clamp(int64_t{e[i]} + add[c], 255);
    for (int32_t k = 1; k < kCurve8 - 1; ++k) e[k] = (e[k - 1] + e[k] + e[k + 1]) / 3;
  }
}

void Dcls_AdjustBrightness16bit(int32_t* curve, int32_t b) {
  if (b == 0) return;
  if (b > 0) {
    const int64_t k = 10000 / (100 - b);
    const int64_t p = ((300 - k) * 4081) / (2 * k);
    const int64_t c = Coefficient16(k, p - 4081);
    for (int32_t i = 0; i < kCurve16; ++i) {
      const int64_t v = curve[i];
      curve[i] = Clamp(i < p ? v * k / 100 : Cubic16(c, v - 4081) + 4081, 4080);
    }
  } else {
    const int64_t k = 10000 / (b + 100);
    const int64_t p = (12243 * k - 1224300) / (2 * k);
    const int64_t c = Coefficient16(k, p);
    for (int32_t i = 0; i < kCurve16; ++i) {
      const int64_t v = curve[i];
      curve[i] = Clamp(i < p ? Cubic16(c, v) : ((v - 4081) * k + 408100) / 100, 4080);
    }
  }
}

void Dcls_AdjustContrast16bit(int32_t* curve, int32_t a) {
  if (a == 0) return;
  if (a < 0) {
    for (int32_t i = 0; i < kCurve16; ++i) {
      const int64_t x = int64_t{a + 100} * curve[i] - 2040 * int64_t{a};
      curve[i] = x < -99 ? 0 : x > 408099 ? 4080 : Clamp(x / 100, 4080);
    }
    return;
  }
  const int64_t k = 10000 / (100 - a);
  const int64_t p1 = (6120 * k - 612000) / (2 * k);
  const int64_t p2 = (2040 * k + 612000) / (2 * k);
  const int64_t c1 = Coefficient16(k, p1);
  const int64_t c2 = Coefficient16(k, p2 - 4081);
  for (int32_t i = 0; i < kCurve16; ++i) {
    const int64_t v = curve[i];
    int64_t r = 0;
    if (i < p1) {
      r = Cubic16(c1, v);
    } else if (i < p2) {
      r = (k * (v - 2040) + 204000) / 100;
    } else {
      r = Cubic16(c2, v - 4081) + 4081;
    }
    curve[i] = Clamp(r, 4080);
  }
}

int32_t Dcls_AdjustGamma16bit(int32_t* curves, int32_t requested, int32_t lut_gamma, MemMgr* memory) {
  if (requested == lut_gamma) return 0;
  if (lut_gamma <= 0) return 1;
  const int32_t ratio = requested * 1000 / lut_gamma;
  auto* t = static_cast<int32_t*>(Mgr_AllocMem(memory, 256 * sizeof(int32_t)));
  if (t == nullptr) return 1;
  for (int32_t i = 0; i < 256; ++i) t[i] = TranslateGamma(i, ratio);
  for (int32_t j = 2; j < 256; ++j) t[j - 1] = (t[j - 2] + t[j - 1] + t[j]) / 3;
  for (int32_t c = 0; c < 3; ++c) {
    int32_t* curve = curves + c * kCurve16;
    for (int32_t i = 0; i < 255; ++i) {
      for (int32_t s = 0; s < 16; ++s) {
        const int32_t k = 16 * i + s;
        curve[k] += 16 * t[i] + s * (t[i + 1] - t[i]) - k;
      }
    }
    curve[4080] = 16 * t[255];
  }
  return Mgr_FreeMem(memory, t) != 0 ? 1 : 0;
}

void Dcls_AdjustStrength16bit(int32_t* curves, int32_t r, int32_t g, int32_t b) {
  const int32_t add[3] = {16 * r, 16 * g, 16 * b};
  for (int32_t c = 0; c < 3; ++c) {
    int32_t* e = curves + c * kCurve16;
    for (int32_t i = 0; i < kCurve16; ++i) e[i] = Clamp(int64_t{e[i]} + add[c], 4080);
    for (int32_t k = 1; k < kCurve16 - 1; ++k) {
      if (e[k] != 4080) e[k] = (e[k - 1] + e[k] + e[k + 1]) / 3;
    }
  }
}

int32_t Dcl_AdjustColor8bit(LutBuildInfo* build, GrayLutInfo* gray, const _QRT_CPR_COLOR_ADJUST_INFO* adjust,
                            MemMgr* memory) {
  return AdjustColor<false>(build, gray, adjust, memory);
}

int32_t Dcl_AdjustColor16bit(LutBuildInfo* build, GrayLutInfo* gray, const _QRT_CPR_COLOR_ADJUST_INFO* adjust,
                             MemMgr* memory) {
  return AdjustColor<true>(build, gray, adjust, memory);
}

int32_t Dcl_AdjustColor(LutBuildInfo* build, GrayLutInfo* gray, const _QRT_CPR_HALFTONE_INFO* halftone,
                        const _QRT_CPR_OPTION_INFO* option, int32_t ink_element, int32_t color_control,
                        MemMgr* memory) {
  if (halftone == nullptr || option == nullptr) return 1;
  _QRT_CPR_COLOR_ADJUST_INFO a = option->color_adj;
  for (const int32_t v : {a.brightness, a.contrast, a.saturation, a.r_strength, a.g_strength, a.b_strength}) {
    if (!InRange(v, -50, 50)) {
      QRT_CPR_SetErrorInfo(2040001);
      return 1;
    }
  }
  if (a.gamma != -1 && !InRange(a.gamma, 50, 300)) {
    QRT_CPR_SetErrorInfo(2040002);
    return 1;
  }
  if (halftone->output_type == 0 &&
      (a.saturation != 0 || a.r_strength != 0 || a.g_strength != 0 || a.b_strength != 0)) {
    QRT_CPR_SetErrorInfo(2040003);
    return 1;
  }
  if (color_control == 0) a = _QRT_CPR_COLOR_ADJUST_INFO{a.gamma, 0, 0, 0, 0, 0, 0};
  if (ink_element == 1) return Dcl_AdjustColor8bit(build, gray, &a, memory);
  if (ink_element == 2) return Dcl_AdjustColor16bit(build, gray, &a, memory);
  return 1;
}

int32_t Dcl_AdjustDuty(LutBuildInfo* build, GrayLutInfo* gray, const _QRT_CPR_OPTION_INFO* option,
                       int32_t ink_element, const ClrMgr* colours) {
  if (option == nullptr || build == nullptr) return 1;
  const int32_t f = Dcm_GetDutyFactorValue(option->multi_duty);
  if (f == 1024 || f < 0) {
    build->dutyFactor = 1024;
    return f < 0 ? 1 : 0;
  }
  if (build->dimension == 4) {
    if (Cgr_GetColorIOFormat(colours) == 2) return 1;
    build->dutyFactor = f;
    return 0;
  }
  if (build->dimension != 3 || build->data == nullptr || (ink_element != 1 && ink_element != 2)) return 1;
  const int32_t cap = ink_element == 2 ? 65280 : 255;
  auto scale = [&](uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(cap, (uint64_t(f) * v + 512) >> 10)); };
  const uint64_t count = uint64_t(build->gridNum) * build->gridNum * build->gridNum * uint64_t(build->inkNum);
  // The source data belongs to the creation that adjusts it.
  if (ink_element == 2) {
    auto* data = static_cast<uint16_t*>(const_cast<void*>(build->data));
    for (uint64_t i = 0; i < count; ++i) data[i] = static_cast<uint16_t>(scale(data[i]));
  } else {
    auto* data = static_cast<uint8_t*>(const_cast<void*>(build->data));
    for (uint64_t i = 0; i < count; ++i) data[i] = static_cast<uint8_t>(scale(data[i]));
  }
  if (gray != nullptr && gray->data != nullptr) {
    auto* data = const_cast<uint32_t*>(gray->data);
    for (int64_t i = 0; i < int64_t{gray->gridNum} * gray->inkNum; ++i) data[i] = scale(data[i]);
  }
  build->dutyFactor = f;
  return 0;
}
