#include "sdk/head_driver/print_mode/print_mode_control.h"

#include <cstring>
#include <new>

#include "sdk/common/os_file.h"
#include "sdk/common/os_memory.h"
#include "sdk/common/result_code.h"
#include "sdk/head_driver/print_mode/pm_index_tags.h"

namespace {

constexpr int32_t kNotFound = 0x03603200;     // item or print mode not found, or a type not served
constexpr int32_t kBufferSmall = 0x02603100;  // the count or size written tells what is needed
constexpr int32_t kLoadCheck = 0x00300000;    // added to a failed signature check while loading

const char* const kSignatures[] = {"PMID", "TVMI", "JAR", "TKSP", "MWR"};

bool is_added_media(int32_t print_mode) { return print_mode >= PMI_ADDED_MEDIA_FIRST_ID; }

// Reads a whole index file into memory.
int32_t read_whole(const char* path, std::vector<uint8_t>* bytes) {
  COSFile file(path, OS_FILE_MODE_RB);
  if (file.Open() == 0) return TVHD_ERR_FILE_OPEN;
  const uint32_t length = COSFile::GetLength(path);
  bytes->resize(length);
  const size_t got = length != 0 ? file.Read(bytes->data(), length) : 0;
  bytes->resize(got);
  return 0;
}

}  // namespace

int32_t ConvertHrErrorCode(uint32_t code) {
  if (code == 0) return 0;
  const uint32_t low = code & 0xFFFF;
  switch ((code >> 8) & 0xFF) {
    case 0x10:
      return static_cast<int32_t>(low | 0x05600000);
    case 0x11:
      return static_cast<int32_t>(low | 0x06600000);
    case 0x12:
      return static_cast<int32_t>(low | 0x07600000);
    case 0x13:
      return static_cast<int32_t>(low | 0x08600000);
    case 0x20:
      return static_cast<int32_t>(low | 0x09600000);
    case 0x30:
      return static_cast<int32_t>(low | 0x0A600000);
    case 0x31:
      return static_cast<int32_t>(low | 0x02600000);
    case 0x32:
      return static_cast<int32_t>(low | 0x03600000);
    default:
      return static_cast<int32_t>(low | 0x7F600000);
  }
}

// ---- the two indexes

uint32_t CPMIndexTable::CheckModelCodes() {
  uint32_t main_code = 0;
  uint32_t added_code = 0;
  if (m_main.GetModelCode(&main_code) != 0 || m_added.GetModelCode(&added_code) != 0) {
    m_added.Clear();
    return TDFF_ERR_FILE_READ;
  }
  if (main_code != added_code) {
    m_added.Clear();
    return TDFF_ERR_FILE;
  }
  return 0;
}

uint32_t CPMIndexTable::LoadPmIndex(const void* main_bytes, uint32_t main_size, const void* added_bytes,
                                    uint32_t added_size) {
  if (main_bytes != nullptr) {
    const uint32_t code = m_main.Load(main_bytes, main_size, TDFF_MODE_READ);
    if (code != 0) return code;
  }
  if (added_bytes == nullptr) return 0;
  const uint32_t code = m_added.Load(added_bytes, added_size, TDFF_MODE_READ);
  if (code != 0) {
    m_added.Clear();
    return code;
  }
  return CheckModelCodes();
}

uint32_t CPMIndexTable::LoadPmIndex(const char* main_path, const char* added_path) {
  if (main_path != nullptr) {
    const uint32_t code = m_main.Load(main_path, TDFF_MODE_READ);
    if (code != 0) return code;
  }
  if (added_path == nullptr) return 0;
  const uint32_t code = m_added.Load(added_path, TDFF_MODE_READ);
  if (code != 0) {
    m_added.Clear();
    return code;
  }
  return CheckModelCodes();
}

void CPMIndexTable::ClearTvmcPmIndex() { m_added.Clear(); }

int32_t CPMIndexTable::GetPrintIndexNum() {
  const int32_t main = m_main.GetPmIndexNum();
  const int32_t added = m_added.GetPmIndexNum();
  return (main > 0 ? main : 0) + (added > 0 ? added : 0);
}

uint32_t CPMIndexTable::EnumPmIndex(uint32_t n, int32_t* id) {
  const int32_t main = m_main.GetPmIndexNum();
  const uint32_t main_count = main > 0 ? static_cast<uint32_t>(main) : 0;
  if (n < main_count) return m_main.EnumPmIndex(n, id);
  return m_added.EnumPmIndex(n - main_count, id);
}

