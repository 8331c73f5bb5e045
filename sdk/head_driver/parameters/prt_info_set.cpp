#include "sdk/head_driver/parameters/prt_info_set.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "sdk/common/calib_file.h"
#include "sdk/common/lut_cache.h"
#include "sdk/common/os_memory.h"
#include "sdk/common/result_code.h"
#include "sdk/head_driver/debug_log/debug_log.h"
#include "sdk/head_driver/parameters/param_ids.h"
#include "sdk/head_driver/print_mode/pm_index_tags.h"
#include "sdk/head_driver/print_mode/print_mode_control.h"

namespace {

// The old public-id map: internal ids whose public id follows from the id
// itself (category × 100 + index), with two exceptions. Sorted by internal id.
struct ParamIdPair {
  int32_t public_id;
  int32_t id;
};

const std::vector<ParamIdPair>& old_param_id_map() {
  static const std::vector<ParamIdPair> map = [] {
    const std::pair<int32_t, int32_t> runs[] = {{256, 259},   {512, 520},   {768, 782},   {796, 796},   {1024, 1043},
                                                {1280, 1291}, {1536, 1557}, {1570, 1570}, {1792, 1809}, {2048, 2058}};
    std::vector<ParamIdPair> pairs;
    for (const auto& [first, last] : runs) {
      for (int32_t id = first; id <= last; ++id) pairs.push_back({(id >> 8) * 100 + (id & 0xFF), id});
    }
    for (ParamIdPair& p : pairs) {
      if (p.id == 796) p.public_id = 322;
      if (p.id == 1570) p.public_id = 622;
    }
    return pairs;
  }();
  return map;
}

bool is_ink_set(int32_t id) {
  return id == PARAM_SRC_INKSET_ALL || id == PARAM_SRC_INKSET_COLOR || id == PARAM_INKSET_ALL ||
         id == PARAM_INKSET_COLOR;
}

// The vendor word an application id carries when it is the vendor's own.
constexpr const char* kVendorWord = "tavik";

}  // namespace

void CPRTInfoSet::SetError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(m_error, sizeof(m_error), format, args);
  va_end(args);
}

// ---- initialisation

