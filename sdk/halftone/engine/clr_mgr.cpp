#include "sdk/halftone/engine/clr_mgr.h"

#include <cstring>

namespace {

// Output type, then {count, ink codes}; the -1 row ends each table.
const ClrMgrTableRow kBaseOutputTable[] = {
    {0, {1, {0}}},
    {1, {4, {1, 2, 3, 0}}},
    {2, {3, {1, 2, 3}}},
    {3, {6, {1, 2, 3, 0, 4, 5}}},
    {4, {7, {1, 2, 3, 0, 4, 5, 6}}},
    {5, {4, {1, 2, 3, 0}}},
    {6, {7, {1, 2, 3, 0, 4, 5, 7}}},
    {7, {7, {1, 2, 3, 0, 8, 9, 10}}},
    {8, {6, {1, 2, 3, 0, 8, 9}}},
    {9, {8, {1, 2, 3, 0, 4, 5, 7, 11}}},
    {10, {8, {1, 2, 3, 12, 8, 9, 10, 13}}},
    {11, {4, {1, 2, 3, 0}}},
    {12, {7, {1, 2, 3, 0, 8, 14, 10}}},
    {13, {6, {1, 2, 3, 0, 8, 14}}},
    {14, {8, {1, 2, 3, 12, 8, 14, 10, 13}}},
    {15, {8, {1, 2, 3, 0, 4, 5, 14, 15}}},
    {16, {10, {1, 2, 3, 0, 4, 5, 7, 11, 14, 15}}},
    {17, {7, {1, 2, 3, 0, 15, 14, 10}}},
    {18, {5, {1, 2, 3, 12, 13}}},
    {19, {8, {1, 2, 3, 12, 15, 14, 10, 13}}},
    {20, {9, {1, 2, 3, 0, 4, 5, 14, 15, 16}}},
    {24, {5, {1, 2, 3, 0, 17}}},
    {25, {7, {1, 2, 3, 0, 4, 5, 17}}},
    {26, {5, {1, 2, 3, 0, 18}}},
    {27, {8, {1, 2, 3, 0, 8, 14, 9, 10}}},
    {28, {7, {1, 2, 3, 12, 4, 5, 13}}},
    {29, {8, {1, 2, 3, 0, 4, 5, 14, 7}}},
    {30, {9, {1, 2, 3, 0, 4, 5, 14, 7, 19}}},
    {31, {10, {1, 2, 3, 0, 4, 5, 14, 7, 16, 19}}},
    {33, {8, {1, 2, 3, 0, 15, 14, 10, 16}}},
    {34, {5, {1, 2, 3, 0, 16}}},
    {35, {6, {1, 2, 3, 0, 16, 10}}},
    {36, {7, {1, 2, 3, 0, 16, 20, 10}}},
    {37, {8, {1, 2, 3, 12, 4, 5, 7, 13}}},
    {38, {12, {1, 2, 3, 12, 4, 5, 7, 11, 14, 15, 9, 13}}},
    {39, {8, {1, 2, 3, 0, 4, 5, 7, 16}}},
    {40, {9, {1, 2, 3, 12, 4, 5, 7, 11, 13}}},
    {41, {10, {1, 2, 3, 12, 4, 5, 14, 15, 9, 13}}},
    {42, {10, {1, 2, 3, 12, 4, 5, 7, 21, 11, 13}}},
    {43, {6, {1, 2, 3, 0, 8, 7}}},
    {44, {6, {1, 2, 3, 0, 8, 7}}},
    {45, {8, {1, 2, 3, 0, 8, 14, 9, 7}}},
    {46, {6, {1, 2, 3, 0, 14, 15}}},
    {47, {7, {1, 2, 3, 0, 8, 15, 16}}},
    {48, {10, {1, 2, 3, 0, 4, 5, 7, 14, 8, 16}}},
    {49, {7, {1, 2, 3, 0, 4, 5, 22}}},
    {50, {12, {1, 2, 3, 0, 4, 5, 7, 11, 14, 15, 9, 23}}},
    {51, {11, {1, 2, 3, 12, 4, 5, 7, 11, 9, 13, 23}}},
    {52, {6, {1, 2, 3, 12, 21, 13}}},
    {53, {6, {1, 2, 3, 0, 24, 25}}},
    {54, {6, {1, 2, 3, 12, 7, 13}}},
    {55, {6, {1, 2, 3, 12, 7, 13}}},
    {56, {10, {1, 2, 3, 0, 4, 5, 7, 8, 16, 10}}},
    {57, {6, {1, 2, 3, 0, 14, 16}}},
    {58, {10, {1, 2, 3, 0, 4, 5, 7, 21, 11, 8}}},
    {59, {11, {1, 2, 3, 0, 4, 5, 7, 8, 16, 10, 26}}},
    {60, {7, {1, 2, 3, 0, 16, 10, 26}}},
    {61, {10, {1, 2, 3, 0, 14, 15, 16, 10, 22, 27}}},
    {62, {10, {1, 2, 3, 0, 4, 5, 7, 10, 22, 27}}},
    {63, {11, {1, 2, 3, 0, 4, 5, 7, 14, 8, 15, 16}}},
    {-1, {0, {}}},
};

const ClrMgrTableRow kLutTable[] = {
    {0, {1, {0}}},
    {1, {4, {1, 2, 3, 0}}},
    {2, {3, {1, 2, 3}}},
    {3, {6, {1, 4, 2, 5, 3, 0}}},
    {4, {7, {1, 4, 2, 5, 3, 0, 6}}},
    {5, {4, {1, 2, 3, 0}}},
    {6, {7, {1, 4, 2, 5, 3, 0, 7}}},
    {7, {7, {1, 8, 2, 9, 3, 0, 10}}},
    {8, {6, {1, 8, 2, 9, 3, 0}}},
    {9, {8, {1, 4, 2, 5, 3, 0, 7, 11}}},
    {10, {8, {1, 8, 2, 9, 3, 12, 10, 13}}},
    {11, {4, {1, 2, 3, 0}}},
    {12, {7, {1, 8, 2, 14, 3, 0, 10}}},
    {13, {6, {1, 8, 2, 14, 3, 0}}},
    {14, {8, {1, 8, 2, 14, 3, 12, 10, 13}}},
    {15, {8, {1, 4, 2, 5, 3, 0, 14, 15}}},
    {16, {10, {1, 4, 2, 5, 3, 0, 7, 11, 14, 15}}},
    {17, {7, {1, 15, 2, 14, 3, 0, 10}}},
    {18, {5, {1, 2, 3, 12, 13}}},
    {19, {8, {1, 15, 2, 14, 3, 12, 10, 13}}},
    {20, {9, {1, 4, 2, 5, 3, 0, 14, 15, 16}}},
    {24, {5, {1, 2, 3, 0, 17}}},
    {25, {5, {1, 2, 3, 0, 17}}},
    {26, {4, {1, 2, 3, 0}}},
    {27, {8, {1, 8, 2, 14, 3, 0, 9, 10}}},
    {28, {5, {1, 2, 3, 12, 13}}},
    {29, {8, {1, 4, 2, 5, 3, 0, 14, 7}}},
    {30, {9, {1, 4, 2, 5, 3, 0, 14, 7, 19}}},
    {31, {10, {1, 4, 2, 5, 3, 0, 14, 7, 16, 19}}},
    {33, {8, {1, 15, 2, 14, 3, 0, 10, 16}}},
    {34, {5, {1, 2, 3, 0, 16}}},
    {35, {6, {1, 2, 3, 0, 16, 10}}},
    {36, {7, {1, 2, 3, 0, 16, 20, 10}}},
    {37, {8, {1, 4, 2, 5, 3, 12, 7, 13}}},
    {38, {12, {1, 4, 2, 5, 3, 12, 7, 11, 14, 15, 9, 13}}},
    {39, {8, {1, 4, 2, 5, 3, 0, 7, 16}}},
    {40, {9, {1, 4, 2, 5, 3, 12, 7, 11, 13}}},
    {41, {10, {1, 4, 2, 5, 3, 12, 14, 15, 9, 13}}},
    {42, {10, {1, 4, 2, 5, 3, 12, 7, 21, 11, 13}}},
    {43, {6, {1, 8, 2, 7, 3, 0}}},
    {44, {6, {1, 8, 2, 7, 3, 0}}},
    {45, {8, {1, 8, 2, 14, 3, 0, 9, 7}}},
    {46, {6, {1, 14, 2, 15, 3, 0}}},
    {47, {7, {1, 8, 2, 15, 3, 0, 16}}},
    {48, {10, {1, 4, 2, 5, 3, 0, 7, 14, 8, 16}}},
    {49, {7, {1, 4, 2, 5, 3, 0, 22}}},
    {50, {12, {1, 4, 2, 5, 3, 0, 7, 11, 14, 15, 9, 23}}},
    {51, {11, {1, 4, 2, 5, 3, 12, 7, 11, 9, 13, 23}}},
    {52, {6, {1, 2, 3, 12, 21, 13}}},
    {53, {6, {1, 2, 3, 0, 24, 25}}},
    {54, {6, {1, 2, 3, 12, 7, 13}}},
    {55, {6, {1, 2, 3, 12, 7, 13}}},
    {56, {10, {1, 4, 2, 5, 3, 0, 7, 8, 16, 10}}},
    {57, {6, {1, 2, 3, 0, 14, 16}}},
    {58, {10, {1, 4, 2, 5, 3, 0, 7, 21, 11, 8}}},
    {59, {11, {1, 4, 2, 5, 3, 0, 7, 8, 16, 10, 26}}},
    {60, {7, {1, 2, 3, 0, 16, 10, 26}}},
    {61, {10, {1, 2, 3, 0, 14, 15, 16, 10, 22, 27}}},
    {62, {10, {1, 4, 2, 5, 3, 0, 7, 10, 22, 27}}},
    {63, {11, {1, 4, 2, 5, 3, 0, 7, 14, 8, 15, 16}}},
    {-1, {0, {}}},
};

// Real output colours of the output types whose extra inks are printed as a
// second halftone colour of light cyan and light magenta.
const ClrMgrTableRow kSpecialOutputTable[] = {
    {11, {6, {1, 2, 3, 0, 4, 5}}},
    {44, {8, {1, 2, 3, 0, 4, 5, 8, 7}}},
    {55, {8, {1, 2, 3, 12, 4, 5, 7, 13}}},
    {-1, {0, {}}},
};

const ClrMgrTableRow kSpecialHalftoneTable[] = {
    {11, {6, {1, 2, 3, 0, 257, 258}}},
    {44, {8, {1, 2, 3, 0, 257, 258, 8, 7}}},
    {55, {8, {1, 2, 3, 12, 257, 258, 7, 13}}},
    {-1, {0, {}}},
};

const ClrMgrDotTableRow kSpecialDotSizeTable[] = {
    {11, 34, {4, {5, 5, 3, 3}}},
    {44, 34, {6, {5, 5, 3, 3, 3, 3}}},
    {55, 34, {6, {5, 5, 3, 3, 3, 3}}},
    {-1, -1, {0, {}}},
};

// Direct-ink output types 1000 + n: n inks coded 1 to n.
constexpr int32_t kDirectInkFirst = 1008;
constexpr int32_t kDirectInkLast = 1016;
struct DirectInkRows {
  ClrMgrTableRow rows[kDirectInkLast - kDirectInkFirst + 2];
  DirectInkRows() : rows{} {
    for (int32_t t = kDirectInkFirst; t <= kDirectInkLast; ++t) {
      ClrMgrTableRow& r = rows[t - kDirectInkFirst];
      r.outputType = t;
      r.row.count = t - 1000;
      for (int32_t i = 0; i < r.row.count; ++i) r.row.codes[i] = i + 1;
    }
    rows[kDirectInkLast - kDirectInkFirst + 1].outputType = -1;
  }
};
const DirectInkRows kLutTableSp;

// The override set: empty, and selected by nothing in the library.
struct OverrideTable {
  int32_t count;
  const ClrMgrTableRow* rows;
};
struct OverrideDotTable {
  int32_t count;
  const ClrMgrDotTableRow* rows;
};
const OverrideTable kBaseOutputTableEx{0, nullptr};
const OverrideTable kSpecialOutputTableEx{0, nullptr};
const OverrideTable kSpecialHalftoneTableEx{0, nullptr};
const OverrideTable kLutTableEx{0, nullptr};
const OverrideDotTable kSpecialDotSizeTableEx{0, nullptr};
constexpr int32_t kSetTableFlag = 0;

const ClrMgrRow* Find(const ClrMgrTableRow* rows, int32_t output_type) {
  for (; rows->outputType != -1; ++rows) {
    if (rows->outputType == output_type) return &rows->row;
  }
  return nullptr;
}

const ClrMgrDotRow* FindDot(const ClrMgrDotTableRow* rows, int32_t output_type, int32_t format_code) {
  for (; rows->outputType != -1; ++rows) {
    if (rows->outputType == output_type && rows->formatCode == format_code) return &rows->row;
  }
  return nullptr;
}

const ClrMgrRow* FindEx(const OverrideTable& table, int32_t output_type) {
  for (int32_t i = 0; i < table.count; ++i) {
    if (table.rows[i].outputType == output_type) return &table.rows[i].row;
  }
  return nullptr;
}

int32_t RowCount(const ClrMgrRow* row) { return row == nullptr ? 0 : row->count; }

int32_t RowCode(const ClrMgrRow* row, int32_t index) {
  if (row == nullptr || index < 0 || index >= row->count || index >= 32) return -1;
  return row->codes[index];
}

int32_t RowOrder(const ClrMgrRow* row, int32_t code) {
  const int32_t count = RowCount(row);
  for (int32_t i = 0; i < count && i < 32; ++i) {
    if (row->codes[i] == (code & 0xFF)) return i;
  }
  return -1;
}

struct TableSet {
  const ClrMgrRow* (*output)(int32_t);
  const ClrMgrRow* (*specialOutput)(int32_t);
  const ClrMgrRow* (*specialHalftone)(int32_t);
  const ClrMgrRow* (*lut)(int32_t);
  const ClrMgrDotRow* (*dots)(int32_t, int32_t);
};

bool ChooseTables(TableSet* set) {
  switch (Cgr_CheckExtraOutputTypeTable()) {
    case 0:
      *set = {Cgr_GetBaseOutputTable, Cgr_GetSpecialOutputTable, Cgr_GetSpecialHalftoneTable, Cgr_GetLutTable,
              Cgr_GetSpecialDotTable};
      return true;
    case 1:
      *set = {Cgr_GetBaseOutputTableEx, Cgr_GetSpecialOutputTableEx, Cgr_GetSpecialHalftoneTableEx,
              Cgr_GetLutTableEx, Cgr_GetSpecialDotTableEx};
      return true;
    default:
      return false;
  }
}

void CopyCodes(int32_t* out, int32_t* count, const ClrMgrRow* row, int32_t black, bool replace_black) {
  *count = row->count;
  for (int32_t i = 0; i < 32; ++i) {
    if (i < row->count) {
      out[i] = replace_black && row->codes[i] == 0 ? black : row->codes[i];
    } else {
      out[i] = -1;
    }
  }
}

// Direct-ink output: every colour the row's code, its index as dither-off
// position, 2^n - 1 dot sizes.
ClrMgr* CreateDirectInk(const ClrMgrRow* row, int32_t format_code, int32_t black_ink_code, int32_t dots,
                        MemMgr* memory) {
  if (black_ink_code != 0) return nullptr;
  auto* manager = static_cast<ClrMgr*>(Mgr_AllocMem(memory, sizeof(ClrMgr)));
  if (manager == nullptr || format_code == 34) return nullptr;
  manager->outputTable = row;
  manager->lutTable = row;
  for (int32_t i = 0; i < 32; ++i) {
    manager->outputDotNum[i] = i < row->count ? dots : 0;
    manager->outputDthOffOrder[i] = i < row->count ? i : -1;
  }
  CopyCodes(manager->realOutputColorCode, &manager->realOutputColorNum, row, 0, false);
  CopyCodes(manager->halftoneColorCode, &manager->halftoneColorNum, row, 0, false);
  manager->colorIOFormat = 2;
  return manager;
}

}  // namespace

