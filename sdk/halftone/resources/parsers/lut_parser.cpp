#include "sdk/halftone/resources/parsers/lut_parser.h"

#include <cstring>
#include <initializer_list>

#include "sdk/halftone/resources/engine_services/engine_services.h"
#include "sdk/halftone/resources/manager/res_mgr.h"

namespace {

constexpr int32_t kMaxValueCodes[4] = {4080, 4095, 255, 65280};

enum Tag { kClut, kMlut, kEgry, kCdbg, kMdbg, kGama, kEncd, kInkd, kMnvl, kCtcn, kWlut, kWmlt, kTagCount };
const char kTagNames[kTagCount][5] = {"clut", "mlut", "egry", "cdbg", "mdbg", "gama",
                                      "encd", "inkd", "mnvl", "ctcn", "wlut", "wmlt"};

// Why a tag did not give a table: its own check failed (the table does not
// count, the parse goes on), or the block is malformed (the parse is refused).
enum class TagResult { ok, failed, refused };

void clear_table(LutTableInfo& t) {
  t = LutTableInfo{-1, -1, -1, -1, -1, nullptr, nullptr, nullptr, nullptr};
}

int32_t* copy_rebuild_grid(const int32_t* area, int32_t* count, MemMgr* memory) {
  auto* grid = static_cast<int32_t*>(Mgr_AllocMem(memory, sizeof(int32_t) * kLutRebuildMax));
  if (grid == nullptr) return nullptr;
  *count = area != nullptr ? area[0] : -1;
  for (int32_t i = 0; i < kLutRebuildMax; ++i) grid[i] = area != nullptr ? area[i + 1] : -1;
  return grid;
}

uint32_t position(const uint8_t* at, uint32_t width) {
  return width == 2 ? static_cast<uint32_t>(at[0] | (at[1] << 8)) : at[0];
}

// Start at 0, end at full scale, never decrease.
bool positions_valid(const uint8_t* positions, uint32_t count, uint32_t width, uint32_t top) {
  if (count == 0 || position(positions, width) != 0 || position(positions + (count - 1) * width, width) != top) {
    return false;
  }
  for (uint32_t i = 1; i < count; ++i) {
    if (position(positions + i * width, width) < position(positions + (i - 1) * width, width)) return false;
  }
  return true;
}

struct Parse {
  RscBlock block;
  RscCompareMemoryFunc compare_memory;
  MemMgr* memory;
  const int32_t* rebuild;
  LutResParser* p;
  uint64_t tag[kTagCount];
  bool present[kTagCount];

  TagResult color_table(uint64_t t, uint32_t width, LutTableInfo& info) {
    if (!block.Has(t, 7)) return TagResult::refused;
    info.dimension = block.U8(t + 4);
    info.inkCount = block.U8(t + 5);
    info.attribute = block.U8(t + 6);
    info.rebuildGrid = copy_rebuild_grid(rebuild, &info.rebuildGridCount, memory);
    if (info.rebuildGrid == nullptr) return TagResult::refused;
    const uint32_t d = static_cast<uint32_t>(info.dimension);
    if (d != 3 && d != 4) {
      QRT_CPR_SetErrorInfo(RSC_LUT_ERR_DIMENSION);
      return TagResult::failed;
    }
    if (!block.Has(t + 7, d)) return TagResult::refused;
    const uint32_t g = block.U8(t + 7);
    for (uint32_t axis = 1; axis < d; ++axis) {
      if (block.U8(t + 7 + axis) != g) {
        QRT_CPR_SetErrorInfo(RSC_LUT_ERR_GRID_COUNTS);
        return TagResult::failed;
      }
    }
    const uint64_t codes = t + 7 + d;
    const uint64_t lists = codes + static_cast<uint64_t>(info.inkCount);
    const uint64_t list_bytes = static_cast<uint64_t>(g) * width;
    uint64_t nodes = 1;
    for (uint32_t axis = 0; axis < d; ++axis) nodes *= g;
    const uint64_t data = lists + d * list_bytes;
    if (!block.Has(codes, info.inkCount) || !block.Has(lists, d * list_bytes) ||
        !block.Has(data, nodes * static_cast<uint64_t>(info.inkCount) * width)) {
      return TagResult::refused;
    }
    info.gridCount = static_cast<int32_t>(g);
    info.inkCodes = block.data + codes;
    info.gridPositions = block.data + lists;
    for (uint32_t axis = 1; axis < d; ++axis) {
      if (compare_memory(block.data + lists, block.data + lists + axis * list_bytes, static_cast<uint32_t>(list_bytes)) !=
          0) {
        QRT_CPR_SetErrorInfo(RSC_LUT_ERR_GRID_LISTS);
        return TagResult::failed;
      }
    }
    if (!positions_valid(block.data + lists, g, width, width == 2 ? 0xFF00 : 0xFF)) {
      QRT_CPR_SetErrorInfo(RSC_LUT_ERR_GRID_POSITIONS);
      return TagResult::failed;
    }
    info.lutData = block.data + data;
    return TagResult::ok;
  }

