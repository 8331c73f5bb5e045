#include "sdk/halftone/engine/binarize/hybrid_ed.h"

#include <algorithm>
#include <array>

#include "sdk/halftone/engine/data/rand_num.h"
#include "sdk/halftone/kernels/intermediate_data.h"

namespace {

// ---- diffusion filters ----------------------------------------------------

// Taps in 32nds over a run of columns relative to the pixel.
struct TapRun {
  int8_t from;
  int8_t to;
  int8_t weight;
};

// One class: next-line runs and same-line runs, each ended by weight 0.
struct ClassRuns {
  TapRun next[6];
  TapRun same[6];
};

enum FilterSet { kFilter1x1, kFilter1x1AllED, kFilter2x1, kFilter4x1, kFilter1x2, kFilterSetCount };
enum FilterClass { kF0, kF1, kF1m, kF2, kF3, kF4, kClassCount };

constexpr ClassRuns kRuns[kFilterSetCount][kClassCount] = {
    // 1x1 (plain): F1m is F1.
    {{{{-2, -2, 4}, {-1, -1, 6}, {0, 0, 8}}, {{1, 1, 8}, {2, 2, 3}}},
     {{{-3, -3, 1}, {-2, -2, 2}, {-1, -1, 3}, {0, 0, 6}, {1, 1, 2}}, {{1, 1, 8}, {2, 2, 4}, {3, 4, 3}}},
     {{{-3, -3, 1}, {-2, -2, 2}, {-1, -1, 3}, {0, 0, 6}, {1, 1, 2}}, {{1, 1, 8}, {2, 2, 4}, {3, 4, 3}}},
     {{{-6, -3, 1}, {-2, -2, 2}, {-1, 1, 4}}, {{1, 2, 4}, {3, 4, 2}, {5, 6, 1}}},
     {{{-7, -5, 1}, {-4, -1, 2}, {0, 0, 4}, {1, 1, 1}}, {{1, 1, 4}, {2, 3, 3}, {4, 5, 2}, {6, 7, 1}}},
     {{{-10, -2, 1}, {-1, 0, 2}}, {{1, 8, 2}, {9, 10, 1}}}},
    // 1x1 AllEDOnly
    {{{{-2, -2, 4}, {-1, -1, 6}, {0, 0, 8}}, {{1, 1, 8}, {2, 2, 3}}},
     {{{-3, -3, 1}, {-2, -2, 2}, {-1, -1, 4}, {0, 0, 8}, {1, 1, 4}}, {{1, 1, 8}, {2, 2, 4}, {3, 3, 1}}},
     {{{-2, -2, 3}, {-1, -1, 4}, {0, 0, 8}}, {{1, 1, 8}, {2, 3, 4}, {4, 4, 1}}},
     {{{-4, -3, 1}, {-2, -2, 2}, {-1, -1, 4}, {0, 0, 6}, {1, 1, 4}}, {{1, 1, 6}, {2, 2, 5}, {3, 3, 2}, {4, 4, 1}}},
     {{{-6, -4, 1}, {-3, -2, 2}, {-1, -1, 3}, {0, 0, 6}, {1, 1, 2}}, {{1, 1, 6}, {2, 4, 2}, {5, 6, 1}}},
     {{{-9, -5, 1}, {-4, -1, 2}, {0, 0, 3}, {1, 1, 2}}, {{1, 1, 3}, {2, 3, 2}, {4, 9, 1}}}},
    // 2x1
    {{{{-4, -3, 2}, {-2, -2, 3}, {-1, 0, 4}, {1, 1, 3}}, {{1, 1, 4}, {2, 2, 3}, {3, 4, 2}}},
     {{{-4, -1, 3}, {0, 0, 4}, {1, 1, 3}}, {{1, 1, 4}, {2, 4, 3}}},
     {{{-4, -3, 2}, {-2, 0, 4}, {1, 1, 2}}, {{1, 3, 4}, {4, 4, 2}}},
     {{{-10, -5, 1}, {-4, 1, 2}}, {{1, 4, 2}, {5, 10, 1}}},
     {{{-12, -3, 1}, {-2, 1, 2}}, {{1, 2, 2}, {3, 12, 1}}},
     {{{-15, 0, 1}}, {{1, 15, 1}}}},
    // 4x1
    {{{{-2, -2, 1}, {-1, -1, 2}, {0, 0, 4}, {1, 1, 2}}, {{1, 1, 8}, {2, 4, 4}}},
     {{{-4, -2, 1}, {-1, -1, 4}, {0, 0, 7}, {1, 1, 2}}, {{1, 1, 6}, {2, 3, 4}, {4, 4, 2}}},
     {{{-2, -1, 2}, {0, 0, 6}, {1, 1, 2}}, {{1, 1, 8}, {2, 4, 4}}},
     {{{-10, -2, 1}, {-1, -1, 2}, {0, 0, 4}, {1, 1, 3}}, {{1, 1, 4}, {2, 2, 2}, {3, 10, 1}}},
     {{{-11, -2, 1}, {-1, -1, 2}, {0, 0, 3}, {1, 1, 2}}, {{1, 1, 3}, {2, 2, 2}, {3, 12, 1}}},
     {{{-15, 0, 1}}, {{1, 15, 1}}}},
    // 1x2
    {{{{-2, -1, 4}, {0, 0, 8}, {1, 1, 4}}, {{1, 1, 5}, {2, 2, 4}}},
     {{{-3, -3, 1}, {-2, -2, 2}, {-1, -1, 4}, {0, 0, 8}, {1, 1, 4}}, {{1, 1, 8}, {2, 2, 4}, {3, 3, 1}}},
     {{{-2, -2, 1}, {-1, 0, 8}, {1, 1, 2}}, {{1, 1, 8}, {2, 2, 4}, {3, 3, 1}}},
     {{{-3, -2, 2}, {-1, -1, 4}, {0, 0, 8}, {1, 1, 4}}, {{1, 1, 8}, {2, 2, 2}, {3, 4, 1}}},
     {{{-4, -3, 1}, {-2, -1, 2}, {0, 0, 8}, {1, 1, 2}}, {{1, 1, 8}, {2, 2, 4}, {3, 3, 2}, {4, 5, 1}}},
     {{{-8, -4, 1}, {-3, -2, 2}, {-1, 1, 3}}, {{1, 2, 3}, {3, 3, 2}, {4, 8, 1}}}},
};

struct Tap {
  int32_t column;
  int32_t weight;
};

// One class's taps sorted by where they land: the window slots (next line
// at -2, -1, 0, +1; same line at +1, +2) and the cells further away.
struct ClassTaps {
  int32_t window[6] = {};  // weights for w0, w1, w2, w3 (next +1), w4 (same +1), w5 (same +2)
  std::array<Tap, 20> far{};
  int32_t farCount = 0;
};

struct FilterTable {
  ClassTaps taps[kFilterSetCount][kClassCount];
  FilterTable() {
    for (int32_t f = 0; f < kFilterSetCount; ++f) {
      for (int32_t k = 0; k < kClassCount; ++k) {
        ClassTaps& t = taps[f][k];
        for (const TapRun& run : kRuns[f][k].next) {
          for (int32_t c = run.from; run.weight != 0 && c <= run.to; ++c) {
            if (c >= -2 && c <= 1) {
              t.window[c + 2] = run.weight;
            } else {
              t.far[size_t(t.farCount++)] = {c, run.weight};  // next line, column -3 and further left
            }
          }
        }
        for (const TapRun& run : kRuns[f][k].same) {
          for (int32_t c = run.from; run.weight != 0 && c <= run.to; ++c) {
            if (c == 1 || c == 2) {
              t.window[3 + c] = run.weight;
            } else {
              t.far[size_t(t.farCount++)] = {c, run.weight};  // same line, column +3 and further right
            }
          }
        }
      }
    }
  }
};

const FilterTable& Filters() {
  static const FilterTable table;
  return table;
}

// w/32 of e as a sum of arithmetic shifts, each rounding toward minus
// infinity.
inline int32_t TapValue(int32_t e, int32_t w) {
  int32_t v = 0;
  if ((w & 8) != 0) v += e >> 2;
  if ((w & 4) != 0) v += e >> 3;
  if ((w & 2) != 0) v += e >> 4;
  if ((w & 1) != 0) v += e >> 5;
  return v;
}

inline FilterClass ClassOf(int32_t h, bool drop, bool plain1x1) {
  const int32_t m = h <= 8191 ? h : kHybridFullDrop - h;
  if (m == 0) return kF0;
  if (m >= 577) return kF1;
  const bool majority = drop ? h >= 8192 : h <= 8191;
  if (majority) return plain1x1 ? kF1 : kF1m;
  if (m >= 321) return kF2;
  if (m >= 129) return kF3;
  return kF4;
}

// The error window of a line: w0..w3 collect the next line's error for
// columns x - 2 .. x + 1, w4 and w5 hold the current line's incoming error
// for x + 1 and x + 2.
struct Window {
  int32_t w[6];
};

inline void Diffuse(int32_t* E, int32_t x, int32_t e, const ClassTaps& taps, Window& win) {
  win.w[0] += TapValue(e, taps.window[0]);
  win.w[1] += TapValue(e, taps.window[1]);
  win.w[2] += TapValue(e, taps.window[2]);
  win.w[3] = TapValue(e, taps.window[3]);
  win.w[4] += TapValue(e, taps.window[4]);
  win.w[5] += TapValue(e, taps.window[5]);
  for (int32_t i = 0; i < taps.farCount; ++i) E[x + taps.far[size_t(i)].column] += TapValue(e, taps.far[size_t(i)].weight);
}

int32_t FloorMod(int64_t value, int32_t size) {
  const int64_t m = value % size;
  return static_cast<int32_t>(m < 0 ? m + size : m);
}

// The matrix walk of the dither kernels: start cell, four columns a step,
// the next tile shiftV rows lower.
struct MatrixWalk {
  const DthData* d;
  int32_t c;
  int64_t b;
  MatrixWalk(const DthData* data, const DthOffPair* off, int32_t g0, int32_t line) : d(data) {
    c = FloorMod(int64_t{off->offsetH} + g0 + int64_t{d->shiftH} * ((int64_t{off->offsetV} + line) / d->sizeV),
                 d->sizeH);
    const int32_t r = FloorMod(
        int64_t{off->offsetV} + line + int64_t{d->shiftV} * ((int64_t{off->offsetH} + g0) / d->sizeH), d->sizeV);
    b = int64_t{r} * d->width;
  }
  const uint16_t* Thresholds() const { return d->thresholds + b + c; }
  void Advance() {
    c += 4;
    if (c >= d->sizeH) {
      c -= d->sizeH;
      b += int64_t{d->shiftV} * d->width;
      if (b >= int64_t{d->sizeV} * d->width) b -= int64_t{d->sizeV} * d->width;
    }
  }
};

inline uint32_t Fires(uint32_t threshold, uint32_t entry) { return ((threshold - entry) & 4096u) >> 12; }

// One kernel: Bits output bits, Set the diffused drop (0 small, 1 medium,
// 2 large; 2-bit only), Filter the filter set.
template <int Bits, int Set, int Filter>
void HybridLine(uint8_t* out, const uint8_t* ink, const uint8_t* intent, int32_t* E, const uint32_t* entries0,
                const uint32_t* entries1, const DthData* d, const DthOffPair* off, const int32_t* thresholds,
                int32_t x0, int32_t n, int32_t line) {
  constexpr int32_t kPerByte = 8 / Bits;
  constexpr int32_t kEntry = Bits == 2 ? 3 : 1;
  constexpr bool kPlain1x1 = Filter == kFilter1x1;
  const int32_t* off_table = thresholds;
  const int32_t* on_table = thresholds + 256;
  const ClassTaps* taps = Filters().taps[Filter];
  const int32_t end = x0 + n;
  MatrixWalk walk(d, off, x0 / kPerByte * kPerByte, line);
  Window win{{0, 0, 0, 0, E[x0], E[x0 + 1]}};
  int32_t e = E[x0];
  for (int32_t j = x0 / kPerByte; j <= (end - 1) / kPerByte; ++j) {
    uint32_t byte = 0;
    for (int32_t half = 0; half < kPerByte / 4; ++half) {
      const uint16_t* T = walk.Thresholds();
      for (int32_t i = 0; i < 4; ++i) {
        const int32_t pixel = half * 4 + i;
        const int32_t x = j * kPerByte + pixel;
        if (x < x0 || x >= end) continue;
        E[x - 3] = win.w[0];
        win.w[0] = win.w[1];
        win.w[1] = win.w[2];
        win.w[2] = win.w[3];
        win.w[3] = win.w[4];
        win.w[4] = win.w[5];
        win.w[5] = E[x + 2];
        const uint32_t q = ink[x];
        const uint32_t* entry =
            (intent != nullptr && (intent[x] & 64) != 0 ? entries1 : entries0) + q * kEntry;
        const uint32_t coverage = entry[Bits == 2 ? Set : 0];
        const int32_t h = coverage >= 8 ? static_cast<int32_t>(4 * coverage) : 0;
        e += h;
        const int32_t k = std::min((h + 32) / 64, 255);
        uint32_t code = 0;
        if (Bits == 1) {
          const uint32_t dither = Fires(T[i], entry[0]);
          code = (dither != 0 ? on_table[k] : off_table[k]) < e ? 1 : 0;
        } else if (q == 0) {
          code = off_table[k] < e ? uint32_t(Set + 1) : 0;
        } else {
          const uint32_t level = Fires(T[i], entry[0]) + Fires(T[i], entry[1]) + Fires(T[i], entry[2]);
          if (level >= uint32_t(Set + 2)) {
            code = level;
          } else {
            const int32_t t = level == uint32_t(Set + 1) ? on_table[k] : off_table[k];
            code = t < e ? uint32_t(Set + 1) : 0;
          }
        }
        if (code != 0) e -= kHybridFullDrop;
        byte |= code << (8 - Bits * (pixel + 1));
        Diffuse(E, x, e, taps[ClassOf(h, code != 0, kPlain1x1)], win);
        e = win.w[4];
      }
      walk.Advance();
    }
    out[j] = static_cast<uint8_t>(byte);
  }
  E[end - 3] = win.w[0];
  E[end - 2] = win.w[1];
  E[end - 1] = win.w[2];
}

// ---- creation -------------------------------------------------------------

struct KernelRow {
  int32_t set;
  int32_t aspect;
  HybridKernel kernel;
};

const KernelRow kHybridEDFuncTableOut1bit[] = {
    {0, 1, Bzh_BinarizeHybridEDIn8BitOut1Bit_1x1}, {0, 2, Bzh_BinarizeHybridEDIn8BitOut1Bit_2x1},
    {0, 3, Bzh_BinarizeHybridEDIn8BitOut1Bit_4x1}, {0, 4, Bzh_BinarizeHybridEDIn8BitOut1Bit_1x2},
    {0, 0, nullptr}};
const KernelRow kHybridEDAllEDOnlyFuncTableOut1bit[] = {
    {0, 1, Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut1Bit_1x1}, {0, 2, Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut1Bit_2x1},
    {0, 3, Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut1Bit_4x1}, {0, 4, Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut1Bit_1x2},
    {0, 0, nullptr}};
const KernelRow kHybridEDFuncTableOut2bit[] = {
    {0, 1, Bzh_BinarizeHybridEDIn8BitOut2Bit_1x1_SML}, {0, 2, Bzh_BinarizeHybridEDIn8BitOut2Bit_2x1_SML},
    {0, 3, Bzh_BinarizeHybridEDIn8BitOut2Bit_4x1_SML}, {0, 4, Bzh_BinarizeHybridEDIn8BitOut2Bit_1x2_SML},
    {1, 1, Bzh_BinarizeHybridEDIn8BitOut2Bit_1x1_ML},  {1, 2, Bzh_BinarizeHybridEDIn8BitOut2Bit_2x1_ML},
    {1, 3, Bzh_BinarizeHybridEDIn8BitOut2Bit_4x1_ML},  {1, 4, Bzh_BinarizeHybridEDIn8BitOut2Bit_1x2_ML},
    {2, 1, Bzh_BinarizeHybridEDIn8BitOut2Bit_1x1_L},   {2, 2, Bzh_BinarizeHybridEDIn8BitOut2Bit_2x1_L},
    {2, 3, Bzh_BinarizeHybridEDIn8BitOut2Bit_4x1_L},   {2, 4, Bzh_BinarizeHybridEDIn8BitOut2Bit_1x2_L},
    {2, 0, nullptr}};
const KernelRow kHybridEDAllEDOnlyFuncTableOut2bit[] = {
    {0, 1, Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x1_SML},
    {0, 2, Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_2x1_SML},
    {0, 3, Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_4x1_SML},
    {0, 4, Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x2_SML},
    {1, 1, Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x1_ML},
    {1, 2, Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_2x1_ML},
    {1, 3, Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_4x1_ML},
    {1, 4, Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x2_ML},
    {2, 1, Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x1_L},
    {2, 2, Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_2x1_L},
    {2, 3, Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_4x1_L},
    {2, 4, Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x2_L},
    {2, 0, nullptr}};

struct Knot {
  int32_t level;
  int32_t off;
  int32_t on;
};
constexpr Knot kKnots[] = {{0, 255, -255},   {1, 0, -255},   {16, 16, -255},   {126, 159, -255},
                           {127, 160, -255}, {160, 203, -255}, {192, 245, -127}, {200, 255, -95},
                           {224, 199, 0},    {245, 214, 0},    {254, 239, 0},    {255, 0, 0}};

int32_t Interpolate(int32_t i, int32_t Knot::*value) {
  size_t j = 1;
  while (j + 1 < std::size(kKnots) && kKnots[j].level < i) ++j;
  const Knot& a = kKnots[j - 1];
  const Knot& b = kKnots[j];
  const int32_t span = b.level - a.level;
  const int32_t v = a.*value * (b.level - i) + b.*value * (i - a.level);
  const int32_t r = v > 0 ? span / 2 : -(span / 2);
  return ((v + r) / span) * 64;
}

}  // namespace

