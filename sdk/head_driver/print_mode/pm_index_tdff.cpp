#include "sdk/head_driver/print_mode/pm_index_tdff.h"

#include <cstring>

#include "sdk/head_driver/print_mode/param_records.h"
#include "sdk/head_driver/print_mode/pm_index_tags.h"

namespace {

constexpr int32_t E = TDFF_PATH_END;

bool is_integer_type(uint32_t type) { return type >= TDFF_TYPE_UINT8 && type <= TDFF_TYPE_SINT32; }

int32_t widen(const uint8_t* bytes, uint32_t type) {
  CEntryData item;
  if (item.SetInfo(0, type, 1) != 0) return 0;
  std::memcpy(item.GetValuePtr(), bytes, CDirectoryEntry::GetTypeSize(type));
  return EntryInts(item).front();
}

}  // namespace

CPmIndexTdff::~CPmIndexTdff() = default;

void CPmIndexTdff::ForgetPrintMode() { m_resolved.reset(); }

void CPmIndexTdff::Clear() {
  m_data.Clear();
  ForgetPrintMode();
}

uint32_t CPmIndexTdff::Load(const char* path, int32_t mode) {
  return TdffGuard([&]() -> uint32_t {
    Clear();
    const uint32_t code = m_data.Load(path, mode);
    uint32_t country = 0;
    if (code == 0 && GetCountry(&country) == 0) SelectCountry(country);
    return code;
  });
}

uint32_t CPmIndexTdff::Load(const void* bytes, uint32_t size, int32_t mode) {
  return TdffGuard([&]() -> uint32_t {
    Clear();
    const uint32_t code = m_data.Load(bytes, size, mode);
    uint32_t country = 0;
    if (code == 0 && GetCountry(&country) == 0) SelectCountry(country);
    return code;
  });
}

uint32_t CPmIndexTdff::Save(const char* path, uint16_t mark) { return m_data.Save(path, mark); }

uint32_t CPmIndexTdff::Save(void* buffer, uint32_t size, uint32_t* written, uint16_t mark) {
  return m_data.Save(buffer, size, written, mark);
}

// ---- small readers

uint32_t CPmIndexTdff::ReadInt(const int32_t* path, int32_t* value, ENTRY_POINT* entry_point) {
  if (value == nullptr) return TDFF_ERR_PARAM;
  uint8_t scratch[16] = {};
  uint32_t type = 0;
  uint32_t count = 0;
  const uint32_t code = m_data.GetValue(path, &type, &count, scratch, 1, entry_point);
  if (code != 0) return code;
  if (count == 0 || !is_integer_type(type)) return TDFF_ERR_PARAM;
  *value = widen(scratch, type);
  return 0;
}

uint32_t CPmIndexTdff::ReadIntArray(const int32_t* path, int32_t* buffer, uint32_t capacity, uint32_t* count,
                                    ENTRY_POINT* entry_point) {
  if (count == nullptr) return TDFF_ERR_PARAM;
  // The type decides how many bytes a value takes, so it is checked before
  // anything is copied into the caller's 32-bit buffer.
  uint32_t type = 0;
  const uint32_t code = m_data.GetValue(path, &type, count, nullptr, 0, entry_point);
  if (code != TDFF_ERR_INSUFFICENT_BUFFER) return code;
  if (type != TDFF_TYPE_SINT32 && type != TDFF_TYPE_UINT32) return TDFF_ERR_PARAM;
  if (buffer == nullptr || capacity < *count) return TDFF_ERR_INSUFFICENT_BUFFER;
  return m_data.GetValue(path, &type, count, buffer, capacity, entry_point);
}

uint32_t CPmIndexTdff::ReadTags(const int32_t* path, int32_t* buffer, uint32_t capacity, uint32_t* count) {
  if (count == nullptr) return TDFF_ERR_PARAM;
  ENTRY_POINT point{};
  uint32_t code = m_data.GetEntryPoint(path, &point);
  if (code != 0) return code;
  const int32_t here[] = {E};
  uint32_t n = 0;
  code = m_data.GetEntryCount(here, &n, &point);
  if (code != 0) return code;
  *count = n;
  if (n == 0) return 0;
  if (buffer == nullptr || capacity < n) return TDFF_ERR_INSUFFICENT_BUFFER;
  for (uint32_t i = 0; i < n; ++i) {
    code = m_data.EnumTag(here, i, &buffer[i], nullptr, nullptr, &point);
    if (code != 0) return code;
  }
  return 0;
}

