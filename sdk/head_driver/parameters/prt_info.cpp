#include "sdk/head_driver/parameters/prt_info.h"

#include <sys/stat.h>

#include <cstring>
#include <new>

#include "sdk/common/os_file.h"
#include "sdk/common/os_memory.h"
#include "sdk/common/result_code.h"
#include "sdk/head_driver/debug_log/debug_log.h"

namespace {

struct CategoryRange {
  int32_t first;
  int32_t last;
};

// Ids of each category, both ends included; category 0 holds none.
constexpr CategoryRange kRangesRu54[10] = {{0, -1},       {256, 316},   {512, 532},   {768, 869},   {1024, 1102},
                                           {1280, 1321}, {1536, 1670}, {1792, 1816}, {2048, 2058}, {2304, 2364}};
constexpr CategoryRange kRangesZa51[10] = {{0, -1},       {256, 315},   {512, 532},   {768, 868},   {1024, 1102},
                                           {1280, 1318}, {1536, 1669}, {1792, 1816}, {2048, 2058}, {2304, 2364}};

// One element of a stored or given value, read by the entry's type.
int64_t element_int(int32_t type, const void* values, int32_t i) {
  const auto* p = static_cast<const uint8_t*>(values);
  switch (type) {
    case PRT_TYPE_SINT32:
    case PRT_TYPE_BOOL:
    case PRT_TYPE_SINT32_ARRAY: {
      int32_t v;
      std::memcpy(&v, p + 4 * static_cast<size_t>(i), 4);
      return v;
    }
    case PRT_TYPE_SINT16:
    case PRT_TYPE_SINT16_ARRAY: {
      int16_t v;
      std::memcpy(&v, p + 2 * static_cast<size_t>(i), 2);
      return v;
    }
    case PRT_TYPE_SINT64:
    case PRT_TYPE_SINT64_ARRAY: {
      int64_t v;
      std::memcpy(&v, p + 8 * static_cast<size_t>(i), 8);
      return v;
    }
    case PRT_TYPE_BYTES:
    case PRT_TYPE_TEXT:
      return p[i];
    default:
      return 0;
  }
}

double element_double(const void* values, int32_t i) {
  double v;
  std::memcpy(&v, static_cast<const uint8_t*>(values) + 8 * static_cast<size_t>(i), 8);
  return v;
}

bool is_double_type(int32_t type) { return type == PRT_TYPE_DOUBLE || type == PRT_TYPE_DOUBLE_ARRAY; }

// The value check of one element: 0 or the refusal.
int32_t check_element(const ST_IDTABLE_ELEMENT& e, const void* values, int32_t i) {
  const bool real = is_double_type(e.type);
  const double d = real ? element_double(values, i) : 0.0;
  const int64_t n = real ? 0 : element_int(e.type, values, i);
  switch (e.value_check_kind) {
    case PRT_CHECK_RANGES:
      for (const RANGE_INFO& r : e.value_ranges) {
        if (real ? (d >= r.minimum && d <= r.maximum) : (n >= r.minimum && n <= r.maximum)) return 0;
      }
      return TVHD_ERR_PARAM_OUTRANGE;
    case PRT_CHECK_LIST:
      for (int32_t v : e.value_list) {
        if (real ? d == static_cast<double>(v) : n == v) return 0;
      }
      return TVHD_ERR_PARAM_OUTRANGE;
    case PRT_CHECK_FILE:
      return TVHD_ERR_UNKNOWN;  // only texts name files
    default:
      return 0;
  }
}

int32_t check_count(const ST_IDTABLE_ELEMENT& e, int32_t count) {
  if (e.count_check_kind != PRT_CHECK_RANGES) return 0;
  for (const RANGE_INFO& r : e.count_ranges) {
    if (count >= r.minimum && count <= r.maximum) return 0;
  }
  return TVHD_ERR_PARAM_OUTRANGE;
}

int32_t check_text(const ST_IDTABLE_ELEMENT& e, const void* values, int32_t count) {
  const auto* text = static_cast<const char*>(values);
  const bool terminated = std::memchr(text, '\0', static_cast<size_t>(count)) != nullptr;
  if (e.value_check_kind == PRT_CHECK_FILE) {
    if (!terminated) return TVHD_ERR_PARAM_OUTRANGE;
    return IsFile(text) ? 0 : TVHD_ERR_FILE_OPEN;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t code = check_element(e, values, i);
    if (code != 0) return code;
  }
  return terminated ? 0 : TVHD_ERR_PARAM_OUTRANGE;
}

// The checks of an array value; a missing value or count 0 is an empty one.
int32_t check_array(const ST_IDTABLE_ELEMENT& e, const void* values, int32_t count) {
  if (count < 0) return TVHD_ERR_PARAM_OUTRANGE;
  if (values == nullptr || count == 0) return e.empty_allowed != 0 ? 0 : TVHD_ERR_PARAM_OUTRANGE;
  const int32_t counted = check_count(e, count);
  if (counted != 0) return counted;
  if (e.type == PRT_TYPE_TEXT) return check_text(e, values, count);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t code = check_element(e, values, i);
    if (code != 0) return code;
  }
  return 0;
}