  TagResult mono_table(uint64_t t, uint32_t width, LutTableInfo& info) {
    if (!block.Has(t, 8)) return TagResult::refused;
    info.dimension = block.U8(t + 4);
    info.inkCount = block.U8(t + 5);
    info.attribute = block.U8(t + 6);
    info.gridCount = block.U8(t + 7);
    info.rebuildGrid = copy_rebuild_grid(rebuild, &info.rebuildGridCount, memory);
    if (info.rebuildGrid == nullptr) return TagResult::refused;
    const uint64_t g = static_cast<uint64_t>(info.gridCount);
    const uint64_t data = t + 8 + g * width;
    if (!block.Has(t + 8, g * width) || !block.Has(data, g * static_cast<uint64_t>(info.inkCount) * width)) {
      return TagResult::refused;
    }
    info.gridPositions = block.data + t + 8;
    info.lutData = block.data + data;
    if (!positions_valid(info.gridPositions, static_cast<uint32_t>(g), width, width == 2 ? 0xFF00 : 0xFF)) {
      QRT_CPR_SetErrorInfo(RSC_LUT_ERR_MONO_POSITIONS);
      return TagResult::failed;
    }
    return TagResult::ok;
  }

  // The single-axis tables ("egry", "mnvl"): ink codes, then one byte per
  // grid position, then a 16-bit value per ink and position, all inside the
  // block.
  bool single_axis(uint64_t codes, int32_t inks, int32_t grid, const uint8_t** ink_codes, const uint8_t** positions,
                   const uint8_t** data) const {
    const uint64_t n = static_cast<uint64_t>(inks);
    const uint64_t g = static_cast<uint64_t>(grid);
    if (!block.Has(codes, n) || !block.Has(codes + n, g) || !block.Has(codes + n + g, g * n * 2)) return false;
    *ink_codes = block.data + codes;
    *positions = block.data + codes + n;
    *data = block.data + codes + n + g;
    return true;
  }

  // "egry": refused outright on its own errors.
  bool gray_table(uint64_t t) {
    LutGrayTable& gray = p->gray16;
    if (!block.Has(t, 14)) return false;
    gray.dimension = block.U8(t + 4);
    gray.unitSize = block.U8(t + 5);
    gray.attribute = block.U8(t + 6);
    gray.gridCount = block.U8(t + 7);
    gray.gamma = block.S16(t + 8);
    const uint32_t code = block.U8(t + 11);
    if (code > 3) {
      QRT_CPR_SetErrorInfo(RSC_LUT_ERR_GRAY_CODE);
      return false;
    }
    gray.maxValue = kMaxValueCodes[code];
    if (!single_axis(t + 14, gray.unitSize, gray.gridCount, &gray.inkCodes, &gray.gridPositions, &gray.lutData)) {
      return false;
    }
    if (!positions_valid(gray.gridPositions, static_cast<uint32_t>(gray.gridCount), 1, 0xFF)) {
      QRT_CPR_SetErrorInfo(RSC_LUT_ERR_GRAY_POSITIONS);
      gray.lutData = nullptr;
      return false;
    }
    return true;
  }