// ---- root items

uint32_t CPmIndexTdff::GetSignature(char* buffer, uint32_t* count) {
  if (count == nullptr) return TDFF_ERR_PARAM;
  const int32_t path[] = {PMI_TAG_SIGNATURE, E};
  const uint32_t capacity = *count;
  uint32_t type = 0;
  const uint32_t code = m_data.GetValue(path, &type, count, nullptr, 0, nullptr);
  if (code != TDFF_ERR_INSUFFICENT_BUFFER) return code;
  // A signature that is not text would not fit a buffer sized in characters.
  if (type != TDFF_TYPE_STR) return TDFF_ERR_PARAM;
  if (buffer == nullptr || capacity < *count) return TDFF_ERR_INSUFFICENT_BUFFER;
  return m_data.GetValue(path, &type, count, buffer, capacity, nullptr);
}

void CPmIndexTdff::SelectCountry(uint32_t bits) { m_country = bits; }

uint32_t CPmIndexTdff::GetModelCode(uint32_t* value) {
  const int32_t path[] = {PMI_TAG_MODEL_CODE, E};
  return ReadInt(path, reinterpret_cast<int32_t*>(value), nullptr);
}

uint32_t CPmIndexTdff::GetCountry(uint32_t* value) {
  const int32_t path[] = {PMI_TAG_COUNTRY, E};
  return ReadInt(path, reinterpret_cast<int32_t*>(value), nullptr);
}

uint32_t CPmIndexTdff::GetFileDate(int32_t tag, VALUEDATE* date, int32_t print_mode) {
  if (date == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    const int32_t path[] = {tag, E};
    ENTRY_POINT* point = nullptr;
    if (tag == PMI_TAG_PM_DATE1 || tag == PMI_TAG_PM_DATE2) {
      const uint32_t code = ResolvePrintMode(print_mode);
      if (code != 0) return code;
      point = &m_resolved->print_mode;
    } else if (tag != PMI_TAG_FILE_DATE1 && tag != PMI_TAG_FILE_DATE2) {
      return TDFF_ERR_PARAM;
    }
    uint32_t type = 0;
    uint32_t count = 0;
    VALUEDATE scratch{};
    const uint32_t code = m_data.GetValue(path, &type, &count, &scratch, 1, point);
    if (code != 0) return code;
    if (type != TDFF_TYPE_DATE || count != 1) return TDFF_ERR_PARAM;
    *date = scratch;
    return 0;
  });
}

// ---- print modes

uint32_t CPmIndexTdff::ResolvePrintMode(int32_t print_mode) {
  if (m_resolved && m_resolved->id == print_mode) return 0;
  ForgetPrintMode();
  ResolvedPrintMode r;
  r.id = print_mode;
  const int32_t mode_path[] = {PMI_TAG_PM_INDEX, PMI_TAG_PRINT_MODES, print_mode, E};
  uint32_t code = m_data.GetEntryPoint(mode_path, &r.print_mode);
  if (code != 0) return code;

  struct Entry {
    int32_t item;
    int32_t directory;
    int32_t* index;
    ENTRY_POINT* point;
  } entries[] = {
      {PMI_TAG_HT_INDEX, PMI_TAG_HT_ENTRIES, &r.ht_index, &r.ht},
      {PMI_TAG_MC_INDEX, PMI_TAG_MC_ENTRIES, &r.mc_index, &r.mc},
      {PMI_TAG_WV_INDEX, PMI_TAG_WV_ENTRIES, &r.wv_index, &r.wv},
  };
  for (Entry& e : entries) {
    const int32_t item[] = {e.item, E};
    code = ReadInt(item, e.index, &r.print_mode);
    if (code != 0) return code;
    // 0 or less: the print mode has no such entry.
    if (*e.index <= 0) continue;
    const int32_t entry_path[] = {PMI_TAG_PM_INDEX, e.directory, *e.index, E};
    code = m_data.GetEntryPoint(entry_path, e.point);
    if (code != 0) return code;
  }
  m_resolved = r;
  return 0;
}

