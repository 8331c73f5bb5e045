// Bringing a print mode's settings into the parameter table: its values and
// custom parameter descriptions, the print modes usable with the spool type,
// the intent check and the added-media print-mode index.

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "sdk/common/os_memory.h"
#include "sdk/common/result_code.h"
#include "sdk/head_driver/parameters/param_ids.h"
#include "sdk/head_driver/parameters/prt_info_set.h"
#include "sdk/head_driver/print_mode/print_mode_control.h"

namespace {

// The low 16 bits the print-mode index gives for "not described".
constexpr int32_t kNotDescribed = 0x3200;

template <typename T>
bool allocate(std::vector<T>& v, size_t n) {
  try {
    v.assign(n, T{});
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

int32_t CPRTInfoSet::SetPrintModeInfo(int32_t print_mode) {
  if (print_mode < 0) return TVHD_ERR_PARAM_OUTRANGE;
  if (m_table == nullptr || m_control == nullptr) return TVHD_ERR_UNKNOWN;
  int32_t code = SetPrintModeCustomInfo(print_mode);
  if (code != 0) return code;
  code = SetPrintModeInfoSub(print_mode);
  if (code == 0) return 0;
  // Put the print mode back that was in force before, as far as it loads.
  int32_t previous = 0;
  if (GetInt(PARAM_PRINT_MODE, &previous) && previous != print_mode && previous >= 0) {
    const std::string message = m_error;
    SetPrintModeInfo(previous);
    Str_Strcpy(m_error, sizeof(m_error), message.c_str());
  }
  return code;
}

int32_t CPRTInfoSet::SetPrintModeInfoSub(int32_t print_mode) {
  int32_t count = 0;
  int32_t size = 0;
  int32_t code = m_control->EnumPmInfoValue(print_mode, nullptr, &count, &size);
  if ((static_cast<uint32_t>(code) & 0xFD000000u) != 0) {
    SetError("PMI Error! : EnumPmInfoValue() failed.\n");
    return code;
  }
  if (size <= 0) return code;
  std::vector<uint64_t> block;
  if (!allocate(block, (static_cast<size_t>(size) + 7) / 8)) return TVHD_ERR_MEMORY;
  auto* records = reinterpret_cast<PRINTMODE_INFO*>(block.data());
  code = m_control->EnumPmInfoValue(print_mode, records, &count, &size);
  if (code != 0) {
    SetError("PMI Error! : EnumPmInfoValue() failed.\n");
    return code;
  }
  for (int32_t i = 0; i < count; ++i) {
    const PRINTMODE_INFO& r = records[i];
    const auto id = static_cast<int32_t>(r.info_id);
    const ST_IDTABLE_ELEMENT* e = m_table->GetTableElementPtr(id);
    code = id == PARAM_MDF_RATIOS ? SetValue(id, r.values, r.value_num, 0) : m_table->SetValue(id, r.values, r.value_num, 0);
    if (code == TVHD_ERR_PARAM_OUTRANGE) {
      if (e != nullptr && e->param_id != 0) {
        SetError("PMI Error! : Set value(id = %s) failed.\n", e->name);
      } else {
        SetError("PMI Error! : Set value(id = %Xh) failed.\n", static_cast<unsigned>(id));
      }
      return TVHD_ERR_RESOURCE_PARAM;
    }
    if (code != 0) return code;
    code = m_table->SetDefaultValue(id, r.values, r.value_num);
    if (code != 0) {
      if (e != nullptr && e->param_id != 0) {
        SetError("PMI Error! : Set default value(id = %s) failed.\n", e->name);
      } else {
        SetError("PMI Error! : Set default value(id = %Xh) failed.\n", static_cast<unsigned>(id));
      }
      return code;
    }
  }
  return 0;
}

int32_t CPRTInfoSet::SetPrintModeCustomInfo(int32_t print_mode) {
  uint32_t count = 0;
  uint32_t size = 0;
  int32_t code = m_control->EnumCustomParamIDInfo(print_mode, nullptr, &count, &size);
  if (TvhdClass(code) == 0 || (code & 0xFFFF) == kNotDescribed) return 0;
  if (TvhdClass(code) != TVHD_ERR_BUFFER || size == 0) return code;
  std::vector<uint64_t> block;
  if (!allocate(block, (static_cast<size_t>(size) + 7) / 8)) return TVHD_ERR_MEMORY;
  code = m_control->EnumCustomParamIDInfo(print_mode, block.data(), &count, &size);
  if (code != 0) return code;
  const auto* records = reinterpret_cast<const CUSTOM_PARAMID_INFO*>(block.data());
  for (uint32_t i = 0; i < count; ++i) {
    code = SetCustomParamIdInfo(static_cast<int32_t>(records[i].param_id), records[i]);
    if (code == TVHD_ERR_MEMORY) return code;
    if (code != 0) return TVHD_ERR_RESOURCE_PARAM;
  }
  return 0;
}

int32_t CPRTInfoSet::SetCustomParamIdInfo(int32_t id, const CUSTOM_PARAMID_INFO& record) {
  if (m_table == nullptr) return TVHD_ERR_UNKNOWN;
  ST_IDTABLE_ELEMENT* e = m_table->GetTableElementPtr(id);
  if (e == nullptr) return TVHD_ERR_PARAM_OUTRANGE;
  try {
    if (record.value_check_given != 0) {
      e->value_check_kind = record.value_check_kind;
      e->value_ranges.clear();
      e->value_list.clear();
      if (record.value_ranges != nullptr && record.value_range_num > 0) {
        e->value_ranges.assign(record.value_ranges, record.value_ranges + record.value_range_num);
      }
      if (record.value_list != nullptr && record.value_list_num > 0) {
        e->value_list.assign(record.value_list, record.value_list + record.value_list_num);
      }
    }
    if (record.count_check_given != 0) {
      e->count_check_kind = record.count_check_kind;
      e->count_ranges.clear();
      if (record.count_ranges != nullptr && record.count_range_num > 0) {
        e->count_ranges.assign(record.count_ranges, record.count_ranges + record.count_range_num);
      }
      e->empty_allowed = record.count_flag;
    }
  } catch (const std::bad_alloc&) {
    return TVHD_ERR_MEMORY;
  }
  if (record.default_given == 0) return 0;
  int32_t code = ResetStorage(*e);
  if (code != 0) return code;
  if (record.default_values == nullptr || record.default_num <= 0) return 0;
  code = m_table->SetDefaultValue(id, record.default_values, record.default_num);
  if (code != 0) {
    SetError("Initialize Custom Parameter Error! : Set default value(id = %s) failed.\n", e->name);
    return code;
  }
  code = m_table->SetValue(id, record.default_values, record.default_num, 0);
  if (code == TVHD_ERR_PARAM_OUTRANGE) {
    SetError("Initialize Custom Parameter Error! : Set value(id = %s) failed. \n", e->name);
    return TVHD_ERR_RESOURCE_PARAM;
  }
  return code;
}

int32_t CPRTInfoSet::GetAvalablePrintMode(int32_t* list, int32_t* count) {
  if (count == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  if (m_table == nullptr || m_control == nullptr) return TVHD_ERR_UNKNOWN;
  const int32_t all = m_control->GetPrintIndexNum();
  m_table->SetValue(PARAM_PRINT_MODE_NUM, &all, 1, 0);

  int32_t spool_type = 0;
  if (!GetInt(PARAM_SPOOL_TYPE, &spool_type)) return m_control->EnumPmIndex(list, *count, count);

  const int32_t capacity = *count;
  std::vector<int32_t> modes;
  if (all > 0 && !allocate(modes, static_cast<size_t>(all))) return TVHD_ERR_MEMORY;
  int32_t listed = 0;
  int32_t code = all > 0 ? m_control->EnumPmIndex(modes.data(), all, &listed) : 0;
  int32_t usable = 0;
  bool fallback = code != 0;
  for (int32_t i = 0; i < listed && !fallback; ++i) {
    int32_t types[64];
    int32_t n = 0;
    const int32_t read = m_control->GetPmInfoValue(modes[static_cast<size_t>(i)], PARAM_SPOOL_TYPES_OF_MODE, types,
                                                   64, &n);
    bool fits = false;
    if (read == 0) {
      fits = n == 0;
      for (int32_t k = 0; k < n && k < 64; ++k) fits = fits || types[k] == spool_type;
    } else if ((read & 0xFFFF) == kNotDescribed && TvhdClass(read) == TVHD_ERR_PARAM_OUTRANGE) {
      fits = true;  // a print mode that names no spool types takes any
    } else {
      fallback = true;
      break;
    }
    if (!fits) continue;
    if (list != nullptr && usable < capacity) list[usable] = modes[static_cast<size_t>(i)];
    ++usable;
  }
  if (fallback) {
    int32_t n = usable;
    code = m_control->EnumPmIndex(list, n, &n);
    *count = n;
    m_table->SetValue(PARAM_PRINT_MODE_NUM, &n, 1, 0);
    return code;
  }
  code = capacity < 0 ? TVHD_ERR_PARAM_OUTRANGE : (list == nullptr || usable > capacity) ? TVHD_ERR_BUFFER : 0;
  *count = usable;
  m_table->SetValue(PARAM_PRINT_MODE_NUM, &usable, 1, 0);
  return code;
}

int32_t CPRTInfoSet::CheckIntentValue(int32_t intent) const {
  if (m_table == nullptr || m_control == nullptr) return TVHD_ERR_UNKNOWN;
  int32_t print_mode = 0;
  if (!GetInt(PARAM_PRINT_MODE, &print_mode)) return TVHD_ERR_UNKNOWN;
  int32_t count = 0;
  int32_t code = m_control->GetSupportIntent(print_mode, nullptr, 0, &count);
  if (count <= 0) return code;
  std::vector<int32_t> intents;
  if (!allocate(intents, static_cast<size_t>(count))) return TVHD_ERR_MEMORY;
  code = m_control->GetSupportIntent(print_mode, intents.data(), count, &count);
  if (code != 0) return code;
  for (int32_t i = 0; i < count && i < static_cast<int32_t>(intents.size()); ++i) {
    if (intents[static_cast<size_t>(i)] == intent) return 0;
  }
  return TVHD_ERR_PARAM_OUTRANGE;
}

int32_t CPRTInfoSet::SetTmvcPath(const char* folder) {
  if (m_table == nullptr || m_control == nullptr) return TVHD_ERR_UNKNOWN;
  if (folder != nullptr) {
    CTVMCFilePathCtrl paths;
    paths.Initialize(folder);
    std::string path;
    if (paths.GetFilePath(0, &path) == 0) return TVHD_ERR_FILE_OPEN;
    const int32_t code = m_control->LoadPmIndex(nullptr, path.c_str());
    if (code != 0) return code;
  } else {
    m_control->ClearTvmcPmIndex();
  }
  const int32_t all = m_control->GetPrintIndexNum();
  m_table->SetValue(PARAM_PRINT_MODE_NUM, &all, 1, 0);
  return 0;
}
