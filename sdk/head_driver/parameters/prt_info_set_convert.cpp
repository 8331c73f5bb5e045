// Derived parameters: the conditional conversion tables of the print-mode
// index, parameter data read from files, and the microweave parameters taken
// from the halftone resource.

#include <cstring>
#include <new>
#include <vector>

#include "sdk/common/os_file.h"
#include "sdk/common/os_memory.h"
#include "sdk/common/result_code.h"
#include "sdk/common/tdff/tdff_data.h"
#include "sdk/common/tdff/tdff_entry.h"
#include "sdk/head_driver/parameters/param_ids.h"
#include "sdk/head_driver/parameters/prt_info_set.h"
#include "sdk/head_driver/print_mode/print_mode_control.h"

namespace {

// Parameter data files are read whole; anything larger is not such a file.
constexpr uint32_t kDataFileLimit = 256u << 20;

constexpr int32_t kWvrcDirectory = 0x40000019;
constexpr int32_t kWvrcOneSet = 0x400012BC;
constexpr int32_t kWvrcTwoSetsForward = 0x400012BD;
constexpr int32_t kWvrcTwoSetsReverse = 0x400012BE;

}  // namespace

int32_t CPRTInfoSet::SetInternalParameters() {
  if (m_table == nullptr) return TVHD_ERR_UNKNOWN;
  int32_t code = ConvertParamIDValue();
  if (code != 0) return code;
  const std::pair<int32_t, std::pair<int32_t, int32_t>> data[] = {
      {PARAM_DATA_IN_USE_A, {PARAM_DATA_A, PARAM_DATA_FILE_A}},
      {PARAM_DATA_IN_USE_B, {PARAM_DATA_B, PARAM_DATA_FILE_B}},
  };
  for (const auto& [target, sources] : data) {
    void* given = nullptr;
    int32_t n = 0;
    if (m_table->GetValue(sources.first, &given, 0) == 0 && given != nullptr &&
        m_table->GetValueNum(sources.first, &n, 0) == 0 && n > 0) {
      code = m_table->SetValue(target, given, n, 0);
    } else {
      code = ReadFileToMemory(target, sources.second);
    }
    if (code != 0) return code;
  }
  return 0;
}

int32_t CPRTInfoSet::ConvertParamIDValue() {
  if (m_table == nullptr || m_control == nullptr) return TVHD_ERR_UNKNOWN;
  std::vector<std::vector<CONVERTTABLE_INFO>> groups;
  int32_t code = m_control->EnumConvInfo(&groups);
  if (code != 0) return code;
  for (const std::vector<CONVERTTABLE_INFO>& group : groups) {
    for (const CONVERTTABLE_INFO& table : group) {
      int32_t matched = 0;
      code = ConvertParamIDValue(table, &matched);
      if (code != 0) return code;
      if (matched != 0) break;
    }
  }
  return 0;
}

