#include "sdk/head_driver/print_mode/pmi_resource_reader.h"

#include <cstring>

#include "sdk/head_driver/print_mode/pm_index_tags.h"

namespace {

constexpr int32_t E = TDFF_PATH_END;

std::vector<const PARAM_ITEMS*> pointers(const std::vector<PARAM_ITEMS>& params) {
  std::vector<const PARAM_ITEMS*> out;
  out.reserve(params.size());
  for (const PARAM_ITEMS& p : params) out.push_back(&p);
  return out;
}

std::vector<CONVERT_ELEMENT> elements_of(const std::vector<CEntryData>& records) {
  std::vector<CONVERT_ELEMENT> out;
  out.reserve(records.size());
  for (const CEntryData& record : records) {
    CONVERT_ELEMENT element;
    element.param_id = static_cast<uint32_t>(record.GetTag());
    element.values = EntryInts(record);
    out.push_back(std::move(element));
  }
  return out;
}

}  // namespace

CPmiResourceReader::~CPmiResourceReader() = default;

void CPmiResourceReader::Clear() {
  CPmIndexTdff::Clear();
  m_visible.clear();
  m_items_print_mode = -1;
  m_pm_items.clear();
  m_ht_items.clear();
  m_ht_items_index = -1;
  m_mc_items.clear();
  m_mc_items_index = -1;
  m_tables.clear();
  m_params.clear();
  m_custom_print_mode = -1;
  m_custom_params.clear();
}

uint32_t CPmiResourceReader::EnumPmIndex(uint32_t n, int32_t* id) {
  if (id == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    if (m_visible.empty()) {
      const uint32_t code = ListVisiblePrintModes(&m_visible, UINT32_MAX);
      if (code != 0) {
        m_visible.clear();
        return code;
      }
    }
    if (m_visible.empty()) return TDFF_ERR_UNKNOWN;
    if (n >= m_visible.size()) return TDFF_ERR_PARAM;
    *id = m_visible[n];
    return 0;
  });
}

uint32_t CPmiResourceReader::LoadPrintModeItems(int32_t print_mode) {
  if (m_items_print_mode == print_mode && !m_pm_items.empty()) return 0;
  m_items_print_mode = -1;
  m_pm_items.clear();
  m_ht_items.clear();
  m_mc_items.clear();
  m_ht_items_index = m_mc_items_index = -1;
  uint32_t code = ResolvePrintMode(print_mode);
  if (code != 0) return code;
  const int32_t here[] = {E};
  code = m_data.GetValueAll(here, 1, &m_pm_items, &m_resolved->print_mode);
  if (code != 0) return code;
  m_items_print_mode = print_mode;
  if (m_resolved->ht_index > 0) {
    code = m_data.GetValueAll(here, 1, &m_ht_items, &m_resolved->ht);
    if (code != 0) return code;
    m_ht_items_index = m_resolved->ht_index;
  }
  if (m_resolved->mc_index > 0) {
    code = m_data.GetValueAll(here, 1, &m_mc_items, &m_resolved->mc);
    if (code != 0) return code;
    m_mc_items_index = m_resolved->mc_index;
  }
  return 0;
}

uint32_t CPmiResourceReader::GetPmItemInfo(int32_t print_mode, int32_t info_id, uint32_t* type, uint32_t* count,
                                           void* buffer, uint32_t capacity) {
  if (type == nullptr || count == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    const uint32_t code = LoadPrintModeItems(print_mode);
    if (code != 0) return code;
    for (const std::vector<CEntryData>* list : {&m_pm_items, &m_ht_items, &m_mc_items}) {
      for (const CEntryData& item : *list) {
        if (item.GetTag() != info_id) continue;
        *type = item.GetType();
        *count = item.GetCount();
        if (buffer == nullptr) return item.GetCount() == 0 ? 0 : TDFF_ERR_INSUFFICENT_BUFFER;
        if (capacity < item.GetCount()) return TDFF_ERR_INSUFFICENT_BUFFER;
        if (item.GetByteSize() != 0) std::memcpy(buffer, item.GetValuePtr(), item.GetByteSize());
        return 0;
      }
    }
    return TDFF_ERR_NOTSUPPORT;
  });
}

uint32_t CPmiResourceReader::BuildConvertCache() {
  uint32_t tables = 0;
  uint32_t code = GetConvertTableNum(&tables);
  if (code != 0) return code;
  std::vector<std::vector<RuleCache>> built(tables);
  for (uint32_t n = 0; n < tables; ++n) {
    // Table n is the sub-directory tagged n.
    const int32_t table_path[] = {PMI_TAG_CONVERT_TABLES, static_cast<int32_t>(n), E};
    ENTRY_POINT point{};
    code = m_data.GetEntryPoint(table_path, &point);
    if (code != 0) return code;
    const int32_t here[] = {E};
    uint32_t rules = 0;
    code = m_data.GetEntryCount(here, &rules, &point);
    if (code != 0) return code;
    for (uint32_t r = 0; r < rules; ++r) {
      RuleCache rule;
      code = m_data.EnumTag(here, r, &rule.tag, nullptr, nullptr, &point);
      if (code == TDFF_ERR_NOTSUPPORT) break;
      if (code != 0) return code;
      const int32_t conditions[] = {rule.tag, PMI_TAG_CONDITIONS, E};
      const int32_t results[] = {rule.tag, PMI_TAG_RESULTS, E};
      code = m_data.GetValueAll(conditions, 3, &rule.conditions, &point);
      if (code == 0) code = m_data.GetValueAll(results, 3, &rule.results, &point);
      if (code != 0) return code;
      built[n].push_back(std::move(rule));
    }
  }
  m_tables = std::move(built);
  return 0;
}

