#include "sdk/halftone/engine/lut/lut_data.h"

#include <algorithm>
#include <cstring>

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/ht_controller.h"
#include "sdk/halftone/engine/lut/lut_adjust.h"
#include "sdk/halftone/engine/lut/lut_mnvl.h"
#include "sdk/halftone/engine/lut/lut_rebuild.h"
#include "sdk/halftone/kernels/lut_double_gamma.h"
#include "sdk/halftone/resources/gamma/double_gamma.h"
#include "sdk/halftone/resources/reader/read_controller.h"

namespace {

constexpr int32_t kClearInkCode = 10;

struct ClearMode {
  int32_t inkMode;
  int32_t whitePoint;
};

ClearMode ClearModeOf(int32_t flag) {
  switch (flag) {
    case 1:
    case 2:
      return {1, 0};
    case 3:
      return {0, 1};
    case 4:
      return {2, 0};
    case 5:
      return {2, 1};
    default:
      return {0, 0};
  }
}

template <typename T>
T* Alloc(MemMgr* memory, uint64_t count) {
  const uint64_t bytes = count * sizeof(T);
  if (count == 0 || bytes > UINT32_MAX - 32) return nullptr;
  return static_cast<T*>(Mgr_AllocMem(memory, static_cast<uint32_t>(bytes)));
}

uint64_t Power(int32_t base, int32_t exponent) {
  uint64_t v = 1;
  for (int32_t i = 0; i < exponent; ++i) v *= uint64_t(base);
  return v;
}

// The state of one creation: the build record, the gray table and the
// per-ink decode tables of a 16-bit job over an 8-bit resource.
struct Creation {
  const LutResParser* parser;
  const CreateLutParam* param;
  const _QRT_CPR_JOB_SETTING* job;
  const ClrMgr* colours;
  MemMgr* memory;
  int32_t inkElement;
  int32_t rscInkElement;
  bool colour;
  uint32_t* inkDecode = nullptr;  // n x 256
  LutBuildInfo build{};
  GrayLutInfo gray{};
  bool hasGray = false;
};

bool PerInkDecodeTables(Creation& c, int32_t area, const int32_t* sml_gamma) {
  const int32_t n = Cgr_GetLutColorNum(c.colours);
  c.inkDecode = Alloc<uint32_t>(c.memory, uint64_t(n) * 256);
  if (c.inkDecode == nullptr) return false;
  if (c.inkElement != 2 || c.rscInkElement != 1) return true;
  if (sml_gamma == nullptr) return false;
  for (int32_t m = 0; m < n; ++m) {
    const int32_t g0 = sml_gamma[area * 64 + m];
    const int32_t g255 = sml_gamma[area * 64 + 32 + m];
    if (g0 == -1) {
      QRT_CPR_SetErrorInfo(720003);
      return false;
    }
    if (g255 == -1) {
      QRT_CPR_SetErrorInfo(720004);
      return false;
    }
    const int32_t order = Cgr_GetLutColorOrder(c.colours, Cgr_GetOutputColorCode(c.colours, m));
    if (order < 0 || order >= n || GetDbgDecTable(c.inkDecode + int64_t{order} * 256, g0, g255) != 0) return false;
  }
  return true;
}

bool ReadPositions(Creation& c, int32_t grid, int32_t (*position)(const LutResParser*, int32_t)) {
  const bool widen = c.inkElement == 2 && c.rscInkElement == 1;
  for (int32_t i = 0; i < 32; ++i) {
    if (i >= grid) {
      c.build.gridPos[i] = -1;
      continue;
    }
    const int32_t p = position(c.parser, i);
    if (p == -1) return false;
    c.build.gridPos[i] = widen ? p * 256 : p;
  }
  return true;
}

bool ReadColour(Creation& c) {
  const int32_t n = Cgr_GetLutColorNum(c.colours);
  if (Rsc_GetLutColorInkNum(c.parser) != n) return false;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t code = Rsc_GetLutColorInkCode(c.parser, i);
    if (code != Cgr_GetLutColorCode(c.colours, i)) return false;
    c.build.inkCodes[i] = code;
  }
  const int32_t clear_pos = Cgr_GetLutColorOrder(c.colours, kClearInkCode);
  const ClearMode mode = ClearModeOf(c.param->clearMode);
  const int32_t dim = Rsc_GetLutColorDimension(c.parser);
  const int32_t grid = Rsc_GetLutColorGridNum(c.parser);
  if ((dim != 3 && dim != 4) || grid < 1 || grid > 32) return false;
  const uint64_t points = Power(grid, dim);
  const int32_t ink_mode = clear_pos < 0 ? 0 : mode.inkMode;
  uint8_t* data8 = nullptr;
  uint16_t* data16 = nullptr;
  if (c.inkElement == 2) {
    data16 = Alloc<uint16_t>(c.memory, points * uint64_t(n));
  } else {
    data8 = Alloc<uint8_t>(c.memory, points * uint64_t(n));
  }
  if (data8 == nullptr && data16 == nullptr) return false;
  for (uint64_t p = 0; p < points; ++p) {
    int32_t idx[4] = {};
    uint64_t rest = p;
    for (int32_t d = dim - 1; d >= 0; --d) {
      idx[d] = static_cast<int32_t>(rest % uint64_t(grid));
      rest /= uint64_t(grid);
    }
    int32_t r = 0;
    if (dim == 3) {
      r = data16 != nullptr
              ? Rsc_GetLutColor3dLut16bit(c.parser, idx[0], idx[1], idx[2], ink_mode, clear_pos, c.inkDecode,
                                          data16 + p * n)
              : Rsc_GetLutColor3dLut(c.parser, idx[0], idx[1], idx[2], ink_mode, clear_pos, data8 + p * n);
    } else {
      r = data16 != nullptr ? Rsc_GetLutColor4dLut16bit(c.parser, idx[0], idx[1], idx[2], idx[3], ink_mode, clear_pos,
                                                        c.inkDecode, data16 + p * n)
                            : Rsc_GetLutColor4dLut(c.parser, idx[0], idx[1], idx[2], idx[3], ink_mode, clear_pos,
                                                   data8 + p * n);
    }
    if (r != 0) return false;
  }
  c.build.data = data16 != nullptr ? static_cast<const void*>(data16) : data8;
  c.build.gridNum = grid;
  if (!ReadPositions(c, grid, Rsc_GetLutColorGridPos)) return false;
  c.build.inkNum = n;
  c.build.dimension = dim;
  c.build.whitePointClear = mode.whitePoint;
  c.build.clearInkPos = clear_pos;
  return true;
}

