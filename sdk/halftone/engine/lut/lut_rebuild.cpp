#include "sdk/halftone/engine/lut/lut_rebuild.h"

#include <algorithm>
#include <cstring>

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/kernels/user_lut.h"
#include "sdk/halftone/resources/gamma/double_gamma.h"

const int32_t _CPR_Rebuild3DGridPos32[32] = {0,   8,   17,  26,  35,  44,  53,  62,  71,  80,  89,
                                             98,  107, 116, 125, 134, 143, 152, 161, 170, 179, 188,
                                             197, 206, 215, 224, 233, 239, 244, 248, 252, 255};
const int32_t _CPR_Rebuild3DGridPos64[64] = {
    0,   5,   10,  15,  20,  24,  28,  32,  37,  41,  45,  49,  54,  58,  62,  66,  71,  75,  79,  83,  88,  92,
    96,  100, 105, 109, 113, 117, 122, 126, 130, 134, 139, 143, 147, 151, 156, 160, 164, 168, 173, 177, 181, 185,
    190, 194, 198, 202, 207, 211, 215, 219, 223, 227, 231, 234, 237, 240, 243, 246, 249, 251, 253, 255};
const int32_t _CPR_Rebuild4DGridPos32[32] = {0,   4,   9,   15,  21,  28,  36,  44,  53,  61,  70,
                                             78,  87,  95,  104, 112, 121, 129, 138, 146, 155, 164,
                                             173, 182, 191, 200, 209, 218, 227, 236, 245, 255};

namespace {

constexpr int32_t kOne8 = 128;
constexpr int32_t kOne16 = 65536;

int32_t Top(int32_t ink_element) { return ink_element == 2 ? 65280 : 255; }

// Positions the fixed-point tables can walk: from 0 to the top level,
// rising by at least one input level (256 in 16-bit work) per step.
bool PositionsUsable(const int32_t* positions, int32_t count, int32_t ink_element) {
  if (positions == nullptr || count < 2 || positions[0] != 0 || positions[count - 1] != Top(ink_element)) return false;
  const int32_t step = ink_element == 2 ? 256 : 1;
  for (int32_t i = 1; i < count; ++i) {
    if (positions[i] - positions[i - 1] < step) return false;
  }
  return true;
}

struct Cell {
  int32_t index;
  int32_t fraction;
};

Cell Cell8(const int32_t* table, int32_t level, int32_t grid) {
  const int32_t e = table[std::clamp(level, 0, 255)];
  Cell c{e / kOne8, e % kOne8};
  if (c.index >= grid - 1) c = Cell{grid - 2, kOne8};
  return c;
}

Cell Cell16(const int32_t* table, int32_t level, int32_t grid) {
  level = std::clamp(level, 0, 65280);
  const int32_t e = table[level >> 8];
  if ((e >> 16) + 1 >= grid || (level >> 8) >= 255) return Cell{grid - 2, kOne16};
  const int32_t next = table[(level >> 8) + 1];
  return Cell{e >> 16, (e & 0xFFFF) + (((level & 0xFF) * (next - e)) >> 8)};
}

struct Tetra {
  int32_t w[4];
  int64_t offset[4];
};

Tetra Select(int32_t fx, int32_t fy, int32_t fz, int64_t sx, int64_t sy, int64_t sz, int32_t one) {
  Tetra t{};
  t.offset[0] = 0;
  Dcls_GetInterpolateVolAndGridOff(&t.w[0], &t.w[1], &t.w[2], &t.w[3], &t.offset[1], &t.offset[2], &t.offset[3], fx,
                                   fy, fz, sx, sy, sz, one);
  return t;
}

int64_t IntegerSqrt(int64_t sum) {
  if (sum <= 0) return 0;
  int64_t e = sum;
  for (;;) {
    const int64_t next = (e + sum / e) / 2;
    if (next >= e) return e;
    e = next;
  }
}

// Levels above the top add their squared excess; the levels are clamped.
int64_t ClampWithExcess(int32_t* levels, int32_t count, int32_t top) {
  int64_t excess = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (levels[i] > top) {
      excess += int64_t{levels[i] - top} * (levels[i] - top);
      levels[i] = top;
    }
  }
  return excess;
}

bool BoostsInk(const LutBuildInfo* context, int32_t ink) {
  const int32_t code = context->inkCodes[ink];
  return code >= 0 && code <= 3;
}