int32_t CPRTInfoSet::CheckConvertCondition(const CONVERTTABLE_INFO& table, int32_t* matched) const {
  *matched = 0;
  const size_t n = table.conditions.size();
  for (size_t c = 0; c < n; ++c) {
    const CONVERT_ELEMENT& condition = table.conditions[c];
    std::vector<int32_t> current;
    int32_t count = static_cast<int32_t>(condition.values.size());
    int32_t code = 0;
    try {
      // Room for the widest element, whatever the parameter's type.
      std::vector<int64_t> scratch(condition.values.size() + 1, 0);
      code = GetValueWriteBack(static_cast<int32_t>(condition.param_id), scratch.data(), &count, 0);
      if (code == 0) {
        int32_t type = 0;
        m_table->GetType(static_cast<int32_t>(condition.param_id), &type);
        const int32_t width = CPRTInfo::StorageSize(type);
        const auto* bytes = reinterpret_cast<const uint8_t*>(scratch.data());
        for (int32_t i = 0; i < count; ++i) {
          int32_t v = 0;
          if (width == 4) {
            std::memcpy(&v, bytes + 4 * static_cast<size_t>(i), 4);
          } else if (width == 2) {
            int16_t s;
            std::memcpy(&s, bytes + 2 * static_cast<size_t>(i), 2);
            v = s;
          } else if (width == 1) {
            v = bytes[i];
          } else if (width == 8) {
            int64_t l;
            std::memcpy(&l, bytes + 8 * static_cast<size_t>(i), 8);
            v = static_cast<int32_t>(l);
          }
          current.push_back(v);
        }
      }
    } catch (const std::bad_alloc&) {
      return TVHD_ERR_MEMORY;
    }
    if (code != 0) {
      if (c + 1 == n) return code;
      continue;
    }
    for (size_t i = 0; i < current.size() && i < condition.values.size(); ++i) {
      const int32_t d = condition.values[i];
      const int32_t x = current[i];
      if (d == -1) break;
      if (d == -2) {
        if (x >= 0) break;
        if (x != -2) return 0;
        continue;
      }
      if (d == -3) {
        if (x < 0) break;
        if (x != -3) return 0;
        continue;
      }
      if (x != d) return 0;
    }
  }
  *matched = 1;
  return 0;
}

int32_t CPRTInfoSet::ApplyResolutionTable(const CONVERTTABLE_INFO& table) {
  const int32_t targets[2] = {PARAM_PAPER_SIZE_X, PARAM_PAPER_SIZE_Y};
  const int32_t units[2] = {PARAM_UNITS_PER_INCH_X, PARAM_UNITS_PER_INCH_Y};
  for (int i = 0; i < 2; ++i) {
    int32_t current = 0;
    if (GetInt(targets[i], &current) && current > 0) continue;
    int32_t unit = 0;
    GetInt(units[i], &unit);
    const std::vector<int32_t>& result = table.results[static_cast<size_t>(i)].values;
    const int64_t value = result.empty() ? 0 : static_cast<int64_t>(unit) * result.front() / 360;
    const auto v = static_cast<int32_t>(value);
    const int32_t code = m_table->SetValue(targets[i], &v, 1, 0);
    if (code == TVHD_ERR_PARAM_OUTRANGE) return TVHD_ERR_RESOURCE_PARAM;
    if (code != 0) return code;
  }
  return 0;
}

int32_t CPRTInfoSet::ConvertParamIDValue(const CONVERTTABLE_INFO& table, int32_t* matched) {
  int32_t code = CheckConvertCondition(table, matched);
  if (code != 0 || *matched == 0) return code;
  // The one table that turns a paper size id into a size in paper units.
  if (table.conditions.size() == 1 && table.conditions[0].param_id == PARAM_PAPER_SIZE_ID &&
      table.results.size() == 2 && table.results[0].param_id == PARAM_PAPER_SIZE_X &&
      table.results[1].param_id == PARAM_PAPER_SIZE_Y) {
    return ApplyResolutionTable(table);
  }
  // Results are stored as the table gives them, without the rules of the
  // set: a table that names both twins of a pair means both values.
  for (const CONVERT_ELEMENT& result : table.results) {
    code = m_table->SetValue(static_cast<int32_t>(result.param_id), result.values.empty() ? nullptr : result.values.data(),
                    static_cast<int32_t>(result.values.size()), 0);
    if (code != 0) return code;
  }
  return 0;
}