bool ReadMono(Creation& c) {
  const int32_t n = Cgr_GetLutColorNum(c.colours);
  if (Rsc_GetLutMonoInkNum(c.parser) != n) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (Cgr_GetLutColorCode(c.colours, i) != Rsc_GetLutMonoInkCode(c.parser, i)) return false;
    c.build.inkCodes[i] = Cgr_GetLutColorCode(c.colours, i);
  }
  const int32_t grid = Rsc_GetLutMonoGridNum(c.parser);
  if (Rsc_GetLutMonoDimension(c.parser) != 1 || grid < 1 || grid > 32) return false;
  const uint64_t count = Power(grid, 3) * uint64_t(n);
  uint8_t* data8 = c.inkElement == 2 ? nullptr : Alloc<uint8_t>(c.memory, count);
  uint16_t* data16 = c.inkElement == 2 ? Alloc<uint16_t>(c.memory, count) : nullptr;
  if (data8 == nullptr && data16 == nullptr) return false;
  for (int32_t i = 0; i < grid; ++i) {
    const int64_t at = int64_t{i} * (int64_t{grid} * grid + grid + 1) * n;
    const int32_t r = data16 != nullptr ? Rsc_GetLutMonoLut16bit(c.parser, i, c.inkDecode, data16 + at)
                                        : Rsc_GetLutMonoLut(c.parser, i, data8 + at);
    if (r != 0) return false;
  }
  c.build.data = data16 != nullptr ? static_cast<const void*>(data16) : data8;
  c.build.gridNum = grid;
  if (!ReadPositions(c, grid, Rsc_GetLutMonoGridPos)) return false;
  c.build.inkNum = n;
  c.build.dimension = 3;
  c.build.whitePointClear = 0;
  c.build.clearInkPos = 0;
  return true;
}