void ClearWhite(uint32_t* values, int32_t position) {
  if (position >= 0 && position < 32) values[position] = 0;
}

int32_t Pack(uint32_t* row, const uint32_t* values, int32_t inks, int32_t ink_element) {
  return ink_element == 2 ? Dcl_RearrangeLut16bit(row, values, inks) : Dcl_RearrangeLut(row, values, inks);
}

// The gray table's row at rebuilt level L, or false when L lies before its
// first position or past its last.
bool GrayRow(const GrayLutInfo* gray, const LutBuildInfo* build, int32_t ink_element, const uint32_t* decode,
             const uint32_t* encode, int32_t level, bool clear, uint32_t* lut_row, uint32_t* out_row) {
  int32_t j = 0;
  while (j < gray->gridNum && gray->gridPos[j] < level) ++j;
  if (j >= gray->gridNum || (j == 0 && gray->gridPos[0] > level)) return false;
  const int32_t p1 = gray->gridPos[j];
  const uint32_t* hi = gray->data + int64_t{j} * gray->inkNum;
  for (int32_t ink = 0; ink < gray->inkNum; ++ink) {
    uint32_t v = 0;
    if (level == p1) {
      v = hi[ink];
      out_row[ink] = v;
    } else {
      const int32_t p0 = gray->gridPos[j - 1];
      const uint32_t* lo = hi - gray->inkNum;
      if (ink_element == 2) {
        v = static_cast<uint32_t>((int64_t{lo[ink]} * (p1 - level) + int64_t{hi[ink]} * (level - p0)) / (p1 - p0));
      } else {
        const uint32_t dlo = decode[std::min<uint32_t>(lo[ink], 255)];
        const uint32_t dhi = decode[std::min<uint32_t>(hi[ink], 255)];
        const uint32_t mixed =
            ((dlo * uint32_t(p1 - level) + dhi * uint32_t(level - p0)) << 7) / uint32_t(p1 - p0);
        v = static_cast<uint32_t>(EncodeDoubleGamma(encode, mixed >> 7));
      }
      out_row[ink] = v;
    }
    lut_row[ink] = v;
  }
  if (clear) {
    ClearWhite(lut_row, gray->clearInkPos);
    // An interpolated row is written cleared to both; a stored row reaches
    // the gray output of 8-bit work as stored.
    if (ink_element == 2 || level != p1) ClearWhite(out_row, gray->clearInkPos);
  }
  (void)build;
  return true;
}

bool ApplyGrayDiagonal(uint32_t* lut, const LutBuildInfo* build, const GrayLutInfo* gray, int32_t ink_element,
                       const uint32_t* decode, const uint32_t* encode, const int32_t* positions, int32_t grid,
                       void* gray_out) {
  if (gray->data == nullptr || gray->inkNum != build->inkNum || gray->gridNum < 1 || gray->gridNum > 64) return false;
  if (ink_element == 1 && build->rscInkElement == 2) return false;
  const int32_t inks = build->inkNum;
  const int32_t unit = ink_element == 2 ? Dcl_GetLutUnitSize16BU32(inks) : Dcl_GetLutUnitSizeU32(inks);
  const bool clear_white = gray->clearInkPos >= 0 && gray->whitePointClear == 1;
  for (int32_t i = 0; i < grid; ++i) {
    uint32_t lut_row[32] = {};
    uint32_t out_row[32] = {};
    if (!GrayRow(gray, build, ink_element, decode, encode, positions[i], clear_white && i == grid - 1, lut_row,
                 out_row)) {
      return false;
    }
    if (ink_element == 2) {
      auto* rows = static_cast<uint16_t*>(gray_out) + int64_t{i} * 2 * unit;
      for (int32_t k = 0; k < inks; ++k) rows[k] = static_cast<uint16_t>(out_row[k]);
    } else {
      auto* rows = static_cast<uint8_t*>(gray_out) + int64_t{i} * 4 * unit;
      for (int32_t k = 0; k < inks; ++k) rows[k] = static_cast<uint8_t>(out_row[k]);
    }
    const int64_t point = int64_t{i} * (int64_t{grid} * grid + grid + 1);
    Pack(lut + point * unit, lut_row, inks, ink_element);
  }
  return true;
}

template <typename T>
int32_t Corner(const LutBuildInfo* c, int64_t at) {
  return static_cast<const T*>(c->data)[at];
}

}  // namespace

int32_t Dcl_GetLutUnitSizeU32(int32_t inks) { return (inks + 3) / 4; }

