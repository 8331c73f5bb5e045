#pragma once

// Rate resources (the precision correction: per colour and dot size, a line
// through two points evaluated at a head's mean correction id) and the rate
// area-change resource, which also carries the per-area adjustment switches.

#include <cstdint>

#include "sdk/halftone/resources/parsers/rsc_callbacks.h"

struct MemMgr;
struct RscResMgr;

struct RateAreaFlags {
  int32_t colorControl;
  int32_t colorBase;
  int32_t precisionCorrection;
};

struct RateReadInfo {
  int32_t areaCount;
  RateAreaFlags flags[64];
  int32_t numbers[64];
};

// The three switches of one area.
struct AdjustmentInfo {
  int32_t colorControl;
  int32_t colorBase;
  int32_t precisionCorrection;
};

struct RateResParser {
  const uint8_t* resource;
  uint32_t size;
  int32_t kept;
  int32_t byte20;
  int32_t rows;
  int32_t columns;
};

constexpr int32_t RSC_RATE_ERR_SIGNATURE = 460051;
constexpr int32_t RSC_RATE_ERR_VERSION = 460052;
constexpr int32_t RSC_RATE_ERR_BYTE20 = 460053;
constexpr int32_t RSC_RATE_ERR_COLUMN = 460054;
constexpr int32_t RSC_RATE_ERR_POINTS = 460055;
constexpr int32_t RSC_RATE_ERR_DELETE = 460001;
constexpr int32_t RSC_ADJUST_ERR_DELETE = 460002;

extern const uint8_t kRateSignature[8];
extern const uint8_t kRateChangeSignature[4];

RateReadInfo* Rsc_GetRateReadInfo(int32_t change_number, int32_t rate_number, RscCompareNFunc compare,
                                  RscResMgr* resources, MemMgr* memory);
int32_t Rsc_CreateRateChgResParser(const uint8_t* resource, uint32_t size, RateReadInfo* info);
AdjustmentInfo** Rsc_CreateAdjustmentInfoParser(const RateReadInfo* info, MemMgr* memory);
RateResParser** Rsc_CreateMultipleAreaRateResParser(const RateReadInfo* info, RscResMgr* resources, MemMgr* memory,
                                                    RscCompareNFunc compare);
// The rows must lie inside the block; points that do not are read as none.
RateResParser* Rsc_CreateRateResParser(const uint8_t* resource, uint32_t size, RscCompareNFunc compare,
                                       MemMgr* memory);
int32_t Rsc_GetRateChgResAreaNum(const RateReadInfo* info);
int32_t Rsc_DeleteRateReadInfo(RateReadInfo* info, MemMgr* memory);
int32_t Rsc_DeleteRateResParser(RateResParser* parser, MemMgr* memory);
int32_t Rsc_DeleteAdjustmentParser(AdjustmentInfo* entry, MemMgr* memory);
int32_t Rsc_GetColorControlFlag(const AdjustmentInfo* entry);
int32_t Rsc_GetColorBaseFlag(const AdjustmentInfo* entry);
int32_t Rsc_GetPrecisionCorrectionFlag(const AdjustmentInfo* entry);
int32_t Rscs_GetCorrectStartOffset(const RateResParser* parser, int32_t key, int32_t column);
int32_t Rsc_GetCorrectValue(const RateResParser* parser, int32_t key, int32_t column, int32_t input);
int32_t Rsc_GetRateData2Point(const RateResParser* parser, int32_t points[4], int32_t key, int32_t column);
