#pragma once

// What a plug-in instance reads from its modules.ini while it is created:
// the four integer options and the paths of every library and resource file,
// handed on as instance parameters.

#include <cstdint>
#include <vector>

class CDebugLog;

// One module path (parameter id and path text) and one integer ini value.
struct ST_MODULE_PATH {
  int32_t id;
  char path[1024];
};

struct ST_INI_VALUE {
  int32_t id;
  int32_t value;
};

// Parameters that modules.ini fills.
enum : int32_t {
  PARAM_INI_FOLDER = 261,
  PARAM_PM_PATH = 262,
  PARAM_HT_PATH = 263,
  PARAM_HR_PATH = 264,
  PARAM_MW_PATH = 265,
  PARAM_MR_PATH = 266,
  PARAM_CR_PATH = 268,
  PARAM_LOG_FOLDER = 269,
  PARAM_LOG_LEVEL = 270,
  PARAM_HT_THREAD_NUM = 289,
  PARAM_IMAGE_FOLDER = 299,
  PARAM_MW_SPOOL_BUFFER_SIZE = 300,
  PARAM_SPOOL_TYPE = 308,
  PARAM_AM_PATH = 312,
  PARAM_AR_PATH = 313,
};

struct MODULE_PATH_KEY {
  const char* key;
  int32_t id;
};
// The path keys in the order in which they are read.
extern const MODULE_PATH_KEY g_module_path_keys[18];
// The integer keys in the order in which they are read.
extern const MODULE_PATH_KEY g_ini_value_keys[4];

// Reads the integer keys, settles the spool-function type in force (a
// caller's explicit type over "DefSpoolType") and then the path keys.
// 0, or the code of the path step.
int32_t GetIniParameter(CDebugLog* log, const char* ini_path, std::vector<ST_MODULE_PATH>& paths,
                        std::vector<ST_INI_VALUE>& values, int32_t spool_type);

// The ini folder as parameter 261, then each path key, first with the spool
// type appended ("PM5", "PM-1") and then plain. 0, 0x4000000 for a null ini
// path, 0x2000000 for one without a terminator within 1024 characters.
int32_t GetEachModulePath(CDebugLog* log, const char* ini_path, std::vector<ST_MODULE_PATH>& paths,
                          int32_t spool_type);
