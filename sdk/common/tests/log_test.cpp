#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "sdk/common/debug_folder.h"
#include "sdk/common/log.h"
#include "sdk/common/tests/sdk_test_support.h"

namespace {

using sdk_test::TempDir;

std::string run_prefix(const std::string& folder, int run) {
  const time_t now = std::time(nullptr);
  struct tm t{};
  localtime_r(&now, &t);
  char prefix[512];
  std::snprintf(prefix, sizeof(prefix), "%s/HDM2_%02d%02d_%02dh_%d_", folder.c_str(), t.tm_mon + 1, t.tm_mday,
                t.tm_hour, run);
  return prefix;
}

class LogFolder : public ::testing::Test {
 protected:
  void SetUp() override { sdk_test::make_private_folder(folder_); }
  TempDir dir_;
  std::filesystem::path folder_ = dir_ / "tvhdlog";
  // No default folder of the user's own leaks into these tests.
  sdk_test::ScopedEnv log_home_{"ZUVRA_LOG_HOME", dir_.str().c_str()};
};

// Logging stays off unless the folder is one that only this user can reach:
// a folder in a shared place, or one others may enter, switches nothing on.
TEST_F(LogFolder, StaysOffWithoutAPrivateFolder) {
  CLog log;
  EXPECT_EQ(log.SetDataPath((dir_ / "missing").c_str()), 0);
  EXPECT_EQ(log.SetDataPath(nullptr), 0);
  ::chmod(folder_.c_str(), 0755);
  EXPECT_EQ(log.SetDataPath(folder_.c_str()), 0);
  EXPECT_EQ(log.IsSetLogoutPath(), 0);
  EXPECT_STREQ(log.GetErrorLogPath(), "");
  log.DumpErrSTR("nothing is written\n", nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
  EXPECT_EQ(log.SetDataPath("/tmp"), 0);
}

TEST_F(LogFolder, RunNumbersSkipTheRunsOfThisHour) {
  const std::string folder = folder_.string();
  sdk_test::write_text(run_prefix(folder, 1) + "API.log", "");
  sdk_test::write_text(run_prefix(folder, 2) + "API.log", "");
  CLog log;
  ASSERT_EQ(log.SetDataPath(folder.c_str()), 1);
  EXPECT_EQ(log.GetRunNumber(), 3);
  EXPECT_EQ(std::string(log.GetLogPrefix()), run_prefix(folder, 3));
  EXPECT_EQ(std::string(log.GetErrorLogPath()), run_prefix(folder, 3) + "ErrStrInfo.log");
  // A trailing "/" names the same folder.
  CLog again;
  ASSERT_EQ(again.SetDataPath((folder + "/").c_str()), 1);
  EXPECT_EQ(std::string(again.GetLogPrefix()), run_prefix(folder, 3));
}

TEST_F(LogFolder, MarkerFilesSetTheLevel) {
  CLog plain;
  ASSERT_EQ(plain.SetDataPath(folder_.c_str()), 1);
  EXPECT_EQ(plain.GetLogLevel(), LOG_LEVEL_API);
  sdk_test::write_text(folder_ / "3", "");
  sdk_test::write_text(folder_ / "5", "");
  CLog log;
  ASSERT_EQ(log.SetDataPath(folder_.c_str()), 1);
  EXPECT_EQ(log.GetLogLevel(), 5u);
  EXPECT_EQ(log.IsLogLevel(LOG_LEVEL_INTERNAL_API), 1);
  EXPECT_EQ(log.IsLogLevel(LOG_LEVEL_INPUT_IMAGE), 0);
}

// The level configuration lies beside the folder: its path, a backslash and
// "tvhdlog.ini". Only the user's own file counts.
TEST_F(LogFolder, ConfigurationFileBesideTheFolderAddsBits) {
  char path[1024];
  CLog::ConfigFilePath(folder_.c_str(), path, sizeof(path));
  EXPECT_EQ(std::string(path), folder_.string() + "\\tvhdlog.ini");
  sdk_test::write_text(path, "InputImage=1\nAN_API=2\nCMC_C=0\n[x]\nGeoEdgeData=1\n");
  ::chmod(path, 0600);
  CLog log;
  ASSERT_EQ(log.SetDataPath(folder_.c_str()), 1);
  EXPECT_EQ(log.GetLogLevel(), LOG_LEVEL_API | LOG_LEVEL_INPUT_IMAGE | LOG_LEVEL_AN_API);
  ::chmod(path, 0666);
  CLog open_to_all;
  ASSERT_EQ(open_to_all.SetDataPath(folder_.c_str()), 1);
  EXPECT_EQ(open_to_all.GetLogLevel(), LOG_LEVEL_API);
}

TEST_F(LogFolder, ErrorLogKeepsTheFirstTextSinceTheLastClear) {
  CLog log;
  ASSERT_EQ(log.SetDataPath(folder_.c_str()), 1);
  log.DumpErrSTR("first\n", nullptr);
  log.DumpErrSTR("second\n", nullptr);
  EXPECT_STREQ(log.GetErrMessagePointer(), "first\n");
  EXPECT_EQ(sdk_test::read_text(log.GetErrorLogPath()), "first\nsecond\n");
  log.ClearErrMessage();
  EXPECT_STREQ(log.GetErrMessagePointer(), "");
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  log.DumpErrSTR("third\n", &mutex);
  EXPECT_STREQ(log.GetErrMessagePointer(), "third\n");
  // Without a log folder the text is still kept for the caller to ask for.
  CLog off;
  off.DumpErrSTR("kept\n", nullptr);
  EXPECT_STREQ(off.GetErrMessagePointer(), "kept\n");
}

TEST_F(LogFolder, AppendsNeverFollowAPlantedLink) {
  CLog log;
  ASSERT_EQ(log.SetDataPath(folder_.c_str()), 1);
  const std::string victim = (dir_ / "victim").string();
  sdk_test::write_text(victim, "keep");
  ASSERT_EQ(::symlink(victim.c_str(), log.GetErrorLogPath()), 0);
  log.DumpErrSTR("redirected?\n", nullptr);
  EXPECT_EQ(sdk_test::read_text(victim), "keep");
}

TEST_F(LogFolder, WritersFormatAsSpecified) {
  CLog log;
  ASSERT_EQ(log.SetDataPath(folder_.c_str()), 1);
  const std::string path = (folder_ / "dump.log").string();
  log.DumpSTR(path.c_str(), "text", 2);
  log.DumpCR(path.c_str());
  COSFile* file = log.DumpOpenFile(path.c_str());
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> bytes(40);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  log.DumpUINT8(bytes.data(), 40, file);
  log.DumpCR(file);
  const int32_t ints[] = {-1, 255};
  log.DumpSINT32(ints, 2, file);
  log.DumpSINT32x(ints, 2, file);
  log.DumpSINT32(nullptr, 2, file);
  log.DumpCR(file);
  log.DumpCloseFile(file);
  std::string expected = "\t\ttext\n";
  for (int i = 0; i < 32; ++i) {
    char v[8];
    std::snprintf(v, sizeof(v), "%02x ", i);
    expected += v;
  }
  expected += "... more data exist* [40]\n-1 255 ffffffff ff NULL\n";
  EXPECT_EQ(sdk_test::read_text(path), expected);
  EXPECT_EQ(log.DumpOpenFile(""), nullptr);
}

TEST_F(LogFolder, ImagePrefixesUseTheLastRunNumber) {
  CLog log;
  const auto images = dir_ / "tvhdimg";
  sdk_test::make_private_folder(images);
  ASSERT_EQ(log.SetDataPath(folder_.c_str()), 1);
  ASSERT_EQ(log.SetImagePath(images.c_str()), 1);
  const std::string data_prefix = run_prefix(images.string(), 1);
  const std::string file_part = data_prefix.substr(images.string().size() + 1);
  EXPECT_EQ(std::string(log.GetImagePath()), images.string() + "/\\" + file_part);
  EXPECT_NE(std::string(log.GetImageDumpPrefix()).find("/\\Img_"), std::string::npos);
  EXPECT_NE(std::string(log.GetHalftoneDumpPrefix()).find("/\\Hto_"), std::string::npos);
  ::chmod(images.c_str(), 0777);
  EXPECT_EQ(log.SetImagePath(images.c_str()), 0);
}

TEST(DebugFolder, DefaultsToThePerUserLogsFolder) {
  {
    sdk_test::ScopedEnv home("ZUVRA_LOG_HOME", "/srv/logs");
    EXPECT_EQ(GetDefaultDebugFolder(DEBUG_FOLDER_LOG), "/srv/logs/ZUVRA/tvhdlog");
    EXPECT_EQ(GetDefaultDebugFolder(DEBUG_FOLDER_IMAGE), "/srv/logs/ZUVRA/tvhdimg");
  }
  sdk_test::ScopedEnv no_override("ZUVRA_LOG_HOME", nullptr);
  {
    sdk_test::ScopedEnv state("XDG_STATE_HOME", "/home/u/.state");
    EXPECT_EQ(GetDefaultDebugFolder(DEBUG_FOLDER_LOG), "/home/u/.state/ZUVRA/logs/tvhdlog");
  }
  sdk_test::ScopedEnv relative("XDG_STATE_HOME", "relative/state");
  sdk_test::ScopedEnv home("HOME", "/home/u");
  EXPECT_EQ(GetDefaultDebugFolder(DEBUG_FOLDER_LOG), "/home/u/.local/state/ZUVRA/logs/tvhdlog");
}

// ---- structure dumps

TEST_F(LogFolder, PageStructureDumps) {
  CLog log;
  const std::string path = (folder_ / "api.log").string();
  int inks[] = {200, 218};
  int conv_index[] = {0};
  tagTVHD_OUT_GROUP_INFO group{2, inks, 1, conv_index};
  tagTVHD_BASE_INFO base{0, 100, 200, 1, &group, 0, nullptr};
  log.DumpBaseInfoSt(path.c_str(), &base, 1);
  log.DumpBaseInfoSt(path.c_str(), nullptr, 0);
  EXPECT_EQ(sdk_test::read_text(path),
            "\t\t p_base_info\n"
            "\t\t\t paper_size_id = 0\n"
            "\t\t\t paper_size_x = 100\n"
            "\t\t\t paper_size_y = 200\n"
            "\t\t\t out_group_info_num = 1\n"
            "\t\t\t p_out_group_info\n"
            "\t\t\t\t [0]\n"
            "\t\t\t\t\t out_ink_num = 2\n"
            "\t\t\t\t\t p_out_ink_code = 200 218 \n"
            "\t\t\t\t\t use_conv_num = 1\n"
            "\t\t\t\t\t p_use_conv_index = 0 \n"
            "\t\t\t color_conv_ch_info_num = 0\n"
            "\t\t\t p_color_conv_ch_info = NULL\n"
            "\t p_base_info == NULL\n");
}

TEST_F(LogFolder, CustomParameterValuesStopAfterTenLines) {
  CLog log;
  const std::string path = (folder_ / "conv.log").string();
  std::vector<int> values(161);
  for (int i = 0; i < 161; ++i) values[static_cast<size_t>(i)] = i;
  tagTVHD_CUSTOM_PARAM param{619, 161, values.data()};
  int inks[] = {200};
  tagTVHD_CONVERT_INFO convert{0, 1, inks, 2, 1, &param};
  log.DumpConvInfoSt(path.c_str(), 1, &convert, 0);
  const std::string text = sdk_test::read_text(path);
  EXPECT_NE(text.find("\t\t\t custom_param_num =  1\n"), std::string::npos);
  EXPECT_NE(text.find("\t\t\t\t id =  619\n"), std::string::npos);
  EXPECT_NE(text.find("\t\t\t\t the_value = 0 1 2 "), std::string::npos);
  EXPECT_NE(text.find("15 \n\t\t\t\t\t\t 16 17 "), std::string::npos);
  EXPECT_NE(text.find("159 \n\t\t\t\t\t\t ...(more data exist)\n"), std::string::npos);
  EXPECT_EQ(text.find(" 160 "), std::string::npos);
}

}  // namespace