int32_t Dcl_GetLutUnitSize16BU32(int32_t inks) { return (inks + 1) / 2; }

int32_t Dcl_GetRebuildGridPos(int32_t* out, int32_t count, const int32_t* given, int32_t dimension,
                              int32_t ink_element) {
  if (out == nullptr) return 1;
  const int32_t* builtin = nullptr;
  if (dimension == 1) {
    if (count != 256) return 1;
    for (int32_t i = 0; i < 256; ++i) out[i] = i;
    return 0;
  }
  if (dimension != 3 && dimension != 4) return 1;
  if (given != nullptr) {
    if (count < 1 || count > 256) return 1;
    std::memcpy(out, given, sizeof(int32_t) * size_t(count));
    return 0;
  }
  if (dimension == 3 && count == 32) builtin = _CPR_Rebuild3DGridPos32;
  if (dimension == 3 && count == 64) builtin = _CPR_Rebuild3DGridPos64;
  if (dimension == 4 && count == 32) builtin = _CPR_Rebuild4DGridPos32;
  if (builtin == nullptr) return 1;
  for (int32_t i = 0; i < count; ++i) out[i] = ink_element == 2 ? builtin[i] * 256 : builtin[i];
  return 0;
}

int32_t Dcl_GetSrcLutGridPosIndex(int32_t* out, int32_t ink_element, int32_t grid_num, const int32_t* positions) {
  if (out == nullptr || positions == nullptr) return 1;
  if (grid_num < 2) {
    out[0] = 0;
    return 0;
  }
  // The table has 256 entries: only positions from 0 to the top level, rising,
  // fill it without writing past its end.
  if (!PositionsUsable(positions, grid_num, ink_element)) return 1;
  const int32_t F = ink_element == 2 ? 16 : 7;
  const int32_t S = ink_element == 2 ? 8 : 0;
  int32_t n = 0;
  for (int32_t j = 0; j + 1 < grid_num; ++j) {
    const int32_t d = positions[j + 1] - positions[j];
    if ((d >> S) <= 0) continue;
    for (int32_t k = 0; k < (d >> S) && n < 255; ++k, ++n) {
      const int64_t offset = (int64_t{n} << S) - positions[j];
      out[n] = static_cast<int32_t>((int64_t{j} << F) + ((offset << F) + d / 2) / d);
    }
  }
  for (; n < 256; ++n) out[n] = (grid_num - 1) << F;
  return 0;
}

int32_t Dcl_GetPreTable(int32_t* out, const int32_t* positions, int32_t ink_element, int32_t count) {
  if (out == nullptr || !PositionsUsable(positions, count, ink_element)) return 1;
  const int32_t s = ink_element == 2 ? 16 : 8;
  int32_t j = 0;
  for (int32_t i = 0; i < 256; ++i) {
    const int32_t c = ink_element == 2 ? i * 256 : i;
    if (c > positions[j]) {
      if (j + 1 >= count) return 1;
      ++j;
    }
    if (c == positions[j]) {
      out[i] = j << s;
      ++j;
      if (j >= count) j = count - 1;  // the top level is the last entry
      continue;
    }
    out[i] = static_cast<int32_t>((int64_t{j} << s) -
                                  (int64_t{positions[j] - c} << s) / (positions[j] - positions[j - 1]));
  }
  return 0;
}

void Dcls_GetInterpolateVolAndGridOff(int32_t* w0, int32_t* w1, int32_t* w2, int32_t* w3, int64_t* offset1,
                                      int64_t* offset2, int64_t* offset3, int32_t fx, int32_t fy, int32_t fz,
                                      int64_t sx, int64_t sy, int64_t sz, int32_t one) {
  const int32_t key = (fy < fz ? 1 : 0) + 2 * (fx < fz ? 1 : 0) + 4 * (fx < fy ? 1 : 0);
  switch (key) {
    case 1:
      *w0 = one - fx, *w1 = fx - fz, *w2 = fz - fy, *w3 = fy;
      *offset1 = sx, *offset2 = sx + sz, *offset3 = sx + sy + sz;
      break;
    case 3:
      *w0 = one - fz, *w1 = fz - fx, *w2 = fx - fy, *w3 = fy;
      *offset1 = sz, *offset2 = sx + sz, *offset3 = sx + sy + sz;
      break;
    case 4:
      *w0 = one - fy, *w1 = fy - fx, *w2 = fx - fz, *w3 = fz;
      *offset1 = sy, *offset2 = sx + sy, *offset3 = sx + sy + sz;
      break;
    case 6:
      *w0 = one - fy, *w1 = fy - fz, *w2 = fz - fx, *w3 = fx;
      *offset1 = sy, *offset2 = sy + sz, *offset3 = sx + sy + sz;
      break;
    case 7:
      *w0 = one - fz, *w1 = fz - fy, *w2 = fy - fx, *w3 = fx;
      *offset1 = sz, *offset2 = sy + sz, *offset3 = sx + sy + sz;
      break;
    default:  // 0 (and the impossible 2, 5)
      *w0 = one - fx, *w1 = fx - fy, *w2 = fy - fz, *w3 = fz;
      *offset1 = sx, *offset2 = sx + sy, *offset3 = sx + sy + sz;
      break;
  }
}