const ClrMgrRow* Cgr_GetBaseOutputTable(int32_t output_type) { return Find(kBaseOutputTable, output_type); }
const ClrMgrRow* Cgr_GetSpecialOutputTable(int32_t output_type) { return Find(kSpecialOutputTable, output_type); }
const ClrMgrRow* Cgr_GetSpecialHalftoneTable(int32_t output_type) { return Find(kSpecialHalftoneTable, output_type); }
const ClrMgrRow* Cgr_GetLutTable(int32_t output_type) { return Find(kLutTable, output_type); }
const ClrMgrRow* Cgr_GetLutTableSp(int32_t output_type) { return Find(kLutTableSp.rows, output_type); }
const ClrMgrDotRow* Cgr_GetSpecialDotTable(int32_t output_type, int32_t format_code) {
  return FindDot(kSpecialDotSizeTable, output_type, format_code);
}

int32_t Cgr_CheckExtraOutputTypeTable() {
  if (kSetTableFlag == 0) return 0;
  if (kSetTableFlag == 9 || kSetTableFlag == 31) return 1;
  return -1;
}

const ClrMgrRow* Cgr_GetBaseOutputTableEx(int32_t output_type) { return FindEx(kBaseOutputTableEx, output_type); }
const ClrMgrRow* Cgr_GetSpecialOutputTableEx(int32_t output_type) {
  return FindEx(kSpecialOutputTableEx, output_type);
}
const ClrMgrRow* Cgr_GetSpecialHalftoneTableEx(int32_t output_type) {
  return FindEx(kSpecialHalftoneTableEx, output_type);
}
const ClrMgrRow* Cgr_GetLutTableEx(int32_t output_type) { return FindEx(kLutTableEx, output_type); }
const ClrMgrDotRow* Cgr_GetSpecialDotTableEx(int32_t output_type, int32_t format_code) {
  for (int32_t i = 0; i < kSpecialDotSizeTableEx.count; ++i) {
    const ClrMgrDotTableRow& r = kSpecialDotSizeTableEx.rows[i];
    if (r.outputType == output_type && r.formatCode == format_code) return &r.row;
  }
  return nullptr;
}

