// The read accessors of a parsed LUT resource. The parser checked every table
// against its block when it was built, so the accessors only check the
// indexes they are given.

#include "sdk/halftone/resources/parsers/lut_parser.h"

namespace {

const LutTableInfo& colour_of(const LutResParser* p) { return p->inkElement == 1 ? p->colorLut8 : p->colorLut16; }
const LutTableInfo& mono_of(const LutResParser* p) { return p->inkElement == 1 ? p->monoLut8 : p->monoLut16; }

int32_t ink_number(const uint8_t* codes, int32_t count) {
  if (codes == nullptr) return -1;
  for (int32_t i = 0; i < count; ++i) {
    if (codes[i] == 255) return i;
  }
  return count;
}

uint16_t u16_at(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

bool mode_valid(int32_t mode, int32_t index, int32_t inks) {
  if (mode == 0) return true;
  return (mode == 1 || mode == 2) && index >= 0 && index < inks;
}

// The value of ink j after the mode: 0 for the indexed ink in mode 1 and for
// every other ink in mode 2.
bool keeps(int32_t mode, int32_t index, int32_t j) { return !((mode == 1 && j == index) || (mode == 2 && j != index)); }

bool coordinates_valid(const int32_t* c, int32_t n, int32_t grid) {
  for (int32_t i = 0; i < n; ++i) {
    if (c[i] < 0 || c[i] >= grid) return false;
  }
  return true;
}

int64_t node_of(const int32_t* c, int32_t n, int32_t grid) {
  int64_t node = 0;
  for (int32_t i = 0; i < n; ++i) node = node * grid + c[i];
  return node;
}

int32_t colour_8bit(const LutResParser* p, const int32_t* c, int32_t n, int32_t mode, int32_t index, uint8_t* out) {
  if (p == nullptr || out == nullptr) return -1;
  const LutTableInfo& t = p->colorLut8;
  if (t.dimension != n || t.inkCodes == nullptr || t.lutData == nullptr || !coordinates_valid(c, n, t.gridCount) ||
      !mode_valid(mode, index, t.inkCount)) {
    return -1;
  }
  const uint8_t* values = t.lutData + node_of(c, n, t.gridCount) * t.inkCount;
  for (int32_t j = 0; j < t.inkCount; ++j) out[j] = keeps(mode, index, j) ? values[j] : 0;
  return 0;
}

int32_t colour_16bit(const LutResParser* p, const int32_t* c, int32_t n, int32_t mode, int32_t index,
                     const uint32_t* decode, uint16_t* out) {
  if (p == nullptr || out == nullptr) return -1;
  const LutTableInfo& t = colour_of(p);
  if (t.dimension != n || t.inkCodes == nullptr || t.lutData == nullptr || !coordinates_valid(c, n, t.gridCount) ||
      !mode_valid(mode, index, t.inkCount) || (p->inkElement == 1 && decode == nullptr)) {
    return -1;
  }
  const int64_t node = node_of(c, n, t.gridCount);
  for (int32_t j = 0; j < t.inkCount; ++j) {
    if (!keeps(mode, index, j)) {
      out[j] = 0;
    } else if (p->inkElement == 2) {
      out[j] = u16_at(t.lutData + 2 * (node * t.inkCount + j));
    } else {
      out[j] = static_cast<uint16_t>(decode[j * 256 + t.lutData[node * t.inkCount + j]]);
    }
  }
  return 0;
}

int32_t rebuild_grid(const int32_t* grid, int32_t grid_count, int32_t* count, int32_t* values) {
  if (count != nullptr) *count = grid_count;
  if (values != nullptr && grid_count > 0 && grid != nullptr) {
    for (int32_t i = 0; i < grid_count && i < kLutRebuildMax; ++i) values[i] = grid[i];
  }
  return 0;
}

}  // namespace

int32_t Rsc_GetLutColorDimension(const LutResParser* p) { return p == nullptr ? -1 : colour_of(p).dimension; }
int32_t Rsc_GetLutColorGridNum(const LutResParser* p) { return p == nullptr ? -1 : colour_of(p).gridCount; }

int32_t Rsc_GetLutColorInkCode(const LutResParser* p, int32_t position) {
  if (p == nullptr) return -1;
  const LutTableInfo& t = colour_of(p);
  if (t.inkCodes == nullptr || position < 0 || position >= t.inkCount) return -1;
  return t.inkCodes[position];
}

int32_t Rsc_GetLutColorInkNum(const LutResParser* p) {
  return p == nullptr ? -1 : ink_number(colour_of(p).inkCodes, colour_of(p).inkCount);
}

int32_t Rsc_GetLutColorGridPos(const LutResParser* p, int32_t position) {
  if (p == nullptr || (p->inkElement != 1 && p->inkElement != 2)) return -1;
  const LutTableInfo& t = colour_of(p);
  if (t.gridPositions == nullptr || position < 0 || position >= t.gridCount) return -1;
  return p->inkElement == 1 ? t.gridPositions[position] : u16_at(t.gridPositions + 2 * position);
}

int32_t Rsc_GetLutColor3dLut(const LutResParser* p, int32_t r, int32_t g, int32_t b, int32_t mode, int32_t index,
                             uint8_t* out) {
  const int32_t c[3] = {r, g, b};
  return colour_8bit(p, c, 3, mode, index, out);
}

int32_t Rsc_GetLutColor3dLut16bit(const LutResParser* p, int32_t r, int32_t g, int32_t b, int32_t mode, int32_t index,
                                  const uint32_t* decode, uint16_t* out) {
  const int32_t c[3] = {r, g, b};
  return colour_16bit(p, c, 3, mode, index, decode, out);
}

int32_t Rsc_GetLutColor4dLut(const LutResParser* p, int32_t c, int32_t m, int32_t y, int32_t k, int32_t mode,
                             int32_t index, uint8_t* out) {
  const int32_t v[4] = {c, m, y, k};
  return colour_8bit(p, v, 4, mode, index, out);
}

int32_t Rsc_GetLutColor4dLut16bit(const LutResParser* p, int32_t c, int32_t m, int32_t y, int32_t k, int32_t mode,
                                  int32_t index, const uint32_t* decode, uint16_t* out) {
  const int32_t v[4] = {c, m, y, k};
  return colour_16bit(p, v, 4, mode, index, decode, out);
}

int32_t Rsc_GetLutMonoLut(const LutResParser* p, int32_t grid, uint8_t* out) {
  if (p == nullptr) return -1;
  const LutTableInfo& t = p->monoLut8;
  if (t.lutData == nullptr || grid < 0 || grid >= t.gridCount) return -1;
  if (out != nullptr) {
    for (int32_t j = 0; j < t.inkCount; ++j) out[j] = t.lutData[static_cast<int64_t>(grid) * t.inkCount + j];
  }
  return 0;
}

int32_t Rsc_GetLutMonoLut16bit(const LutResParser* p, int32_t grid, const uint32_t* decode, uint16_t* out) {
  if (p == nullptr || (p->inkElement != 1 && p->inkElement != 2)) return -1;
  const LutTableInfo& t = mono_of(p);
  if (t.lutData == nullptr || grid < 0 || grid >= t.gridCount || out == nullptr ||
      (p->inkElement == 1 && decode == nullptr)) {
    return -1;
  }
  for (int32_t j = 0; j < t.inkCount; ++j) {
    const int64_t at = static_cast<int64_t>(grid) * t.inkCount + j;
    out[j] = p->inkElement == 2 ? u16_at(t.lutData + 2 * at) : static_cast<uint16_t>(decode[j * 256 + t.lutData[at]]);
  }
  return 0;
}

int32_t Rsc_GetLutMonoDimension(const LutResParser* p) { return p == nullptr ? -1 : mono_of(p).dimension; }
int32_t Rsc_GetLutMonoGridNum(const LutResParser* p) { return p == nullptr ? -1 : mono_of(p).gridCount; }

int32_t Rsc_GetLutMonoInkCode(const LutResParser* p, int32_t index) {
  if (p == nullptr) return -1;
  return index >= 0 && index < mono_of(p).inkCount ? 0 : -1;
}

int32_t Rsc_GetLutMonoInkNum(const LutResParser* p) {
  if (p == nullptr) return -1;
  return mono_of(p).inkCount > 0 ? 1 : -1;
}

int32_t Rsc_GetLutMonoGridPos(const LutResParser* p, int32_t position) {
  if (p == nullptr || (p->inkElement != 1 && p->inkElement != 2)) return -1;
  const LutTableInfo& t = mono_of(p);
  if (position < 0 || position >= t.gridCount) return -1;
  if (t.gridPositions == nullptr) return 0;
  return p->inkElement == 1 ? t.gridPositions[position] : u16_at(t.gridPositions + 2 * position);
}

int32_t Rsc_GetLut16GrayDimension(const LutResParser* p) { return p == nullptr ? -1 : p->gray16.dimension; }
int32_t Rsc_GetLut16GrayUnitSize(const LutResParser* p) { return p == nullptr ? -1 : p->gray16.unitSize; }
int32_t Rsc_GetLut16GrayGridNum(const LutResParser* p) { return p == nullptr ? -1 : p->gray16.gridCount; }
int32_t Rsc_GetLut16GrayGamma(const LutResParser* p) { return p == nullptr ? -1 : p->gray16.gamma; }
int32_t Rsc_GetLut16GrayMaxValue(const LutResParser* p) { return p == nullptr ? -1 : p->gray16.maxValue; }

int32_t Rsc_GetLut16GrayInkCode(const LutResParser* p, int32_t position) {
  if (p == nullptr || p->gray16.inkCodes == nullptr || position < 0 || position >= p->gray16.unitSize) return -1;
  return p->gray16.inkCodes[position];
}

int32_t Rsc_GetLut16GrayInkNum(const LutResParser* p) {
  return p == nullptr ? -1 : ink_number(p->gray16.inkCodes, p->gray16.unitSize);
}

int32_t Rsc_GetLut16GrayGridPos(const LutResParser* p, int32_t position) {
  if (p == nullptr || p->gray16.gridPositions == nullptr || position < 0 || position >= p->gray16.gridCount) return -1;
  return p->gray16.gridPositions[position];
}

int32_t Rsc_GetLut16GrayLut(const LutResParser* p, int32_t grid, int32_t mode, int32_t index, int32_t* out) {
  if (p == nullptr || out == nullptr) return -1;
  const LutGrayTable& t = p->gray16;
  if (t.lutData == nullptr || t.inkCodes == nullptr || grid < 0 || grid >= t.gridCount ||
      (p->inkElement != 1 && p->inkElement != 2)) {
    return -1;
  }
  const int32_t inks = ink_number(t.inkCodes, t.unitSize);
  if (inks > colour_of(p).inkCount || !mode_valid(mode, index, inks)) return -1;
  for (int32_t j = 0; j < inks; ++j) {
    out[j] = keeps(mode, index, j) ? u16_at(t.lutData + 2 * (static_cast<int64_t>(grid) * t.unitSize + j)) : 0;
  }
  return 0;
}

int32_t Rsc_GetLutColorDblGamma0(const LutResParser* p) { return p == nullptr ? -1 : p->colorDblGamma0; }
int32_t Rsc_GetLutColorDblGamma255(const LutResParser* p) { return p == nullptr ? -1 : p->colorDblGamma255; }
int32_t Rsc_GetLutMonoDblGamma0(const LutResParser* p) { return p == nullptr ? -1 : p->monoDblGamma0; }
int32_t Rsc_GetLutMonoDblGamma255(const LutResParser* p) { return p == nullptr ? -1 : p->monoDblGamma255; }
int32_t Rsc_GetLutGamma(const LutResParser* p) { return p == nullptr ? -1 : p->lutGamma; }
int32_t Rsc_GetLutMNVLGamma(const LutResParser* p) { return p == nullptr ? -1 : p->mnvlLut.gamma; }
int32_t Rsc_GetLutMNVLDimension(const LutResParser* p) { return p == nullptr ? -1 : p->mnvlLut.dimension; }
int32_t Rsc_GetLutMNVLGridNum(const LutResParser* p) { return p == nullptr ? -1 : p->mnvlLut.gridCount; }

int32_t Rsc_GetLutMNVLInkCode(const LutResParser* p, int32_t position) {
  if (p == nullptr || p->mnvlLut.inkCodes == nullptr || position < 0 || position >= p->mnvlLut.inkCount) return -1;
  return p->mnvlLut.inkCodes[position];
}

int32_t Rsc_GetLutMNVLGridPos(const LutResParser* p, int32_t position) {
  if (p == nullptr || p->mnvlLut.gridPositions == nullptr || position < 0 || position >= p->mnvlLut.gridCount) {
    return -1;
  }
  return p->mnvlLut.gridPositions[position];
}

int32_t Rsc_GetLutMNVLLut(const LutResParser* p, int32_t grid, int32_t* out) {
  if (p == nullptr || out == nullptr) return -1;
  const LutMnvlTable& m = p->mnvlLut;
  if (m.dimension != 1 || m.inkCodes == nullptr || m.lutData == nullptr || grid < 0 || grid >= m.gridCount) return -1;
  const int32_t inks = ink_number(m.inkCodes, m.inkCount);
  for (int32_t j = 0; j < inks; ++j) out[j] = u16_at(m.lutData + 2 * (static_cast<int64_t>(grid) * m.inkCount + j));
  return 0;
}

int32_t Rsc_GetLutMNVLInkNum(const LutResParser* p) {
  return p == nullptr ? -1 : ink_number(p->mnvlLut.inkCodes, p->mnvlLut.inkCount);
}

int32_t Rsc_GetLutMNVLTotalInkDuty(const LutResParser* p) {
  return p == nullptr || p->mnvlTotalInkDuty <= 0 ? -1 : p->mnvlTotalInkDuty;
}

int32_t Rsc_GetLutMNVLMaxValue(const LutResParser* p) {
  return p == nullptr || p->mnvlLut.maxValue <= 0 ? -1 : p->mnvlLut.maxValue;
}

int32_t Rsc_GetLutMNVLColorControlParam(const LutResParser* p, int32_t tone[3][6], int32_t rate[3][6]) {
  if (p == nullptr || tone == nullptr || rate == nullptr || p->mnvlLut.inkCodes == nullptr) return -1;
  const int32_t inks = ink_number(p->mnvlLut.inkCodes, p->mnvlLut.inkCount);
  int32_t fours_and_fives = 0;
  for (int32_t i = 0; i < inks; ++i) {
    if (p->mnvlLut.inkCodes[i] == 4 || p->mnvlLut.inkCodes[i] == 5) ++fours_and_fives;
  }
  // Item types 1, 2, 3 without the light inks 4 and 5, else 4, 5, 3; slots
  // of ctcnTone and ctcnRate are types 3, 4, 5, 1, 2.
  int slots[3];
  if (fours_and_fives == 0) {
    slots[0] = 3;
    slots[1] = 4;
    slots[2] = 0;
  } else if (fours_and_fives == 2) {
    slots[0] = 1;
    slots[1] = 2;
    slots[2] = 0;
  } else {
    return -1;
  }
  for (int i = 0; i < 3; ++i) {
    const int32_t* t = p->ctcnTone[slots[i]];
    const int32_t* r = p->ctcnRate[slots[i]];
    const int32_t values[6] = {t[2], t[0], t[3], t[1], p->ctcnRange[i][0], p->ctcnRange[i][1]};
    const int32_t rates[6] = {r[4], r[2], r[5], r[3], r[1], r[0]};
    for (int j = 0; j < 6; ++j) {
      tone[i][j] = values[j];
      rate[i][j] = rates[j];
    }
  }
  return 0;
}

int32_t Rsc_GetLutMNVLCtcnNum(const LutResParser* p) { return p == nullptr || p->ctcnNum <= 0 ? -1 : p->ctcnNum; }

int32_t Rsc_GetLutMNVLCtcnIncAndDecRate(const LutResParser* p) {
  return p == nullptr || p->ctcnIncAndDecRate < 0 ? -1 : p->ctcnIncAndDecRate;
}

int32_t Rsc_GetColorRebGrid(const LutResParser* p, int32_t* count, int32_t* values) {
  if (p == nullptr || (p->inkElement != 1 && p->inkElement != 2)) return -1;
  return rebuild_grid(colour_of(p).rebuildGrid, colour_of(p).rebuildGridCount, count, values);
}

int32_t Rsc_GetMonoRebGrid(const LutResParser* p, int32_t* count, int32_t* values) {
  if (p == nullptr || (p->inkElement != 1 && p->inkElement != 2)) return -1;
  return rebuild_grid(mono_of(p).rebuildGrid, mono_of(p).rebuildGridCount, count, values);
}

int32_t Rsc_GetMNVLRebGrid(const LutResParser* p, int32_t* count, int32_t* values) {
  if (p == nullptr) return -1;
  return rebuild_grid(p->mnvlLut.rebuildGrid, p->mnvlLut.rebuildGridCount, count, values);
}