bool ReadGray(Creation& c, const _QRT_CPR_HALFTONE_INFO* halftone, const _QRT_CPR_OPTION_INFO* option,
              int32_t unit_words, void** gray_out) {
  const _QRT_CPR_COLOR_ADJUST_INFO& a = option->color_adj;
  if (halftone->intent_type == 4 || a.r_strength != 0 || a.g_strength != 0 || a.b_strength != 0 ||
      Rsc_GetLut16GrayUnitSize(c.parser) == -1) {
    return true;
  }
  const int32_t n = Cgr_GetLutColorNum(c.colours);
  if (Rsc_GetLut16GrayInkNum(c.parser) != n) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (Rsc_GetLut16GrayInkCode(c.parser, i) != Cgr_GetLutColorCode(c.colours, i)) return false;
  }
  const int32_t clear_pos = Cgr_GetLutColorOrder(c.colours, kClearInkCode);
  const ClearMode mode = ClearModeOf(c.param->clearMode);
  const int32_t grid = Rsc_GetLut16GrayGridNum(c.parser);
  const int32_t max = Rsc_GetLut16GrayMaxValue(c.parser);
  if (Rsc_GetLut16GrayDimension(c.parser) != 1 || grid < 1 || grid > 64 || (max != 65280 && max != 255)) return false;
  auto* values = Alloc<uint32_t>(c.memory, uint64_t(grid) * uint64_t(n));
  if (values == nullptr) return false;
  const bool widen = c.inkElement == 2 && c.rscInkElement == 1;
  int32_t row[32];
  for (int32_t g = 0; g < grid; ++g) {
    if (Rsc_GetLut16GrayLut(c.parser, g, clear_pos < 0 ? 0 : mode.inkMode, clear_pos, row) != 0) return false;
    for (int32_t k = 0; k < n; ++k) {
      const uint32_t v = static_cast<uint32_t>(row[k]);
      values[int64_t{g} * n + k] = widen ? c.inkDecode[int64_t{k} * 256 + std::min<uint32_t>(v, 255)] : v;
    }
  }
  for (int32_t i = 0; i < 64; ++i) {
    if (i >= grid) {
      c.gray.gridPos[i] = -1;
      continue;
    }
    const int32_t p = Rsc_GetLut16GrayGridPos(c.parser, i);
    if (p == -1) return false;
    c.gray.gridPos[i] = c.inkElement == 2 ? p * 256 : p;
  }
  c.gray.data = values;
  c.gray.gridNum = grid;
  c.gray.inkNum = n;
  c.gray.gamma = Rsc_GetLut16GrayGamma(c.parser);
  c.gray.whitePointClear = mode.whitePoint;
  c.gray.clearInkPos = clear_pos;
  if (c.gray.gamma < 50 || c.gray.gamma > 300) return false;
  *gray_out = Alloc<uint32_t>(c.memory, uint64_t(unit_words) * uint64_t(std::max(c.param->rebuildGridNum, 1)));
  c.hasGray = *gray_out != nullptr;
  return c.hasGray;
}

// The adjusted source LUT at its own grid with rows padded to the stride.
template <typename T>
bool CopySource(ColorLutData* out, const LutBuildInfo& b, int32_t stride, MemMgr* memory) {
  const uint64_t rows = Power(b.gridNum, b.dimension);
  T* padded = Alloc<T>(memory, rows * uint64_t(stride));
  if (padded == nullptr) return false;
  const T* src = static_cast<const T*>(b.data);
  for (uint64_t r = 0; r < rows; ++r) std::memcpy(padded + r * stride, src + r * b.inkNum, sizeof(T) * size_t(b.inkNum));
  out->sourceLut = padded;
  return true;
}

