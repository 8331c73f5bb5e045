#pragma once

// CLog: the file-based debug and error log of the SDK. Logging is on only
// while a private log folder is set (debug_folder.h); every file of one log
// run carries a common name prefix, and each write opens, appends and closes
// its file.

#include <pthread.h>

#include <cstdint>

#include "sdk/common/os_file.h"
#include "sdk/common/tvhd_page.h"

// Level bits.
enum : uint32_t {
  LOG_LEVEL_API = 0x1,
  LOG_LEVEL_INPUT_IMAGE = 0x2,
  LOG_LEVEL_INTERNAL_API = 0x4,
  LOG_LEVEL_INTERNAL_IMAGE = 0x8,
  LOG_LEVEL_INTERNAL_DATA = 0x10,
  LOG_LEVEL_CMC_C = 0x20,
  LOG_LEVEL_GEO_EDGE_DATA = 0x40,
  LOG_LEVEL_AN_API = 0x80,
  LOG_LEVEL_PRIVATE_API = 0x100,
  LOG_LEVEL_COLOR_EDGE_DATA = 0x200,
  LOG_LEVEL_WHITE_MULTI_LAYER_PARAM = 0x400,
  LOG_LEVEL_WHITE_MULTI_LAYER_CCC = 0x800,
};

// The keys of the log configuration file and the bits they switch on.
struct LOG_CONFIG_ITEM {
  const char* key;
  uint32_t bit;
};
extern const LOG_CONFIG_ITEM g_config_item[11];

class CLog {
 public:
  static constexpr size_t kPathSize = 1024;
  static constexpr size_t kMessageSize = 2048;

  CLog();

  // Starts a log run in the folder: 1 when logging is on, else 0.
  int SetDataPath(const char* folder);
  int GetLogCommonPath(const char* folder);
  int SetImagePath(const char* folder);
  const char* GetImagePath() const { return m_image_prefix; }
  const char* GetLogPrefix() const { return m_log_prefix; }
  const char* GetImageDumpPrefix() const { return m_image_dump_prefix; }
  const char* GetHalftoneDumpPrefix() const { return m_halftone_dump_prefix; }
  const char* GetErrorLogPath() const { return m_error_log_path; }
  int IsSetLogoutPath() const { return m_log_output_path_set; }
  int32_t GetRunNumber() const { return m_run_number; }

  void SetLogLevel(uint32_t bits);
  void LoadConfigfile();
  int IsLogLevel(uint32_t bits) const { return (m_level & bits) != 0 ? 1 : 0; }
  uint32_t GetLogLevel() const { return m_level; }
  // The configuration file of a log folder (the owning rule puts it beside
  // the folder: the folder's path, a backslash, "tvhdlog.ini").
  static void ConfigFilePath(const char* folder, char* out, size_t size);

  void DumpSTR(const char* path, const char* text, int indent);
  void DumpSTR(const char* text, COSFile* file, int indent);
  void DumpCR(const char* path);
  void DumpCR(COSFile* file);
  COSFile* DumpOpenFile(const char* path);
  void DumpCloseFile(COSFile* file);
  void DumpErrSTR(const char* text, pthread_mutex_t* mutex);
  const char* GetErrMessagePointer() const { return m_last_error; }
  char* GetErrMessagePointer() { return m_last_error; }
  void ClearErrMessage();
  void DumpFile2(const char* path, const void* bytes, uint32_t length);

  void DumpSINT32(const int32_t* values, int32_t count, COSFile* file);
  void DumpSINT32x(const int32_t* values, int32_t count, COSFile* file);
  void DumpSINT16(const int16_t* values, int32_t count, COSFile* file);
  void DumpSINT64(const int64_t* values, int32_t count, COSFile* file);
  void DumpDouble(const double* values, int32_t count, COSFile* file);
  void DumpUINT8(const uint8_t* values, int32_t count, COSFile* file);

  void DumpBaseInfoSt(const char* path, const tagTVHD_BASE_INFO* base, int indent);
  void DumpColorConvChInfoSt(const char* path, int count, const tagTVHD_COLOR_CONVERT_CH_INFO* infos, int indent);
  void DumpImageInfoSt(const char* path, int count, const tagTVHD_IMAGE_INFO* images, int indent);
  void DumpConvInfoSt(const char* path, int count, const tagTVHD_CONVERT_INFO* converts, int indent);

 private:
  void DumpValues(const char* path, const int* values, int count);
  void DumpCustomValues(const char* path, const tagTVHD_CUSTOM_PARAM& param);

  char m_log_prefix[kPathSize];
  char m_image_prefix[kPathSize];
  char m_error_log_path[kPathSize];
  char m_last_error[kMessageSize];
  char m_log_folder[kPathSize];
  uint8_t m_log_output_path_set;
  uint32_t m_level;
  char m_image_dump_prefix[kPathSize];
  char m_halftone_dump_prefix[kPathSize];
  int32_t m_run_number;
};