#define HT_DEFINE_HYBRID_KERNEL(name, bits, set, filter)                                                         \
  void name(uint8_t* out, const uint8_t* ink, const uint8_t* intent, int32_t* error, const uint32_t* entries0, \
            const uint32_t* entries1, const DthData* dither, const DthOffPair* offset, const int32_t* thresholds, \
            int32_t start, int32_t width, int32_t line) {                                                      \
    HybridLine<bits, set, filter>(out, ink, intent, error, entries0, entries1, dither, offset, thresholds, start, \
                                  width, line);                                                                \
  }
HT_HYBRID_KERNELS(HT_DEFINE_HYBRID_KERNEL)
#undef HT_DEFINE_HYBRID_KERNEL

int32_t Bzhs_GetAspectCode(int32_t h_resolution, int32_t v_resolution) {
  if (h_resolution < 1 || v_resolution < 1) return 0;
  const auto a = static_cast<uint32_t>(h_resolution);
  const auto b = static_cast<uint32_t>(v_resolution);
  if (a > b) {
    const uint32_t q = a / b;
    return q == 2 ? 2 : q == 4 ? 3 : 0;
  }
  const uint32_t q = b / a;
  return q == 1 ? 1 : q == 2 ? 4 : 0;
}

int32_t Bzhs_GetDotSizeSet(const SmlColorData* const records[4]) {
  int32_t smallest = 3;
  for (int32_t r = 0; r < 4; ++r) {
    const SmlColorData* c = records[r];
    if (c == nullptr || c->dotNum < 1 || c->generateRate == nullptr) return -1;
    int32_t found = -1;
    for (int32_t d = 0; d < std::min(c->dotNum, 3) && found < 0; ++d) {
      for (int32_t g = 0; g < c->gradNum; ++g) {
        if (c->generateRate[int64_t{g} * c->dotNum + d] != 0) {
          found = d;
          break;
        }
      }
    }
    if (found < 0) return -1;
    smallest = std::min(smallest, found);
  }
  return smallest;
}