  bool ink_duty(uint64_t t) {
    if (!present[kInkd]) {
      p->mnvlTotalInkDuty = -1;
      return true;
    }
    if (!block.Has(t, 6)) return false;
    const uint32_t n = block.U8(t + 5);
    if (n == 0 || !block.Has(t + 6, 3ull * n)) return false;
    for (uint32_t i = 0; i < n; ++i) {
      if (block.U8(t + 6 + i) == 20) {
        p->mnvlTotalInkDuty = block.S16(t + 6 + n + 2ull * i);
        return true;
      }
    }
    return false;
  }

  bool monoveil(uint64_t t) {
    LutMnvlTable& m = p->mnvlLut;
    m.rebuildGrid = copy_rebuild_grid(rebuild, &m.rebuildGridCount, memory);
    if (m.rebuildGrid == nullptr || !block.Has(t, 15)) return false;
    m.dimension = block.U8(t + 4);
    if (m.dimension != 1) {
      QRT_CPR_SetErrorInfo(RSC_LUT_ERR_GRAY_CODE);
      return false;
    }
    m.inkCount = block.U8(t + 5);
    m.gridCount = block.S16(t + 7);
    m.gamma = block.S16(t + 9);
    const uint32_t code = block.U8(t + 12);
    if (m.inkCount > 12 || m.gamma <= 0 || code > 3 || m.gridCount < 0) return false;
    m.maxValue = kMaxValueCodes[code];
    return single_axis(t + 15, m.inkCount, m.gridCount, &m.inkCodes, &m.gridPositions, &m.lutData);
  }

  static int slot_of(uint32_t type) {
    switch (type) {
      case 3:
        return 0;
      case 4:
        return 1;
      case 5:
        return 2;
      case 1:
        return 3;
      case 2:
        return 4;
      default:
        return -1;
    }
  }

  bool tone_control(uint64_t t) {
    if (!present[kCtcn]) return true;
    if (!block.Has(t, 8)) return false;
    const uint32_t n = block.U8(t + 4);
    const uint32_t tones = block.U8(t + 6);
    const uint32_t mode = block.U8(t + 7);
    if (tones != 4) return false;
    const uint64_t ranges = t + 8 + n;
    const uint64_t tone_records = ranges + 12;
    const uint64_t rate_records = tone_records + 8ull * n;
    if (!block.Has(t + 8, n) || !block.Has(ranges, 12) || !block.Has(tone_records, 8ull * n) ||
        !block.Has(rate_records, 12ull * n)) {
      return false;
    }
    for (int r = 0; r < 3; ++r) {
      if (block.S16(ranges + 4 * r) != 75 || block.S16(ranges + 4 * r + 2) != -75) return false;
      p->ctcnRange[r][0] = -75;
      p->ctcnRange[r][1] = 75;
    }
    p->ctcnIncAndDecRate = static_cast<int32_t>(mode);
    p->ctcnNum = static_cast<int32_t>(tones);
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t type = block.U8(t + 8 + k);
      int range = -1;
      if (type == 1 || type == 4) range = 0;
      if (type == 2 || type == 5) range = 1;
      if (type == 3) range = 2;
      if (range < 0) {
        const bool skipped = type == 0 || (type >= 7 && type <= 16) || type == 20 || type == 21 || type == 23;
        if (skipped) continue;
        return false;
      }
      const int slot = slot_of(type);
      for (int j = 0; j < 4; ++j) {
        const int32_t v = block.S16(tone_records + 8ull * k + 2 * j);
        if (v < p->ctcnRange[range][0] || v > p->ctcnRange[range][1]) return false;
        p->ctcnTone[slot][j] = v;
      }
      for (int j = 0; j < 6; ++j) p->ctcnRate[slot][j] = block.S16(rate_records + 12ull * k + 2 * j);
      if ((mode == 1 || mode == 2) && p->ctcnRate[slot][2] != 0) return false;
    }
    return true;
  }