uint32_t CPmIndexTdff::ListVisiblePrintModes(std::vector<int32_t>* ids, uint32_t limit) {
  const int32_t modes[] = {PMI_TAG_PM_INDEX, PMI_TAG_PRINT_MODES, E};
  ENTRY_POINT point{};
  uint32_t code = m_data.GetEntryPoint(modes, &point);
  if (code != 0) return code;
  const int32_t here[] = {E};
  uint32_t total = 0;
  code = m_data.GetEntryCount(here, &total, &point);
  if (code != 0) return code;
  for (uint32_t i = 0; i < total && ids->size() < limit; ++i) {
    int32_t tag = 0;
    code = m_data.EnumTag(here, i, &tag, nullptr, nullptr, &point);
    if (code != 0) return code;
    if (tag < 0) return TDFF_ERR_UNKNOWN;
    const int32_t country_path[] = {tag, PMI_TAG_PM_COUNTRY, E};
    int32_t bits = 0;
    // A print mode without country bits is visible everywhere.
    if (ReadInt(country_path, &bits, &point) == 0 && (static_cast<uint32_t>(bits) & m_country) == 0) continue;
    ids->push_back(tag);
  }
  return 0;
}

uint32_t CPmIndexTdff::EnumPmIndex(uint32_t n, int32_t* id) {
  if (id == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    std::vector<int32_t> ids;
    const uint32_t code = ListVisiblePrintModes(&ids, n + 1);
    if (code != 0) return code;
    if (n >= ids.size()) return TDFF_ERR_PARAM;
    *id = ids[n];
    return 0;
  });
}

int32_t CPmIndexTdff::GetPmIndexNum() {
  const int32_t modes[] = {PMI_TAG_PM_INDEX, PMI_TAG_PRINT_MODES, E};
  uint32_t total = 0;
  if (m_data.GetEntryCount(modes, &total, nullptr) != 0) return -1;
  int32_t n = 0;
  int32_t id = 0;
  while (EnumPmIndex(static_cast<uint32_t>(n), &id) == 0) ++n;
  return n;
}

uint32_t CPmIndexTdff::EnumPublicPmItem(int32_t* buffer, uint32_t capacity, uint32_t* count) {
  const int32_t path[] = {PMI_TAG_PM_INDEX, PMI_TAG_PUBLIC_ITEMS, E};
  return ReadIntArray(path, buffer, capacity, count, nullptr);
}

uint32_t CPmIndexTdff::EnumPmItem(int32_t* buffer, uint32_t capacity, uint32_t* count) {
  const int32_t path[] = {PMI_TAG_PM_INDEX, PMI_TAG_ALL_ITEMS, E};
  return ReadIntArray(path, buffer, capacity, count, nullptr);
}

uint32_t CPmIndexTdff::EnumMcItemforAddMedia(int32_t* buffer, uint32_t capacity, uint32_t* count) {
  const int32_t path[] = {PMI_TAG_PM_INDEX, PMI_TAG_ADD_MEDIA_MC_ITEMS, E};
  return ReadIntArray(path, buffer, capacity, count, nullptr);
}

uint32_t CPmIndexTdff::GetPmItemInfo(int32_t print_mode, int32_t info_id, uint32_t* type, uint32_t* count,
                                     void* buffer, uint32_t capacity) {
  if (type == nullptr || count == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    const uint32_t code = ResolvePrintMode(print_mode);
    if (code != 0) return code;
    const int32_t item[] = {info_id, E};
    // The print mode's own items first, then its HT entry, then its MC entry.
    ENTRY_POINT* places[] = {&m_resolved->print_mode, m_resolved->ht_index > 0 ? &m_resolved->ht : nullptr,
                             m_resolved->mc_index > 0 ? &m_resolved->mc : nullptr};
    for (ENTRY_POINT* place : places) {
      if (place == nullptr) continue;
      const uint32_t answer = m_data.GetValue(item, type, count, buffer, capacity, place);
      if (answer != TDFF_ERR_NOTSUPPORT) return answer;
    }
    return TDFF_ERR_NOTSUPPORT;
  });
}

