#pragma once

// The dither-switch resource: per output colour, the number of the dither
// resource to use; the entries inline (layout 1) or at an offset with an
// area count (layout 2).

#include <cstdint>

#include "sdk/halftone/resources/parsers/rsc_callbacks.h"

struct MemMgr;

struct DthSwcResParser {
  int32_t entryCount;
  int32_t areaCount;
  const uint8_t* entries;
};

constexpr int32_t RSC_DTHSWC_ERR_SIGNATURE = 510051;
constexpr int32_t RSC_DTHSWC_ERR_LAYOUT = 510052;
constexpr int32_t RSC_DTHSWC_ERR_INDEX = 510053;
constexpr int32_t RSC_DTHSWC_ERR_COUNT = 510055;
constexpr int32_t RSC_DTHSWC_ERR_DELETE = 510001;

extern const uint8_t kDitherSwitchSignature[4];

// The entries, wherever the layout puts them, must end inside the block; a
// layout-2 offset or an entry count that reaches past it is refused as a bad
// layout.
DthSwcResParser* Rsc_CreateDthSwcResParser(const uint8_t* resource, uint32_t size, RscCompareNFunc compare,
                                           MemMgr* memory);
int32_t Rsc_GetDthResNo(const DthSwcResParser* parser, int32_t index);
int32_t Rsc_GetDthSwcResAreaNum(const DthSwcResParser* parser);
int32_t Rsc_DeleteDthSwcResParser(DthSwcResParser* parser, MemMgr* memory);