int32_t Bzhs_InitHybridEDErrorBuff(HybridEDErrorBuffer* buffer, RandNum* random, int32_t line) {
  if (buffer == nullptr || random == nullptr || (buffer->current != 0 && buffer->current != 1)) return 1;
  uint32_t r = Rdm_GetRandNum(random, static_cast<uint32_t>(line) + static_cast<uint32_t>(buffer->inkCode) * 1031u);
  uint32_t s = r;
  int32_t* cells = buffer->lines[buffer->current];
  for (int32_t i = 0; i < buffer->length; ++i) {
    cells[i] = (r & 1u) != 0 ? 16 : -16;
    r >>= 1;
    if (i % 32 == 31) {
      s = s * 69069u + 62003u;
      r = s;
    }
  }
  return 0;
}

BinarizeHybridED* Bzh_CreateBinarizeHybridED(const HybridEDCreateParam* p, MemMgr* memory) {
  if (p == nullptr) return nullptr;
  auto* h = static_cast<BinarizeHybridED*>(Mgr_AllocMem(memory, sizeof(BinarizeHybridED)));
  if (h == nullptr) return nullptr;
  const int32_t aspect = Bzhs_GetAspectCode(p->hResolution, p->vResolution);
  const int32_t set = Bzhs_GetDotSizeSet(p->sml);
  if (set < 0 || p->mode == 4 || p->mode == 6) return nullptr;
  const KernelRow* table = nullptr;
  if (p->bitPerColor == 2) {
    table = p->htType == 6 ? kHybridEDFuncTableOut2bit : kHybridEDAllEDOnlyFuncTableOut2bit;
  } else if (p->bitPerColor == 1) {
    table = p->htType == 6 ? kHybridEDFuncTableOut1bit : kHybridEDAllEDOnlyFuncTableOut1bit;
  } else {
    return nullptr;
  }
  for (const KernelRow* row = table; row->aspect != 0; ++row) {
    if (row->aspect == aspect && (p->bitPerColor == 1 || row->set == set)) {
      h->kernel = row->kernel;
      break;
    }
  }
  if (h->kernel == nullptr || p->interm == nullptr || p->random == nullptr || memory == nullptr) return nullptr;
  auto* buffer = static_cast<HybridEDErrorBuffer*>(Mgr_AllocMem(memory, sizeof(HybridEDErrorBuffer)));
  const int32_t width = Int_Get1Color1LinePixelSize(p->interm);
  if (buffer == nullptr || width <= 0 || width > INT32_MAX - 2 * kHybridMargin) return nullptr;
  const int32_t length = width + 2 * kHybridMargin;
  for (int32_t*& cells : buffer->lines) {
    cells = static_cast<int32_t*>(Mgr_AllocMem(memory, static_cast<uint32_t>(length) * sizeof(int32_t)));
    if (cells == nullptr) return nullptr;
  }
  buffer->length = length;
  buffer->current = 0;
  buffer->headCount = 1;
  buffer->inkCode = p->inkCode;
  Bzhs_InitHybridEDErrorBuff(buffer, p->random, 0);
  for (int32_t i = 0; i < 256; ++i) {
    h->thresholdDitherOff[i] = Interpolate(i, &Knot::off);
    h->thresholdDitherOn[i] = Interpolate(i, &Knot::on);
  }
  h->errorBuffer = buffer;
  h->elementSize = p->elementSize;
  h->mode = p->mode;
  h->vPosition = -1;
  return h;
}