int32_t CPRTInfoSet::InitializeInternalParameter(const std::vector<ST_MODULE_PATH>* paths,
                                                 const std::vector<ST_INI_VALUE>* values) {
  if (m_table == nullptr || m_control == nullptr) return TVHD_ERR_UNKNOWN;
  try {
    if (paths != nullptr) m_paths = *paths;
  } catch (const std::bad_alloc&) {
    return TVHD_ERR_MEMORY;
  }
  m_control->ClearTvmcPmIndex();

  // The edit cache points at blocks the halftone library made; they go
  // before the table that holds the record is cleaned.
  void* cache = nullptr;
  int32_t cache_bytes = 0;
  if (m_table->GetValue(PARAM_LUT_EDIT_CACHE, &cache, 0) == 0 && cache != nullptr &&
      m_table->GetValueNum(PARAM_LUT_EDIT_CACHE, &cache_bytes, 0) == 0 &&
      cache_bytes >= static_cast<int32_t>(sizeof(CLut))) {
    CLut::ClearSLut(static_cast<CLut*>(cache));
    m_table->SetValue(PARAM_LUT_EDIT_CACHE, nullptr, 0, 0);
  }

  m_public_pairs.clear();
  m_table->CleanIDTable();
  int32_t code = m_table->SetupParamIDTable();
  if (code != 0) {
    SetError("Initialize Parameter Error! : SetupParamIDTable() failed.\n");
    return code;
  }

  uint32_t count = 0;
  uint32_t size = 0;
  code = m_control->EnumParamIDInfo(nullptr, &count, &size);
  if (TvhdClass(code) != TVHD_ERR_BUFFER || size == 0) {
    SetError("Initialize Parameter Error! : EnumParamIDInfo() failed.\n");
    return TVHD_ERR_RESOURCE_PARAM;
  }
  std::vector<uint64_t> block;
  try {
    block.assign((static_cast<size_t>(size) + 7) / 8, 0);
  } catch (const std::bad_alloc&) {
    return TVHD_ERR_MEMORY;
  }
  code = m_control->EnumParamIDInfo(block.data(), &count, &size);
  if (code != 0) {
    SetError("Initialize Parameter Error! : EnumParamIDInfo() failed.\n");
    return code;
  }
  const auto* records = reinterpret_cast<const PARAMID_INFO*>(block.data());
  for (uint32_t i = 0; i < count; ++i) {
    code = InitializeParamIdInfo(static_cast<int32_t>(records[i].param_id), records[i]);
    if (code != 0) return code;
  }

  for (const ST_MODULE_PATH& path : m_paths) {
    const size_t length = strnlen(path.path, sizeof(path.path));
    if (length == 0 || length == sizeof(path.path)) continue;
    code = m_table->SetValue(path.id, path.path, static_cast<int32_t>(length + 1), 0);
    if (code != 0) {
      SetError("Initialize Parameter Error! : SetValue(id=%Xh, path=%s) failed. id \n",
               static_cast<unsigned>(path.id), path.path);
      return code;
    }
  }
  if (values != nullptr) {
    for (const ST_INI_VALUE& v : *values) {
      code = m_table->SetValue(v.id, &v.value, 1, 0);
      if (code != 0) {
        SetError("Initialize Parameter Error! : SetValue(id=%Xh, value=%d) failed. id \n", static_cast<unsigned>(v.id),
                 v.value);
        return code;
      }
    }
  }
  const int32_t fixed = 2366;
  m_table->SetValue(PARAM_FIXED_2366, &fixed, 1, 0);

  int32_t available = 0;
  GetAvalablePrintMode(nullptr, &available);
  code = m_table->SetValue(PARAM_PRINT_MODE_NUM, &available, 1, 0);
  if (code != 0 || available == 0) return code;

  int32_t print_mode = 0;
  if (GetInt(PARAM_PRINT_MODE, &print_mode)) return SetPrintModeInfo(print_mode);
  return 0;
}

int32_t CPRTInfoSet::ResetStorage(ST_IDTABLE_ELEMENT& e) {
  std::memset(e.scalar, 0, sizeof(e.scalar));
  if (CPRTInfo::IsArrayType(e.type)) {
    Mem_Free(e.array);
    e.array = nullptr;
    e.value = nullptr;
    e.value_num = -1;
    e.capacity = -1;
    return 0;
  }
  if (!CPRTInfo::IsScalarType(e.type)) return TVHD_ERR_UNKNOWN;
  e.value = e.scalar;
  e.value_num = 1;
  e.capacity = 1;
  return 0;
}

