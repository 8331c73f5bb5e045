#pragma once

// Dot-size (SML) resources: per ink, its dot sizes with their weights, the
// generation rate of each dot size at each gradation step, a maximum value
// and the ink's double gammas; and the SML area-change resource that gives
// areas of the page different SML resources.

#include <cstdint>

#include "sdk/halftone/resources/parsers/rsc_callbacks.h"

struct MemMgr;
struct RscResMgr;

constexpr int32_t kSmlMaxInks = 32;
constexpr int32_t kSmlMaxDots = 6;

// Add-dot-rate flag, area count, then up to 64 SML numbers.
struct SmlReadInfo {
  int32_t flag;
  int32_t areaCount;
  int32_t numbers[64];
};

struct SmlInkSlot {
  const uint8_t* rates;
  int32_t maxValue;
  int32_t stride;
  int32_t steps;
  int32_t dots;
  int32_t weights[kSmlMaxDots];
  int32_t g0;
  int32_t g255;
};

struct SmlResParser {
  int32_t inkCount;
  int32_t codes[kSmlMaxInks];
  int32_t addDotRateFlag;
  SmlInkSlot inks[kSmlMaxInks];
};

constexpr int32_t RSC_SML_ERR_SIGNATURE = 450051;
constexpr int32_t RSC_SML_ERR_VERSION = 450052;
constexpr int32_t RSC_SML_ERR_INK_RECORD = 450053;
constexpr int32_t RSC_SML_ERR_DOTS = 450054;
constexpr int32_t RSC_SML_ERR_RATE_TABLE = 450055;
constexpr int32_t RSC_SML_ERR_DOT_TABLE = 450056;
constexpr int32_t RSC_SML_ERR_GAMMA_TABLE = 450057;
constexpr int32_t RSC_SML_ERR_DELETE_INFO = 450001;
constexpr int32_t RSC_SML_ERR_DELETE_PARSER = 450002;

extern const uint8_t kSmlSignature[4];
extern const uint8_t kSmlChangeSignature[4];

SmlReadInfo* Rsc_GetSmlReadInfo(int32_t number, RscCompareNFunc compare, RscResMgr* resources, MemMgr* memory);
int32_t Rscs_Sml_ReadVersion1(const uint8_t* resource, uint32_t size, SmlReadInfo* info);
SmlResParser** Rsc_CreateMultipleAreaSmlResParser(const SmlReadInfo* info, RscResMgr* resources, MemMgr* memory,
                                                  RscCompareNFunc compare);
// Every table, record and generation-rate range must end inside the block.
SmlResParser* Rsc_CreateSmlResParser(const uint8_t* resource, uint32_t size, const SmlReadInfo* info,
                                     RscCompareNFunc compare, MemMgr* memory);
int32_t Rsc_GetSmlChgResAreaNum(const SmlReadInfo* info);
int32_t Rsc_DeleteSmlReadInfo(SmlReadInfo* info, MemMgr* memory);
int32_t Rsc_DeleteSmlResParser(SmlResParser* parser, MemMgr* memory);
int32_t Rsc_GetAddDotrateFlag(const SmlResParser* parser);
int32_t Rsc_GetSmlGradNum(const SmlResParser* parser, int32_t code);
int32_t Rsc_GetSmlMaxValue(const SmlResParser* parser, int32_t code);
int32_t Rsc_GetSmlDotNum(const SmlResParser* parser, int32_t code);
int32_t Rsc_GetSmlDotWeight(const SmlResParser* parser, int32_t code, int32_t dot);
int32_t Rsc_GetSmlGenerateRate(const SmlResParser* parser, int32_t code, int32_t dot, int32_t step);
int32_t Rsc_GetSmlDoubleGamma0(const SmlResParser* parser, int32_t code);
int32_t Rsc_GetSmlDoubleGamma255(const SmlResParser* parser, int32_t code);