int32_t Bzh_SwitchHybridEDErrorBuff(BinarizeHybridED* hybrid, int32_t heads) {
  if (hybrid == nullptr || hybrid->errorBuffer == nullptr || heads > 2) return 1;
  HybridEDErrorBuffer* b = hybrid->errorBuffer;
  if (b->current != 0 && b->current != 1) return 1;
  if (heads > b->headCount) {
    const int32_t* from = b->lines[b->current];
    int32_t* to = b->lines[1 - b->current];
    for (int32_t i = 0; i < b->length; ++i) to[i] = from[i] <= 0 ? from[i] : -(from[i] / 5);
  } else if (heads < b->headCount) {
    b->current = 1 - b->current;
  }
  b->headCount = heads;
  return 0;
}

int32_t* Bzh_GetHybridEDErrorBuffer(BinarizeHybridED* hybrid, RandNum* random, int32_t line, int32_t head) {
  if (hybrid == nullptr || hybrid->errorBuffer == nullptr || head < 0 || head > 1) return nullptr;
  HybridEDErrorBuffer* b = hybrid->errorBuffer;
  if (line != hybrid->vPosition + 1) Bzhs_InitHybridEDErrorBuff(b, random, line);
  if (b->current != 0 && b->current != 1) return nullptr;
  const int32_t index = b->current == 0 ? head : 1 - head;
  return b->lines[index] + kHybridMargin;
}

