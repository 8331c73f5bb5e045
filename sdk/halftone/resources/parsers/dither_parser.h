#pragma once

// Dither resources: the threshold matrices (plain, with 16-bit or packed
// 12-bit thresholds, or block-ordered), the dither-offset table, the
// area-change resources of both, and the per-area dither manager that
// answers, per output colour, its matrix, shift, thresholds and offsets.

#include <cstdint>

#include "sdk/halftone/resources/parsers/rsc_callbacks.h"

struct MemMgr;
struct ClrMgr;
struct RscResMgr;

struct DthResParser {
  const uint8_t* data;
  int32_t maxThreshold;
  int32_t width;
  int32_t height;
  int32_t shiftH;
  int32_t shiftV;
  int32_t type;  // 0 plain, 1 block
  int32_t bits;  // plain: 16 or 12
  int32_t reservedByte;
  int32_t cells;
  int32_t blockWidth;
  int32_t blockHeight;
  int32_t blocks;
  int32_t reservedInt;
};

struct DthOffResParser {
  int32_t count;
  const uint8_t* entries;  // six bytes each
};

struct DthResMgr {
  DthResParser* slots[32];
  DthOffResParser* offsets;
  const ClrMgr* colours;
};

struct DthReadInfo {
  int32_t areaCount;
  int32_t numbers[64];
};

extern const uint8_t kPlainDitherSignature[4];
extern const uint8_t kBlockDitherSignature[4];
extern const uint8_t kDitherChangeSignature[4];
extern const uint8_t kDitherOffsetSignature[4];
extern const uint8_t kDitherOffsetChangeSignature[4];

// Detail codes.
constexpr int32_t RSC_DTH_ERR_SIGNATURE = 490051;
constexpr int32_t RSC_DTH_ERR_VERSION = 490052;
constexpr int32_t RSC_DTH_ERR_MAX = 490053;
constexpr int32_t RSC_DTH_ERR_SIZE = 490054;
constexpr int32_t RSC_DTH_ERR_DIRECTION = 490055;
constexpr int32_t RSC_DTH_ERR_FORMAT = 490056;
constexpr int32_t RSC_DTH_ERR_RESERVED = 490057;
constexpr int32_t RSC_DTH_ERR_DATA_OFFSET = 490080;
constexpr int32_t RSC_DTH_ERR_BLOCK_MAX = 490081;
constexpr int32_t RSC_DTH_ERR_BLOCK_SIZE = 490082;
constexpr int32_t RSC_DTH_ERR_SHAPE = 490083;
constexpr int32_t RSC_DTH_ERR_CELLS = 490084;
constexpr int32_t RSC_DTH_ERR_WIDTH = 490085;
constexpr int32_t RSC_DTH_ERR_HEIGHT = 490086;
constexpr int32_t RSC_DTH_ERR_BLOCK_COUNT = 490087;
constexpr int32_t RSC_DTH_ERR_SHIFTS = 490088;
constexpr int32_t RSC_DTH_ERR_SHIFT_H = 490089;
constexpr int32_t RSC_DTH_ERR_SHIFT_V = 490090;
constexpr int32_t RSC_DTH_ERR_BLOCK_RESERVED = 490091;
constexpr int32_t RSC_DTHOFF_ERR_SIGNATURE = 500051;
constexpr int32_t RSC_DTHOFF_ERR_FORMAT = 500052;
constexpr int32_t RSC_DTHOFF_ERR_INDEX = 500053;
constexpr int32_t RSC_DTHOFF_ERR_DIVISOR = 500054;
constexpr int32_t RSC_DTHSWC_ERR_AREAS = 510056;
constexpr int32_t RSC_DTH_ERR_DELETE = 490001;
constexpr int32_t RSC_DTHOFF_ERR_DELETE = 500001;
constexpr int32_t RSC_DTH_ERR_DELETE_INFO = 480001;
constexpr int32_t RSC_DTHOFF_ERR_DELETE_INFO = 480002;
constexpr int32_t RSC_DTH_ERR_DELETE_MGR = 480003;

