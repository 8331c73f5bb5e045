#pragma once

// The resource read controller: at the start of an engine job it finds the
// print mode's entry in the index resource and reads every block the entry
// names (LUT, dot-size, rate, adjustment, dither, dither-offset and
// configuration), building one parser per block and print-mode area. Parsers
// point into the decoded resources of its resource manager, so everything is
// deleted together.

#include <cstdint>

#include "sdk/halftone/resources/parsers/cfg_parser.h"
#include "sdk/halftone/resources/parsers/dither_parser.h"
#include "sdk/halftone/resources/parsers/index_parser.h"
#include "sdk/halftone/resources/parsers/lut_parser.h"
#include "sdk/halftone/resources/parsers/rate_parser.h"
#include "sdk/halftone/resources/parsers/sml_parser.h"

struct _QRT_CALLBACK_FUNC;
struct ClrMgr;
struct MemMgr;
struct RscResMgr;

struct IndexInfo {
  int32_t lut;
  int32_t rate;
  int32_t rateChange;
  int32_t smlColour;
  int32_t smlMono;
  int32_t dither;
  int32_t ditherOffset;
  char inkSet[32];
  char micro[32];
  int32_t blackInk;
  int32_t dblGamma0;
  int32_t dblGamma255;
};

// The print-mode keys: colour flag, media, document type (the rendering
// intent), sub type, halftone, H and V resolution, output bits.
struct PrintModeKeys {
  int32_t keys[8];
};

struct ResReadController {
  RscResMgr* resources;
  IndexResParser* index;
  IndexInfo* info;
  int32_t lutAreas;
  int32_t smlColourAreas;
  int32_t smlMonoAreas;
  int32_t rateAreas;
  int32_t ditherAreas;
  int32_t ditherOffsetAreas;
  LutResParser** luts;
  SmlResParser** smlColour;
  SmlResParser** smlMono;
  RateResParser** rates;
  AdjustmentInfo** adjustments;
  DthResMgr** dithers;
  CfgResParser* configuration;
  RscCompareNFunc compareN;
  RscCompareFunc compare;
  RscAtoiFunc atoi;
  RscCopyStringFunc copy;
  RscCompareMemoryFunc compareMemory;
  RscStrlenFunc length;
  MemMgr* memory;
};

// Codes.
constexpr int32_t RSC_READ_ERR_NO_CONTROLLER = 410001;
constexpr int32_t RSC_READ_ERR_NO_INDEX = 410002;
constexpr int32_t RSC_READ_ERR_INDEX_PARSER = 410003;
constexpr int32_t RSC_READ_ERR_ARGUMENTS = 410011;
constexpr int32_t RSC_READ_ERR_NOT_FOUND_YET = 410012;
constexpr int32_t RSC_READ_ERR_PRINT_MODE = 410033;
constexpr int32_t RSC_READ_ERR_CONFIGURATION = 410034;
constexpr int32_t RSC_READ_ERR_MNVL = 410035;
constexpr int32_t RSC_READ_ERR_DELETE = 410041;
constexpr int32_t RSC_INDEX_INFO_ERR_DELETE = 430001;
constexpr int32_t RSC_READ_DETAIL_RESMGR = 2030003;
constexpr int32_t RSC_READ_DETAIL_NO_MATCH = 410051;
constexpr int32_t RSC_READ_DETAIL_SEVERAL = 410052;
constexpr uint32_t kConfigurationResource = 991;

ResReadController* Rsc_CreateResReadController(const _QRT_CALLBACK_FUNC* callbacks, MemMgr* memory);
int32_t Rsc_FindPrintMode(ResReadController* controller, const PrintModeKeys* keys);
IndexInfo* Rsc_CreateIndexInfo(const IndexResParser* index, const PrintModeKeys* keys, int32_t occurrence,
                               MemMgr* memory, RscCopyStringFunc copy, RscAtoiFunc atoi);
int32_t Rsc_DeleteIndexInfo(IndexInfo* info, MemMgr* memory);
int32_t Rsc_ReadAllResource(ResReadController* controller, const PrintModeKeys* keys, const ClrMgr* colours);
int32_t Rsc_DeleteResReadController(ResReadController* controller);

LutResParser* Rsc_GetLutParser(const ResReadController* controller, int32_t area);
SmlResParser* Rsc_GetSmlParser(const ResReadController* controller, int32_t which, int32_t area);
RateResParser* Rsc_GetRateParser(const ResReadController* controller, int32_t area);
AdjustmentInfo* Rsc_GetAdjustmentParser(const ResReadController* controller, int32_t area);
DthResMgr* Rsc_GetDthResMgr(const ResReadController* controller, int32_t area);
CfgResParser* Rsc_GetCfgRateParser(const ResReadController* controller);
int32_t Rsc_GetBlackInkCode(const ResReadController* controller);
const char* Rsc_GetInkSetStr(const ResReadController* controller);
const char* Rsc_GetMicroStr(const ResReadController* controller);
int32_t Rsc_GetDblGamma0(const ResReadController* controller);
int32_t Rsc_GetDblGamma255(const ResReadController* controller);
