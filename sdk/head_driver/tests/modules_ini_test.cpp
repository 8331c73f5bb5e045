// modules.ini as an instance reads it while it is created: the generated file
// in build/bin names the generated print-mode index and printer-command
// resource, which load from the paths it gives.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/common/os_file.h"
#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/head_driver/command_resource/command_resource.h"
#include "sdk/head_driver/debug_log/debug_log.h"
#include "sdk/head_driver/modules_ini/module_paths.h"
#include "sdk/head_driver/print_mode/print_mode_control.h"

namespace {

const ST_MODULE_PATH* path_of(const std::vector<ST_MODULE_PATH>& paths, int32_t id) {
  for (const ST_MODULE_PATH& p : paths) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

const ST_INI_VALUE* value_of(const std::vector<ST_INI_VALUE>& values, int32_t id) {
  for (const ST_INI_VALUE& v : values) {
    if (v.id == id) return &v;
  }
  return nullptr;
}

TEST(ModulesIni, GeneratedFileNamesTheGeneratedResources) {
  const std::string ini = (sdk_test::bin_dir() / "modules.ini").string();
  std::vector<ST_MODULE_PATH> paths;
  std::vector<ST_INI_VALUE> values;
  ASSERT_EQ(GetIniParameter(nullptr, ini.c_str(), paths, values, -1), 0);

  ASSERT_NE(value_of(values, PARAM_HT_THREAD_NUM), nullptr);
  EXPECT_EQ(value_of(values, PARAM_HT_THREAD_NUM)->value, 4);
  ASSERT_NE(value_of(values, PARAM_SPOOL_TYPE), nullptr);
  EXPECT_EQ(value_of(values, PARAM_SPOOL_TYPE)->value, 0);
  EXPECT_EQ(value_of(values, PARAM_LOG_LEVEL), nullptr);

  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths[0].id, PARAM_INI_FOLDER);
  EXPECT_EQ(std::string(paths[0].path), sdk_test::bin_dir().string() + "/");
  const ST_MODULE_PATH* pm = path_of(paths, PARAM_PM_PATH);
  const ST_MODULE_PATH* cr = path_of(paths, PARAM_CR_PATH);
  ASSERT_NE(pm, nullptr);
  ASSERT_NE(cr, nullptr);
  EXPECT_EQ(std::string(pm->path), (sdk_test::bin_dir() / "TVHD_PM54.tdf").string());

  CPrintModeControl control;
  ASSERT_EQ(control.LoadPmIndex(pm->path, nullptr), 0);
  EXPECT_EQ(control.GetPrintIndexNum(), 4);
  COSFile file(cr->path, OS_FILE_MODE_RB);
  ASSERT_EQ(file.Open(), 1);
  CQvCommandResource commands;
  EXPECT_GT(commands.ReadData(&file, nullptr, nullptr), 0u);
}

TEST(ModulesIni, SpoolTypeVariantsAndPrecedence) {
  sdk_test::TempDir dir;
  const std::string ini = (dir / "modules.ini").string();
  sdk_test::write_text(ini,
                       "PM=./main.tdf\nPM5=./tvr3.tdf\nPM-1=./default.tdf\nDefSpoolType=2\nLogLevel=-5\n"
                       "MW_SpoolBufferSize=16\nOR=/var/log/x\n");
  struct Case {
    int32_t requested;
    int32_t in_force;
    const char* pm;
  } cases[] = {{-1, 2, "main.tdf"}, {5, 5, "tvr3.tdf"}, {3, 3, "main.tdf"}};
  for (const Case& c : cases) {
    std::vector<ST_MODULE_PATH> paths;
    std::vector<ST_INI_VALUE> values;
    ASSERT_EQ(GetIniParameter(nullptr, ini.c_str(), paths, values, c.requested), 0);
    ASSERT_NE(value_of(values, PARAM_SPOOL_TYPE), nullptr);
    EXPECT_EQ(value_of(values, PARAM_SPOOL_TYPE)->value, c.in_force);
    EXPECT_EQ(value_of(values, PARAM_LOG_LEVEL), nullptr);
    EXPECT_EQ(value_of(values, PARAM_MW_SPOOL_BUFFER_SIZE)->value, 16);
    EXPECT_EQ(std::string(path_of(paths, PARAM_PM_PATH)->path), dir.str() + "/" + c.pm);
    EXPECT_EQ(std::string(path_of(paths, PARAM_LOG_FOLDER)->path), "/var/log/x");
  }
  // Without a type and without DefSpoolType, "PM-1" is tried first.
  sdk_test::write_text(ini, "PM=./main.tdf\nPM-1=./default.tdf\n");
  std::vector<ST_MODULE_PATH> paths;
  std::vector<ST_INI_VALUE> values;
  ASSERT_EQ(GetIniParameter(nullptr, ini.c_str(), paths, values, -1), 0);
  EXPECT_EQ(value_of(values, PARAM_SPOOL_TYPE), nullptr);
  EXPECT_EQ(std::string(path_of(paths, PARAM_PM_PATH)->path), dir.str() + "/default.tdf");
}

TEST(ModulesIni, BadIniPaths) {
  CDebugLog log;
  std::vector<ST_MODULE_PATH> paths;
  std::vector<ST_INI_VALUE> values;
  EXPECT_EQ(GetIniParameter(&log, nullptr, paths, values, -1), 0x4000000);
  EXPECT_STREQ(log.GetErrMessagePointer(), "pIniFilePath = TV_NULL\n");
  log.ClearErrMessage();
  const std::string unterminated(1100, 'x');
  EXPECT_EQ(GetEachModulePath(&log, unterminated.c_str(), paths, -1), 0x2000000);
  EXPECT_STREQ(log.GetErrMessagePointer(), "inifile path GetLength fail\n");
  // A missing file reads as a file without keys.
  paths.clear();
  EXPECT_EQ(GetIniParameter(&log, "/no/such/modules.ini", paths, values, -1), 0);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(std::string(paths[0].path), "/no/such/");
}

}  // namespace