int32_t check_scalar(const ST_IDTABLE_ELEMENT& e, const void* value) {
  if (value == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  return check_element(e, value, 0);
}

void store_scalar(ST_IDTABLE_ELEMENT& e, const void* value) {
  std::memset(e.scalar, 0, sizeof(e.scalar));
  if (e.type == PRT_TYPE_BOOL) {
    int32_t v;
    std::memcpy(&v, value, 4);
    const int32_t truth = v != 0 ? 1 : 0;
    std::memcpy(e.scalar, &truth, 4);
  } else {
    std::memcpy(e.scalar, value, static_cast<size_t>(CPRTInfo::StorageSize(e.type)));
  }
  e.value = e.scalar;
  e.value_num = 1;
  e.capacity = 1;
}

}  // namespace

// ---- entries

ST_IDTABLE_ELEMENT::~ST_IDTABLE_ELEMENT() { Clean(); }

void ST_IDTABLE_ELEMENT::Clean() {
  Mem_Free(array);
  array = nullptr;
  value = nullptr;
  value_num = 0;
  capacity = 0;
  value_ranges.clear();
  value_list.clear();
  count_ranges.clear();
  defaults.clear();
  default_num = 0;
}

// ---- the table

bool CPRTInfo::IsScalarType(int32_t type) {
  return type == PRT_TYPE_SINT32 || type == PRT_TYPE_BOOL || type == PRT_TYPE_SINT16 || type == PRT_TYPE_SINT64 ||
         type == PRT_TYPE_DOUBLE;
}

bool CPRTInfo::IsArrayType(int32_t type) {
  return type == PRT_TYPE_SINT32_ARRAY || type == PRT_TYPE_BYTES || type == PRT_TYPE_TEXT ||
         type == PRT_TYPE_SINT16_ARRAY || type == PRT_TYPE_SINT64_ARRAY || type == PRT_TYPE_DOUBLE_ARRAY;
}

int32_t CPRTInfo::ReferenceSize(int32_t type) {
  switch (type) {
    case PRT_TYPE_SINT32:
    case PRT_TYPE_SINT32_ARRAY:
      return 4;
    case PRT_TYPE_BOOL:
    case PRT_TYPE_WORD_ARRAY:
    case PRT_TYPE_BYTES:
    case PRT_TYPE_TEXT:
      return 1;
    case PRT_TYPE_SINT16:
    case PRT_TYPE_SINT16_ARRAY:
      return 2;
    case PRT_TYPE_SINT64:
    case PRT_TYPE_SINT64_ARRAY:
    case PRT_TYPE_DOUBLE:
    case PRT_TYPE_DOUBLE_ARRAY:
      return 8;
    default:
      return 0;
  }
}

int32_t CPRTInfo::StorageSize(int32_t type) { return type == PRT_TYPE_BOOL ? 4 : ReferenceSize(type); }