uint32_t CPmIndexTdff::GetHtItemInfo(int32_t ht_index, int32_t info_id, uint32_t* type, uint32_t* count,
                                     void* buffer, uint32_t capacity) {
  const int32_t path[] = {PMI_TAG_PM_INDEX, PMI_TAG_HT_ENTRIES, ht_index, info_id, E};
  return m_data.GetValue(path, type, count, buffer, capacity, nullptr);
}

uint32_t CPmIndexTdff::GetMcItemInfo(int32_t mc_index, int32_t info_id, uint32_t* type, uint32_t* count,
                                     void* buffer, uint32_t capacity) {
  const int32_t path[] = {PMI_TAG_PM_INDEX, PMI_TAG_MC_ENTRIES, mc_index, info_id, E};
  return m_data.GetValue(path, type, count, buffer, capacity, nullptr);
}

uint32_t CPmIndexTdff::GetSupportIntent(int32_t print_mode, int32_t* buffer, uint32_t capacity, uint32_t* count) {
  if (count == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    const uint32_t code = ResolvePrintMode(print_mode);
    if (code != 0) return code;
    if (m_resolved->ht_index <= 0) return TDFF_ERR_NOTSUPPORT;
    const int32_t item[] = {PMI_ITEM_SUPPORT_INTENT, E};
    return ReadIntArray(item, buffer, capacity, count, &m_resolved->ht);
  });
}

uint32_t CPmIndexTdff::GetUnitNo(int32_t print_mode, int32_t key, uint32_t value, int32_t* unit) {
  if (unit == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    uint32_t code = ResolvePrintMode(print_mode);
    if (code != 0) return code;
    // WV index 0 means "none": there is no WV entry to read.
    if (m_resolved->wv_index <= 0) return TDFF_ERR_NOTSUPPORT;
    const int32_t key_path[] = {key, E};
    uint32_t n = 0;
    code = m_data.GetEntryCount(key_path, &n, &m_resolved->wv);
    if (code != 0) return code;
    for (uint32_t i = 1; i <= n && i <= static_cast<uint32_t>(INT32_MAX); ++i) {
      const int32_t sub[] = {key, static_cast<int32_t>(i), E};
      int32_t values[8] = {};
      uint32_t type = 0;
      uint32_t count = 0;
      if (m_data.GetValue(sub, &type, &count, values, 8, &m_resolved->wv) != 0) continue;
      if (count < 2 || (type != TDFF_TYPE_SINT32 && type != TDFF_TYPE_UINT32)) continue;
      if (static_cast<uint32_t>(values[0]) <= value) {
        *unit = values[1];
        return 0;
      }
    }
    return TDFF_ERR_NOTSUPPORT;
  });
}

uint32_t CPmIndexTdff::GetValue(const int32_t* path, uint32_t* type, uint32_t* count, void* buffer,
                                uint32_t capacity) {
  return m_data.GetValue(path, type, count, buffer, capacity, nullptr);
}

uint32_t CPmIndexTdff::GetDirectoryEntry(const int32_t* path, CDirectoryEntry** entry) {
  return m_data.GetDirectoryEntry(path, entry);
}

uint32_t CPmIndexTdff::GetHtIndex(int32_t print_mode, int32_t* index) {
  const int32_t path[] = {PMI_TAG_PM_INDEX, PMI_TAG_PRINT_MODES, print_mode, PMI_TAG_HT_INDEX, E};
  return ReadInt(path, index, nullptr);
}

uint32_t CPmIndexTdff::GetWvIndex(int32_t print_mode, int32_t* index) {
  const int32_t path[] = {PMI_TAG_PM_INDEX, PMI_TAG_PRINT_MODES, print_mode, PMI_TAG_WV_INDEX, E};
  return ReadInt(path, index, nullptr);
}

uint32_t CPmIndexTdff::GetMcIndex(int32_t print_mode, int32_t* index) {
  const int32_t path[] = {PMI_TAG_PM_INDEX, PMI_TAG_PRINT_MODES, print_mode, PMI_TAG_MC_INDEX, E};
  return ReadInt(path, index, nullptr);
}