  // The rebuild levels index a 256-entry table and divide by their steps.
  bool rebuild_grid_valid() const {
    if (rebuild == nullptr || rebuild[0] <= 0) return true;
    const int32_t count = rebuild[0];
    const int32_t top = p->inkElement == 2 ? 65280 : 255;
    if (count > kLutRebuildMax || rebuild[1] != 0 || rebuild[count] != top) return false;
    for (int32_t i = 2; i <= count; ++i) {
      if (rebuild[i] <= rebuild[i - 1]) return false;
    }
    return true;
  }
};

}  // namespace

LutResParser* Rsc_CreateLutResParser(const uint8_t* data, uint32_t size, const int32_t* rebuild_grid,
                                     RscCompareNFunc compare, RscAtoiFunc atoi, RscCompareMemoryFunc compare_memory,
                                     MemMgr* memory) {
  if (data == nullptr || compare == nullptr || atoi == nullptr || compare_memory == nullptr) return nullptr;
  Parse parse{};
  parse.block = RscBlock{data, size};
  parse.compare_memory = compare_memory;
  parse.memory = memory;
  parse.rebuild = rebuild_grid;
  const RscBlock& block = parse.block;
  if (!block.Has(0, 24) || block.U8(0) != 'T' || block.U8(1) != 'V') {
    QRT_CPR_SetErrorInfo(RSC_LUT_ERR_NOT_LUT);
    return nullptr;
  }
  const uint64_t tags = block.U32(20);
  if (!block.Has(24, 8 * tags)) {
    QRT_CPR_SetErrorInfo(RSC_LUT_ERR_NOT_LUT);
    return nullptr;
  }
  for (uint64_t i = 0; i < tags; ++i) {
    const uint64_t entry = 24 + 8 * i;
    const uint64_t offset = block.U32(entry + 4);
    for (int t = 0; t < kTagCount; ++t) {
      if (compare(block.Text(entry), kTagNames[t], 4) != 0) continue;
      if (block.Has(offset, 4) && compare(block.Text(offset), kTagNames[t], 4) == 0) {
        parse.tag[t] = offset;
        parse.present[t] = true;
      }
    }
  }

  auto* p = static_cast<LutResParser*>(Mgr_AllocMem(memory, sizeof(LutResParser)));
  if (p == nullptr) return nullptr;
  parse.p = p;
  char version[5] = {};
  std::memcpy(version, data + 16, 4);
  if (atoi(version) != 5100) {
    QRT_CPR_SetErrorInfo(RSC_LUT_ERR_VERSION);
    return nullptr;
  }
  for (LutTableInfo* t : {&p->colorLut8, &p->colorLut16, &p->monoLut8, &p->monoLut16}) clear_table(*t);
  p->gray16 = LutGrayTable{-1, -1, -1, -1, -1, -1, nullptr, nullptr, nullptr};
  p->colorDblGamma0 = p->colorDblGamma255 = p->monoDblGamma0 = p->monoDblGamma255 = p->lutGamma = -1;

  // Colour and monochrome tables: a table whose own check fails does not
  // count, and a failed monochrome table is no longer readable either.
  bool counts[kTagCount] = {};
  struct TableTag {
    Tag tag;
    LutTableInfo* info;
    uint32_t width;
    bool colour;
  };
  for (const TableTag& t : {TableTag{kClut, &p->colorLut8, 1, true}, TableTag{kWlut, &p->colorLut16, 2, true},
                            TableTag{kMlut, &p->monoLut8, 1, false}, TableTag{kWmlt, &p->monoLut16, 2, false}}) {
    if (!parse.present[t.tag]) continue;
    const TagResult result = t.colour ? parse.color_table(parse.tag[t.tag], t.width, *t.info)
                                      : parse.mono_table(parse.tag[t.tag], t.width, *t.info);
    if (result == TagResult::refused) {
      QRT_CPR_SetErrorInfo(RSC_LUT_ERR_NOT_LUT);
      return nullptr;
    }
    counts[t.tag] = result == TagResult::ok;
    if (result == TagResult::failed && !t.colour) clear_table(*t.info);
  }

  const bool clut = counts[kClut];
  const bool wlut = counts[kWlut];
  const bool mlut = counts[kMlut];
  const bool wmlt = counts[kWmlt];
  const bool mnvl = parse.present[kMnvl];
  if (wlut && !clut && !mlut && !mnvl) {
    p->inkElement = 2;
    clear_table(p->colorLut8);
    clear_table(p->monoLut8);
  } else if (clut && !wlut && !wmlt && !mnvl) {
    p->inkElement = 1;
    clear_table(p->colorLut16);
    clear_table(p->monoLut16);
  } else if (mnvl && !clut && !wlut && !mlut && !wmlt) {
    p->inkElement = 2;
    for (LutTableInfo* t : {&p->colorLut8, &p->colorLut16, &p->monoLut8, &p->monoLut16}) clear_table(*t);
  } else {
    return nullptr;
  }
  if (!parse.rebuild_grid_valid()) {
    QRT_CPR_SetErrorInfo(RSC_LUT_ERR_GRID_POSITIONS);
    return nullptr;
  }

  if (parse.present[kEgry] && !parse.gray_table(parse.tag[kEgry])) return nullptr;
  struct GammaTag {
    Tag tag;
    int32_t* at0;
    int32_t* at255;
  };
  for (const GammaTag& g : {GammaTag{kCdbg, &p->colorDblGamma0, &p->colorDblGamma255},
                            GammaTag{kMdbg, &p->monoDblGamma0, &p->monoDblGamma255}}) {
    if (!parse.present[g.tag]) continue;
    if (!block.Has(parse.tag[g.tag], 8)) return nullptr;
    *g.at0 = block.S16(parse.tag[g.tag] + 4);
    *g.at255 = block.S16(parse.tag[g.tag] + 6);
  }
  if (parse.present[kGama]) {
    if (!block.Has(parse.tag[kGama], 6)) return nullptr;
    p->lutGamma = block.S16(parse.tag[kGama] + 4);
  }
  if (mnvl) {
    if (!parse.ink_duty(parse.tag[kInkd]) || !parse.monoveil(parse.tag[kMnvl]) ||
        !parse.tone_control(parse.tag[kCtcn])) {
      return nullptr;
    }
  }
  if (parse.present[kEgry] && parse.present[kGama] && p->gray16.gamma != p->lutGamma) {
    QRT_CPR_SetErrorInfo(RSC_LUT_ERR_GAMMA);
    return nullptr;
  }
  return p;
}