int32_t CPRTInfoSet::ReadFileToMemory(int32_t id, int32_t path_id) {
  if (m_table == nullptr) return TVHD_ERR_UNKNOWN;
  void* text = nullptr;
  int32_t n = 0;
  m_table->GetValue(path_id, &text, 0);
  m_table->GetValueNum(path_id, &n, 0);
  if (text == nullptr || n <= 0 || std::memchr(text, '\0', static_cast<size_t>(n)) == nullptr ||
      static_cast<const char*>(text)[0] == '\0') {
    return m_table->ResetValue(id, 0);
  }
  const char* path = static_cast<const char*>(text);
  COSFile file(path, OS_FILE_MODE_RB);
  if (file.Open() == 0) return TVHD_ERR_FILE_OPEN;
  const uint32_t length = COSFile::GetLength(path);
  if (length == 0 || length > kDataFileLimit) return TVHD_ERR_FILE;
  void* block = Mem_Alloc(length);
  if (block == nullptr) return TVHD_ERR_MEMORY;
  if (file.Read(block, length) != length) {
    Mem_Free(block);
    return TVHD_ERR_FILE;
  }
  const int32_t code = m_table->SetPointer(id, block, static_cast<int32_t>(length));
  if (code != 0) Mem_Free(block);
  return code;
}

int32_t CPRTInfoSet::SetMWParameters(int32_t sets) {
  if (m_table == nullptr) return TVHD_ERR_UNKNOWN;
  void* value = nullptr;
  int32_t code = m_table->GetValue(PARAM_MICROWEAVE_SWITCH, &value, 0);
  int32_t switch_value = 0;
  if (value != nullptr) std::memcpy(&switch_value, value, 4);
  if (code != 0 || value == nullptr || switch_value == 0) return code;

  int32_t head_split = 1;
  if (!GetInt(PARAM_HEAD_SPLIT, &head_split)) head_split = 1;
  if (sets == 0) sets = 1;
  if (sets != head_split) return TVHD_ERR_PARAM_OUTRANGE;
  int32_t resource_id = kWvrcOneSet;
  if (sets >= 2) {
    int32_t selector = -1;
    if (!GetInt(PARAM_MW_SELECTOR, &selector)) return TVHD_ERR_UNKNOWN;
    if (selector == 0) {
      resource_id = kWvrcTwoSetsForward;
    } else if (selector == 1) {
      resource_id = kWvrcTwoSetsReverse;
    } else {
      return TVHD_ERR_UNKNOWN;
    }
  }
  int32_t size = 0;
  code = GetWvrcResource(resource_id, nullptr, &size);
  if (size <= 0) return code;
  std::vector<uint64_t> block;
  try {
    block.assign(static_cast<size_t>(size), 0);  // eight bytes per element covers every type
  } catch (const std::bad_alloc&) {
    return TVHD_ERR_MEMORY;
  }
  uint32_t type = 0;
  code = GetWvrcResource(resource_id, block.data(), &size, &type);
  if (code != 0) return code;
  const int64_t bytes = static_cast<int64_t>(size) * CDirectoryEntry::GetTypeSize(type);
  if (bytes > INT32_MAX) return TVHD_ERR_FILE;
  return m_table->SetValue(PARAM_MW_PARAMETERS, block.data(), static_cast<int32_t>(bytes), 0);
}

int32_t CPRTInfoSet::GetWvrcResource(int32_t resource_id, void* buffer, int32_t* size, uint32_t* type) const {
  if (size == nullptr) return TVHD_ERR_PARAM;
  void* text = nullptr;
  int32_t n = 0;
  if (m_table == nullptr || m_table->GetValue(PARAM_HR_PATH, &text, 0) != 0 || text == nullptr ||
      m_table->GetValueNum(PARAM_HR_PATH, &n, 0) != 0 || n <= 0 ||
      std::memchr(text, '\0', static_cast<size_t>(n)) == nullptr) {
    return TVHD_ERR_UNKNOWN;
  }
  CTdffData resource;
  uint32_t code = resource.Load(static_cast<const char*>(text), TDFF_MODE_READ);
  if (code != 0) return ConvertHrErrorCode(code);
  const int32_t path[] = {kWvrcDirectory, resource_id, -1};
  uint32_t value_type = 0;
  uint32_t count = 0;
  code = resource.GetValue(path, &value_type, &count, buffer, buffer != nullptr ? static_cast<uint32_t>(*size) : 0,
                           nullptr);
  *size = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
  if (type != nullptr) *type = value_type;
  return ConvertHrErrorCode(code);
}
