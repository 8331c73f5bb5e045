// The plug-in's debug log: the interface trace, dump file names and raw
// dumps, written only into a private log folder.

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/head_driver/debug_log/debug_log.h"

namespace {

using sdk_test::TempDir;

class PluginLog : public ::testing::Test {
 protected:
  void SetUp() override {
    sdk_test::make_private_folder(folder_);
    ASSERT_EQ(log_.SetDataPath(folder_.c_str()), 1);
  }
  std::string api() { return sdk_test::read_text(log_.GetApiLogPath()); }
  size_t dump_files() {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder_)) n += e.path().extension() == ".dat";
    return n;
  }
  TempDir dir_;
  std::filesystem::path folder_ = dir_ / "tvhdlog";
  sdk_test::ScopedEnv log_home_{"ZUVRA_LOG_HOME", dir_.str().c_str()};
  CDebugLog log_;
};

TEST_F(PluginLog, FileNamesFollowTheLogPrefix) {
  const std::string prefix = log_.GetLogPtr()->GetLogPrefix();
  EXPECT_EQ(std::string(log_.GetApiLogPath()), prefix + "API.log");
  EXPECT_EQ(std::string(log_.GetHalftoneLogPath()), prefix + "HTO.log");
  EXPECT_EQ(std::string(log_.GetInkAmountLogPath()), prefix + "IKO.log");
  EXPECT_EQ(std::string(log_.GetTableLogPath()), prefix + "TableInfo.log");
  char name[1024];
  log_.GetImgFilename(name, sizeof(name), 0, -1);
  EXPECT_EQ(std::string(name), prefix + "IMG_p0_i0.dat");
  log_.DumpAPI_StartJob();
  log_.DumpAPI_StartPage(nullptr, 0, nullptr, 0, nullptr);
  log_.DumpAPI_StartPage(nullptr, 0, nullptr, 0, nullptr);
  log_.DumpAPI_StartRepeatMode();
  log_.GetImgFilename(name, sizeof(name), 2, 1);
  EXPECT_EQ(std::string(name), prefix + "IMG_p3_r1_i2_c1.dat");
  log_.DumpAPI_StartPage(nullptr, 0, nullptr, 0, nullptr);  // inside repeat mode: no new page
  log_.DumpAPI_DoRepeat();
  log_.GetHtoFilename(name, sizeof(name), 1, 0);
  EXPECT_EQ(std::string(name), prefix + "HTO_p3_r2_g1_c0.dat");
  log_.DumpAPI_EndRepeatMode();
  log_.GetHtoFilename(name, sizeof(name), 1, -1);
  EXPECT_EQ(std::string(name), prefix + "HTO_p3_g1.dat");
}

TEST_F(PluginLog, InterfaceTrace) {
  log_.DumpAPI_CreateInstance2("/run/x/modules.ini", 0);
  log_.DumpAPI_ReturnCode(0x03603200);
  int ids[] = {402200, 402203};
  int count = 2;
  log_.DumpAPI_EnumPmIndex(ids, &count);
  log_.DumpAPI_EnumPmInfoID(nullptr, &count);
  log_.DumpAPI_EndPage(1);
  EXPECT_EQ(api(),
            "[CreateInstance2]\n\t p_ini_filepath = /run/x/modules.ini\n\t spool_func_type = 0\n"
            "\t return_code = 3603200h(56635904)\n\n"
            "[TVHD_EnumPmIndex]\n\t p_data_num = 2\n\t p_pm_index[0] = 402200\n\t p_pm_index[1] = 402203\n"
            "[TVHD_EnumPmInfoID]\n\t p_data_num = 2\n\t p_param_id = NULL\n"
            "[TVHD_EndPage]\n\t terminate = 1\n");
}