uint32_t CPmiResourceReader::EnumConvInfo(std::vector<std::vector<CONVERTTABLE_INFO>>* tables) {
  if (tables == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    tables->clear();
    if (m_tables.empty()) {
      // A failed build leaves the cache empty, so the next call tries again.
      const uint32_t code = BuildConvertCache();
      if (code != 0) {
        m_tables.clear();
        return code;
      }
    }
    for (const std::vector<RuleCache>& table : m_tables) {
      std::vector<CONVERTTABLE_INFO> rules;
      for (const RuleCache& rule : table) {
        CONVERTTABLE_INFO info;
        info.conditions = elements_of(rule.conditions);
        info.results = elements_of(rule.results);
        rules.push_back(std::move(info));
      }
      tables->push_back(std::move(rules));
    }
    return 0;
  });
}

uint32_t CPmiResourceReader::ReadParams(const int32_t* path, const std::vector<int32_t>& ids,
                                        std::vector<PARAM_ITEMS>* params) {
  ENTRY_POINT point{};
  uint32_t code = m_data.GetEntryPoint(path, &point);
  if (code != 0) return code;
  std::vector<PARAM_ITEMS> built(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    built[i].param_id = static_cast<uint32_t>(ids[i]);
    code = m_data.GetValueAll(static_cast<uint32_t>(i), &built[i].items, &point);
    if (code != 0) return code;
  }
  *params = std::move(built);
  return 0;
}

uint32_t CPmiResourceReader::BuildParamCache() {
  uint32_t count = 0;
  uint32_t code = EnumParamID(nullptr, 0, &count);
  if (code != TDFF_ERR_INSUFFICENT_BUFFER) return code;
  std::vector<int32_t> ids(count);
  code = EnumParamID(ids.data(), count, &count);
  if (code != 0) return code;
  const int32_t path[] = {PMI_TAG_PARAM_INFO, PMI_TAG_PARAMS, E};
  return ReadParams(path, ids, &m_params);
}

uint32_t CPmiResourceReader::BuildCustomCache(int32_t print_mode) {
  m_custom_print_mode = -1;
  m_custom_params.clear();
  uint32_t count = 0;
  uint32_t code = EnumCustomParamID(print_mode, nullptr, 0, &count);
  if (code != TDFF_ERR_INSUFFICENT_BUFFER) return code;
  std::vector<int32_t> ids(count);
  code = EnumCustomParamID(print_mode, ids.data(), count, &count);
  if (code != 0) return code;
  const int32_t path[] = {PMI_TAG_PARAM_INFO, PMI_TAG_CUSTOM_PARAMS, print_mode, E};
  code = ReadParams(path, ids, &m_custom_params);
  if (code == 0) m_custom_print_mode = print_mode;
  return code;
}

uint32_t CPmiResourceReader::EnumParamIDInfo(void* buffer, uint32_t* count, uint32_t* size) {
  if (count == nullptr || size == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    if (m_params.empty()) {
      const uint32_t code = BuildParamCache();
      if (code != 0) return code;
    }
    return HandOutParamRecords(pointers(m_params), false, buffer, count, size);
  });
}

uint32_t CPmiResourceReader::GetParamIDInfo(uint32_t param_id, void* buffer, uint32_t* size) {
  if (size == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    if (m_params.empty()) {
      const uint32_t code = BuildParamCache();
      if (code != 0) return code;
    }
    for (const PARAM_ITEMS& p : m_params) {
      if (p.param_id == param_id) return HandOutParamRecords({&p}, false, buffer, nullptr, size);
    }
    return TDFF_ERR_NOTSUPPORT;
  });
}

uint32_t CPmiResourceReader::EnumCustomParamIDInfo(int32_t print_mode, void* buffer, uint32_t* count,
                                                   uint32_t* size) {
  if (count == nullptr || size == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    if (m_custom_print_mode != print_mode || m_custom_params.empty()) {
      const uint32_t code = BuildCustomCache(print_mode);
      if (code != 0) return code;
    }
    return HandOutParamRecords(pointers(m_custom_params), true, buffer, count, size);
  });
}

uint32_t CPmiResourceReader::GetCustomParamIDInfo(int32_t print_mode, uint32_t param_id, void* buffer,
                                                  uint32_t* size) {
  if (size == nullptr) return TDFF_ERR_PARAM;
  return TdffGuard([&]() -> uint32_t {
    if (m_custom_print_mode != print_mode || m_custom_params.empty()) {
      const uint32_t code = BuildCustomCache(print_mode);
      if (code != 0) return code;
    }
    for (const PARAM_ITEMS& p : m_custom_params) {
      if (p.param_id == param_id) return HandOutParamRecords({&p}, true, buffer, nullptr, size);
    }
    return TDFF_ERR_NOTSUPPORT;
  });
}
