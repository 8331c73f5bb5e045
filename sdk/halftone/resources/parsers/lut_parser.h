#pragma once

// The LUT resources of a print mode: the selection resource (one LUT, "TV",
// or one LUT per print area with its rebuild grid, "tv") and the LUT
// resource blocks themselves, parsed into records whose pointers address the
// tables inside the decoded blocks. Every offset, count and table is checked
// against the block's decoded length before it is recorded.

#include <cstdint>

#include "sdk/halftone/resources/parsers/rsc_callbacks.h"

struct MemMgr;
struct RscResMgr;

constexpr int32_t kLutMaxAreas = 64;
constexpr int32_t kLutRebuildMax = 256;

struct LutTableInfo {
  int32_t dimension;
  int32_t inkCount;
  int32_t attribute;
  int32_t gridCount;
  int32_t rebuildGridCount;
  const uint8_t* inkCodes;
  const uint8_t* gridPositions;
  int32_t* rebuildGrid;
  const uint8_t* lutData;
};

struct LutGrayTable {
  int32_t dimension;
  int32_t unitSize;
  int32_t attribute;
  int32_t gridCount;
  int32_t gamma;
  int32_t maxValue;
  const uint8_t* inkCodes;
  const uint8_t* gridPositions;
  const uint8_t* lutData;
};

struct LutMnvlTable {
  int32_t dimension;
  int32_t inkCount;
  int32_t gridCount;
  int32_t rebuildGridCount;
  int32_t gamma;
  int32_t maxValue;
  const uint8_t* inkCodes;
  const uint8_t* gridPositions;
  int32_t* rebuildGrid;
  const uint8_t* lutData;
};

struct LutResParser {
  LutTableInfo colorLut8;
  LutTableInfo colorLut16;
  LutTableInfo monoLut8;
  LutTableInfo monoLut16;
  LutGrayTable gray16;
  int32_t colorDblGamma0;
  int32_t colorDblGamma255;
  int32_t monoDblGamma0;
  int32_t monoDblGamma255;
  int32_t lutGamma;
  int32_t mnvlTotalInkDuty;
  LutMnvlTable mnvlLut;
  int32_t ctcnIncAndDecRate;
  int32_t ctcnNum;
  int32_t ctcnRange[3][2];
  int32_t ctcnTone[5][4];  // item types 3, 4, 5, 1, 2
  int32_t ctcnRate[5][6];
  int32_t inkElement;
};

struct LutReadInfo {
  int32_t areaCount;
  int32_t lutNumbers[kLutMaxAreas];
  int32_t* rebuildGrids[kLutMaxAreas];  // 257 values each: count, then the values
};

// Detail codes.
constexpr int32_t RSC_LUT_ERR_NOT_LUT = 440051;
constexpr int32_t RSC_LUT_ERR_VERSION = 440052;
constexpr int32_t RSC_LUT_ERR_GAMMA = 440053;
constexpr int32_t RSC_LUT_ERR_DIMENSION = 440054;
constexpr int32_t RSC_LUT_ERR_GRID_COUNTS = 440055;
constexpr int32_t RSC_LUT_ERR_GRID_LISTS = 440056;
constexpr int32_t RSC_LUT_ERR_GRID_POSITIONS = 440057;
constexpr int32_t RSC_LUT_ERR_MONO_POSITIONS = 440058;
constexpr int32_t RSC_LUT_ERR_GRAY_CODE = 440059;
constexpr int32_t RSC_LUT_ERR_GRAY_POSITIONS = 440060;
constexpr int32_t RSC_LUT_ERR_DELETE_INFO = 440001;
constexpr int32_t RSC_LUT_ERR_DELETE_PARSER = 440002;

LutReadInfo* Rsc_GetLutReadInfo(int32_t number, RscCompareNFunc compare, RscResMgr* resources, MemMgr* memory);
int32_t Rsc_CreateLutChgResParser(const uint8_t* block, uint32_t size, LutReadInfo* info);
LutResParser** Rsc_CreateMultipleAreaLutResParser(const LutReadInfo* info, RscResMgr* resources, MemMgr* memory,
                                                  RscCompareNFunc compare, RscAtoiFunc atoi,
                                                  RscCompareMemoryFunc compare_memory, int32_t* mnvl_flag);
// The block's tags, each within its `size` bytes; the area's rebuild grid
// must start at 0, rise strictly and end at full scale (255, or 65280 for a
// 16-bit LUT), since its values become rebuild levels and divisors.
LutResParser* Rsc_CreateLutResParser(const uint8_t* block, uint32_t size, const int32_t* rebuild_grid,
                                     RscCompareNFunc compare, RscAtoiFunc atoi, RscCompareMemoryFunc compare_memory,
                                     MemMgr* memory);
int32_t Rsc_GetLutChgResAreaNum(const LutReadInfo* info);
int32_t Rsc_GetLutRscInkElement(const LutResParser* parser);
int32_t Rsc_DeleteLutReadInfo(LutReadInfo* info, MemMgr* memory);
int32_t Rsc_DeleteLutResParser(LutResParser* parser, MemMgr* memory);

