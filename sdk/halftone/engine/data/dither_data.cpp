#include "sdk/halftone/engine/data/dither_data.h"

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/ht_controller.h"
#include "sdk/halftone/resources/reader/read_controller.h"

namespace {

constexpr int32_t kNoArray = 910000;
constexpr int32_t kNoDitherManager = 910001;
constexpr int32_t kDitherFailed = 910002;
constexpr int32_t kOffsetFailed = 910003;
constexpr int32_t kSetFailed = 910004;

bool ValidColourCount(int32_t n) { return n >= 1 && n <= 32; }

// Order type 0: row y, then the start of row (y + shiftV) mod sizeV.
bool FillRowOrder(DthData* d, const DthResMgr* dither, int32_t position, int32_t addition) {
  uint16_t* out = d->thresholds;
  for (int32_t y = 0; y < d->sizeV; ++y) {
    int32_t next = y + d->shiftV;
    if (next >= d->sizeV) next -= d->sizeV;
    for (int32_t x = 0; x < d->width; ++x) {
      const int32_t t =
          x < d->sizeH ? Rsc_GetDthResMgrThresh(dither, position, x, y) : Rsc_GetDthResMgrThresh(dither, position, x - d->sizeH, next);
      if (t < 0) return false;
      *out++ = static_cast<uint16_t>(t + addition);
    }
  }
  return true;
}

bool FillPairOrder(DthData* d, const DthResMgr* dither, int32_t position, int32_t addition) {
  if (d->sizeH % 2 != 0 || d->sizeV % 2 != 0) return false;
  uint16_t* out = d->thresholds;
  for (int32_t y = 0; y < d->sizeV; y += 2) {
    for (int32_t x = 0; x < d->sizeH; ++x) {
      const int32_t upper = Rsc_GetDthResMgrThresh(dither, position, x, y);
      const int32_t lower = Rsc_GetDthResMgrThresh(dither, position, x, y + 1);
      if (upper < 0 || lower < 0) return false;
      *out++ = static_cast<uint16_t>(upper + addition);
      *out++ = static_cast<uint16_t>(lower + addition);
    }
  }
  return true;
}

}  // namespace

int32_t Dcds_GetDthDataType(uint32_t print_data_type, const HtController* controller, int32_t intent_type) {
  switch (print_data_type) {
    case kPrintDataTvr2:
      return Htc_GetDthDataType(controller);
    case kPrintDataTvr3:
      return 1;
    case kPrintDataRh:
      return CPR_IsIntentMNVL(intent_type) != 0 ? 1 : 3;
    default:
      return -1;
  }
}

int32_t Dcds_GetThreshUpdatePixel(uint32_t print_data_type, const HtController* controller) {
  switch (print_data_type) {
    case kPrintDataTvr2:
      return Htc_GetDthThreshUpdatePixel(controller);
    case kPrintDataTvr3:
    case kPrintDataRh:
      return 0;
    default:
      return -1;
  }
}

int32_t Dcds_GetThreshAddition(uint32_t print_data_type, const HtController* controller) {
  switch (print_data_type) {
    case kPrintDataTvr2:
      return Htc_GetDthThreshAddition(controller);
    case kPrintDataTvr3:
    case kPrintDataRh:
      return 0;
    default:
      return -1;
  }
}

DthData* Dcds_CreateNormalDthData(const DthResMgr* dither, const HtController* controller, uint32_t print_data_type,
                                  int32_t order_type, int32_t position, MemMgr* memory) {
  const int32_t sizeH = Rsc_GetDthResMgrSizeH(dither, position);
  const int32_t sizeV = Rsc_GetDthResMgrSizeV(dither, position);
  const int32_t shiftH = Rsc_GetDthResMgrShiftH(dither, position);
  const int32_t shiftV = Rsc_GetDthResMgrShiftV(dither, position);
  if (sizeH < 0 || sizeV < 0 || shiftH < 0 || shiftV < 0) return nullptr;
  // The kernels divide by both sizes and wrap a group of four columns with
  // one subtraction: a matrix they cannot walk is refused here.
  if (sizeH < kDthMinSizeH || sizeV < 1) return nullptr;
  // The host binarizer reads row order only.
  if (print_data_type == kPrintDataTvr2 && order_type != 0) return nullptr;
  const int32_t update = Dcds_GetThreshUpdatePixel(print_data_type, controller);
  if (update < 0) return nullptr;

  int32_t width = 0;
  if (order_type == 1) {
    width = sizeH;
  } else if (order_type == 0) {
    width = update < 2 ? sizeH : ((sizeH + update) & ~1);
  } else {
    return nullptr;
  }
  if (width == 0) return nullptr;

  const int32_t bytes = Htc_GetDthDataBytes(controller);
  uint64_t block = 0;
  if (bytes == 2) {
    block = uint64_t(sizeV) * uint64_t(width) * 2 + 2;
  } else if (bytes == 4) {
    block = uint64_t(sizeV) * uint64_t(width) * 4;
  } else {
    return nullptr;
  }
  if (block > UINT32_MAX) return nullptr;
  auto* thresholds = static_cast<uint16_t*>(Mgr_AllocMem(memory, static_cast<uint32_t>(block)));
  auto* d = static_cast<DthData*>(Mgr_AllocMem(memory, sizeof(DthData)));
  if (thresholds == nullptr || d == nullptr) return nullptr;
  // A shift of a whole tile or more places the tiles as its remainder does;
  // keeping it below the size keeps the kernels' one-subtraction wrap in
  // the matrix.
  *d = DthData{sizeH, sizeV, shiftH % sizeH, shiftV % sizeV, thresholds, width, order_type};

  const int32_t addition = Dcds_GetThreshAddition(print_data_type, controller);
  if (addition < 0 || bytes != 2) return nullptr;
  const bool filled = order_type == 1 ? FillPairOrder(d, dither, position, addition)
                                      : FillRowOrder(d, dither, position, addition);
  return filled ? d : nullptr;
}