int32_t CPRTInfoSet::InitializeParamIdInfo(int32_t id, const PARAMID_INFO& record) {
  ST_IDTABLE_ELEMENT* e = m_table->GetTableElementPtr(id);
  if (e == nullptr) {
    SetError("Initialize ParameterID Error! : Not found parameter id information in PMI resource. (id = %d) \n", id);
    return TVHD_ERR_PARAM_OUTRANGE;
  }
  e->Clean();
  e->param_id = id;
  e->public_id = record.public_id;
  if (record.public_id == PMI_NO_PUBLIC_ID) ConvertOldParamID(id, &e->public_id);
  e->type = record.value_type;
  e->access = record.attribute;
  e->value_check_kind = record.value_check_kind;
  e->count_check_kind = record.count_check_kind;
  e->empty_allowed = record.count_flag;
  try {
    if (record.value_ranges != nullptr && record.value_range_num > 0) {
      e->value_ranges.assign(record.value_ranges, record.value_ranges + record.value_range_num);
    }
    if (record.value_list != nullptr && record.value_list_num > 0) {
      e->value_list.assign(record.value_list, record.value_list + record.value_list_num);
    }
    if (record.count_ranges != nullptr && record.count_range_num > 0) {
      e->count_ranges.assign(record.count_ranges, record.count_ranges + record.count_range_num);
    }
  } catch (const std::bad_alloc&) {
    return TVHD_ERR_MEMORY;
  }
  Str_Strcpy(e->name, sizeof(e->name), record.name);
  e->name_length = static_cast<int32_t>(strnlen(e->name, sizeof(e->name))) + 1;

  int32_t code = ResetStorage(*e);
  if (code != 0) return code;
  const int32_t defaults = static_cast<int32_t>(record.default_num);
  code = m_table->SetDefaultValue(id, record.default_values, defaults);
  if (code != 0) {
    SetError("Initialize ParameterID Error! : Set default value(id = %s) failed.\n", e->name);
    return code;
  }
  code = m_table->SetValue(id, record.default_values, defaults, 0);
  if (code == TVHD_ERR_PARAM_OUTRANGE) {
    SetError("Initialize ParameterID Error! : Set value(id = %s) failed.\n", e->name);
    code = TVHD_ERR_RESOURCE_PARAM;
  }
  if (e->public_id > 0) {
    try {
      m_public_pairs.emplace_back(e->public_id, id);
    } catch (const std::bad_alloc&) {
      return TVHD_ERR_MEMORY;
    }
  }
  return code;
}

int32_t CPRTInfoSet::ConvertOldParamID(int32_t id, int32_t* public_id) {
  if (public_id == nullptr) return TVHD_ERR_PARAM;
  const std::vector<ParamIdPair>& map = old_param_id_map();
  const auto it = std::lower_bound(map.begin(), map.end(), id, [](const ParamIdPair& p, int32_t v) { return p.id < v; });
  *public_id = it != map.end() && it->id == id ? it->public_id : -1;
  return 0;
}

int32_t CPRTInfoSet::ConvertParamID(int32_t public_id, int32_t* id) const {
  if (id == nullptr) return TVHD_ERR_PARAM;
  // Every recorded pair is searched, the last one included.
  for (const auto& [pub, internal] : m_public_pairs) {
    if (pub == public_id) {
      *id = internal;
      return 0;
    }
  }
  if (public_id == 528) {
    *id = PARAM_INKSET_ALL;
    return 0;
  }
  return TVHD_ERR_PARAM_OUTRANGE;
}

int32_t CPRTInfoSet::ConvertParamIDToPublic(int32_t id, int32_t* public_id) const {
  if (public_id == nullptr) return TVHD_ERR_PARAM;
  if (m_table == nullptr) return TVHD_ERR_UNKNOWN;
  const ST_IDTABLE_ELEMENT* e = m_table->GetTableElementPtr(id);
  if (e == nullptr || e->param_id == 0 || e->public_id < 0) return TVHD_ERR_PARAM_OUTRANGE;
  *public_id = e->public_id;
  return 0;
}

// ---- reading

int32_t CPRTInfoSet::GetValue(int32_t id, void** value, int32_t flag) const {
  if (m_table == nullptr) return TVHD_ERR_UNKNOWN;
  const int32_t code = m_table->GetValue(id, value, flag);
  if (code != 0) return code;
  return *value != nullptr ? 0 : TVHD_ERR_PARAM_NOT_SUPPORT;
}

bool CPRTInfoSet::GetInt(int32_t id, int32_t* value) const {
  if (value == nullptr || m_table == nullptr) return false;
  const ST_IDTABLE_ELEMENT* e = m_table->GetTableElementPtr(id);
  if (e == nullptr || e->value_num < 1 || e->value == nullptr) return false;
  if (e->type != PRT_TYPE_SINT32 && e->type != PRT_TYPE_BOOL && e->type != PRT_TYPE_SINT32_ARRAY) return false;
  std::memcpy(value, e->value, 4);
  return true;
}

