#pragma once

// Turns the items of parameter sub-directories into PARAMID_INFO and
// CUSTOM_PARAMID_INFO records laid out in one caller's buffer: all records
// first, then the arrays and texts they point at. The base accessor and the
// caching reader fill records the same way through these functions.

#include <cstdint>
#include <vector>

#include "sdk/common/tdff/tdff_entry.h"
#include "sdk/head_driver/print_mode/pm_records.h"

struct PARAM_ITEMS {
  uint32_t param_id = 0;
  std::vector<CEntryData> items;
};

// The item's values as signed 32-bit numbers (integer types widened or cut;
// values of any other type count as 0).
std::vector<int32_t> EntryInts(const CEntryData& item);
// The first value of an integer item; false when it holds none.
bool EntryFirstInt(const CEntryData& item, int32_t* value);

// Bytes the records and their values take. Every value area starts 8-byte
// aligned, so the arrays behind the records can be read in place.
uint64_t ParamRecordsSize(const std::vector<const PARAM_ITEMS*>& params, bool custom);

// Fills the buffer, which holds at least ParamRecordsSize bytes.
void FillParamRecords(const std::vector<const PARAM_ITEMS*>& params, void* buffer);
void FillCustomParamRecords(const std::vector<const PARAM_ITEMS*>& params, void* buffer);

// The two-call protocol over a list of parameters: the size (and count)
// written back; 0x3100 without a buffer or with a smaller size.
uint32_t HandOutParamRecords(const std::vector<const PARAM_ITEMS*>& params, bool custom, void* buffer,
                             uint32_t* count, uint32_t* size);