LutReadInfo* Rsc_GetLutReadInfo(int32_t number, RscCompareNFunc compare, RscResMgr* resources, MemMgr* memory) {
  if (compare == nullptr) return nullptr;
  uint32_t size = 0;
  const uint8_t* block = Rsc_GetResource(resources, static_cast<uint32_t>(number), 2, &size);
  if (block == nullptr) return nullptr;
  auto* info = static_cast<LutReadInfo*>(Mgr_AllocMem(memory, sizeof(LutReadInfo)));
  if (info == nullptr) return nullptr;
  info->areaCount = -1;
  for (int32_t i = 0; i < kLutMaxAreas; ++i) {
    info->lutNumbers[i] = -1;
    info->rebuildGrids[i] = static_cast<int32_t*>(Mgr_AllocMem(memory, sizeof(int32_t) * (kLutRebuildMax + 1)));
    if (info->rebuildGrids[i] == nullptr) return nullptr;
    for (int32_t j = 0; j <= kLutRebuildMax; ++j) info->rebuildGrids[i][j] = -1;
  }
  if (size >= 2 && compare(reinterpret_cast<const char*>(block), "TV", 2) == 0) {
    info->areaCount = 1;
    info->lutNumbers[0] = number;
    return info;
  }
  if (size >= 2 && compare(reinterpret_cast<const char*>(block), "tv", 2) == 0) {
    return Rsc_CreateLutChgResParser(block, size, info) == 0 ? info : nullptr;
  }
  QRT_CPR_SetErrorInfo(RSC_LUT_ERR_NOT_LUT);
  return nullptr;
}

