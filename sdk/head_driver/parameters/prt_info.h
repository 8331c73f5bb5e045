#pragma once

// CPRTInfo: the typed parameter table of one plug-in instance, keyed by the
// internal parameter id. The table fixes the id ranges of its categories and
// the rules of typing, checking and storing; which ids exist, with their
// names, types, checks and defaults, the print-mode index delivers when the
// parameter set initialises the table.

#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/head_driver/plugin_series.h"
#include "sdk/head_driver/print_mode/pm_records.h"

class CDebugLog;

// Type codes of an entry.
enum : int32_t {
  PRT_TYPE_SINT32 = 1,
  PRT_TYPE_BOOL = 2,
  PRT_TYPE_SINT16 = 5,
  PRT_TYPE_SINT64 = 6,
  PRT_TYPE_DOUBLE = 7,
  PRT_TYPE_SINT32_ARRAY = -1,
  PRT_TYPE_WORD_ARRAY = -2,  // known to the reference callback only
  PRT_TYPE_BYTES = -3,
  PRT_TYPE_TEXT = -4,
  PRT_TYPE_SINT16_ARRAY = -5,
  PRT_TYPE_SINT64_ARRAY = -6,
  PRT_TYPE_DOUBLE_ARRAY = -7,
};

// Check kinds.
enum : int32_t {
  PRT_CHECK_RANGES = 1,
  PRT_CHECK_LIST = 2,
  PRT_CHECK_FILE = 3,
};

// Access of an entry through the public interface.
enum : int32_t {
  PRT_ACCESS_READ_WRITE = 0,
  PRT_ACCESS_READ_ONLY = 1,
  PRT_ACCESS_WRITE_ONLY = 2,
};

// The highest id any operation accepts; ids above it are refused.
constexpr int32_t kPrtLastId = 2365;

// One parameter. Scalar values live in `scalar`, array values in an owned
// block; `value` points at whichever holds the value, so an entry never
// moves once made.
struct ST_IDTABLE_ELEMENT {
  ST_IDTABLE_ELEMENT() = default;
  ~ST_IDTABLE_ELEMENT();
  ST_IDTABLE_ELEMENT(const ST_IDTABLE_ELEMENT&) = delete;
  ST_IDTABLE_ELEMENT& operator=(const ST_IDTABLE_ELEMENT&) = delete;

  // Frees every owned array and returns the entry to its empty state.
  void Clean();

  int32_t type = 0;
  int32_t access = 0;
  int32_t param_id = 0;  // 0: a slot the resource did not define
  int32_t public_id = -1;
  char name[50] = {};
  int32_t name_length = 0;
  int32_t value_check_kind = 0;
  std::vector<RANGE_INFO> value_ranges;
  std::vector<int32_t> value_list;
  int32_t count_check_kind = 0;
  std::vector<RANGE_INFO> count_ranges;
  int32_t empty_allowed = 0;
  alignas(8) uint8_t scalar[8] = {};
  void* value = nullptr;
  int32_t value_num = 0;  // 1 for scalars; -1 for an array never set
  int32_t capacity = 0;   // elements the array block holds
  void* array = nullptr;  // Mem_Alloc'd block of array types
  std::vector<uint8_t> defaults;
  int32_t default_num = 0;
};

class CPRTInfo {
 public:
  explicit CPRTInfo(TvhdSeries series = TvhdSeries::RU54) : m_series(series) {}
  virtual ~CPRTInfo() { CleanIDTable(); }
  CPRTInfo(const CPRTInfo&) = delete;
  CPRTInfo& operator=(const CPRTInfo&) = delete;

  int32_t SetupParamIDTable();
  int32_t SetupParamIDCategory(int32_t category, int32_t first, int32_t last);
  void CleanIDTable();

  // The entry of an id, or none for an id the table refuses.
  ST_IDTABLE_ELEMENT* GetTableElementPtr(int32_t id);
  const ST_IDTABLE_ELEMENT* GetTableElementPtr(int32_t id) const;

  int32_t GetType(int32_t id, int32_t* type) const;
  int32_t GetValue(int32_t id, void** value, int32_t flag) const;
  int32_t GetValueNum(int32_t id, int32_t* count, int32_t flag) const;
  int32_t GetValueWriteBack(int32_t id, void* destination, int32_t* count, int32_t flag) const;
  int32_t SetValue(int32_t id, const void* values, int32_t count, int32_t flag);
  int32_t CheckValue(int32_t id, const void* values, int32_t count) const;
  int32_t SetDefaultValue(int32_t id, const void* values, int32_t count);
  int32_t ResetValue(int32_t id, int32_t flag);
  // Takes over a Mem_Alloc'd block of `size` elements as the value.
  int32_t SetPointer(int32_t id, void* buffer, int32_t size);
  int32_t GetMinMaxValue(int32_t id, int32_t* minimum, int32_t* maximum) const;
  int32_t GetMaxLength(int32_t id, int32_t* length) const;
  int32_t DumpIDTable(CDebugLog* log, int32_t names) const;

  // The reference callback the libraries and the command resource read
  // parameters through: the value count, the values, one value's size and
  // the type code; 0 when the parameter has no value.
  int32_t ElementReferenceValue(int32_t id, void** value, int32_t* size, int32_t* type) const;
  static int32_t ElementReferenceValue(void* table, int32_t id, void** value, int32_t* size, int32_t* type);
  // The setting callback of the halftone library: the count when the value
  // was stored, 0 when not.
  static int32_t ElementSetingValue(void* table, int32_t id, void* values, int32_t count);

  // Element sizes: what the reference callback reports, and the bytes one
  // element takes in storage (truth values are held as 32-bit integers).
  static int32_t ReferenceSize(int32_t type);
  static int32_t StorageSize(int32_t type);
  static bool IsScalarType(int32_t type);
  static bool IsArrayType(int32_t type);

  TvhdSeries GetSeries() const { return m_series; }

 private:
  // The access rule for a public caller: reading or writing refused.
  static bool ReadRefused(const ST_IDTABLE_ELEMENT& e, int32_t flag);
  static bool WriteRefused(const ST_IDTABLE_ELEMENT& e, int32_t flag);
  static int32_t StoreArray(ST_IDTABLE_ELEMENT& e, const void* values, int32_t count);

  TvhdSeries m_series;
  std::unique_ptr<ST_IDTABLE_ELEMENT[]> m_category[10];
  int32_t m_count[10] = {};
};