int32_t CPRTInfoSet::GetInkList(int32_t id, int32_t* codes, int32_t* count) const {
  if (m_table == nullptr) return TVHD_ERR_UNKNOWN;
  int32_t scratch[kInkListMax];
  int32_t n = kInkListMax;
  const int32_t code = m_table->GetValueWriteBack(id, scratch, &n, 0);
  if (code != 0) return code;
  int32_t valid = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (scratch[i] < 0) continue;
    if (codes != nullptr) codes[valid] = scratch[i];
    ++valid;
  }
  if (count != nullptr) *count = valid;
  return 0;
}

int32_t CPRTInfoSet::GetValueNum(int32_t id, int32_t* count, int32_t flag) const {
  if (m_table == nullptr) return TVHD_ERR_UNKNOWN;
  if (count == nullptr) return TVHD_ERR_PARAM;
  if (is_ink_set(id) || (id == PARAM_INK_CODE_LIST && flag != 0)) {
    if (id == PARAM_INK_CODE_LIST && m_table->GetValueNum(id, count, flag) == 0) return 0;
    return GetInkList(id, nullptr, count);
  }
  if (id == PARAM_WORD_BYTES) {
    const int32_t code = m_table->GetValueNum(id, count, flag);
    if (code == 0 && *count > 0) *count /= 4;
    return code;
  }
  return m_table->GetValueNum(id, count, flag);
}

int32_t CPRTInfoSet::GetValueWriteBack(int32_t id, void* destination, int32_t* count, int32_t flag) const {
  if (m_table == nullptr) return TVHD_ERR_UNKNOWN;
  if (count == nullptr) return TVHD_ERR_PARAM;
  if (id == PARAM_INK_CODE_LIST) {
    const int32_t plain = m_table->GetValueWriteBack(id, destination, count, flag);
    if (plain == 0 || plain == TVHD_ERR_BUFFER) return plain;
  }
  if (is_ink_set(id) || id == PARAM_INK_CODE_LIST) {
    if (*count < 0) return TVHD_ERR_PARAM_OUTRANGE;
    const ST_IDTABLE_ELEMENT* e = m_table->GetTableElementPtr(id);
    if (e == nullptr || (flag == 1 && e->access >= 2)) return TVHD_ERR_PARAM_OUTRANGE;
    int32_t codes[kInkListMax];
    int32_t n = 0;
    const int32_t code = GetInkList(id, codes, &n);
    if (code != 0) return code;
    if (destination == nullptr || *count < n) {
      *count = n;
      return TVHD_ERR_BUFFER;
    }
    if (n > 0) std::memcpy(destination, codes, static_cast<size_t>(n) * sizeof(int32_t));
    *count = n;
    return 0;
  }
  // Stored as bytes, handed out as bytes.
  return m_table->GetValueWriteBack(id, destination, count, flag);
}

int32_t CPRTInfoSet::CheckValue(int32_t id, const void* values, int32_t count) const {
  if (m_table == nullptr) return TVHD_ERR_UNKNOWN;
  return m_table->CheckValue(id, values, count);
}

int32_t CPRTInfoSet::CheckRenge(int32_t id, int32_t value) const {
  if (m_table == nullptr) return 0;
  if (m_table->CheckValue(id, &value, 1) == 0) return value;
  int32_t minimum = 0;
  int32_t maximum = 0;
  if (m_table->GetMinMaxValue(id, &minimum, &maximum) != 0) return value;
  return value < minimum ? minimum : value > maximum ? maximum : value;
}

// ---- writing

int32_t CPRTInfoSet::SetJobInformarion(int32_t id, const void* text, int32_t count) {
  if (m_table == nullptr) return TVHD_ERR_UNKNOWN;
  int32_t longest = 0;
  if (text != nullptr && m_table->GetMaxLength(id, &longest) == 0 && longest > 0 && longest < count) {
    std::string cut(static_cast<const char*>(text), static_cast<size_t>(longest));
    cut.back() = '\0';
    return m_table->SetValue(id, cut.data(), longest, 0);
  }
  return m_table->SetValue(id, text, count, 0);
}