namespace {

// The two precisions of the interpolation: 8-bit corners are decoded into
// the linear double-gamma domain and the result encoded back; 16-bit
// corners are weighted as they are.
template <bool Wide>
struct Precision {
  static constexpr int32_t kOne = Wide ? kOne16 : kOne8;
  static constexpr int32_t kTop = Wide ? 65280 : 255;
  static Cell CellOf(const int32_t* table, int32_t level, int32_t grid) {
    return Wide ? Cell16(table, level, grid) : Cell8(table, level, grid);
  }
  static int64_t Weighted(int32_t w, const LutBuildInfo* c, int64_t at, const uint32_t* decode) {
    if constexpr (Wide) {
      return (int64_t{w} * Corner<uint16_t>(c, at)) >> 16;
    } else {
      return int64_t{w} * decode[Corner<uint8_t>(c, at)];
    }
  }
  static int32_t Finish3D(int64_t sum, const uint32_t* encode) {
    if constexpr (Wide) {
      return static_cast<int32_t>(sum);
    } else {
      return EncodeDoubleGamma(encode, static_cast<uint32_t>(sum >> 7));
    }
  }
  static int64_t Finish4D(int64_t lower, int64_t upper, int32_t t, const uint32_t* encode) {
    if constexpr (Wide) {
      return ((t * upper) >> 16) + ((lower * (kOne - t)) >> 16);
    } else {
      return EncodeDoubleGamma(encode, static_cast<uint32_t>((upper * t + lower * (kOne - t)) >> 14));
    }
  }
};

template <bool Wide>
void Interpolate3D(int32_t* out, int32_t r, int32_t g, int32_t b, const uint32_t* decode, const uint32_t* encode,
                   const LutBuildInfo* c, const int32_t* index_table) {
  using P = Precision<Wide>;
  const int32_t G = c->gridNum;
  const int64_t inks = c->inkNum;
  const Cell cr = P::CellOf(index_table, r, G), cg = P::CellOf(index_table, g, G), cb = P::CellOf(index_table, b, G);
  const Tetra t = Select(cr.fraction, cg.fraction, cb.fraction, int64_t{G} * G * inks, int64_t{G} * inks, inks, P::kOne);
  const int64_t base = inks * (cb.index + int64_t{G} * (cg.index + int64_t{G} * cr.index));
  for (int64_t ink = 0; ink < inks; ++ink) {
    int64_t sum = 0;
    for (int32_t k = 0; k < 4; ++k) sum += P::Weighted(t.w[k], c, base + t.offset[k] + ink, decode);
    out[ink] = P::Finish3D(sum, encode);
  }
}

// Levels past the top (a duty factor above 1024) are interpolated at the top
// and the process inks (codes 0 to 3) boosted by the Euclidean excess.
template <bool Wide>
void Interpolate4D(int32_t* out, const int32_t* in, const uint32_t* decode, const uint32_t* encode,
                   const LutBuildInfo* c, const int32_t* index_table) {
  using P = Precision<Wide>;
  int32_t levels[4] = {in[0], in[1], in[2], in[3]};
  const int64_t excess = IntegerSqrt(ClampWithExcess(levels, 4, P::kTop));
  const bool exceeded = std::max({in[0], in[1], in[2], in[3]}) > P::kTop;
  const int32_t G = c->gridNum;
  const int64_t inks = c->inkNum;
  const Cell a = P::CellOf(index_table, levels[0], G), b = P::CellOf(index_table, levels[1], G);
  const Cell d = P::CellOf(index_table, levels[2], G), k = P::CellOf(index_table, levels[3], G);
  const Tetra t = Select(a.fraction, b.fraction, d.fraction, int64_t{G} * G * G * inks, int64_t{G} * G * inks,
                         int64_t{G} * inks, P::kOne);
  const int64_t base = inks * (k.index + int64_t{G} * (d.index + int64_t{G} * (b.index + int64_t{G} * a.index)));
  for (int64_t ink = 0; ink < inks; ++ink) {
    int64_t slice[2] = {0, 0};
    for (int32_t s = 0; s < 2; ++s) {
      for (int32_t n = 0; n < 4; ++n) slice[s] += P::Weighted(t.w[n], c, base + t.offset[n] + s * inks + ink, decode);
    }
    int64_t v = P::Finish4D(slice[0], slice[1], k.fraction, encode);
    if (exceeded && BoostsInk(c, int32_t(ink))) v = std::min<int64_t>(P::kTop, (excess + P::kTop) * v / P::kTop);
    out[ink] = static_cast<int32_t>(v);
  }
}

}  // namespace

