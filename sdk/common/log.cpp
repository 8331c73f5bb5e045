#include "sdk/common/log.h"

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <new>

#include "sdk/common/config_reader.h"
#include "sdk/common/debug_folder.h"
#include "sdk/common/ht_thread.h"
#include "sdk/common/os_memory.h"

const LOG_CONFIG_ITEM g_config_item[11] = {
    {"InputImage", LOG_LEVEL_INPUT_IMAGE},
    {"InternalAPI", LOG_LEVEL_INTERNAL_API},
    {"InternalImage", LOG_LEVEL_INTERNAL_IMAGE},
    {"InternalData", LOG_LEVEL_INTERNAL_DATA},
    {"CMC_C", LOG_LEVEL_CMC_C},
    {"GeoEdgeData", LOG_LEVEL_GEO_EDGE_DATA},
    {"AN_API", LOG_LEVEL_AN_API},
    {"__PrivateAPI__", LOG_LEVEL_PRIVATE_API},
    {"ColorEdgeData", LOG_LEVEL_COLOR_EDGE_DATA},
    {"WhiteMultiLayerParam", LOG_LEVEL_WHITE_MULTI_LAYER_PARAM},
    {"WhiteMultiLayerCCC", LOG_LEVEL_WHITE_MULTI_LAYER_CCC},
};

namespace {

constexpr int32_t kLastRunNumber = 99998;
constexpr int32_t kHighestMarker = 4096;
constexpr int kOpenTries = 10;
constexpr uint32_t kOpenRetryMs = 100;

bool exists(const char* path) {
  struct stat st{};
  return ::lstat(path, &st) == 0;
}

// The folder text without one trailing "/", at most 1023 bytes.
void folder_text(const char* folder, char* out, size_t size) {
  Str_Strcpy(out, size, folder);
  const size_t n = std::strlen(out);
  if (n > 1 && out[n - 1] == '/') out[n - 1] = '\0';
}

struct tm local_now() {
  const time_t now = std::time(nullptr);
  struct tm t{};
  localtime_r(&now, &t);
  return t;
}

}  // namespace

CLog::CLog()
    : m_log_prefix{},
      m_image_prefix{},
      m_error_log_path{},
      m_last_error{},
      m_log_folder{},
      m_log_output_path_set(0),
      m_level(0),
      m_image_dump_prefix{},
      m_halftone_dump_prefix{},
      m_run_number(0) {}

int CLog::SetDataPath(const char* folder) {
  if (GetLogCommonPath(folder) == 0) return 0;
  m_log_output_path_set = 1;
  Str_Sprintf(m_error_log_path, sizeof(m_error_log_path), "%sErrStrInfo.log", m_log_prefix);
  return 1;
}

int CLog::GetLogCommonPath(const char* folder) {
  m_level = 0;
  m_log_output_path_set = 0;
  m_log_prefix[0] = '\0';
  m_error_log_path[0] = '\0';
  if (folder == nullptr) return 0;
  char dir[kPathSize];
  folder_text(folder, dir, sizeof(dir));
  // Only a folder of this user's own that nobody else can enter: anyone who
  // could create the folder or its files could otherwise collect the logs or
  // redirect the appends.
  if (!IsPrivateFolder(dir)) return 0;
  Str_Strcpy(m_log_folder, sizeof(m_log_folder), dir);

  const struct tm t = local_now();
  int32_t run = 0;
  for (int32_t n = 1; n <= kLastRunNumber; ++n) {
    char prefix[kPathSize];
    char api[kPathSize];
    Str_Sprintf(prefix, sizeof(prefix), "%s%cHDM2_%02d%02d_%02dh_%d_", dir, '/', t.tm_mon + 1, t.tm_mday, t.tm_hour,
                static_cast<int>(n));
    Str_Sprintf(api, sizeof(api), "%sAPI.log", prefix);
    if (!exists(api)) {
      Str_Strcpy(m_log_prefix, sizeof(m_log_prefix), prefix);
      run = n;
      break;
    }
  }
  if (run == 0) return 0;
  m_run_number = run;

  uint32_t marker_level = 1;
  for (int32_t m = kHighestMarker; m >= 2; --m) {
    char marker[kPathSize];
    Str_Sprintf(marker, sizeof(marker), "%s%c%d", dir, '/', static_cast<int>(m));
    if (exists(marker)) {
      marker_level = static_cast<uint32_t>(m);
      break;
    }
  }
  LoadConfigfile();
  m_level |= marker_level;
  return 1;
}

int CLog::SetImagePath(const char* folder) {
  if (folder == nullptr) return 0;
  char dir[kPathSize];
  folder_text(folder, dir, sizeof(dir));
  if (!IsPrivateFolder(dir)) return 0;
  const struct tm t = local_now();
  const int month = t.tm_mon + 1;
  const int run = static_cast<int>(m_run_number);
  Str_Sprintf(m_image_prefix, sizeof(m_image_prefix), "%s%c\\HDM2_%02d%02d_%02dh_%d_", dir, '/', month, t.tm_mday,
              t.tm_hour, run);
  Str_Sprintf(m_image_dump_prefix, sizeof(m_image_dump_prefix), "%s%c\\Img_%02d%02d_%02dh_%d_", dir, '/', month,
              t.tm_mday, t.tm_hour, run);
  Str_Sprintf(m_halftone_dump_prefix, sizeof(m_halftone_dump_prefix), "%s%c\\Hto_%02d%02d_%02dh_%d_", dir, '/',
              month, t.tm_mday, t.tm_hour, run);
  return 1;
}

