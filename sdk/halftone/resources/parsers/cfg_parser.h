#pragma once

// The optional configuration resource (number 991): name lists of
// microweave modes and ink sets, a table of correction modes, and per mode
// the positions of up to four correction ids for every dot size of every
// output colour.

#include <cstdint>

#include "sdk/halftone/resources/parsers/rsc_callbacks.h"

struct MemMgr;
struct ClrMgr;

struct CfgResParser {
  const uint8_t* resource;
  uint32_t size;
  uint64_t microNames;
  uint64_t inkSetNames;
  uint64_t modeTable;
  int32_t idSize;
};

// A correction record inside the resource: rows, positions per row, then the
// positions, all checked to lie inside the resource when it is found.
struct CorrectRecord {
  const uint8_t* data;
};

struct CorrectOffset {
  int32_t count;
  int32_t id[4];
};

constexpr int32_t RSC_CFG_ERR_SIGNATURE = 470051;
constexpr int32_t RSC_CFG_ERR_VERSION = 470052;
constexpr int32_t RSC_CFG_ERR_MICRO_NAMES = 470053;
constexpr int32_t RSC_CFG_ERR_INK_SET_NAMES = 470054;
constexpr int32_t RSC_CFG_ERR_MODES = 470055;
constexpr int32_t RSC_CFG_ERR_PER_ROW = 470056;
constexpr int32_t RSC_CFG_ERR_ROW = 470057;
constexpr int32_t RSC_CFG_ERR_DELETE = 470001;

// The lists and the mode table must lie inside the resource.
CfgResParser* Rsc_CreateCfgResParser(const uint8_t* resource, uint32_t size, RscCompareNFunc compare, MemMgr* memory);
int32_t Rsc_DeleteCfgResParser(CfgResParser* parser, MemMgr* memory);
// The first mode entry that matches, or an empty record; a record that would
// reach past the resource is not returned.
CorrectRecord Rsc_SearchCorrectMode(const CfgResParser* parser, int32_t first, int32_t second, const char* micro,
                                    const char* ink_set, RscCompareNFunc compare);
void Rsc_GetCorrectOffset(CorrectOffset* out, CorrectRecord record, int32_t colour_code, int32_t dot, int32_t id_size,
                          const ClrMgr* colours);
int32_t Rsc_GetIdPosSize(const CfgResParser* parser);
int32_t Rscs_CheckDuplicationString(const CfgResParser* parser, uint64_t list, RscCompareNFunc compare);
int32_t Rscs_CheckDuplicationData(const CfgResParser* parser);