bool RebuildPositions(Creation& c, int32_t* count, int32_t* positions, bool* given) {
  int32_t n = -1;
  const int32_t r = c.colour ? Rsc_GetColorRebGrid(c.parser, &n, positions) : Rsc_GetMonoRebGrid(c.parser, &n, positions);
  if (r == -1) return false;
  *given = n != -1;
  if (!*given) return true;
  if (n < 2 || n > 256) return false;
  *count = n;
  if (c.inkElement == 2 && c.rscInkElement == 1) {
    for (int32_t i = 0; i < n; ++i) positions[i] *= 256;
  }
  if (c.rscInkElement == 2) {
    for (int32_t i = 1; i < n; ++i) {
      if (positions[i] - positions[i - 1] < 256) return false;
    }
  }
  return true;
}

}  // namespace

ColorLutData* Dcl_CreateLutData(const LutResParser* parser, int32_t lut_type, const CreateLutParam* param,
                                const _QRT_CPR_HALFTONE_INFO* halftone, const _QRT_CPR_OPTION_INFO* option,
                                const _QRT_CPR_JOB_SETTING* job, int32_t area, const ClrMgr* colours, MemMgr* memory,
                                const int32_t* sml_gamma) {
  if (parser == nullptr || param == nullptr || halftone == nullptr || option == nullptr || job == nullptr) {
    return nullptr;
  }
  if (job->InkElement != 1 && job->InkElement != 2) return nullptr;
  const int32_t n = Cgr_GetLutColorNum(colours);
  if (n < 1 || n > 32 || area < 0 || area >= 64) return nullptr;
  auto* out = static_cast<ColorLutData*>(Mgr_AllocMem(memory, sizeof(ColorLutData)));
  if (out == nullptr) return nullptr;
  Creation c{parser, param, job, colours, memory, job->InkElement, Rsc_GetLutRscInkElement(parser),
             halftone->output_type != 0};
  out->doubleGamma0 = c.colour ? Rsc_GetLutColorDblGamma0(parser) : Rsc_GetLutMonoDblGamma0(parser);
  out->doubleGamma255 = c.colour ? Rsc_GetLutColorDblGamma255(parser) : Rsc_GetLutMonoDblGamma255(parser);
  if (c.rscInkElement == 1) {
    if (out->doubleGamma0 == -1) {
      QRT_CPR_SetErrorInfo(720001);
      return nullptr;
    }
    if (out->doubleGamma255 == -1) {
      QRT_CPR_SetErrorInfo(720002);
      return nullptr;
    }
    if (Dcl_CreateDoubleGammaTables(out->decodeTable, out->encodeTable, out->doubleGamma0, out->doubleGamma255) != 0) {
      return nullptr;
    }
  }
  out->inkElement = c.inkElement;
  if (!PerInkDecodeTables(c, area, sml_gamma)) return nullptr;
  if (c.inkElement == 2 && c.rscInkElement == 2 && (out->doubleGamma0 != 100 || out->doubleGamma255 != 100)) {
    return nullptr;
  }
  if (c.inkElement == 1 && c.rscInkElement == 2) return nullptr;
  if (!(c.colour ? ReadColour(c) : ReadMono(c))) return nullptr;
  c.build.gamma = Rsc_GetLutGamma(parser);
  c.build.dutyFactor = 1024;
  c.build.rscInkElement = c.rscInkElement;
  if (c.build.gamma < 50 || c.build.gamma > 300) return nullptr;
  const int32_t unit = c.inkElement == 2 ? Dcl_GetLutUnitSize16BU32(n) : Dcl_GetLutUnitSizeU32(n);
  if (!ReadGray(c, halftone, option, unit, &out->grayLut)) return nullptr;
  Mgr_FreeMem(memory, c.inkDecode);
  out->unitWords = unit;
  if (lut_type != c.build.dimension) {
    QRT_CPR_SetErrorInfo(720005);
    return nullptr;
  }
  out->lutType = lut_type;
  GrayLutInfo* gray = c.hasGray ? &c.gray : nullptr;
  const void* read_data = c.build.data;
  const uint32_t* read_gray = c.gray.data;
  if (Dcl_AdjustColor(&c.build, gray, halftone, option, c.inkElement, param->colorControl, memory) != 0 ||
      Dcl_AdjustDuty(&c.build, gray, option, c.inkElement, colours) != 0) {
    return nullptr;
  }
  out->sourceRowStride = c.inkElement == 2 ? (n + 1) / 2 * 2 : (n + 3) / 4 * 4;
  out->sourceGridNum = c.build.gridNum;
  const bool copied = c.inkElement == 2 ? CopySource<uint16_t>(out, c.build, out->sourceRowStride, memory)
                                        : CopySource<uint8_t>(out, c.build, out->sourceRowStride, memory);
  if (!copied) return nullptr;
  if (Dcl_GetSrcLutGridPosIndex(out->sourceIndexTable, c.inkElement, c.build.gridNum, c.build.gridPos) != 0) {
    return nullptr;
  }
  int32_t count = param->rebuildGridNum;
  int32_t given_positions[256];
  bool given = false;
  if (!RebuildPositions(c, &count, given_positions, &given)) return nullptr;
  int32_t positions[256];
  out->rebuiltLut = Dcl_RebuildLut(&c.build, gray, c.inkElement, out->decodeTable, out->encodeTable,
                                   out->sourceIndexTable, count, positions, given ? given_positions : nullptr, memory,
                                   out->grayLut);
  if (out->rebuiltLut == nullptr) return nullptr;
  out->rebuiltGridNum = count;
  for (int32_t i = 0; i < 256; ++i) out->rebuiltGridPos[i] = i < count ? positions[i] : -1;
  if (Dcl_GetPreTable(out->preTable, positions, c.inkElement, count) != 0) return nullptr;
  out->slutTableType = job->SlutTableType;
  out->gridTableType = job->GridTableType;
  // The adjustments replace the data they change; release every copy.
  for (const void* block : {read_data, c.build.data, static_cast<const void*>(read_gray),
                            static_cast<const void*>(c.gray.data)}) {
    if (block != nullptr && Mgr_GetMemSize(memory, block) != 0) Mgr_FreeMem(memory, const_cast<void*>(block));
  }
  return out;
}