uint32_t CPmIndexTdff::GetMWPrintColorType(int32_t print_mode, int32_t item_id, int32_t* value) {
  if (value == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    const uint32_t code = ResolvePrintMode(print_mode);
    if (code != 0) return code;
    const int32_t item[] = {item_id, E};
    return ReadInt(item, value, &m_resolved->print_mode);
  });
}

// ---- conversion tables

uint32_t CPmIndexTdff::GetConvertTableNum(uint32_t* count) {
  const int32_t path[] = {PMI_TAG_CONVERT_TABLES, E};
  return m_data.GetEntryCount(path, count, nullptr);
}

uint32_t CPmIndexTdff::GetConvertTableTag(uint32_t n, int32_t* tag) {
  const int32_t path[] = {PMI_TAG_CONVERT_TABLES, E};
  return m_data.EnumTag(path, n, tag, nullptr, nullptr, nullptr);
}

uint32_t CPmIndexTdff::GetConvertInfoNum(int32_t table_tag, uint32_t* count) {
  const int32_t path[] = {PMI_TAG_CONVERT_TABLES, table_tag, E};
  return m_data.GetEntryCount(path, count, nullptr);
}

uint32_t CPmIndexTdff::GetConvertInfoTag(int32_t table_tag, uint32_t n, int32_t* tag) {
  const int32_t path[] = {PMI_TAG_CONVERT_TABLES, table_tag, E};
  return m_data.EnumTag(path, n, tag, nullptr, nullptr, nullptr);
}

uint32_t CPmIndexTdff::ReadConvertElements(const int32_t* path, uint32_t capacity,
                                           std::vector<CONVERT_ELEMENT>* elements, ENTRY_POINT* entry_point) {
  std::vector<CEntryData> records;
  const uint32_t code = m_data.GetValueAll(path, capacity, &records, entry_point);
  if (code != 0) return code;
  for (const CEntryData& record : records) {
    CONVERT_ELEMENT element;
    element.param_id = static_cast<uint32_t>(record.GetTag());
    element.values = EntryInts(record);
    elements->push_back(std::move(element));
  }
  return 0;
}

uint32_t CPmIndexTdff::GetConvertInfo(uint32_t table, uint32_t rule, CONVERTTABLE_INFO* info) {
  if (info == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    info->conditions.clear();
    info->results.clear();
    int32_t table_tag = 0;
    int32_t rule_tag = 0;
    uint32_t code = GetConvertTableTag(table, &table_tag);
    if (code == 0) code = GetConvertInfoTag(table_tag, rule, &rule_tag);
    if (code != 0) return code;
    const int32_t conditions[] = {PMI_TAG_CONVERT_TABLES, table_tag, rule_tag, PMI_TAG_CONDITIONS, E};
    const int32_t results[] = {PMI_TAG_CONVERT_TABLES, table_tag, rule_tag, PMI_TAG_RESULTS, E};
    code = ReadConvertElements(conditions, 5, &info->conditions, nullptr);
    if (code == 0) code = ReadConvertElements(results, 5, &info->results, nullptr);
    return code;
  });
}

// ---- parameter information

uint32_t CPmIndexTdff::EnumParamID(int32_t* buffer, uint32_t capacity, uint32_t* count) {
  const int32_t path[] = {PMI_TAG_PARAM_INFO, PMI_TAG_PARAMS, E};
  return TdffGuard([&]() { return ReadTags(path, buffer, capacity, count); });
}

uint32_t CPmIndexTdff::EnumCustomParamID(int32_t print_mode, int32_t* buffer, uint32_t capacity, uint32_t* count) {
  const int32_t path[] = {PMI_TAG_PARAM_INFO, PMI_TAG_CUSTOM_PARAMS, print_mode, E};
  return TdffGuard([&]() { return ReadTags(path, buffer, capacity, count); });
}

uint32_t CPmIndexTdff::GetParamIDInfo(uint32_t param_id, void* buffer, uint32_t* size) {
  if (size == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    PARAM_ITEMS param;
    param.param_id = param_id;
    const int32_t path[] = {PMI_TAG_PARAM_INFO, PMI_TAG_PARAMS, static_cast<int32_t>(param_id), E};
    const uint32_t code = m_data.GetValueAll(path, 4, &param.items, nullptr);
    if (code != 0) return code;
    return HandOutParamRecords({&param}, false, buffer, nullptr, size);
  });
}

