#include "sdk/head_driver/modules_ini/module_paths.h"

#include <cstring>

#include "sdk/common/config_reader.h"
#include "sdk/common/os_memory.h"
#include "sdk/common/result_code.h"
#include "sdk/head_driver/debug_log/debug_log.h"

const MODULE_PATH_KEY g_module_path_keys[18] = {
    {"CR", PARAM_CR_PATH}, {"PM", PARAM_PM_PATH}, {"HR", PARAM_HR_PATH},        {"HT", PARAM_HT_PATH},
    {"MW", PARAM_MW_PATH}, {"MR", PARAM_MR_PATH}, {"UC", 267},                  {"YS", 290},
    {"YR", 291},           {"SL", 292},           {"SR", 293},                  {"TM", 294},
    {"TR", 295},           {"JM", 811},           {"OR", PARAM_LOG_FOLDER},     {"IB", PARAM_IMAGE_FOLDER},
    {"AM", PARAM_AM_PATH}, {"AR", PARAM_AR_PATH},
};

const MODULE_PATH_KEY g_ini_value_keys[4] = {
    {"HT_ThreadNum", PARAM_HT_THREAD_NUM},
    {"MW_SpoolBufferSize", PARAM_MW_SPOOL_BUFFER_SIZE},
    {"LogLevel", PARAM_LOG_LEVEL},
    {"DefSpoolType", PARAM_SPOOL_TYPE},
};

namespace {

constexpr uint32_t kPathCapacity = 1023;

void log_error(CDebugLog* log, const char* text) {
  if (log != nullptr) log->DumpErrSTR(text);
}

void append_path(std::vector<ST_MODULE_PATH>& paths, int32_t id, const char* path) {
  ST_MODULE_PATH record{};
  record.id = id;
  Str_Strcpy(record.path, sizeof(record.path), path);
  paths.push_back(record);
}

}  // namespace

int32_t GetIniParameter(CDebugLog* log, const char* ini_path, std::vector<ST_MODULE_PATH>& paths,
                        std::vector<ST_INI_VALUE>& values, int32_t spool_type) {
  if (ini_path == nullptr) {
    log_error(log, "pIniFilePath = TV_NULL\n");
    return TVHD_ERR_PARAM_NOT_SUPPORT;
  }
  int32_t in_force = spool_type;
  for (const MODULE_PATH_KEY& key : g_ini_value_keys) {
    int32_t value = CConfigurationFileReader::GetConfigurationInt(ini_path, "", key.key, -1);
    if (value < 0) continue;
    if (key.id == PARAM_SPOOL_TYPE) {
      // The type the caller asked for wins over the file's default.
      if (spool_type == -1) {
        in_force = value;
      } else {
        value = spool_type;
      }
    }
    values.push_back({key.id, value});
  }
  bool has_spool_type = false;
  for (const ST_INI_VALUE& v : values) {
    if (v.id == PARAM_SPOOL_TYPE) {
      in_force = v.value;
      has_spool_type = true;
    }
  }
  if (!has_spool_type && in_force != -1) values.push_back({PARAM_SPOOL_TYPE, in_force});
  return GetEachModulePath(log, ini_path, paths, in_force);
}

int32_t GetEachModulePath(CDebugLog* log, const char* ini_path, std::vector<ST_MODULE_PATH>& paths,
                          int32_t spool_type) {
  if (ini_path == nullptr) {
    log_error(log, "pIniFilePath = TV_NULL\n");
    return TVHD_ERR_PARAM_NOT_SUPPORT;
  }
  uint32_t length = 0;
  if (Str_GetLength(ini_path, &length, 1024) != 0) {
    log_error(log, "inifile path GetLength fail\n");
    return TVHD_ERR_BUFFER;
  }
  append_path(paths, PARAM_INI_FOLDER, IniFolderOf(ini_path).c_str());
  for (const MODULE_PATH_KEY& key : g_module_path_keys) {
    char with_type[64];
    Str_Sprintf(with_type, sizeof(with_type), "%s%d", key.key, static_cast<int>(spool_type));
    char path[kPathCapacity + 1];
    if (CConfigurationFileReader::GetConfigurationFullPath(ini_path, "", with_type, path, kPathCapacity, "") == 0 &&
        CConfigurationFileReader::GetConfigurationFullPath(ini_path, "", key.key, path, kPathCapacity, "") == 0) {
      continue;
    }
    if (path[0] != '\0') append_path(paths, key.id, path);
  }
  return 0;
}