void CLog::SetLogLevel(uint32_t bits) {
  LoadConfigfile();
  m_level |= bits;
}

void CLog::ConfigFilePath(const char* folder, char* out, size_t size) {
  Str_Sprintf(out, size, "%s\\%s", folder, "tvhdlog.ini");
}

void CLog::LoadConfigfile() {
  // Without a log run the default private folder stands in, never a shared
  // one: the file only ever adds level bits, but those bits decide what is
  // dumped once logging is on.
  std::string fallback;
  const char* folder = m_log_folder;
  if (folder[0] == '\0') {
    fallback = GetDefaultDebugFolder(DEBUG_FOLDER_LOG);
    if (fallback.empty()) return;
    folder = fallback.c_str();
  }
  char path[kPathSize];
  ConfigFilePath(folder, path, sizeof(path));
  if (!IsPrivateFile(path)) return;
  for (const LOG_CONFIG_ITEM& item : g_config_item) {
    if (CConfigurationFileReader::GetConfigurationInt(path, "", item.key, 0) > 0) m_level |= item.bit;
  }
}

void CLog::DumpSTR(const char* path, const char* text, int indent) {
  if (path == nullptr || path[0] == '\0') return;
  COSFile file(path, OS_FILE_MODE_AT_PLUS);
  if (file.Open() == 0) return;
  DumpSTR(text, &file, indent);
}

void CLog::DumpSTR(const char* text, COSFile* file, int indent) {
  if (file == nullptr || text == nullptr || text[0] == '\0') return;
  if (indent > 0) {
    static const char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    int left = indent > 2047 ? 2047 : indent;
    while (left > 0) {
      const int n = left < 16 ? left : 16;
      file->Write(kTabs, static_cast<size_t>(n));
      left -= n;
    }
  }
  file->Write(text, std::strlen(text));
}

void CLog::DumpCR(const char* path) { DumpSTR(path, "\n", 0); }

void CLog::DumpCR(COSFile* file) { DumpSTR("\n", file, 0); }

COSFile* CLog::DumpOpenFile(const char* path) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    if (attempt > 0) ht_sleep(kOpenRetryMs);
    COSFile* file = new (std::nothrow) COSFile(path, OS_FILE_MODE_AT_PLUS);
    if (file == nullptr) continue;
    if (file->Open() != 0) return file;
    delete file;
  }
  return nullptr;
}

void CLog::DumpCloseFile(COSFile* file) {
  if (file == nullptr) return;
  file->Close();
  delete file;
}

void CLog::DumpErrSTR(const char* text, pthread_mutex_t* mutex) {
  if (text == nullptr || text[0] == '\0') return;
  // The first failure since the last clear is the one the caller asks about;
  // it is kept whether logging is on or not.
  if (m_last_error[0] == '\0') Str_Strcpy(m_last_error, sizeof(m_last_error), text);
  if (m_error_log_path[0] == '\0') return;
  ht_cs_enter(mutex);
  DumpSTR(m_error_log_path, text, 0);
  ht_cs_leave(mutex);
}

void CLog::ClearErrMessage() { std::memset(m_last_error, 0, sizeof(m_last_error)); }

void CLog::DumpFile2(const char* path, const void* bytes, uint32_t length) {
  if (path == nullptr || path[0] == '\0' || bytes == nullptr) return;
  COSFile file(path, OS_FILE_MODE_AB_PLUS);
  if (file.Open() == 0) return;
  file.Write(bytes, length);
}

namespace {

template <typename T, typename Format>
void dump_array(CLog& log, const T* values, int32_t count, COSFile* file, Format format) {
  if (file == nullptr) return;
  if (values == nullptr) {
    log.DumpSTR("NULL", file, 0);
    return;
  }
  char text[64];
  for (int32_t i = 0; i < count; ++i) {
    format(text, sizeof(text), values[i]);
    log.DumpSTR(text, file, 0);
  }
}

}  // namespace

void CLog::DumpSINT32(const int32_t* values, int32_t count, COSFile* file) {
  dump_array(*this, values, count, file, [](char* t, size_t n, int32_t v) { Str_Sprintf(t, n, "%i ", v); });
}

void CLog::DumpSINT32x(const int32_t* values, int32_t count, COSFile* file) {
  dump_array(*this, values, count, file,
             [](char* t, size_t n, int32_t v) { Str_Sprintf(t, n, "%x ", static_cast<unsigned>(v)); });
}

void CLog::DumpSINT16(const int16_t* values, int32_t count, COSFile* file) {
  dump_array(*this, values, count, file, [](char* t, size_t n, int16_t v) { Str_Sprintf(t, n, "%i ", v); });
}

void CLog::DumpSINT64(const int64_t* values, int32_t count, COSFile* file) {
  dump_array(*this, values, count, file,
             [](char* t, size_t n, int64_t v) { Str_Sprintf(t, n, "%lld ", static_cast<long long>(v)); });
}

void CLog::DumpDouble(const double* values, int32_t count, COSFile* file) {
  dump_array(*this, values, count, file, [](char* t, size_t n, double v) { Str_Sprintf(t, n, "%f ", v); });
}

void CLog::DumpUINT8(const uint8_t* values, int32_t count, COSFile* file) {
  if (file == nullptr) return;
  const int32_t shown = count > 32 ? 32 : count;
  dump_array(*this, values, shown, file, [](char* t, size_t n, uint8_t v) { Str_Sprintf(t, n, "%02x ", v); });
  if (values != nullptr && count > 32) {
    char text[64];
    Str_Sprintf(text, sizeof(text), "... more data exist* [%d]", static_cast<int>(count));
    DumpSTR(text, file, 0);
  }
}