// The thresholds must end inside the block.
DthResParser* Rsc_CreateDthResParser(const uint8_t* resource, uint32_t size, RscCompareNFunc compare, MemMgr* memory);
int32_t Rsc_DeleteDthResParser(DthResParser* parser, MemMgr* memory);
int32_t Rsc_GetDthThresh(const DthResParser* parser, int32_t x, int32_t y);
int32_t Rsc_GetDthSizeH(const DthResParser* parser);
int32_t Rsc_GetDthSizeV(const DthResParser* parser);
int32_t Rsc_GetDthShiftH(const DthResParser* parser);
int32_t Rsc_GetDthShiftV(const DthResParser* parser);
int32_t Rsc_GetDthResType(const DthResParser* parser);
int32_t Rsc_GetDthUBECThresh(const DthResParser* parser, int32_t block, int32_t entry);
int32_t Rsc_GetDthUBECOrder(const DthResParser* parser, int32_t block, int32_t entry);
int32_t Rsc_GetDthUBECBlockNumH(const DthResParser* parser);
int32_t Rsc_GetDthUBECBlockSizeH(const DthResParser* parser);
int32_t Rsc_GetDthUBECBlockSizeV(const DthResParser* parser);

// The entry table must end inside the block.
DthOffResParser* Rsc_CreateDthOffResParser(const uint8_t* resource, uint32_t size, RscCompareNFunc compare,
                                           const ClrMgr* colours, MemMgr* memory);
int32_t Rsc_DeleteDthOffResParser(DthOffResParser* parser, MemMgr* memory);
int32_t Rsc_GetDthOffsetH(const DthOffResParser* parser, int32_t entry, int32_t size);
int32_t Rsc_GetDthOffsetV(const DthOffResParser* parser, int32_t entry, int32_t size);

DthReadInfo* Rsc_GetDthReadInfo(int32_t number, RscCompareNFunc compare, RscResMgr* resources, MemMgr* memory);
int32_t Rsc_CreateDthChgResParser(const uint8_t* resource, uint32_t size, DthReadInfo* info, RscCompareNFunc compare,
                                  RscResMgr* resources);
DthReadInfo* Rsc_GetDthoffReadInfo(int32_t number, RscCompareNFunc compare, RscResMgr* resources, MemMgr* memory);
int32_t Rsc_CreateDthoffChgResParser(const uint8_t* resource, uint32_t size, DthReadInfo* info);
int32_t Rsc_DeleteDthReadInfo(DthReadInfo* info, MemMgr* memory);
int32_t Rsc_DeleteDthOffReadInfo(DthReadInfo* info, MemMgr* memory);
int32_t Rsc_GetDthChgResAreaNum(const DthReadInfo* info);
int32_t Rsc_GetDthOffChgResAreaNum(const DthReadInfo* info);

DthResMgr** Rsc_CreateMultipleAreaDthResMgr(const DthReadInfo* dithers, const DthReadInfo* offsets,
                                            const ClrMgr* colours, RscCompareNFunc compare, RscResMgr* resources,
                                            MemMgr* memory);
DthResMgr* Rsc_CreateDthResMgr(int32_t dither, int32_t offset, const ClrMgr* colours, RscCompareNFunc compare,
                               RscResMgr* resources, MemMgr* memory);
int32_t Rsc_DeleteDthResMgr(DthResMgr* manager, MemMgr* memory);
int32_t Rsc_GetDthResMgrThresh(const DthResMgr* manager, int32_t colour, int32_t x, int32_t y);
int32_t Rsc_GetDthResMgrSizeH(const DthResMgr* manager, int32_t colour);
int32_t Rsc_GetDthResMgrSizeV(const DthResMgr* manager, int32_t colour);
int32_t Rsc_GetDthResMgrShiftH(const DthResMgr* manager, int32_t colour);
int32_t Rsc_GetDthResMgrShiftV(const DthResMgr* manager, int32_t colour);
int32_t Rsc_GetDthResMgrOffsetH(const DthResMgr* manager, int32_t colour);
int32_t Rsc_GetDthResMgrOffsetV(const DthResMgr* manager, int32_t colour);
int32_t Rsc_IsSameDth(const DthResMgr* manager, int32_t colour_a, int32_t colour_b);
