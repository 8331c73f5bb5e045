#include "sdk/halftone/resources/parsers/rate_parser.h"

#include <initializer_list>

#include "sdk/halftone/resources/engine_services/engine_services.h"
#include "sdk/halftone/resources/manager/res_mgr.h"

const uint8_t kRateSignature[8] = {0xA9, 0x81, 0x55, 0x27, 0x40, 0xAA, 0x35, 0x4A};
const uint8_t kRateChangeSignature[4] = {0xC3, 0x7D, 0xE2, 0xA3};

namespace {
constexpr uint64_t kRowsAt = 32;
}

RateReadInfo* Rsc_GetRateReadInfo(int32_t change_number, int32_t rate_number, RscCompareNFunc compare,
                                  RscResMgr* resources, MemMgr* memory) {
  auto* info = static_cast<RateReadInfo*>(Mgr_AllocMem(memory, sizeof(RateReadInfo)));
  if (info == nullptr) return nullptr;
  info->areaCount = -1;
  for (int32_t i = 0; i < 64; ++i) {
    info->flags[i] = RateAreaFlags{1, 1, 1};
    info->numbers[i] = -1;
  }
  if (change_number == -1) {
    info->areaCount = 1;
    info->numbers[0] = rate_number;
    return info;
  }
  if (compare == nullptr) return nullptr;
  uint32_t size = 0;
  const uint8_t* resource = Rsc_GetResource(resources, static_cast<uint32_t>(change_number), 6, &size);
  if (resource == nullptr) return nullptr;
  const RscBlock block{resource, size};
  if (!block.Has(0, 8) || compare(block.Text(4), reinterpret_cast<const char*>(kRateChangeSignature), 4) != 0) {
    QRT_CPR_SetErrorInfo(RSC_RATE_ERR_SIGNATURE);
    return nullptr;
  }
  return Rsc_CreateRateChgResParser(resource, size, info) == 0 ? info : nullptr;
}

int32_t Rsc_CreateRateChgResParser(const uint8_t* resource, uint32_t size, RateReadInfo* info) {
  const RscBlock block{resource, size};
  if (resource == nullptr || info == nullptr || !block.Has(8, 8) || block.S32(8) != 1) return -1;
  const int32_t table = block.S32(12);
  if (table < 0 || !block.Has(static_cast<uint64_t>(table), 16)) return -1;
  const uint64_t t = static_cast<uint64_t>(table);
  const int32_t count = block.S32(t);
  if (count < 1 || count > 64) return -1;
  const int32_t b = block.S32(t + 4);
  const int32_t c = block.S32(t + 8);
  const int32_t d = block.S32(t + 12);
  const uint64_t n = static_cast<uint64_t>(count);
  if (b < 0 || c < 0 || d < 0 || !block.Has(static_cast<uint64_t>(b), 4 * n) ||
      !block.Has(static_cast<uint64_t>(c), 4 * n) || !block.Has(static_cast<uint64_t>(d), 6 * n)) {
    return -1;
  }
  for (uint64_t j = 0; j < n; ++j) {
    RateAreaFlags& f = info->flags[j];
    f.colorControl = block.S32(static_cast<uint64_t>(b) + 4 * j);
    f.colorBase = block.S32(static_cast<uint64_t>(c) + 4 * j);
    f.precisionCorrection = block.S32(static_cast<uint64_t>(d) + 4 * j);
    for (int32_t v : {f.colorControl, f.colorBase, f.precisionCorrection}) {
      if (v != 0 && v != 1) return -1;
    }
    info->numbers[j] = block.S16(static_cast<uint64_t>(d) + 4 * n + 2 * j);
  }
  info->areaCount = count;
  return 0;
}

AdjustmentInfo** Rsc_CreateAdjustmentInfoParser(const RateReadInfo* info, MemMgr* memory) {
  if (info == nullptr || info->areaCount < 1 || info->areaCount > 64) return nullptr;
  auto** entries = static_cast<AdjustmentInfo**>(Mgr_AllocMem(memory, sizeof(AdjustmentInfo*) * info->areaCount));
  if (entries == nullptr) return nullptr;
  for (int32_t i = 0; i < info->areaCount; ++i) {
    entries[i] = static_cast<AdjustmentInfo*>(Mgr_AllocMem(memory, sizeof(AdjustmentInfo)));
    if (entries[i] == nullptr) return nullptr;
    entries[i]->colorControl = info->flags[i].colorControl;
    entries[i]->colorBase = info->flags[i].colorBase;
    entries[i]->precisionCorrection = info->flags[i].precisionCorrection;
  }
  return entries;
}

RateResParser** Rsc_CreateMultipleAreaRateResParser(const RateReadInfo* info, RscResMgr* resources, MemMgr* memory,
                                                    RscCompareNFunc compare) {
  if (info == nullptr || info->areaCount < 1 || info->areaCount > 64) return nullptr;
  auto** parsers = static_cast<RateResParser**>(Mgr_AllocMem(memory, sizeof(RateResParser*) * info->areaCount));
  if (parsers == nullptr) return nullptr;
  for (int32_t i = 0; i < info->areaCount; ++i) {
    parsers[i] = nullptr;
    if (info->flags[i].precisionCorrection == 0) continue;
    for (int32_t j = 0; j < i; ++j) {
      if (info->flags[j].precisionCorrection == 1 && info->numbers[j] == info->numbers[i]) {
        parsers[i] = parsers[j];
        break;
      }
    }
    if (parsers[i] != nullptr) continue;
    uint32_t size = 0;
    const uint8_t* resource = Rsc_GetResource(resources, static_cast<uint32_t>(info->numbers[i]), 5, &size);
    if (resource == nullptr) return nullptr;
    parsers[i] = Rsc_CreateRateResParser(resource, size, compare, memory);
    if (parsers[i] == nullptr) return nullptr;
  }
  return parsers;
}