ClrMgr* Cgr_CreateClrMgr(int32_t output_type, int32_t format_code, int32_t black_ink_code, MemMgr* memory) {
  if (memory == nullptr) return nullptr;
  const int32_t bits = format_code & 0x0F;
  const int32_t dots = bits >= 31 ? -1 : (1 << bits) - 1;
  if (const ClrMgrRow* direct = Cgr_GetLutTableSp(output_type); direct != nullptr) {
    return CreateDirectInk(direct, format_code, black_ink_code, dots, memory);
  }
  TableSet tables{};
  if (!ChooseTables(&tables)) return nullptr;
  auto* manager = static_cast<ClrMgr*>(Mgr_AllocMem(memory, sizeof(ClrMgr)));
  if (manager == nullptr) return nullptr;
  const ClrMgrRow* output = tables.output(output_type);
  if (output == nullptr) return nullptr;
  const int32_t k = output->count;
  manager->outputTable = output;

  if ((format_code & 0xF0) == 0) {
    for (int32_t i = 0; i < 32; ++i) manager->outputDotNum[i] = i < k ? dots : 0;
  } else {
    const ClrMgrDotRow* special = tables.dots(output_type, format_code);
    if (special == nullptr || special->count != k) return nullptr;
    for (int32_t i = 0; i < 32; ++i) manager->outputDotNum[i] = i < k ? special->dots[i] : 0;
  }

  for (int32_t i = 0; i < 32; ++i) {
    if (i >= k) {
      manager->outputDthOffOrder[i] = -1;
    } else if (k >= 4 && i < 4) {
      static constexpr int32_t kFirstFour[4] = {1, 2, 3, 0};
      manager->outputDthOffOrder[i] = kFirstFour[i];
    } else {
      manager->outputDthOffOrder[i] = i;
    }
  }

  const ClrMgrRow* real = tables.specialOutput(output_type);
  if (real != nullptr && (format_code & 0xF0) == 0) return nullptr;
  CopyCodes(manager->realOutputColorCode, &manager->realOutputColorNum, real != nullptr ? real : output,
            black_ink_code, true);

  manager->lutTable = tables.lut(output_type);
  if (manager->lutTable == nullptr) return nullptr;

  const ClrMgrRow* halftone = tables.specialHalftone(output_type);
  CopyCodes(manager->halftoneColorCode, &manager->halftoneColorNum, halftone != nullptr ? halftone : output, 0,
            false);
  manager->colorIOFormat = 1;
  return manager;
}