TEST_F(PluginLog, ValueDumpsOfLongArrays) {
  std::vector<int32_t> values(200, 7);
  int count = 200;
  log_.DumpAPI_GetValue(786, values.data(), &count, -1, "INK_SET");
  const std::string text = api();
  EXPECT_EQ(text.find("[TVHD_GetValue]\n\t param_id = TVINK_SET (786)\n\t p_value_num = 200\n\t p_value = 7 "), 0u);
  size_t rows = 0;
  for (size_t at = text.find("\n\t\t\t 7 "); at != std::string::npos; at = text.find("\n\t\t\t 7 ", at + 1)) ++rows;
  EXPECT_EQ(rows, 9u);  // ten rows of sixteen
  EXPECT_NE(text.find("7 \n\t\t\t ...(more data exist)\n"), std::string::npos);
}

TEST_F(PluginLog, PrivateCallsNeedTheirOwnBit) {
  const int32_t value = 5;
  log_.DumpAPI_PrvSetValue(300, &value, 1, 1, nullptr);
  log_.DumpAPI_PrvReturnCode(0);
  EXPECT_EQ(api(), "");
  log_.SetLogLevel(LOG_LEVEL_PRIVATE_API);
  log_.DumpAPI_PrvSetValue(300, &value, 1, 1, nullptr);
  EXPECT_EQ(api(), "[TVHD_PrvSetValue]\n\t param_id = 300\n\t value_num = 1\n\t p_value = 5 \n");
  log_.DumpAPI_SetValue(262, "/a/b.tdf", 9, -4, "PM_PATH");
  EXPECT_NE(api().find("\t p_value = /a/b.tdf\n"), std::string::npos);
}

TEST_F(PluginLog, BandImagesOneFileOrOneFilePerChannel) {
  log_.SetLogLevel(LOG_LEVEL_INPUT_IMAGE);
  std::vector<uint8_t> plane(4 * 8, 0x11);
  unsigned char* channels[4] = {plane.data(), plane.data(), plane.data(), plane.data()};
  int codes[4] = {4, 5, 6, 7};
  tagTVHD_IMAGE_INFO image{360, 360, 8, 2, 2, 4, codes, 4};
  tagTVHD_AREA_INFO area{{0, 0, 8, 2}, {-1, -1, -1, -1}};
  tagTVHD_BANDBMP_INFO_2 band{channels, 8, 0};
  log_.DumpAPI_BandOut2(1, &area, 1, &band, 1, &image);
  EXPECT_EQ(dump_files(), 1u);
  image.bytes_for_next_pixel = 1;
  log_.DumpAPI_BandOut2(1, &area, 1, &band, 1, &image);
  EXPECT_EQ(dump_files(), 5u);
  // Two bitmaps for one image description: no image files.
  tagTVHD_BANDBMP_INFO_2 two[2] = {band, band};
  log_.DumpAPI_BandOut2(1, &area, 2, two, 1, &image);
  EXPECT_EQ(dump_files(), 5u);
  EXPECT_NE(api().find("\t\t band_rect0 = {(0,0),(8,2)}\n"), std::string::npos);
}

TEST(PluginLogOff, NothingWrittenButPagesStillCounted) {
  TempDir dir;
  sdk_test::ScopedEnv log_home("ZUVRA_LOG_HOME", dir.str().c_str());
  CDebugLog log;
  EXPECT_EQ(log.SetDataPath((dir / "missing").c_str()), 0);
  log.DumpAPI_StartJob();
  log.DumpAPI_StartPage(nullptr, 0, nullptr, 0, nullptr);
  log.DumpAPI_StartPage(nullptr, 0, nullptr, 0, nullptr);
  log.DumpAPI_StartRepeatMode();
  log.DumpAPI_DoRepeat();
  EXPECT_EQ(log.GetPageNo(), 3);
  EXPECT_EQ(log.GetRepeatCount(), 2);
  log.DumpErrSTR("failure\n");
  EXPECT_STREQ(log.GetErrMessagePointer(), "failure\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_EQ(log.DumpOpenTableFile(), nullptr);
}

}  // namespace