uint32_t CPMIndexTable::BaseOf(int32_t print_mode, int32_t* base) {
  int64_t scratch[2] = {};
  uint32_t type = 0;
  uint32_t count = 0;
  const uint32_t code = m_added.GetPmItemInfo(print_mode, PMI_TAG_BASE_PRINT_MODE, &type, &count, scratch, 1);
  if (code != 0) return code;
  if (count != 1 || (type != TDFF_TYPE_SINT32 && type != TDFF_TYPE_UINT32)) return TDFF_ERR_PARAM;
  std::memcpy(base, scratch, sizeof(*base));
  return 0;
}

// An added-media print mode inherits every item it does not define from the
// main print mode it extends.
uint32_t CPMIndexTable::GetPmItemInfo(int32_t print_mode, int32_t info_id, uint32_t* type, uint32_t* count,
                                      void* buffer, uint32_t capacity) {
  if (!is_added_media(print_mode)) return m_main.GetPmItemInfo(print_mode, info_id, type, count, buffer, capacity);
  const uint32_t probe = m_added.GetPmItemInfo(print_mode, info_id, type, count, nullptr, 0);
  if (probe == TDFF_ERR_INSUFFICENT_BUFFER || probe == 0) {
    return m_added.GetPmItemInfo(print_mode, info_id, type, count, buffer, capacity);
  }
  int32_t base = 0;
  const uint32_t code = BaseOf(print_mode, &base);
  if (code != 0) return code;
  return m_main.GetPmItemInfo(base, info_id, type, count, buffer, capacity);
}

uint32_t CPMIndexTable::GetSupportIntent(int32_t print_mode, int32_t* buffer, uint32_t capacity, uint32_t* count) {
  if (!is_added_media(print_mode)) return m_main.GetSupportIntent(print_mode, buffer, capacity, count);
  const uint32_t probe = m_added.GetSupportIntent(print_mode, nullptr, 0, count);
  if (probe == TDFF_ERR_INSUFFICENT_BUFFER || probe == 0) {
    return m_added.GetSupportIntent(print_mode, buffer, capacity, count);
  }
  int32_t base = 0;
  const uint32_t code = BaseOf(print_mode, &base);
  if (code != 0) return code;
  return m_main.GetSupportIntent(base, buffer, capacity, count);
}

uint32_t CPMIndexTable::EnumCustomParamIDInfo(int32_t print_mode, void* buffer, uint32_t* count, uint32_t* size) {
  if (!is_added_media(print_mode)) return m_main.EnumCustomParamIDInfo(print_mode, buffer, count, size);
  const uint32_t answer = m_added.EnumCustomParamIDInfo(print_mode, buffer, count, size);
  if (answer != TDFF_ERR_NOTSUPPORT) return answer;
  int32_t base = 0;
  const uint32_t code = BaseOf(print_mode, &base);
  if (code != 0) return code;
  return m_main.EnumCustomParamIDInfo(base, buffer, count, size);
}

// ---- the control

int32_t CPrintModeControl::CheckFormat(CPMIndexTable& scratch, uint32_t load_code, int32_t kind) {
  if (load_code != 0) return TvhdClass(ConvertHrErrorCode(load_code));
  if (kind < PMI_KIND_PRINT_MODE_INDEX || kind > PMI_KIND_MICROWEAVE_RESOURCE) return 0;
  uint32_t length = 0;
  if (scratch.GetSignature(nullptr, &length) != TDFF_ERR_INSUFFICENT_BUFFER || length == 0) return TVHD_ERR_FILE;
  std::vector<char> text;
  try {
    text.resize(length);
  } catch (const std::bad_alloc&) {
    return TVHD_ERR_MEMORY;
  }
  const uint32_t code = scratch.GetSignature(text.data(), &length);
  if (code != 0) return TvhdClass(ConvertHrErrorCode(code));
  const std::string signature(text.data(), strnlen(text.data(), text.size()));
  return signature == kSignatures[kind] ? 0 : TVHD_ERR_FILE;
}

int32_t CPrintModeControl::CheckFormat(const void* bytes, uint32_t size, int32_t kind) {
  return TvhdGuarded([&]() {
    CPMIndexTable scratch;
    return CheckFormat(scratch, scratch.LoadPmIndex(bytes, size, nullptr, 0), kind);
  });
}

int32_t CPrintModeControl::CheckFormat(const char* path, int32_t kind) {
  return TvhdGuarded([&]() {
    CPMIndexTable scratch;
    return CheckFormat(scratch, scratch.LoadPmIndex(path, nullptr), kind);
  });
}

int32_t CPrintModeControl::LoadPmIndex(const void* main_bytes, uint32_t main_size, const void* added_bytes,
                                       uint32_t added_size) {
  return TvhdGuarded([&]() -> int32_t {
    if (main_bytes != nullptr) {
      const int32_t check = CheckFormat(main_bytes, main_size, PMI_KIND_PRINT_MODE_INDEX);
      if (check != 0) return check | kLoadCheck;
    }
    if (added_bytes != nullptr) {
      const int32_t check = CheckFormat(added_bytes, added_size, PMI_KIND_ADDED_MEDIA_INDEX);
      if (check != 0) return check | kLoadCheck;
    }
    return ConvertHrErrorCode(m_table.LoadPmIndex(main_bytes, main_size, added_bytes, added_size));
  });
}