int32_t CPRTInfo::SetupParamIDCategory(int32_t category, int32_t first, int32_t last) {
  m_category[category].reset();
  m_count[category] = 0;
  const int32_t count = last - first + 1;
  if (count <= 0) return 0;
  m_category[category].reset(new (std::nothrow) ST_IDTABLE_ELEMENT[static_cast<size_t>(count)]);
  if (!m_category[category]) return TVHD_ERR_MEMORY;
  m_count[category] = count;
  return 0;
}

int32_t CPRTInfo::SetupParamIDTable() {
  const CategoryRange* ranges = m_series == TvhdSeries::ZA51 ? kRangesZa51 : kRangesRu54;
  for (int32_t c = 1; c <= 9; ++c) {
    const int32_t code = SetupParamIDCategory(c, ranges[c].first, ranges[c].last);
    if (code != 0) return code;
  }
  return 0;
}

void CPRTInfo::CleanIDTable() {
  for (int32_t c = 0; c <= 9; ++c) {
    m_category[c].reset();
    m_count[c] = 0;
  }
}

ST_IDTABLE_ELEMENT* CPRTInfo::GetTableElementPtr(int32_t id) {
  return const_cast<ST_IDTABLE_ELEMENT*>(static_cast<const CPRTInfo*>(this)->GetTableElementPtr(id));
}

const ST_IDTABLE_ELEMENT* CPRTInfo::GetTableElementPtr(int32_t id) const {
  if (id < 0 || id > kPrtLastId) return nullptr;
  const int32_t category = id >> 8;
  const int32_t index = id & 0xFF;
  if (category > 9 || index >= m_count[category] || !m_category[category]) return nullptr;
  return &m_category[category][index];
}

bool CPRTInfo::ReadRefused(const ST_IDTABLE_ELEMENT& e, int32_t flag) { return flag == 1 && e.access >= 2; }

bool CPRTInfo::WriteRefused(const ST_IDTABLE_ELEMENT& e, int32_t flag) {
  return flag == 1 && e.access != PRT_ACCESS_READ_WRITE && e.access != PRT_ACCESS_WRITE_ONLY;
}

int32_t CPRTInfo::GetType(int32_t id, int32_t* type) const {
  if (type == nullptr) return TVHD_ERR_PARAM;
  const ST_IDTABLE_ELEMENT* e = GetTableElementPtr(id);
  if (e == nullptr) return TVHD_ERR_PARAM_OUTRANGE;
  *type = e->type;
  return 0;
}

int32_t CPRTInfo::GetValue(int32_t id, void** value, int32_t flag) const {
  if (value == nullptr) return TVHD_ERR_PARAM;
  const ST_IDTABLE_ELEMENT* e = GetTableElementPtr(id);
  if (e == nullptr || ReadRefused(*e, flag)) return TVHD_ERR_PARAM_OUTRANGE;
  *value = e->value_num >= 1 ? e->value : nullptr;
  return 0;
}

int32_t CPRTInfo::GetValueNum(int32_t id, int32_t* count, int32_t flag) const {
  if (count == nullptr) return TVHD_ERR_PARAM;
  const ST_IDTABLE_ELEMENT* e = GetTableElementPtr(id);
  if (e == nullptr || ReadRefused(*e, flag)) return TVHD_ERR_PARAM_OUTRANGE;
  *count = e->value_num;
  return 0;
}