RateResParser* Rsc_CreateRateResParser(const uint8_t* resource, uint32_t size, RscCompareNFunc compare,
                                       MemMgr* memory) {
  if (resource == nullptr || compare == nullptr) return nullptr;
  const RscBlock block{resource, size};
  if (!block.Has(0, kRowsAt) || compare(block.Text(0), reinterpret_cast<const char*>(kRateSignature), 8) != 0) {
    QRT_CPR_SetErrorInfo(RSC_RATE_ERR_SIGNATURE);
    return nullptr;
  }
  auto* parser = static_cast<RateResParser*>(Mgr_AllocMem(memory, sizeof(RateResParser)));
  if (parser == nullptr) return nullptr;
  if (block.S16(8) != 1) {
    QRT_CPR_SetErrorInfo(RSC_RATE_ERR_VERSION);
    return nullptr;
  }
  if (block.U8(20) != 1) {
    QRT_CPR_SetErrorInfo(RSC_RATE_ERR_BYTE20);
    return nullptr;
  }
  parser->resource = resource;
  parser->size = size;
  parser->kept = block.S16(16);
  parser->byte20 = block.U8(20);
  parser->rows = block.U8(18);
  parser->columns = block.U8(19);
  const uint64_t row_bytes = 2 + 2ull * static_cast<uint32_t>(parser->columns);
  if (!block.Has(kRowsAt, row_bytes * static_cast<uint32_t>(parser->rows))) {
    QRT_CPR_SetErrorInfo(RSC_RATE_ERR_SIGNATURE);
    return nullptr;
  }
  return parser;
}

int32_t Rsc_GetRateChgResAreaNum(const RateReadInfo* info) { return info == nullptr ? 0 : info->areaCount; }

int32_t Rsc_DeleteRateReadInfo(RateReadInfo* info, MemMgr* memory) {
  return info == nullptr ? RSC_RATE_ERR_DELETE : Mgr_FreeMem(memory, info);
}

int32_t Rsc_DeleteRateResParser(RateResParser* parser, MemMgr* memory) {
  return parser == nullptr ? RSC_RATE_ERR_DELETE : Mgr_FreeMem(memory, parser);
}

int32_t Rsc_DeleteAdjustmentParser(AdjustmentInfo* entry, MemMgr* memory) {
  return entry == nullptr ? RSC_ADJUST_ERR_DELETE : Mgr_FreeMem(memory, entry);
}

int32_t Rsc_GetColorControlFlag(const AdjustmentInfo* entry) { return entry == nullptr ? 1 : entry->colorControl; }
int32_t Rsc_GetColorBaseFlag(const AdjustmentInfo* entry) { return entry == nullptr ? 1 : entry->colorBase; }
int32_t Rsc_GetPrecisionCorrectionFlag(const AdjustmentInfo* entry) {
  return entry == nullptr ? 1 : entry->precisionCorrection;
}

int32_t Rscs_GetCorrectStartOffset(const RateResParser* parser, int32_t key, int32_t column) {
  if (parser == nullptr) return 0;
  if (column < 0 || column >= parser->columns) {
    QRT_CPR_SetErrorInfo(RSC_RATE_ERR_COLUMN);
    return 0;
  }
  const RscBlock block{parser->resource, parser->size};
  const uint64_t row_bytes = 2 + 2ull * static_cast<uint32_t>(parser->columns);
  for (int32_t r = 0; r < parser->rows; ++r) {
    const uint64_t row = kRowsAt + row_bytes * static_cast<uint32_t>(r);
    if (block.S16(row) != key) continue;
    const uint32_t offset = block.U16(row + 2 + 2ull * static_cast<uint32_t>(column));
    // Points that would reach past the block count as none.
    return block.Has(offset, 8) ? static_cast<int32_t>(offset) : 0;
  }
  return 0;
}

int32_t Rsc_GetCorrectValue(const RateResParser* parser, int32_t key, int32_t column, int32_t input) {
  const int32_t offset = Rscs_GetCorrectStartOffset(parser, key, column);
  if (offset == 0 || input < 0 || input > 255) return -1;
  const RscBlock block{parser->resource, parser->size};
  const int64_t x0 = block.S16(offset);
  const int64_t y0 = block.S16(offset + 2);
  const int64_t x1 = block.S16(offset + 4);
  const int64_t y1 = block.S16(offset + 6);
  if (x0 == x1) {
    QRT_CPR_SetErrorInfo(RSC_RATE_ERR_POINTS);
    return -1;
  }
  // A 16.16 factor: y = 128 on both points gives 1.0.
  const int64_t value = (((input - x0) * y1 + y0 * (x1 - input)) * 256) / (x1 - x0) + 32768;
  return static_cast<int32_t>(value);
}

int32_t Rsc_GetRateData2Point(const RateResParser* parser, int32_t points[4], int32_t key, int32_t column) {
  if (parser == nullptr || points == nullptr) return 1;
  const int32_t offset = Rscs_GetCorrectStartOffset(parser, key, column);
  if (offset == 0) return 1;
  const RscBlock block{parser->resource, parser->size};
  for (int i = 0; i < 4; ++i) points[i] = block.S16(static_cast<uint64_t>(offset) + 2 * i);
  return 0;
}