// Accessors; every one answers -1 for a null parser. Mode of the value
// getters: 0 every ink; 1 every ink with the indexed one 0; 2 only the
// indexed one.
int32_t Rsc_GetLutColorDimension(const LutResParser* parser);
int32_t Rsc_GetLutColorGridNum(const LutResParser* parser);
int32_t Rsc_GetLutColorInkCode(const LutResParser* parser, int32_t position);
int32_t Rsc_GetLutColorInkNum(const LutResParser* parser);
int32_t Rsc_GetLutColorGridPos(const LutResParser* parser, int32_t position);
int32_t Rsc_GetLutColor3dLut(const LutResParser* parser, int32_t r, int32_t g, int32_t b, int32_t mode, int32_t index,
                             uint8_t* out);
int32_t Rsc_GetLutColor3dLut16bit(const LutResParser* parser, int32_t r, int32_t g, int32_t b, int32_t mode,
                                  int32_t index, const uint32_t* decode, uint16_t* out);
int32_t Rsc_GetLutColor4dLut(const LutResParser* parser, int32_t c, int32_t m, int32_t y, int32_t k, int32_t mode,
                             int32_t index, uint8_t* out);
int32_t Rsc_GetLutColor4dLut16bit(const LutResParser* parser, int32_t c, int32_t m, int32_t y, int32_t k,
                                  int32_t mode, int32_t index, const uint32_t* decode, uint16_t* out);
int32_t Rsc_GetLutMonoLut(const LutResParser* parser, int32_t grid, uint8_t* out);
int32_t Rsc_GetLutMonoLut16bit(const LutResParser* parser, int32_t grid, const uint32_t* decode, uint16_t* out);
int32_t Rsc_GetLutMonoDimension(const LutResParser* parser);
int32_t Rsc_GetLutMonoGridNum(const LutResParser* parser);
int32_t Rsc_GetLutMonoInkCode(const LutResParser* parser, int32_t index);
int32_t Rsc_GetLutMonoInkNum(const LutResParser* parser);
int32_t Rsc_GetLutMonoGridPos(const LutResParser* parser, int32_t position);
int32_t Rsc_GetLut16GrayDimension(const LutResParser* parser);
int32_t Rsc_GetLut16GrayUnitSize(const LutResParser* parser);
int32_t Rsc_GetLut16GrayGridNum(const LutResParser* parser);
int32_t Rsc_GetLut16GrayGamma(const LutResParser* parser);
int32_t Rsc_GetLut16GrayMaxValue(const LutResParser* parser);
int32_t Rsc_GetLut16GrayInkCode(const LutResParser* parser, int32_t position);
int32_t Rsc_GetLut16GrayInkNum(const LutResParser* parser);
int32_t Rsc_GetLut16GrayGridPos(const LutResParser* parser, int32_t position);
int32_t Rsc_GetLut16GrayLut(const LutResParser* parser, int32_t grid, int32_t mode, int32_t index, int32_t* out);
int32_t Rsc_GetLutColorDblGamma0(const LutResParser* parser);
int32_t Rsc_GetLutColorDblGamma255(const LutResParser* parser);
int32_t Rsc_GetLutMonoDblGamma0(const LutResParser* parser);
int32_t Rsc_GetLutMonoDblGamma255(const LutResParser* parser);
int32_t Rsc_GetLutGamma(const LutResParser* parser);
int32_t Rsc_GetLutMNVLGamma(const LutResParser* parser);
int32_t Rsc_GetLutMNVLDimension(const LutResParser* parser);
int32_t Rsc_GetLutMNVLGridNum(const LutResParser* parser);
int32_t Rsc_GetLutMNVLInkCode(const LutResParser* parser, int32_t position);
int32_t Rsc_GetLutMNVLGridPos(const LutResParser* parser, int32_t position);
int32_t Rsc_GetLutMNVLLut(const LutResParser* parser, int32_t grid, int32_t* out);
int32_t Rsc_GetLutMNVLInkNum(const LutResParser* parser);
int32_t Rsc_GetLutMNVLTotalInkDuty(const LutResParser* parser);
int32_t Rsc_GetLutMNVLMaxValue(const LutResParser* parser);
int32_t Rsc_GetLutMNVLColorControlParam(const LutResParser* parser, int32_t tone[3][6], int32_t rate[3][6]);
int32_t Rsc_GetLutMNVLCtcnNum(const LutResParser* parser);
int32_t Rsc_GetLutMNVLCtcnIncAndDecRate(const LutResParser* parser);
int32_t Rsc_GetColorRebGrid(const LutResParser* parser, int32_t* count, int32_t* values);
int32_t Rsc_GetMonoRebGrid(const LutResParser* parser, int32_t* count, int32_t* values);
int32_t Rsc_GetMNVLRebGrid(const LutResParser* parser, int32_t* count, int32_t* values);