uint32_t CPmIndexTdff::GetCustomParamIDInfo(int32_t print_mode, uint32_t param_id, void* buffer, uint32_t* size) {
  if (size == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    PARAM_ITEMS param;
    param.param_id = param_id;
    const int32_t path[] = {PMI_TAG_PARAM_INFO, PMI_TAG_CUSTOM_PARAMS, print_mode, static_cast<int32_t>(param_id),
                            E};
    const uint32_t code = m_data.GetValueAll(path, 5, &param.items, nullptr);
    if (code != 0) return code;
    return HandOutParamRecords({&param}, true, buffer, nullptr, size);
  });
}

namespace {

// Reads every sub-directory of a parameter directory, in container order.
uint32_t read_params(CTdffData& data, const int32_t* ids_path, uint32_t ids, std::vector<PARAM_ITEMS>* params,
                     const std::vector<int32_t>& tags) {
  ENTRY_POINT point{};
  uint32_t code = data.GetEntryPoint(ids_path, &point);
  if (code != 0) return code;
  params->resize(ids);
  for (uint32_t i = 0; i < ids; ++i) {
    (*params)[i].param_id = static_cast<uint32_t>(tags[i]);
    code = data.GetValueAll(i, &(*params)[i].items, &point);
    if (code != 0) return code;
  }
  return 0;
}

std::vector<const PARAM_ITEMS*> pointers(const std::vector<PARAM_ITEMS>& params) {
  std::vector<const PARAM_ITEMS*> out;
  out.reserve(params.size());
  for (const PARAM_ITEMS& p : params) out.push_back(&p);
  return out;
}

}  // namespace

uint32_t CPmIndexTdff::EnumParamIDInfo(void* buffer, uint32_t* count, uint32_t* size) {
  if (count == nullptr || size == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    uint32_t ids = 0;
    uint32_t code = EnumParamID(nullptr, 0, &ids);
    if (code == 0) {
      *count = 0;
      *size = 0;
    }
    if (code != TDFF_ERR_INSUFFICENT_BUFFER) return code;
    std::vector<int32_t> tags(ids);
    code = EnumParamID(tags.data(), ids, &ids);
    if (code != 0) return code;
    const int32_t path[] = {PMI_TAG_PARAM_INFO, PMI_TAG_PARAMS, E};
    std::vector<PARAM_ITEMS> params;
    code = read_params(m_data, path, ids, &params, tags);
    if (code != 0) return code;
    return HandOutParamRecords(pointers(params), false, buffer, count, size);
  });
}

uint32_t CPmIndexTdff::EnumCustomParamIDInfo(int32_t print_mode, void* buffer, uint32_t* count, uint32_t* size) {
  if (count == nullptr || size == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    uint32_t ids = 0;
    uint32_t code = EnumCustomParamID(print_mode, nullptr, 0, &ids);
    if (code == 0) {
      *count = 0;
      *size = 0;
    }
    if (code != TDFF_ERR_INSUFFICENT_BUFFER) return code;
    std::vector<int32_t> tags(ids);
    code = EnumCustomParamID(print_mode, tags.data(), ids, &ids);
    if (code != 0) return code;
    const int32_t path[] = {PMI_TAG_PARAM_INFO, PMI_TAG_CUSTOM_PARAMS, print_mode, E};
    std::vector<PARAM_ITEMS> params;
    code = read_params(m_data, path, ids, &params, tags);
    if (code != 0) return code;
    return HandOutParamRecords(pointers(params), true, buffer, count, size);
  });
}

namespace {

// Writes the items of one record; the first failure stops the writing.
class ItemWriter {
 public:
  ItemWriter(CTdffData& data, std::vector<int32_t> prefix) : m_data(data), m_path(std::move(prefix)) {}