int32_t CPrintModeControl::LoadPmIndex(const char* main_path, const char* added_path) {
  return TvhdGuarded([&]() -> int32_t {
    std::vector<uint8_t> main_bytes;
    std::vector<uint8_t> added_bytes;
    if (main_path != nullptr) {
      const int32_t code = read_whole(main_path, &main_bytes);
      if (code != 0) return code;
    }
    if (added_path != nullptr) {
      const int32_t code = read_whole(added_path, &added_bytes);
      if (code != 0) return code;
    }
    // An empty file carries no signature.
    if ((main_path != nullptr && main_bytes.empty()) || (added_path != nullptr && added_bytes.empty())) {
      return TVHD_ERR_FILE | kLoadCheck;
    }
    return LoadPmIndex(main_path != nullptr ? main_bytes.data() : nullptr, static_cast<uint32_t>(main_bytes.size()),
                       added_path != nullptr ? added_bytes.data() : nullptr,
                       static_cast<uint32_t>(added_bytes.size()));
  });
}

int32_t CPrintModeControl::EnumPmIndex(int32_t* buffer, int32_t capacity, int32_t* count) {
  if (count == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  if (capacity < 0) return TVHD_ERR_PARAM_OUTRANGE;
  return TvhdGuarded([&]() -> int32_t {
    *count = m_table.GetPrintIndexNum();
    if (*count <= 0) return TVHD_ERR_UNKNOWN;
    if (buffer == nullptr || capacity < *count) return kBufferSmall;
    for (int32_t i = 0; i < *count; ++i) {
      const uint32_t code = m_table.EnumPmIndex(static_cast<uint32_t>(i), &buffer[i]);
      if (code != 0) return ConvertHrErrorCode(code);
    }
    return 0;
  });
}

int32_t CPrintModeControl::EnumPublicPmInfoID(int32_t* buffer, int32_t capacity, int32_t* count) {
  if (count == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  if (capacity < 0) return TVHD_ERR_PARAM_OUTRANGE;
  return TvhdGuarded([&]() -> int32_t {
    uint32_t n = 0;
    const uint32_t code = m_table.EnumPublicPmItem(buffer, static_cast<uint32_t>(capacity), &n);
    *count = static_cast<int32_t>(n);
    return ConvertHrErrorCode(code);
  });
}

int32_t CPrintModeControl::GetPmInfoValue(int32_t print_mode, int32_t info_id, void* buffer, int32_t capacity,
                                          int32_t* count) {
  if (count == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  if (capacity < 0) return TVHD_ERR_PARAM_OUTRANGE;
  return TvhdGuarded([&]() -> int32_t {
    uint32_t type = 0;
    uint32_t n = 0;
    const uint32_t first = m_table.GetPmItemInfo(print_mode, info_id, &type, &n, nullptr, 0);
    // Only 32-bit integers and texts are served.
    if ((first != 0 && first != TDFF_ERR_INSUFFICENT_BUFFER) ||
        (type != TDFF_TYPE_UINT32 && type != TDFF_TYPE_SINT32 && type != TDFF_TYPE_STR)) {
      return kNotFound;
    }
    *count = static_cast<int32_t>(n);
    if (first != TDFF_ERR_INSUFFICENT_BUFFER) return 0;
    const uint32_t code =
        m_table.GetPmItemInfo(print_mode, info_id, &type, &n, buffer, static_cast<uint32_t>(capacity));
    *count = static_cast<int32_t>(n);
    return ConvertHrErrorCode(code);
  });
}

int32_t CPrintModeControl::GetPublicPmInfoValue(int32_t print_mode, int32_t info_id, void* buffer, int32_t capacity,
                                                int32_t* count) {
  if (count == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  if (capacity < 0) return TVHD_ERR_PARAM_OUTRANGE;
  return TvhdGuarded([&]() -> int32_t {
    uint32_t length = 0;
    const int32_t sizing = ConvertHrErrorCode(m_table.EnumPublicPmItem(nullptr, 0, &length));
    if (TvhdClass(sizing) != TVHD_ERR_BUFFER || length == 0) return TVHD_ERR_UNKNOWN;
    std::vector<int32_t> ids(length);
    const uint32_t code = m_table.EnumPublicPmItem(ids.data(), length, &length);
    if (code != 0) return ConvertHrErrorCode(code);
    bool listed = false;
    for (uint32_t i = 0; i < length && i < ids.size(); ++i) listed = listed || ids[i] == info_id;
    if (!listed) return kNotFound;
    return GetPmInfoValue(print_mode, info_id, buffer, capacity, count);
  });
}

int32_t CPrintModeControl::GetSupportIntent(int32_t print_mode, int32_t* buffer, int32_t capacity, int32_t* count) {
  if (count == nullptr) return TVHD_ERR_PARAM_NOT_SUPPORT;
  if (capacity < 0) return TVHD_ERR_PARAM_OUTRANGE;
  return TvhdGuarded([&]() -> int32_t {
    uint32_t n = 0;
    const uint32_t code = m_table.GetSupportIntent(print_mode, buffer, static_cast<uint32_t>(capacity), &n);
    *count = static_cast<int32_t>(n);
    return ConvertHrErrorCode(code);
  });
}

int32_t CPrintModeControl::EnumConvInfo(std::vector<std::vector<CONVERTTABLE_INFO>>* tables) {
  return TvhdGuarded([&]() { return ConvertHrErrorCode(m_table.EnumConvInfo(tables)); });
}

int32_t CPrintModeControl::EnumParamIDInfo(void* buffer, uint32_t* count, uint32_t* size) {
  return TvhdGuarded([&]() { return ConvertHrErrorCode(m_table.EnumParamIDInfo(buffer, count, size)); });
}

int32_t CPrintModeControl::EnumCustomParamIDInfo(int32_t print_mode, void* buffer, uint32_t* count, uint32_t* size) {
  return TvhdGuarded(
      [&]() { return ConvertHrErrorCode(m_table.EnumCustomParamIDInfo(print_mode, buffer, count, size)); });
}

int32_t CPrintModeControl::EnumPmInfoValue(int32_t print_mode, PRINTMODE_INFO* buffer, int32_t* count,
                                           int32_t* size) {
  return TvhdGuarded([&]() -> int32_t {
    // Stage 1: the ids of every information item.
    uint32_t id_count = 0;
    uint32_t code = m_table.EnumPmItem(nullptr, 0, &id_count);
    if (code != TDFF_ERR_INSUFFICENT_BUFFER) return ConvertHrErrorCode(code);
    std::vector<int32_t> ids(id_count);
    code = m_table.EnumPmItem(ids.data(), id_count, &id_count);
    if (code != 0) return ConvertHrErrorCode(code);
    if (count == nullptr || size == nullptr) return TVHD_ERR_PARAM;
    *count = static_cast<int32_t>(id_count);

    // Stage 2: each item's values, read once; the size follows from them.
    std::vector<std::vector<int32_t>> values(id_count);
    int64_t needed = static_cast<int64_t>(id_count) * static_cast<int64_t>(sizeof(PRINTMODE_INFO));
    for (uint32_t i = 0; i < id_count; ++i) {
      int32_t n = 0;
      const int32_t answer = GetPmInfoValue(print_mode, ids[i], nullptr, 0, &n);
      if (TvhdClass(answer) != 0 && TvhdClass(answer) != TVHD_ERR_BUFFER) {
        *size = static_cast<int32_t>(needed);
        return answer;
      }
      if (n > 0) {
        // Texts come back a byte per value, integers four; the run holds
        // four bytes per value either way.
        std::vector<int32_t> run(static_cast<size_t>(n), 0);
        const int32_t read = GetPmInfoValue(print_mode, ids[i], run.data(), n, &n);
        if (read != 0) {
          *size = static_cast<int32_t>(needed);
          return read;
        }
        values[i] = std::move(run);
      }
      needed += 4 * static_cast<int64_t>(values[i].size());
    }
    if (needed > INT32_MAX) return TVHD_ERR_MEMORY;
    const int32_t given = *size;
    *size = static_cast<int32_t>(needed);
    if (buffer == nullptr || given < needed) return kBufferSmall;

    // Stage 3: the records, then each item's values in the same order.
    auto* next = reinterpret_cast<int32_t*>(buffer + id_count);
    for (uint32_t i = 0; i < id_count; ++i) {
      buffer[i].info_id = static_cast<uint32_t>(ids[i]);
      buffer[i].value_num = static_cast<int32_t>(values[i].size());
      buffer[i].values = values[i].empty() ? nullptr : next;
      if (!values[i].empty()) std::memcpy(next, values[i].data(), values[i].size() * sizeof(int32_t));
      next += values[i].size();
    }
    return 0;
  });
}

// ---- added-media path

int CTVMCFilePathCtrl::Initialize(const char* folder) {
  m_folder = folder != nullptr ? folder : "";
  return 1;
}

int CTVMCFilePathCtrl::GetFilePath(int kind, std::string* path) const {
  if (kind != 0 || path == nullptr || m_folder.find('/') == std::string::npos) return 0;
  *path = m_folder;
  if (path->back() != '/') path->push_back('/');
  *path += "tvmc_pmi";
  *path += ".tdf";
  return 1;
}