int32_t Dcl_CreateLutDataMgr(LutSlot** table, const ResReadController* reader, const HtController* controller,
                             const _QRT_CPR_HALFTONE_INFO* halftone, const _QRT_CPR_OPTION_INFO* option,
                             const ValueSettings* settings, const _QRT_CPR_JOB_SETTING* job, uint32_t kind,
                             int32_t area_count, const ClrMgr* colours, MemMgr* memory, const int32_t* sml_gamma) {
  if (area_count <= 0) return 0;
  if (table == nullptr) return 710031;
  for (int32_t area = 0; area < area_count; ++area) {
    const LutResParser* parser = Rsc_GetLutParser(reader, area);
    const AdjustmentInfo* adjustment = Rsc_GetAdjustmentParser(reader, area);
    CreateLutParam param{};
    if (kind != kPrintDataTvr2) return 710021;
    if (const int32_t r =
            P2l_GetCreateLutParam(&param, parser, adjustment, controller, halftone, option, settings, area);
        r != 0) {
      return r;
    }
    auto* slot = static_cast<LutSlot*>(Mgr_AllocMem(memory, sizeof(LutSlot)));
    if (slot == nullptr) return 710031;
    table[area] = slot;
    if (param.lutType == kLutType3D || param.lutType == kLutType4D) {
      slot->lutType = param.lutType;
      slot->lutData = Dcl_CreateLutData(parser, param.lutType, &param, halftone, option, job, area, colours, memory,
                                        sml_gamma);
      if (slot->lutData == nullptr) return 710032;
    } else if (param.lutType == kLutTypeMnvl) {
      slot->lutType = kLutTypeMnvl;
      slot->lutData = Dcl_CreateLutMNVLData(parser, 1, &param, job, &option->mnvl_adj, colours, memory);
      if (slot->lutData == nullptr) return 710033;
    } else {
      return 710034;
    }
    if (const int32_t r = P2l_AfterCreatelut(slot, parser, &param, controller, halftone, option, settings, job, area,
                                             colours, memory);
        r != 0) {
      return r;
    }
  }
  return 0;
}