int32_t CPRTInfo::GetValueWriteBack(int32_t id, void* destination, int32_t* count, int32_t flag) const {
  if (count == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  const ST_IDTABLE_ELEMENT* e = GetTableElementPtr(id);
  if (*count < 0 || e == nullptr || ReadRefused(*e, flag)) return TVHD_ERR_PARAM_OUTRANGE;
  // An array never set holds nothing to hand out.
  const int32_t stored = e->value_num > 0 ? e->value_num : 0;
  if (destination == nullptr) {
    *count = stored;
    return stored != 0 ? TVHD_ERR_BUFFER : 0;
  }
  if (*count < stored) {
    *count = stored;
    return TVHD_ERR_BUFFER;
  }
  if (!IsScalarType(e->type) && !IsArrayType(e->type)) return TVHD_ERR_UNKNOWN;
  if (stored > 0) {
    std::memcpy(destination, e->value, static_cast<size_t>(stored) * static_cast<size_t>(StorageSize(e->type)));
  }
  *count = stored;
  return 0;
}

int32_t CPRTInfo::StoreArray(ST_IDTABLE_ELEMENT& e, const void* values, int32_t count) {
  if (values == nullptr || count <= 0) {
    e.value_num = 0;
    return 0;
  }
  const uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(StorageSize(e.type));
  if (e.array == nullptr || e.capacity < count) {
    Mem_Free(e.array);
    e.array = Mem_Alloc(bytes);
    e.value = e.array;
    if (e.array == nullptr) {
      e.value_num = 0;
      e.capacity = 0;
      return TVHD_ERR_MEMORY;
    }
    e.capacity = count;
  }
  std::memmove(e.array, values, static_cast<size_t>(bytes));
  e.value = e.array;
  e.value_num = count;
  return 0;
}

int32_t CPRTInfo::CheckValue(int32_t id, const void* values, int32_t count) const {
  const ST_IDTABLE_ELEMENT* e = GetTableElementPtr(id);
  if (e == nullptr) return TVHD_ERR_PARAM_OUTRANGE;
  if (IsScalarType(e->type)) {
    if (values == nullptr || count == 0) return TVHD_ERR_PARAM_NOT_SUPPORT;
    if (count != 1) return TVHD_ERR_PARAM_OUTRANGE;
    return check_scalar(*e, values);
  }
  if (IsArrayType(e->type)) return check_array(*e, values, count);
  return TVHD_ERR_UNKNOWN;
}

int32_t CPRTInfo::SetValue(int32_t id, const void* values, int32_t count, int32_t flag) {
  ST_IDTABLE_ELEMENT* e = GetTableElementPtr(id);
  if (e == nullptr || WriteRefused(*e, flag)) return TVHD_ERR_PARAM_OUTRANGE;
  if (IsScalarType(e->type)) {
    if (values == nullptr || count == 0) return TVHD_ERR_PARAM_NOT_SUPPORT;
    if (count != 1) return TVHD_ERR_PARAM_OUTRANGE;
    const int32_t code = check_scalar(*e, values);
    if (code != 0) return code;
    store_scalar(*e, values);
    return 0;
  }
  if (IsArrayType(e->type)) {
    const int32_t code = check_array(*e, values, count);
    if (code != 0) return code;
    return StoreArray(*e, values, count);
  }
  return TVHD_ERR_UNKNOWN;
}

int32_t CPRTInfo::SetDefaultValue(int32_t id, const void* values, int32_t count) {
  ST_IDTABLE_ELEMENT* e = GetTableElementPtr(id);
  if (e == nullptr) return TVHD_ERR_PARAM_OUTRANGE;
  e->defaults.clear();
  e->default_num = 0;
  if (values == nullptr || count <= 0) return 0;
  if (!IsScalarType(e->type) && !IsArrayType(e->type)) return TVHD_ERR_UNKNOWN;
  const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(StorageSize(e->type));
  try {
    const auto* p = static_cast<const uint8_t*>(values);
    e->defaults.assign(p, p + bytes);
  } catch (const std::bad_alloc&) {
    return TVHD_ERR_MEMORY;
  }
  e->default_num = count;
  return 0;
}

int32_t CPRTInfo::ResetValue(int32_t id, int32_t flag) {
  ST_IDTABLE_ELEMENT* e = GetTableElementPtr(id);
  if (e == nullptr || WriteRefused(*e, flag)) return TVHD_ERR_PARAM_OUTRANGE;
  if (IsScalarType(e->type)) {
    // Without a default the reset value of a scalar is zero.
    const uint8_t zero[8] = {};
    store_scalar(*e, e->default_num > 0 ? static_cast<const void*>(e->defaults.data()) : zero);
    return 0;
  }
  if (IsArrayType(e->type)) return StoreArray(*e, e->defaults.empty() ? nullptr : e->defaults.data(), e->default_num);
  return TVHD_ERR_UNKNOWN;
}

int32_t CPRTInfo::SetPointer(int32_t id, void* buffer, int32_t size) {
  if (buffer == nullptr || size < 0) return TVHD_ERR_PARAM;
  ST_IDTABLE_ELEMENT* e = GetTableElementPtr(id);
  if (e == nullptr) return TVHD_ERR_PARAM_OUTRANGE;
  if (!IsArrayType(e->type)) return TVHD_ERR_DATA;
  Mem_Free(e->array);
  e->array = buffer;
  e->value = buffer;
  e->value_num = size;
  e->capacity = size;
  return 0;
}

int32_t CPRTInfo::GetMinMaxValue(int32_t id, int32_t* minimum, int32_t* maximum) const {
  if (minimum == nullptr || maximum == nullptr) return TVHD_ERR_PARAM;
  const ST_IDTABLE_ELEMENT* e = GetTableElementPtr(id);
  if (e == nullptr) return TVHD_ERR_PARAM_OUTRANGE;
  switch (e->type) {
    case PRT_TYPE_SINT32:
    case PRT_TYPE_SINT16:
    case PRT_TYPE_SINT64:
    case PRT_TYPE_DOUBLE:
    case PRT_TYPE_SINT32_ARRAY:
    case PRT_TYPE_SINT16_ARRAY:
    case PRT_TYPE_SINT64_ARRAY:
    case PRT_TYPE_DOUBLE_ARRAY:
      break;
    default:
      return TVHD_ERR_PARAM_NOT_SUPPORT;
  }
  if (e->value_ranges.empty()) return TVHD_ERR_PARAM_NOT_SUPPORT;
  *minimum = e->value_ranges.front().minimum;
  *maximum = e->value_ranges.front().maximum;
  for (const RANGE_INFO& r : e->value_ranges) {
    if (r.minimum < *minimum) *minimum = r.minimum;
    if (r.maximum > *maximum) *maximum = r.maximum;
  }
  return 0;
}

int32_t CPRTInfo::GetMaxLength(int32_t id, int32_t* length) const {
  if (length == nullptr) return TVHD_ERR_PARAM;
  const ST_IDTABLE_ELEMENT* e = GetTableElementPtr(id);
  if (e == nullptr) return TVHD_ERR_PARAM_OUTRANGE;
  if (e->count_ranges.empty()) return TVHD_ERR_PARAM_NOT_SUPPORT;
  *length = e->count_ranges.front().maximum;
  for (const RANGE_INFO& r : e->count_ranges) {
    if (r.maximum > *length) *length = r.maximum;
  }
  return 0;
}

int32_t CPRTInfo::ElementReferenceValue(int32_t id, void** value, int32_t* size, int32_t* type) const {
  if (value == nullptr || size == nullptr || type == nullptr) return 0;
  *value = nullptr;
  *size = 0;
  *type = 0;
  const ST_IDTABLE_ELEMENT* e = GetTableElementPtr(id);
  if (e == nullptr) return 0;
  *type = e->type;
  if (e->type == 0 || e->type < -7 || e->type > 7 || e->type == 3 || e->type == 4) return 0;
  *size = ReferenceSize(e->type);
  if (e->value_num < 1) return 0;
  *value = e->value;
  return e->value_num;
}

int32_t CPRTInfo::ElementReferenceValue(void* table, int32_t id, void** value, int32_t* size, int32_t* type) {
  if (table == nullptr) return 0;
  return static_cast<const CPRTInfo*>(table)->ElementReferenceValue(id, value, size, type);
}

int32_t CPRTInfo::ElementSetingValue(void* table, int32_t id, void* values, int32_t count) {
  if (table == nullptr) return count;
  return static_cast<CPRTInfo*>(table)->SetValue(id, values, count, 0) == 0 ? count : 0;
}

// ---- the table dump

namespace {

const char* type_tag(int32_t type) {
  switch (type) {
    case PRT_TYPE_SINT32:
      return "[SINT32  ] ";
    case PRT_TYPE_BOOL:
      return "[BOOL    ] ";
    case PRT_TYPE_SINT16:
      return "[SINT16  ] ";
    case PRT_TYPE_SINT64:
      return "[SINT64  ] ";
    case PRT_TYPE_DOUBLE:
      return "[DOUBLE  ] ";
    case PRT_TYPE_SINT32_ARRAY:
      return "[SINT32* ] ";
    case PRT_TYPE_BYTES:
      return "[UINT08* ] ";
    case PRT_TYPE_TEXT:
      return "[STR*    ] ";
    case PRT_TYPE_SINT16_ARRAY:
      return "[SINT16* ] ";
    case PRT_TYPE_SINT64_ARRAY:
      return "[SINT64* ] ";
    case PRT_TYPE_DOUBLE_ARRAY:
      return "[DOUBLE* ] ";
    default:
      return nullptr;
  }
}

void dump_value(CDebugLog* log, COSFile* file, const ST_IDTABLE_ELEMENT& e) {
  const void* v = e.value_num >= 1 ? e.value : nullptr;
  const int32_t n = e.value_num > 0 ? e.value_num : 0;
  switch (e.type) {
    case PRT_TYPE_BOOL: {
      int32_t truth = 0;
      if (v != nullptr) std::memcpy(&truth, v, 4);
      log->DumpSTR(truth == 1 ? "TV_TRUE" : "TV_FALSE", file);
      return;
    }
    case PRT_TYPE_TEXT: {
      if (v == nullptr) {
        log->DumpSTR("NULL", file);
        return;
      }
      char text[1024];
      const size_t length = strnlen(static_cast<const char*>(v), static_cast<size_t>(n));
      Str_Strcpy(text, length + 1 < sizeof(text) ? length + 1 : sizeof(text), static_cast<const char*>(v));
      log->DumpSTR(text, file);
      return;
    }
    case PRT_TYPE_SINT32:
    case PRT_TYPE_SINT32_ARRAY:
      log->DumpSINT32(static_cast<const int32_t*>(v), v != nullptr ? n : 1, file);
      return;
    case PRT_TYPE_SINT16:
    case PRT_TYPE_SINT16_ARRAY:
      log->DumpSINT16(static_cast<const int16_t*>(v), v != nullptr ? n : 1, file);
      return;
    case PRT_TYPE_SINT64:
    case PRT_TYPE_SINT64_ARRAY:
      log->DumpSINT64(static_cast<const int64_t*>(v), v != nullptr ? n : 1, file);
      return;
    case PRT_TYPE_DOUBLE:
    case PRT_TYPE_DOUBLE_ARRAY:
      log->DumpDOUBLE(static_cast<const double*>(v), v != nullptr ? n : 1, file);
      return;
    default:
      log->DumpUINT8(static_cast<const uint8_t*>(v), v != nullptr ? n : 1, file);
      return;
  }
}

}  // namespace

int32_t CPRTInfo::DumpIDTable(CDebugLog* log, int32_t names) const {
  if (log == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  COSFile* file = log->DumpOpenTableFile();
  if (file == nullptr) return TVHD_ERR_FILE_OPEN;
  log->DumpSTR("[ParamID]", file);
  log->DumpSTR("\n", file);
  for (int32_t c = 0; c <= 9; ++c) {
    for (int32_t i = 0; i < m_count[c]; ++i) {
      const ST_IDTABLE_ELEMENT& e = m_category[c][i];
      if (e.param_id == 0) continue;
      const char* tag = type_tag(e.type);
      if (tag == nullptr) {
        log->DumpCloseFile(file);
        return TVHD_ERR_UNKNOWN;
      }
      const char* pad = e.param_id < 0x10 ? "   " : e.param_id < 0x100 ? "  " : e.param_id <= 0xFFF ? " " : "";
      char text[128];
      Str_Sprintf(text, sizeof(text), "%s%x ", pad, static_cast<unsigned>(e.param_id));
      log->DumpSTR(text, file);
      if (names == 1) {
        log->DumpSTR(e.name, file);
        const size_t length = strnlen(e.name, sizeof(e.name));
        const size_t blanks = length > 40 ? 1 : 40 - length;
        char spaces[41];
        std::memset(spaces, ' ', blanks);
        spaces[blanks] = '\0';
        log->DumpSTR(spaces, file);
      }
      log->DumpSTR(tag, file);
      dump_value(log, file, e);
      log->DumpSTR("\n", file);
    }
  }
  log->DumpCloseFile(file);
  return 0;
}