int32_t Cgr_DeleteClrMgr(ClrMgr* manager, MemMgr* memory) {
  if (manager == nullptr) return 320001;
  return Mgr_FreeMem(memory, manager);
}

int32_t Cgr_GetOutputColorNum(const ClrMgr* manager) {
  return manager == nullptr ? 0 : RowCount(manager->outputTable);
}

int32_t Cgr_GetOutputColorCode(const ClrMgr* manager, int32_t index) {
  return manager == nullptr ? -1 : RowCode(manager->outputTable, index);
}

int32_t Cgr_GetOutputColorOrder(const ClrMgr* manager, int32_t code) {
  return manager == nullptr ? -1 : RowOrder(manager->outputTable, code);
}

int32_t Cgr_GetOutputDotNum(const ClrMgr* manager, int32_t index) {
  if (index < 0 || index >= Cgr_GetOutputColorNum(manager) || index >= 32) return 0;
  return manager->outputDotNum[index];
}

int32_t Cgr_GetOutputDthOffOrder(const ClrMgr* manager, int32_t index) {
  if (index < 0 || index >= Cgr_GetOutputColorNum(manager) || index >= 32) return -1;
  return manager->outputDthOffOrder[index];
}

int32_t Cgr_GetOutputColorOrderByDthOff(const ClrMgr* manager, int32_t order) {
  const int32_t count = Cgr_GetOutputColorNum(manager);
  for (int32_t i = 0; i < count && i < 32; ++i) {
    if (manager->outputDthOffOrder[i] == order) return i;
  }
  return -1;
}

