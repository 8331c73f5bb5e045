#include <string>

#include <gtest/gtest.h>

#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/head_driver/debug_log/time_measurement.h"

namespace {

TEST(TimeMeasurement, OffWithoutATimingFile) {
  sdk_test::TempDir dir;
  CTimeMeasurement timing;
  EXPECT_EQ(timing.GetTime("TVHD_StartJob \t In"), 0);
  timing.SetWriteFileName((dir / "time.txt").c_str());
  timing.WriteFile(nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir / "time.txt"));
}

TEST(TimeMeasurement, WritesStampsRelativeToTheFirst) {
  sdk_test::TempDir dir;
  CTimeMeasurement timing;
  timing.Initialize();
  timing.SetWriteFileName((dir / "time.txt").c_str());
  const int64_t first = timing.GetTime("TVHD_StartPage \t In");
  EXPECT_GT(first, 0);
  timing.GetTime(std::string(300, 'n').c_str());
  ASSERT_EQ(timing.GetRecords().size(), 2u);
  EXPECT_EQ(std::string(timing.GetRecords()[1].label), std::string(255, 'n'));
  timing.WriteFile(nullptr);
  timing.Terminate();
  const std::string text = sdk_test::read_text(dir / "time.txt");
  EXPECT_EQ(text.find("TVHD_StartPage \t In\t:\t0.00\t[ms]\n"), 0u);
  EXPECT_NE(text.find(std::string(255, 'n') + "\t:\t"), std::string::npos);
  EXPECT_EQ(timing.GetTime("after"), 0);
}

}  // namespace