DthData** Dcd_CreateDthData(int32_t* count, const DthResMgr* dither, const HtController* controller,
                            uint32_t print_data_type, int32_t intent_type, const _QRT_CPR_JOB_SETTING* job,
                            const ClrMgr* colours, MemMgr* memory) {
  if (count == nullptr || job == nullptr) return nullptr;
  const int32_t n = Cgr_GetOutputColorNum(colours);
  if (!ValidColourCount(n)) return nullptr;
  auto** data = static_cast<DthData**>(Mgr_AllocMem(memory, sizeof(DthData*) * kDthDataSlots));
  if (data == nullptr) return nullptr;
  int32_t distinct = 0;
  for (int32_t i = 0; i < n; ++i) {
    bool shared = false;
    for (int32_t k = 0; k < i; ++k) {
      if (Rsc_IsSameDth(dither, k, i) == 1) {
        data[i] = data[k];
        data[32 + i] = data[32 + k];
        shared = true;
        break;
      }
    }
    if (shared) continue;
    const int32_t type = Dcds_GetDthDataType(print_data_type, controller, intent_type);
    if (type != 1 && type != 3) return nullptr;
    data[i] = Dcds_CreateNormalDthData(dither, controller, print_data_type, job->DitherOrderType, i, memory);
    if (data[i] == nullptr) return nullptr;
    ++distinct;
  }
  *count = distinct;
  return data;
}

DthOffData* Dcd_CreateDthOffData(const DthResMgr* dither, const ClrMgr* colours, MemMgr* memory) {
  const int32_t n = Cgr_GetOutputColorNum(colours);
  if (!ValidColourCount(n)) return nullptr;
  auto* off = static_cast<DthOffData*>(Mgr_AllocMem(memory, sizeof(DthOffData)));
  if (off == nullptr) return nullptr;
  for (int32_t i = 0; i < n; ++i) {
    off->pair[i].offsetH = Rsc_GetDthResMgrOffsetH(dither, i);
    off->pair[i].offsetV = Rsc_GetDthResMgrOffsetV(dither, i);
    if (off->pair[i].offsetH == -1 || off->pair[i].offsetV == -1) return nullptr;
  }
  return off;
}

int32_t Dcd_CreateDthDataMgr(DthDataSet** out, const ResReadController* reader, int32_t area_count,
                             uint32_t print_data_type, const HtController* controller,
                             const _QRT_CPR_HALFTONE_INFO* halftone, const _QRT_CPR_JOB_SETTING* job,
                             const ClrMgr* colours, MemMgr* memory) {
  if (out == nullptr || halftone == nullptr) return kNoArray;
  for (int32_t area = 0; area < area_count; ++area) {
    const DthResMgr* dither = Rsc_GetDthResMgr(reader, area);
    if (dither == nullptr) return kNoDitherManager;
    int32_t count = 0;
    DthData** data =
        Dcd_CreateDthData(&count, dither, controller, print_data_type, halftone->intent_type, job, colours, memory);
    if (data == nullptr) return kDitherFailed;
    DthOffData* off = Dcd_CreateDthOffData(dither, colours, memory);
    if (off == nullptr) return kOffsetFailed;
    auto* set = static_cast<DthDataSet*>(Mgr_AllocMem(memory, sizeof(DthDataSet)));
    if (set == nullptr) return kSetFailed;
    *set = DthDataSet{count, data, off};
    out[area] = set;
  }
  return 0;
}