int32_t Cgr_GetColorIOFormat(const ClrMgr* manager) { return manager == nullptr ? 0 : manager->colorIOFormat; }

int32_t Cgr_GetLutColorNum(const ClrMgr* manager) { return manager == nullptr ? 0 : RowCount(manager->lutTable); }

int32_t Cgr_GetLutColorCode(const ClrMgr* manager, int32_t index) {
  return manager == nullptr ? -1 : RowCode(manager->lutTable, index);
}

int32_t Cgr_GetLutColorOrder(const ClrMgr* manager, int32_t code) {
  return manager == nullptr ? -1 : RowOrder(manager->lutTable, code);
}

int32_t Cgr_GetRealOutputColorNum(const ClrMgr* manager) {
  return manager == nullptr ? 0 : manager->realOutputColorNum;
}

int32_t Cgr_GetRealOutputColorCode(const ClrMgr* manager, int32_t index) {
  if (manager == nullptr || index < 0 || index >= manager->realOutputColorNum || index >= 32) return -1;
  return manager->realOutputColorCode[index];
}

int32_t Cgr_GetHalftoneColorNum(const ClrMgr* manager) { return manager == nullptr ? 0 : manager->halftoneColorNum; }

int32_t Cgr_GetHalftoneColorCode(const ClrMgr* manager, int32_t index) {
  if (manager == nullptr || index < 0 || index >= manager->halftoneColorNum || index >= 32) return -1;
  return manager->halftoneColorCode[index];
}

int32_t Cgr_GetHalftoneColorOrder(const ClrMgr* manager, int32_t code) {
  if (manager == nullptr) return -1;
  for (int32_t i = 0; i < manager->halftoneColorNum && i < 32; ++i) {
    if (manager->halftoneColorCode[i] == code) return i;
  }
  return -1;
}

int32_t Cgr_GetOutputColorOrderByHalftoneIndex(const ClrMgr* manager, int32_t index) {
  const int32_t code = Cgr_GetHalftoneColorCode(manager, index);
  if (code < 0) return -1;
  return Cgr_GetOutputColorOrder(manager, code & 0xFF);
}

int32_t Cgr_IsV6UpperColor(const ClrMgr* manager, int32_t code) {
  if (Cgr_GetHalftoneColorOrder(manager, code) < 0) return -1;
  return (code & 0x100) != 0 ? 1 : 0;
}