void Dcls_Interpolate3D(int32_t* out, int32_t r, int32_t g, int32_t b, const uint32_t* decode, const uint32_t* encode,
                        const LutBuildInfo* c, const int32_t* index_table) {
  Interpolate3D<false>(out, r, g, b, decode, encode, c, index_table);
}

void Dcl_Interpolate3D16bit(int32_t* out, int32_t r, int32_t g, int32_t b, const LutBuildInfo* c,
                            const int32_t* index_table) {
  Interpolate3D<true>(out, r, g, b, nullptr, nullptr, c, index_table);
}

void Dcls_Interpolate4D(int32_t* out, int32_t c1, int32_t c2, int32_t c3, int32_t c4, const uint32_t* decode,
                        const uint32_t* encode, const LutBuildInfo* c, const int32_t* index_table) {
  const int32_t levels[4] = {c1, c2, c3, c4};
  Interpolate4D<false>(out, levels, decode, encode, c, index_table);
}

void Dcl_Interpolate4D16bit(int32_t* out, int32_t c1, int32_t c2, int32_t c3, int32_t c4, const LutBuildInfo* c,
                            const int32_t* index_table) {
  const int32_t levels[4] = {c1, c2, c3, c4};
  Interpolate4D<true>(out, levels, nullptr, nullptr, c, index_table);
}

uint32_t* Dcl_RebuildLut(const LutBuildInfo* build, const GrayLutInfo* gray, int32_t ink_element,
                         const uint32_t* decode, const uint32_t* encode, const int32_t* index_table, int32_t grid_num,
                         int32_t* positions_out, const int32_t* given, MemMgr* memory, void* gray_out) {
  if (build == nullptr || decode == nullptr || encode == nullptr || index_table == nullptr || positions_out == nullptr) {
    return nullptr;
  }
  const int32_t dim = build->dimension;
  const int32_t limit = dim == 3 ? kRebuildGrid3DMax : dim == 4 ? kRebuildGrid4DMax : 0;
  if (grid_num < 2 || grid_num > limit || build->data == nullptr || build->inkNum < 1 || build->inkNum > 32 ||
      build->gridNum < 2 || build->gridNum > 32 || (ink_element != 1 && ink_element != 2)) {
    return nullptr;
  }
  if (Dcl_GetRebuildGridPos(positions_out, grid_num, given, dim, ink_element) != 0 ||
      !PositionsUsable(positions_out, grid_num, ink_element)) {
    return nullptr;
  }
  const int32_t inks = build->inkNum;
  const int32_t unit = ink_element == 2 ? Dcl_GetLutUnitSize16BU32(inks) : Dcl_GetLutUnitSizeU32(inks);
  uint64_t points = 1;
  for (int32_t i = 0; i < dim; ++i) points *= uint64_t(grid_num);
  const uint64_t bytes = points * uint64_t(unit) * 4;
  if (bytes > UINT32_MAX - 32) return nullptr;
  auto* lut = static_cast<uint32_t*>(Mgr_AllocMem(memory, static_cast<uint32_t>(bytes)));
  if (lut == nullptr) return nullptr;
  const bool clear_white = build->clearInkPos >= 0 && build->whitePointClear == 1;
  int32_t values[32];
  uint32_t row[32];
  uint32_t* at = lut;
  auto emit = [&](bool white_corner) {
    for (int32_t i = 0; i < inks; ++i) row[i] = static_cast<uint32_t>(values[i]);
    if (white_corner && clear_white) ClearWhite(row, build->clearInkPos);
    Pack(at, row, inks, ink_element);
    at += unit;
  };
  if (dim == 4) {
    int32_t levels[kRebuildGrid4DMax];
    for (int32_t i = 0; i < grid_num; ++i) {
      levels[i] = build->dutyFactor != 1024 ? (build->dutyFactor * positions_out[i] + 512) >> 10 : positions_out[i];
    }
    for (int32_t a = 0; a < grid_num; ++a) {
      for (int32_t b = 0; b < grid_num; ++b) {
        for (int32_t c = 0; c < grid_num; ++c) {
          for (int32_t d = 0; d < grid_num; ++d) {
            if (ink_element == 2) {
              Dcl_Interpolate4D16bit(values, levels[a], levels[b], levels[c], levels[d], build, index_table);
            } else {
              Dcls_Interpolate4D(values, levels[a], levels[b], levels[c], levels[d], decode, encode, build,
                                 index_table);
            }
            emit(a == 0 && b == 0 && c == 0 && d == 0);
          }
        }
      }
    }
    return lut;
  }
  const int32_t last = grid_num - 1;
  for (int32_t r = 0; r < grid_num; ++r) {
    for (int32_t g = 0; g < grid_num; ++g) {
      for (int32_t b = 0; b < grid_num; ++b) {
        if (ink_element == 2) {
          Dcl_Interpolate3D16bit(values, positions_out[r], positions_out[g], positions_out[b], build, index_table);
        } else {
          Dcls_Interpolate3D(values, positions_out[r], positions_out[g], positions_out[b], decode, encode, build,
                             index_table);
        }
        emit(r == last && g == last && b == last);
      }
    }
  }
  if (gray != nullptr && gray_out != nullptr &&
      !ApplyGrayDiagonal(lut, build, gray, ink_element, decode, encode, positions_out, grid_num, gray_out)) {
    return nullptr;
  }
  return lut;
}