int32_t Rsc_CreateLutChgResParser(const uint8_t* data, uint32_t size, LutReadInfo* info) {
  if (data == nullptr || info == nullptr) return -1;
  const RscBlock block{data, size};
  if (!block.Has(0, 16) || block.S32(8) != 1) return -1;
  const int32_t table = block.S32(12);
  if (table < 0 || !block.Has(static_cast<uint64_t>(table), 4)) return -1;
  const int32_t count = block.S32(static_cast<uint64_t>(table));
  if (count < 1 || count > kLutMaxAreas || !block.Has(static_cast<uint64_t>(table) + 4, 4ull * count)) return -1;
  int32_t previous = -1;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t record = block.S32(static_cast<uint64_t>(table) + 4 + 4ull * i);
    if (record < 0 || !block.Has(static_cast<uint64_t>(record), 4)) return -1;
    const int32_t n = block.S16(static_cast<uint64_t>(record) + 2);
    if (n < 1 || n > kLutRebuildMax || (previous >= 0 && n != previous)) return -1;
    if (!block.Has(static_cast<uint64_t>(record) + 4, 4ull * n)) return -1;
    previous = n;
    info->lutNumbers[i] = block.S16(static_cast<uint64_t>(record));
    info->rebuildGrids[i][0] = n;
    for (int32_t j = 0; j < n; ++j) info->rebuildGrids[i][j + 1] = block.S32(static_cast<uint64_t>(record) + 4 + 4ull * j);
  }
  info->areaCount = count;
  return 0;
}

LutResParser** Rsc_CreateMultipleAreaLutResParser(const LutReadInfo* info, RscResMgr* resources, MemMgr* memory,
                                                  RscCompareNFunc compare, RscAtoiFunc atoi,
                                                  RscCompareMemoryFunc compare_memory, int32_t* mnvl_flag) {
  if (info == nullptr || info->areaCount < 1 || info->areaCount > kLutMaxAreas) return nullptr;
  auto** parsers = static_cast<LutResParser**>(Mgr_AllocMem(memory, sizeof(LutResParser*) * info->areaCount));
  if (parsers == nullptr) return nullptr;
  int32_t with_mnvl = 0;
  for (int32_t i = 0; i < info->areaCount; ++i) {
    parsers[i] = nullptr;
    for (int32_t j = 0; j < i; ++j) {
      if (info->lutNumbers[j] == info->lutNumbers[i]) {
        parsers[i] = parsers[j];
        break;
      }
    }
    if (parsers[i] == nullptr) {
      uint32_t size = 0;
      const uint8_t* block = Rsc_GetResource(resources, static_cast<uint32_t>(info->lutNumbers[i]), 1, &size);
      if (block == nullptr) return nullptr;
      parsers[i] = Rsc_CreateLutResParser(block, size, info->rebuildGrids[i], compare, atoi, compare_memory, memory);
      if (parsers[i] == nullptr) return nullptr;
    }
    if (parsers[i]->mnvlLut.lutData != nullptr) ++with_mnvl;
  }
  if (with_mnvl != 0 && with_mnvl != info->areaCount) return nullptr;
  if (mnvl_flag != nullptr) *mnvl_flag = with_mnvl != 0 ? 1 : 0;
  return parsers;
}

int32_t Rsc_GetLutChgResAreaNum(const LutReadInfo* info) { return info == nullptr ? 0 : info->areaCount; }

int32_t Rsc_GetLutRscInkElement(const LutResParser* parser) { return parser == nullptr ? -1 : parser->inkElement; }

int32_t Rsc_DeleteLutReadInfo(LutReadInfo* info, MemMgr* memory) {
  if (info == nullptr) return RSC_LUT_ERR_DELETE_INFO;
  for (int32_t* grid : info->rebuildGrids) {
    if (const int32_t result = Mgr_FreeMem(memory, grid); result != 0) return result;
  }
  return Mgr_FreeMem(memory, info);
}

int32_t Rsc_DeleteLutResParser(LutResParser* parser, MemMgr* memory) {
  if (parser == nullptr) return RSC_LUT_ERR_DELETE_PARSER;
  return Mgr_FreeMem(memory, parser);
}