  void Int(int32_t tag, int32_t value) { Write(tag, TDFF_TYPE_SINT32, 1, &value); }
  void Ints(int32_t tag, const void* values, int32_t count) {
    Write(tag, TDFF_TYPE_SINT32, count > 0 && values != nullptr ? static_cast<uint32_t>(count) : 0, values);
  }
  void Ranges(int32_t tag, const RANGE_INFO* ranges, int32_t count) { Ints(tag, ranges, count > 0 ? count * 2 : 0); }
  void Name(const char* name) {
    char text[PMI_NAME_MAX + 1] = {};
    if (name != nullptr) std::strncpy(text, name, PMI_NAME_MAX);
    Write(PMI_TAG_NAME, TDFF_TYPE_STR, static_cast<uint32_t>(std::strlen(text) + 1), text);
  }
  void Values(int32_t tag, uint32_t type, const void* values, int64_t count) {
    Write(tag, type, count > 0 && values != nullptr ? static_cast<uint32_t>(count) : 0, values);
  }
  uint32_t Result() const { return m_result; }

 private:
  void Write(int32_t tag, uint32_t type, uint32_t count, const void* values) {
    if (m_result != 0) return;
    std::vector<int32_t> path = m_path;
    path.push_back(tag);
    path.push_back(TDFF_PATH_END);
    m_result = m_data.SetValue(path.data(), type, count, values);
  }

  CTdffData& m_data;
  std::vector<int32_t> m_path;
  uint32_t m_result = 0;
};

}  // namespace

uint32_t CPmIndexTdff::SetParamIDInfo(uint32_t param_id, const PARAMID_INFO* records, uint32_t record_count,
                                      uint32_t default_type) {
  if (records == nullptr && record_count > 0) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    for (uint32_t i = 0; i < record_count; ++i) {
      const PARAMID_INFO& r = records[i];
      ItemWriter w(m_data, {PMI_TAG_PARAM_INFO, PMI_TAG_PARAMS, static_cast<int32_t>(param_id)});
      w.Int(PMI_TAG_VALUE_TYPE, r.value_type);
      w.Int(PMI_TAG_ATTRIBUTE, r.attribute);
      w.Int(PMI_TAG_VALUE_CHECK, r.value_check_kind);
      w.Ranges(PMI_TAG_VALUE_RANGES, r.value_ranges, r.value_range_num);
      w.Ints(PMI_TAG_VALUE_LIST, r.value_list, static_cast<int32_t>(r.value_list_num));
      w.Int(PMI_TAG_COUNT_CHECK, r.count_check_kind);
      w.Ranges(PMI_TAG_COUNT_RANGES, r.count_ranges, r.count_range_num);
      w.Int(PMI_TAG_COUNT_FLAG, r.count_flag);
      w.Name(r.name);
      w.Values(PMI_TAG_DEFAULT, default_type, r.default_values, r.default_num);
      w.Int(PMI_TAG_PUBLIC_ID, r.public_id);
      if (w.Result() != 0) return w.Result();
    }
    return 0;
  });
}

uint32_t CPmIndexTdff::SetCustomParamIDInfo(int32_t print_mode, uint32_t param_id,
                                            const CUSTOM_PARAMID_INFO* records, uint32_t record_count,
                                            uint32_t default_type) {
  if (records == nullptr && record_count > 0) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    for (uint32_t i = 0; i < record_count; ++i) {
      const CUSTOM_PARAMID_INFO& r = records[i];
      ItemWriter w(m_data,
                   {PMI_TAG_PARAM_INFO, PMI_TAG_CUSTOM_PARAMS, print_mode, static_cast<int32_t>(param_id)});
      if (r.value_check_given != 0) {
        w.Int(PMI_TAG_VALUE_CHECK, r.value_check_kind);
        w.Ranges(PMI_TAG_VALUE_RANGES, r.value_ranges, r.value_range_num);
        w.Ints(PMI_TAG_VALUE_LIST, r.value_list, static_cast<int32_t>(r.value_list_num));
      }
      if (r.count_check_given != 0) {
        w.Int(PMI_TAG_COUNT_CHECK, r.count_check_kind);
        w.Ranges(PMI_TAG_COUNT_RANGES, r.count_ranges, r.count_range_num);
        w.Int(PMI_TAG_COUNT_FLAG, r.count_flag);
      }
      if (r.default_given != 0) w.Values(PMI_TAG_DEFAULT, default_type, r.default_values, r.default_num);
      if (w.Result() != 0) return w.Result();
    }
    return 0;
  });
}