const ColorLutData* Dcl_GetLut3DColor(const LutSlot* slot) {
  return slot != nullptr && slot->lutType == kLutType3D ? static_cast<const ColorLutData*>(slot->lutData) : nullptr;
}

const ColorLutData* Dcl_GetLut4DColor(const LutSlot* slot) {
  return slot != nullptr && slot->lutType == kLutType4D ? static_cast<const ColorLutData*>(slot->lutData) : nullptr;
}

const void* Dcl_GetLutMNVL(const LutSlot* slot) {
  return slot != nullptr && slot->lutType == kLutTypeMnvl ? slot->lutData : nullptr;
}

int32_t Dcl_GetLutDoubleGamma(const LutSlot* slot, int32_t* lut0, int32_t* lut255) {
  if (slot == nullptr || lut0 == nullptr || lut255 == nullptr) return 1;
  if (slot->lutType == kLutTypeMnvl) {
    *lut0 = *lut255 = 100;
    return 0;
  }
  const auto* data = static_cast<const ColorLutData*>(slot->lutData);
  if ((slot->lutType == 1 || slot->lutType == kLutType3D || slot->lutType == kLutType4D) && data != nullptr) {
    *lut0 = data->doubleGamma0;
    *lut255 = data->doubleGamma255;
    return 0;
  }
  *lut0 = *lut255 = -1;
  return 1;
}

int32_t P2l_GetCreateLutParam(CreateLutParam* out, const LutResParser* parser, const AdjustmentInfo* adjustment,
                              const HtController* controller, const _QRT_CPR_HALFTONE_INFO* halftone,
                              const _QRT_CPR_OPTION_INFO* option, const ValueSettings* settings, int32_t area) {
  if (out == nullptr || parser == nullptr || controller == nullptr || halftone == nullptr || option == nullptr ||
      settings == nullptr) {
    return 1010001;
  }
  if (settings->clearFlag == nullptr) return 1010002;
  out->lutType = Htc_GetLutType(controller);
  int32_t count = -1;
  int32_t r = -1;
  if (out->lutType == kLutType3D || out->lutType == kLutType4D) {
    r = Rsc_GetColorRebGrid(parser, &count, nullptr);
  } else if (out->lutType == 1) {
    r = Rsc_GetMonoRebGrid(parser, &count, nullptr);
  } else if (out->lutType == kLutTypeMnvl) {
    r = Rsc_GetMNVLRebGrid(parser, &count, nullptr);
  }
  if (r == -1) return 1010003;
  if (count != -1 && count != Htc_GetLutGridNum(controller)) return 1010004;
  out->rebuildGridNum = Htc_GetLutGridNum(controller);
  out->clearMode = settings->clearFlag[area];
  out->colorControl = adjustment != nullptr ? Rsc_GetColorControlFlag(adjustment) : 1;
  return 0;
}

int32_t P2l_AfterCreatelut(LutSlot* slot, const LutResParser* parser, const CreateLutParam* param,
                           const HtController* controller, const _QRT_CPR_HALFTONE_INFO* halftone,
                           const _QRT_CPR_OPTION_INFO* option, const ValueSettings* settings,
                           const _QRT_CPR_JOB_SETTING* job, int32_t /*area*/, const ClrMgr* colours,
                           MemMgr* memory) {
  if (slot == nullptr || parser == nullptr || param == nullptr || controller == nullptr || halftone == nullptr ||
      option == nullptr || settings == nullptr || job == nullptr || colours == nullptr || memory == nullptr) {
    return 1010030;
  }
  return 0;
}

int32_t P2l_SetPatternDitherUpperValue(LutSlot* slot, int32_t value, int32_t lut_order) {
  if (slot == nullptr || slot->lutType == kLutTypeMnvl || slot->lutData == nullptr || lut_order < 0 ||
      lut_order >= 32) {
    return 0;
  }
  static_cast<ColorLutData*>(slot->lutData)->patternDitherUpper[lut_order] = value;
  return 1;
}
