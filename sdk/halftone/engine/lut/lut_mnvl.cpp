#include "sdk/halftone/engine/lut/lut_mnvl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/lut/lut_data.h"
#include "sdk/halftone/resources/parsers/lut_parser.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kMaxLimitRounds = 1024;

bool In(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

bool SettingsValid(const _QRT_CPR_MNVL_ADJUST_INFO& a) {
  return In(a.circle_x, -75, 75) && In(a.circle_y, -75, 75) &&
         int64_t{a.circle_x} * a.circle_x + int64_t{a.circle_y} * a.circle_y <= 5625 && a.mono_gamma >= 0 &&
         In(a.mono_brightness, -25, 25) && In(a.mono_contrast, -25, 25) && In(a.shadow_tonality, -25, 25) &&
         In(a.highlight_tonality, -25, 25) && In(a.max_od, -50, 0) && In(a.highlight_point, 0, 1);
}

bool RolesComplete(const MnvlLutInfo& info) {
  return info.posCode1 >= 0 && info.posCode2 >= 0 && info.posCode3 >= 0 && ((info.posCode4 < 0) == (info.posCode5 < 0));
}

void Brightness(std::vector<double>& c, int32_t b) {
  for (double& v : c) {
    double f = 0;
    if (b < 0) {
      f = v <= 0.502 ? ((1.5101 * v - 0.3422) * v + 0.0941) * v : ((-1.3267 * v + 3.7487) * v - 1.6008) * v + 0.1787;
    } else {
      f = v <= 0.502 ? ((-1.5101 * v + 0.3422) * v + 1.9059) * v : ((1.3267 * v - 3.7487) * v + 3.6008) * v - 0.1787;
    }
    v = Clamp01(v + (f - v) * std::abs(b) / 25.0);
  }
}

void Contrast(std::vector<double>& c, int32_t q) {
  for (double& v : c) {
    if (q < 0) {
      const double m = v < 1e-6 ? 0.0 : v > 0.999999 ? 1.0 : 0.5 * v + 0.251;
      double h = v + (m - v) * (-q) / 25.0;
      if (v > 1e-6 && v < 0.2) {
        const double a = 2 * std::asin(1 - 5 * v) / kPi;
        h = h * (1 - a * a);
      } else if (v > 0.8 && v < 0.999999) {
        const double a = 2 * std::asin(5 * v - 4) / kPi;
        h = h * (1 - a * a) + a * a;
      }
      v = Clamp01(h);
    } else {
      const double f = v <= 0.5 ? ((2.9941 * v + 0.3343) * v + 0.0833) * v
                                 : 0.0833 * v + (-0.3343 - 2.9941 * (1 - v)) * (1 - v) * (1 - v) + 0.9167;
      v = Clamp01(v + (f - v) * q / 25.0);
    }
  }
}

void Shadow(std::vector<double>& c, int32_t s) {
  size_t j = 0;
  while (j < c.size() && c[j] < 60.0 / 255.0) ++j;
  for (size_t i = 0; i < j; ++i) {
    double h = c[i] * 255.0 / 60.0;
    if (s < 0) {
      h = h + (((-0.9551 * h + 1.8544) * h + 0.1006) * h - h) * (-s) / 25.0;
    } else {
      h = h + (((0.9631 * h - 1.8606) * h + 1.8977) * h - h) * s / 25.0;
    }
    c[i] = Clamp01(h) * 60.0 / 255.0;
  }
}

void Highlight(std::vector<double>& c, int32_t t) {
  size_t j = 0;
  while (j < 255 && !(c[j] > 192.0 / 255.0)) ++j;
  if (j >= 255) return;
  for (size_t i = j; i < 256; ++i) {
    double o = (c[i] - 192.0 / 255.0) / (63.0 / 255.0);
    double g = 0;
    if (t < 0) {
      g = o <= 0.6349 ? ((0.9806 * o - 0.8906) * o + 0.8059) * o : ((-6.2314 * o + 16.601) * o - 12.807) * o + 3.4372;
    } else {
      g = o <= 0.6349 ? ((-1.0175 * o + 0.9372) * o + 1.1909) * o : ((4.3528 * o - 11.956) * o + 11.02) * o - 2.4163;
    }
    o = Clamp01(o + (g - o) * std::abs(t) / 25.0);
    c[i] = o * 63.0 / 255.0 + 192.0 / 255.0;
  }
}

// The tone curve; false when no step ran.
bool ToneCurve(std::vector<double>& c, const _QRT_CPR_MNVL_ADJUST_INFO& a, int32_t lut_gamma) {
  bool ran = false;
  if (a.mono_brightness != 0) Brightness(c, a.mono_brightness), ran = true;
  if (a.mono_contrast != 0) Contrast(c, a.mono_contrast), ran = true;
  if (a.shadow_tonality != 0) Shadow(c, a.shadow_tonality), ran = true;
  if (a.highlight_tonality != 0) Highlight(c, a.highlight_tonality), ran = true;
  if (a.max_od < 0) {
    for (double& v : c) v = Clamp01(v + ((((-0.0824 * v + 0.3291) * v + 0.0303) * v + 0.7232) - v) * (-a.max_od) / 50.0);
    ran = true;
  }
  if (a.highlight_point == 1) {
    for (double& v : c) v = Clamp01(v * 0.9608);
    ran = true;
  }
  if (a.mono_gamma != lut_gamma && lut_gamma > 0) {
    for (double& v : c) {
      if (v > 1e-6) v = std::min(1.0, std::exp(std::log(v) * a.mono_gamma / lut_gamma));
    }
    ran = true;
  }
  return ran;
}

void Resample(MnvlLutInfo& info, const std::vector<double>& c) {
  const int32_t n = info.inkNum;
  const std::vector<uint32_t> v(info.values, info.values + int64_t{kMnvlGrid} * n);
  for (int32_t j = 0; j < kMnvlGrid; ++j) {
    const double t = 255.0 * c[size_t(j)];
    const int32_t i0 = std::clamp(static_cast<int32_t>(t), 0, 255);
    const int32_t i1 = std::min(i0 + 1, 255);
    for (int32_t k = 0; k < n; ++k) {
      const double lo = v[size_t(i0 * n + k)];
      const double hi = v[size_t(i1 * n + k)];
      info.values[j * n + k] = i0 == i1 ? v[size_t(i0 * n + k)] : static_cast<uint32_t>(lo + (hi - lo) * (t - i0));
    }
  }
}

// The toning factor of axis n at value a; false for a negative factor.
bool ToningFactor(const MnvlLutInfo& info, int32_t axis, double a, double* factor) {
  std::array<std::pair<int32_t, int32_t>, 6> points{};
  for (int32_t i = 0; i < 6; ++i) points[size_t(i)] = {info.tonePositions[axis][i], info.toneRates[axis][i]};
  std::stable_sort(points.begin(), points.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
  // A value past the last control point takes the last interval's end.
  size_t j = 1;
  while (j < 5 && points[j].first < a) ++j;
  const double x0 = points[j - 1].first, x1 = points[j].first;
  const double r0 = points[j - 1].second, r1 = points[j].second;
  const double rate = x1 == x0 ? r1 : r0 + (r1 - r0) * (std::min(a, x1) - x0) / (x1 - x0);
  const double unit = info.toneRateUnit == 1 ? 0.01 : 0.001;
  *factor = 1 + rate * unit;
  return *factor >= 0;
}

bool Toning(MnvlLutInfo& info, int32_t x, int32_t y) {
  if (info.toneRateUnit != 1 && info.toneRateUnit != 2) return false;
  const double s3 = std::sqrt(3.0);
  const double axes[3] = {std::clamp(std::abs(s3 * x + y - 150) / 2 - 75, -75.0, 75.0),
                          std::clamp(std::abs(s3 * x - y + 150) / 2 - 75, -75.0, 75.0),
                          std::clamp(std::abs(double(y) + 75) - 75, -75.0, 75.0)};
  double f[3];
  for (int32_t n = 0; n < 3; ++n) {
    if (!ToningFactor(info, n, axes[n], &f[n])) return false;
  }
  if (!RolesComplete(info)) return false;
  const int32_t roles[5] = {info.posCode1, info.posCode4, info.posCode2, info.posCode5, info.posCode3};
  const double factors[5] = {f[0], f[0], f[1], f[1], f[2]};
  for (int32_t g = 0; g < info.gridNum; ++g) {
    for (int32_t r = 0; r < 5; ++r) {
      if (roles[r] < 0) continue;
      uint32_t& v = info.values[int64_t{g} * info.inkNum + roles[r]];
      v = static_cast<uint32_t>(v * factors[r]);
    }
  }
  return true;
}

bool TotalInkLimit(MnvlLutInfo& info) {
  if (!RolesComplete(info)) return false;
  const int32_t n = info.inkNum;
  const double limit = std::floor(info.totalInkDuty / 255.0 * 65280.0);
  const int32_t a = info.posCode4 >= 0 ? info.posCode4 : info.posCode1;
  const int32_t b = info.posCode5 >= 0 ? info.posCode5 : info.posCode2;
  for (int32_t round = 0; round < kMaxLimitRounds; ++round) {
    int32_t worst = 0;
    double most = -1;
    for (int32_t g = 0; g < info.gridNum; ++g) {
      const uint32_t* row = info.values + int64_t{g} * n;
      const double sum = std::accumulate(row, row + n, 0.0);
      if (sum > most) most = sum, worst = g;
    }
    if (most <= limit) return true;
    const double E = most - limit;
    const double G = 3 * E / 7;
    const uint32_t* row = info.values + int64_t{worst} * n;
    auto factor = [](double taken, double value) {
      const double f = value > 0 ? 1 - taken / value : 0.0;
      return std::max(f, 0.0);
    };
    const double fA = factor(G, row[a]);
    const double fB = factor(G, row[b]);
    const double fC = factor(E / 7, row[info.posCode3]);
    bool changed = false;
    const int32_t roles[5] = {info.posCode1, info.posCode4, info.posCode2, info.posCode5, info.posCode3};
    const double factors[5] = {fA, fA, fB, fB, fC};
    for (int32_t g = 0; g < info.gridNum; ++g) {
      for (int32_t r = 0; r < 5; ++r) {
        if (roles[r] < 0) continue;
        uint32_t& v = info.values[int64_t{g} * n + roles[r]];
        const auto next = static_cast<uint32_t>(v * factors[r]);
        changed = changed || next != v;
        v = next;
      }
    }
    if (!changed) return true;
  }
  return true;  // the values only fall; what is left is within a rounding of the limit
}

}  // namespace

int32_t Dcl_AdjustColorMNVL(MnvlLutInfo* info, const _QRT_CPR_MNVL_ADJUST_INFO* adjust, MemMgr* /*memory*/) {
  if (info == nullptr || adjust == nullptr || info->values == nullptr || !SettingsValid(*adjust)) return 1;
  if (info->gridNum != kMnvlGrid || info->inkNum < 1) return 1;
  std::vector<double> curve(kMnvlGrid);
  for (int32_t i = 0; i < kMnvlGrid; ++i) curve[size_t(i)] = i / 255.0;
  if (ToneCurve(curve, *adjust, info->gamma)) Resample(*info, curve);
  if ((adjust->circle_x != 0 || adjust->circle_y != 0) && !Toning(*info, adjust->circle_x, adjust->circle_y)) return 1;
  return TotalInkLimit(*info) ? 0 : 1;
}

MnvlLutData* Dcl_CreateLutMNVLData(const LutResParser* parser, int32_t /*check*/, const CreateLutParam* param,
                                   const _QRT_CPR_JOB_SETTING* job, const _QRT_CPR_MNVL_ADJUST_INFO* adjust,
                                   const ClrMgr* colours, MemMgr* memory) {
  if (parser == nullptr || param == nullptr || job == nullptr || adjust == nullptr) return nullptr;
  const int32_t n = Cgr_GetLutColorNum(colours);
  if (n < 1 || n > 32 || Rsc_GetLutMNVLInkNum(parser) != n) return nullptr;
  MnvlLutInfo info{};
  int32_t* roles[6] = {nullptr, &info.posCode1, &info.posCode2, &info.posCode3, &info.posCode4, &info.posCode5};
  for (int32_t r = 1; r <= 5; ++r) *roles[r] = -1;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t code = Cgr_GetLutColorCode(colours, i);
    if (code != Rsc_GetLutMNVLInkCode(parser, i)) return nullptr;
    if (code >= 1 && code <= 5) *roles[code] = i;
  }
  if ((info.posCode4 < 0) != (info.posCode5 < 0)) return nullptr;
  const int32_t grid = Rsc_GetLutMNVLGridNum(parser);
  if (Rsc_GetLutMNVLMaxValue(parser) != static_cast<int32_t>(kMnvlFullScale) || Rsc_GetLutMNVLDimension(parser) != 1 ||
      grid != kMnvlGrid) {
    return nullptr;
  }
  info.values = static_cast<uint32_t*>(Mgr_AllocMem(memory, static_cast<uint32_t>(grid) * static_cast<uint32_t>(n) * 4));
  if (info.values == nullptr) return nullptr;
  std::vector<int32_t> row(static_cast<size_t>(n), 0);
  for (int32_t g = 0; g < grid; ++g) {
    if (Rsc_GetLutMNVLLut(parser, g, row.data()) != 0) return nullptr;
    for (int32_t k = 0; k < n; ++k) info.values[g * n + k] = static_cast<uint32_t>(std::max(row[size_t(k)], 0));
  }
  for (int32_t i = 0; i < 256; ++i) {
    info.gridPos[i] = i < grid ? Rsc_GetLutMNVLGridPos(parser, i) : -1;
    if (i < grid && info.gridPos[i] == -1) return nullptr;
  }
  info.gridNum = grid;
  info.inkNum = n;
  info.dimension = 1;
  info.totalInkDuty = Rsc_GetLutMNVLTotalInkDuty(parser);
  info.gamma = Rsc_GetLutMNVLGamma(parser);
  info.maxValue = static_cast<int32_t>(kMnvlFullScale);
  info.toneRateUnit = Rsc_GetLutMNVLCtcnIncAndDecRate(parser);
  info.toneControlCount = Rsc_GetLutMNVLCtcnNum(parser);
  if (info.toneControlCount != 4) return nullptr;
  int32_t tones[3][6] = {};
  int32_t rates[3][6] = {};
  if (Rsc_GetLutMNVLColorControlParam(parser, tones, rates) != 0) return nullptr;
  info.tonePositions = tones;
  info.toneRates = rates;
  if (param->colorControl == 1 && Dcl_AdjustColorMNVL(&info, adjust, memory) != 0) return nullptr;
  auto* out = static_cast<MnvlLutData*>(Mgr_AllocMem(memory, sizeof(MnvlLutData)));
  if (out == nullptr) return nullptr;
  out->values = info.values;
  out->gridNum = grid;
  out->inkElement = job->InkElement;
  out->unitWords = (n + 1) / 2;
  if (job->MnvlLevelTable == 1) {
    for (int32_t i = 0; i < 64; ++i) out->gridTable[i] = i * 65536;
  }
  return out;
}