int32_t Bzh_SetHybridEDVPostion(BinarizeHybridED* hybrid, int32_t line) {
  if (hybrid == nullptr) return 1;
  hybrid->vPosition = line;
  return 0;
}

int32_t Bzh_InitHybridEDErrorBuff(BinarizeHybridED* hybrid, RandNum* random, int32_t line) {
  if (hybrid == nullptr) return 1;
  return Bzhs_InitHybridEDErrorBuff(hybrid->errorBuffer, random, line);
}

int32_t Bzh_BinarizeHybridED8(BinarizeHybridED* hybrid, uint8_t* out, const uint8_t* ink, const uint8_t* intent,
                              int32_t* error, int32_t start, int32_t width, const DthData* dither,
                              const DthOffPair* offset, const SmlTablePair* sml, int32_t nozzle) {
  if (hybrid == nullptr) return 1;
  if (out == nullptr || ink == nullptr || error == nullptr) return 0;
  if (dither == nullptr || offset == nullptr || sml == nullptr || sml->area[0] == nullptr || sml->area[1] == nullptr) {
    return 1;
  }
  // What the kernel takes for granted: the segment inside the error line's
  // margins, a matrix it can walk and tables of one entry set per level.
  const bool two_bit = hybrid->kernel != Bzh_BinarizeHybridEDIn8BitOut1Bit_1x1 &&
                       hybrid->kernel != Bzh_BinarizeHybridEDIn8BitOut1Bit_2x1 &&
                       hybrid->kernel != Bzh_BinarizeHybridEDIn8BitOut1Bit_4x1 &&
                       hybrid->kernel != Bzh_BinarizeHybridEDIn8BitOut1Bit_1x2 &&
                       hybrid->kernel != Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut1Bit_1x1 &&
                       hybrid->kernel != Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut1Bit_2x1 &&
                       hybrid->kernel != Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut1Bit_4x1 &&
                       hybrid->kernel != Bzh_BinarizeHybridEDAllEDOnlyIn8BitOut1Bit_1x2;
  const int32_t entry = two_bit ? 3 : 1;
  const int32_t slot = hybrid->errorBuffer->length - 2 * kHybridMargin;
  if (width == 0) return 0;
  if (start < 0 || width < 0 || int64_t{start} + width > slot) return 1;
  if (!Bzd_MatrixReadable(dither)) return 1;
  for (const SmlColorData* t : sml->area) {
    if (t->generateRate == nullptr || t->gradNum != kSmlGrades || t->dotNum != entry) return 1;
  }
  hybrid->kernel(out, ink, intent, error, sml->area[0]->generateRate, sml->area[1]->generateRate, dither, offset,
                 hybrid->thresholdDitherOff, start, width, nozzle);
  return 0;
}

int32_t Bzh_BinarizeHybridED(BinarizeHybridED* hybrid, uint8_t* out, const void* ink, const void* intent,
                             int32_t start, int32_t width, const DthData* dither, const DthOffPair* offset,
                             const SmlTablePair* sml, int32_t nozzle, int32_t heads, int32_t head, int32_t line,
                             RandNum* random) {
  if (hybrid == nullptr) return 1;
  if (Bzh_SwitchHybridEDErrorBuff(hybrid, heads) != 0) return 1;
  int32_t* error = Bzh_GetHybridEDErrorBuffer(hybrid, random, line, head);
  if (error == nullptr || hybrid->elementSize != 1) return 1;
  return Bzh_BinarizeHybridED8(hybrid, out, static_cast<const uint8_t*>(ink), static_cast<const uint8_t*>(intent),
                               error, start, width, dither, offset, sml, nozzle);
}