namespace {

// A context over a rebuilt 8-bit LUT read byte by byte: its packed rows
// hold the inks in lanes 0, 2, 1, 3 of every word.
LutBuildInfo PackedContext(const uint32_t* lut, int32_t grid_num, int32_t ink_count, int32_t dimension) {
  LutBuildInfo c{};
  c.data = lut;
  c.gridNum = grid_num;
  c.inkNum = (ink_count + 3) / 4 * 4;
  c.dimension = dimension;
  c.dutyFactor = 1024;
  return c;
}

void Unpack(uint8_t* out, const int32_t* lanes, int32_t ink_count) {
  static constexpr int32_t kLane[4] = {0, 2, 1, 3};
  for (int32_t i = 0; i < ink_count; ++i) out[i] = static_cast<uint8_t>(lanes[i - i % 4 + kLane[i % 4]]);
}

}  // namespace

void Dcl_LutInterpolate3D(uint8_t* out, int32_t r, int32_t g, int32_t b, const uint32_t* decode,
                          const uint32_t* encode, const uint32_t* lut, int32_t grid_num, int32_t ink_count,
                          const int32_t* index_table) {
  if (out == nullptr || lut == nullptr || ink_count < 1 || ink_count > 32 || grid_num < 2) return;
  const LutBuildInfo c = PackedContext(lut, grid_num, ink_count, 3);
  int32_t lanes[32] = {};
  Dcls_Interpolate3D(lanes, r, g, b, decode, encode, &c, index_table);
  Unpack(out, lanes, ink_count);
}

void Dcl_LutInterpolate4D(uint8_t* out, int32_t c1, int32_t c2, int32_t c3, int32_t c4, const uint32_t* decode,
                          const uint32_t* encode, const uint32_t* lut, int32_t grid_num, int32_t ink_count,
                          const int32_t* index_table, const ClrMgr* colours) {
  if (out == nullptr || lut == nullptr || ink_count < 1 || ink_count > 32 || grid_num < 2) return;
  LutBuildInfo c = PackedContext(lut, grid_num, ink_count, 4);
  for (int32_t i = 0; i < 32; ++i) c.inkCodes[i] = i < ink_count ? Cgr_GetLutColorCode(colours, i) : -1;
  int32_t lanes[32] = {};
  Dcls_Interpolate4D(lanes, c1, c2, c3, c4, decode, encode, &c, index_table);
  Unpack(out, lanes, ink_count);
}