int32_t CPRTInfoSet::SetValue(int32_t id, const void* values, int32_t count, int32_t flag) {
  m_error[0] = '\0';
  if (m_table == nullptr) return TVHD_ERR_UNKNOWN;
  int32_t result = 0;
  switch (id) {
    case PARAM_REINITIALIZE: {
      if (count != 1) return TVHD_ERR_PARAM_OUTRANGE;
      if (values == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
      int32_t v;
      std::memcpy(&v, values, 4);
      if (v == 0) return 0;
      const std::vector<ST_MODULE_PATH> paths = m_paths;
      return InitializeInternalParameter(&paths, nullptr);
    }
    case PARAM_PRINT_MODE: {
      if (values == nullptr || count == 0) return TVHD_ERR_PARAM_NOT_SUPPORT;
      const ST_IDTABLE_ELEMENT* e = m_table->GetTableElementPtr(id);
      if (e == nullptr || (flag == 1 && e->access != 0 && e->access != 2)) return TVHD_ERR_PARAM_OUTRANGE;
      // The number must be a value the entry accepts before its print mode
      // is loaded.
      result = m_table->CheckValue(id, values, count);
      if (result != 0) return result;
      int32_t print_mode;
      std::memcpy(&print_mode, values, 4);
      result = SetPrintModeInfo(print_mode);
      if (result == 0) result = m_table->SetValue(id, values, count, flag);
      return result;
    }
    case PARAM_ADDED_MEDIA_FOLDER: {
      const bool given = values != nullptr && count > 0;
      if (given && std::memchr(values, '\0', static_cast<size_t>(count)) == nullptr) return TVHD_ERR_PARAM_OUTRANGE;
      result = SetTmvcPath(given ? static_cast<const char*>(values) : nullptr);
      if (result == 0) result = m_table->SetValue(id, values, count, flag);
      return result;
    }
    case PARAM_JOB_COMMENT: {
      result = m_table->SetValue(id, values, count, flag);
      if (result != 0) return result;
      if (count > 0) {
        const int32_t length = count - 1;
        m_table->SetValue(PARAM_COMMENT_LENGTH, &length, 1, 0);
      }
      return SetJobInformarion(id, values, count);
    }
    case PARAM_BYTE_STEP_STRING: {
      const auto* b = static_cast<const uint8_t*>(values);
      if (b != nullptr && count > 5 && b[0] == 0x20 && b[2] == 0x20 && b[4] == 0x01 && b[1] - b[3] == 2) {
        return m_table->SetValue(id, b + 2, count - 2, flag);
      }
      return m_table->SetValue(id, values, count, flag);
    }
    case PARAM_WORD_BYTES:
      if (count > INT32_MAX / 4 || count < -(INT32_MAX / 4)) return TVHD_ERR_PARAM_OUTRANGE;
      return m_table->SetValue(id, values, count * 4, flag);
    case PARAM_INKAMOUNT_CALC_MODE: {
      result = m_table->SetValue(PARAM_OUTPUT_MODE, values, count, flag);
      if (result != 0) return result;
      result = m_table->SetValue(id, values, count, flag);
      if (result != 0) {
        const int32_t zero = 0;
        m_table->SetValue(PARAM_OUTPUT_MODE, &zero, 1, 0);
      }
      return result;
    }
    case PARAM_GEOMETRIC_SWITCH: {
      int32_t v = 0;
      if (values != nullptr && count > 0) std::memcpy(&v, values, 4);
      int32_t gate = 0;
      if (v != 0 && (!GetInt(PARAM_TVR3_ZEROED, &gate) || gate == 0)) return TVHD_ERR_PARAM_OUTRANGE;
      return m_table->SetValue(id, values, count, flag);
    }
    case PARAM_MDF_VALUES:
    case PARAM_MDF_RATIOS:
    case PARAM_MDF_COLOR_RATIO:
    case PARAM_MDF_WHITE_RATIO:
    case PARAM_MDF_219_RATIO:
      return SetMdfHook(id, values, count, flag);
    default:
      break;
  }
  if (id >= PARAM_JOB_INFO_FIRST && id <= PARAM_JOB_INFO_LAST) {
    if (flag == 1) {
      const ST_IDTABLE_ELEMENT* e = m_table->GetTableElementPtr(id);
      if (e == nullptr || (e->access != 0 && e->access != 2)) return TVHD_ERR_PARAM_OUTRANGE;
    }
    return SetJobInformarion(id, values, count);
  }
  result = m_table->SetValue(id, values, count, flag);
  if (result == 0 && (id == PARAM_CALIB_DATA || id == PARAM_MEDIA_PROFILE)) result = CheckTCalibData(id);
  return result;
}

int32_t CPRTInfoSet::ResetValue(int32_t id, int32_t flag) {
  if (m_table == nullptr) return TVHD_ERR_UNKNOWN;
  const int32_t code = m_table->ResetValue(id, flag);
  if (code != 0) return code;
  if (id == PARAM_PRINT_MODE) {
    int32_t print_mode = 0;
    if (GetInt(PARAM_PRINT_MODE, &print_mode)) return SetPrintModeInfo(print_mode);
    return 0;
  }
  if (id == PARAM_ADDED_MEDIA_FOLDER) {
    void* text = nullptr;
    int32_t n = 0;
    m_table->GetValue(id, &text, 0);
    m_table->GetValueNum(id, &n, 0);
    const bool terminated =
        text != nullptr && n > 0 && std::memchr(text, '\0', static_cast<size_t>(n)) != nullptr;
    return SetTmvcPath(terminated ? static_cast<const char*>(text) : nullptr);
  }
  return 0;
}

// ---- calibration

int32_t CPRTInfoSet::CheckTCalibData(int32_t id) {
  if (m_table == nullptr) return TVHD_ERR_UNKNOWN;
  const int32_t zero = 0;
  m_table->SetValue(PARAM_CALIB_STATUS, &zero, 1, 0);

  CTCalibFile calib;
  void* data = nullptr;
  int32_t size = 0;
  m_table->GetValue(PARAM_CALIB_DATA, &data, 0);
  m_table->GetValueNum(PARAM_CALIB_DATA, &size, 0);
  calib.SetCalibDataPtr(data, size > 0 ? static_cast<uint32_t>(size) : 0);
  bool calib_valid = false;
  if (data != nullptr && size > 0) {
    calib_valid = calib.IsExistCalibData() != 0;
    if (!calib_valid && id == PARAM_CALIB_DATA) {
      if (calib.GetDebugMes(m_error, sizeof(m_error)) == 0) {
        Str_Strcpy(m_error, sizeof(m_error), "CALIB:Calib Resource is illegal data.!\n");
      }
      return TVHD_ERR_PARAM_OUTRANGE;
    }
  }

  void* profile = nullptr;
  int32_t profile_size = 0;
  m_table->GetValue(PARAM_MEDIA_PROFILE, &profile, 0);
  m_table->GetValueNum(PARAM_MEDIA_PROFILE, &profile_size, 0);
  if (profile == nullptr || profile_size <= 0) return 0;

  int32_t kinds[32];
  int32_t kind_count = 32;
  bool cmyk = false;
  bool rgb = false;
  if (m_table->GetValueWriteBack(PARAM_SUPPORT_DATA_TYPES, kinds, &kind_count, 0) == 0) {
    for (int32_t i = 0; i < kind_count; ++i) {
      cmyk = cmyk || kinds[i] == 2 || kinds[i] == -2;
      rgb = rgb || kinds[i] == 1 || kinds[i] == -1;
    }
  }
  if (calib.IsExistProfileData(profile, static_cast<uint32_t>(profile_size), cmyk ? 1 : 0, rgb ? 1 : 0) != 0) {
    if (calib_valid) {
      const int32_t status = calib.GetEffectiveStatus(profile, static_cast<uint32_t>(profile_size));
      m_table->SetValue(PARAM_CALIB_STATUS, &status, 1, 0);
      if (status == 0) calib.GetDebugMes(m_error, sizeof(m_error));
    }
  } else if (id == PARAM_MEDIA_PROFILE) {
    calib.GetDebugMes(m_error, sizeof(m_error));
    return TVHD_ERR_PARAM_OUTRANGE;
  }
  return 0;
}

int32_t CPRTInfoSet::GetAppID(const char** text) const {
  if (m_table == nullptr) return 0;
  void* value = nullptr;
  int32_t n = 0;
  if (m_table->GetValue(PARAM_APP_ID, &value, 0) != 0 || value == nullptr ||
      m_table->GetValueNum(PARAM_APP_ID, &n, 0) != 0 || n <= 0) {
    return 0;
  }
  const auto* id = static_cast<const char*>(value);
  const size_t length = strnlen(id, static_cast<size_t>(n));
  if (length == 0) return 0;
  if (text != nullptr) *text = id;
  std::string lower(id, length);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find(kVendorWord) != std::string::npos ? 1 : 2;
}

// ---- interface log

namespace {

void entry_kind(const CPRTInfo* table, int32_t id, int32_t* kind, const char** name) {
  *kind = 0;
  *name = nullptr;
  if (table == nullptr) return;
  const ST_IDTABLE_ELEMENT* e = table->GetTableElementPtr(id);
  if (e == nullptr || e->param_id == 0) return;
  *kind = e->type;
  *name = e->name;
}

}  // namespace

void CPRTInfoSet::DumpAPI_SetValue(CDebugLog* log, int32_t public_id, const void* value, int32_t count) const {
  if (log == nullptr || !log->IsLogLevel(LOG_LEVEL_API)) return;
  int32_t id = 0;
  int32_t kind = 0;
  const char* name = nullptr;
  if (ConvertParamID(public_id, &id) == 0) entry_kind(m_table, id, &kind, &name);
  log->DumpAPI_SetValue(public_id, value, count, kind, name);
}

void CPRTInfoSet::DumpAPI_GetValue(CDebugLog* log, int32_t public_id, const void* value, const int32_t* count) const {
  if (log == nullptr || !log->IsLogLevel(LOG_LEVEL_API)) return;
  int32_t id = 0;
  int32_t kind = 0;
  const char* name = nullptr;
  if (ConvertParamID(public_id, &id) == 0) entry_kind(m_table, id, &kind, &name);
  log->DumpAPI_GetValue(public_id, value, count, kind, name);
}

void CPRTInfoSet::DumpAPI_PrvSetValue(CDebugLog* log, int32_t id, const void* value, int32_t count) const {
  if (log == nullptr || !log->IsLogLevel(LOG_LEVEL_PRIVATE_API)) return;
  int32_t kind = 0;
  const char* name = nullptr;
  entry_kind(m_table, id, &kind, &name);
  log->DumpAPI_PrvSetValue(id, value, count, kind, name);
}

void CPRTInfoSet::DumpAPI_PrvGetValue(CDebugLog* log, int32_t id, const void* value, const int32_t* count) const {
  if (log == nullptr || !log->IsLogLevel(LOG_LEVEL_PRIVATE_API)) return;
  int32_t kind = 0;
  const char* name = nullptr;
  entry_kind(m_table, id, &kind, &name);
  log->DumpAPI_PrvGetValue(id, value, count, kind, name);
}

int32_t CPRTInfoSet::ElementReferenceValue(void* set, int32_t id, void** value, int32_t* size, int32_t* type) {
  if (set == nullptr) return 0;
  CPRTInfo* table = static_cast<CPRTInfoSet*>(set)->m_table;
  if (table == nullptr) return 0;
  return table->ElementReferenceValue(id, value, size, type);
}
