#pragma once

// The print-mode index of the halftone resource (resource 0): a CR LF text
// table, one line per print mode, naming by resource number the colour LUT,
// the rate and correction data, the dot-size tables and the dither resources
// of each combination of media, document type, halftone, resolution and
// output bits.

#include <cstdint>

#include "sdk/halftone/resources/parsers/rsc_callbacks.h"

struct MemMgr;

struct IndexEntry {
  int32_t cmmId;
  int32_t inkId;
  int32_t correctExeId;
  int32_t cSmbId;
  int32_t mSmbId;
  int32_t smbId;
  int32_t bSmbId;
  int32_t ubecDither;
  int32_t ubecVinfo;
  char inkSet[32];
  char micro[32];
  int32_t halftoneIndex;
  int32_t mediaIndex;
  int32_t hRes;
  int32_t vRes;
  int32_t docTypeIndexA;
  int32_t docTypeIndexB;
  int32_t subType;
  int32_t outBit;
  int32_t cDbg0;
  int32_t cDbg255;
  int32_t mDbg0;
  int32_t mDbg255;
};

struct IndexResParser {
  IndexEntry* entries;
  int32_t count;
};

struct IndexSearchResult {
  const IndexEntry* entry;
  int32_t colour;
};

// Detail codes.
constexpr int32_t RSC_INDEX_ERR_LINES = 420051;
constexpr int32_t RSC_INDEX_ERR_FIELDS = 420052;
constexpr int32_t RSC_INDEX_ERR_MEDIA = 420053;
constexpr int32_t RSC_INDEX_ERR_DOC_TYPES = 420054;
constexpr int32_t RSC_INDEX_ERR_INK_AND_CORRECT = 420055;
constexpr int32_t RSC_INDEX_ERR_DELETE = 420001;

// The text is read up to its terminator or `size` bytes, whichever is first.
IndexResParser* Rsc_CreateIndexResParser(const char* text, uint32_t size, MemMgr* memory, RscCompareFunc compare,
                                         RscCopyStringFunc copy, RscAtoiFunc atoi, RscStrlenFunc length);
// Without a result: the number of entries matching the keys. With one: the
// k-th match stored and k returned (or the total when there are fewer).
int32_t Rsc_SearchPrintMode(const IndexResParser* parser, int32_t colour, int32_t media, int32_t doc_type,
                            int32_t sub_type, int32_t halftone, int32_t h_res, int32_t v_res, int32_t out_bit,
                            int32_t k, IndexSearchResult* result);
int32_t Rsc_GetIndexData(const IndexSearchResult* result, RscAtoiFunc atoi, int32_t item);
void Rsc_GetIndexString(const IndexSearchResult* result, int32_t item, char output[32], RscCopyStringFunc copy);
int32_t Rsc_DeleteIndexResParser(IndexResParser* parser, MemMgr* memory);
