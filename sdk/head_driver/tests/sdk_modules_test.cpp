// The run-time bindings of the halftone, microweave and dot-count libraries,
// against stand-in libraries built for the tests.

#include <string>

#include <gtest/gtest.h>

#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/head_driver/bindings/sdk_modules.h"

namespace {

std::string lib(const char* name) { return (sdk_test::bin_dir() / (std::string("lib") + name + ".so")).string(); }

TEST(SdkModules, OpenResults) {
  const std::string missing = lib("no_such_halftone");
  CHTModule absent(missing.c_str());
  EXPECT_EQ(absent.Open(), -1);
  const std::string incomplete = lib("tvhd_stub_halftone_incomplete");
  CHTModule lacking(incomplete.c_str());
  EXPECT_EQ(lacking.Open(), -2);
  // Forwarders of a binding that is not open answer without calling.
  int count = 0;
  signed char* order = nullptr;
  EXPECT_EQ(lacking.GetInkOrder(nullptr, &count, &order), 0x7F000000);
  const std::string full = lib("tvhd_stub_halftone");
  CHTModule halftone(full.c_str());
  EXPECT_EQ(halftone.Open(), 0);
  EXPECT_EQ(halftone.Open(), 0);  // opening again binds again
  const std::string weave = lib("tvhd_stub_microweave");
  CWVRCModule microweave(weave.c_str());
  EXPECT_EQ(microweave.Open(), 0);
  // A library of the wrong kind lacks the entry points.
  CWVRCModule wrong(full.c_str());
  EXPECT_EQ(wrong.Open(), -2);
}

TEST(SdkModules, HalftoneCallsPassThroughUnchanged) {
  const std::string path = lib("tvhd_stub_halftone");
  CHTModule ht(path.c_str());
  ASSERT_EQ(ht.Open(), 0);
  int inks[3] = {200, 201, 218};
  int codes[1] = {100};
  tagTVHD_IMAGE_INFO image{720, 720, 8, 2, 3, 1, codes, 1};
  tagTVHD_CONVERT_INFO convert{0, 3, inks, 0, 0, nullptr};
  HT_INIT_PARAM_ST init{};
  init.image_num = 1;
  init.conv_num = 1;
  init.image_info = &image;
  init.convert_info = &convert;
  void* handle = nullptr;
  EXPECT_EQ(ht.Initialize(&handle, nullptr), 0x0A000000);
  ASSERT_EQ(ht.Initialize(&handle, &init), 0);
  ASSERT_NE(handle, nullptr);
  int count = 0;
  signed char* order = nullptr;
  ASSERT_EQ(ht.GetInkOrder(handle, &count, &order), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(ht.EndPage(nullptr), 0x0A000000);
  EXPECT_EQ(ht.Terminate(handle, nullptr), 0);
  EXPECT_EQ(ht.Terminate(nullptr, nullptr), 0);
}

class DotCount : public ::testing::Test {
 protected:
  std::string Calls(CANModule& module) {
    auto calls = reinterpret_cast<const char* (*)()>(module.GetAPIPointer("AnStub_Calls"));
    return calls != nullptr ? calls() : "";
  }
  int Instances(CANModule& module) {
    auto instances = reinterpret_cast<int (*)()>(module.GetAPIPointer("AnStub_Instances"));
    return instances != nullptr ? instances() : -1;
  }
  std::string plain_ = lib("tvhd_stub_dotcount");
  std::string repeat_ = lib("tvhd_stub_dotcount_repeat");
};

TEST_F(DotCount, RepeatModeIsOptional) {
  CANModule module(plain_.c_str());
  ASSERT_EQ(module.Open(), 0);
  ASSERT_EQ(module.CreatInstance("resource"), 0);
  const std::string before = Calls(module);
  EXPECT_EQ(module.StartRepeatMode(), 0);
  EXPECT_EQ(module.IsRepeatMode(), 0);
  EXPECT_EQ(module.EndRepeatMode(), 0);
  EXPECT_EQ(module.DoRepeat(), 0);
  EXPECT_EQ(Calls(module), before);  // nothing reached the library
  EXPECT_EQ(module.DeleteInstance(), 0);
  EXPECT_EQ(module.GetInstance(), nullptr);
}

TEST_F(DotCount, CreatingAgainDeletesTheFirstInstance) {
  CANModule module(plain_.c_str());
  ASSERT_EQ(module.Open(), 0);
  ASSERT_EQ(module.CreatInstance("resource"), 0);
  const int one = Instances(module);
  ASSERT_EQ(module.CreatInstance("resource"), 0);
  EXPECT_EQ(Instances(module), one);
  const std::string calls = Calls(module);
  EXPECT_EQ(calls.substr(calls.size() - 3), "CDC");
}

TEST_F(DotCount, EndJobLeavesRepeatModeFirst) {
  CANModule module(repeat_.c_str());
  ASSERT_EQ(module.Open(), 0);
  ASSERT_EQ(module.CreatInstance("resource"), 0);
  ASSERT_EQ(module.StartJob(), 0);
  ASSERT_EQ(module.StartRepeatMode(), 0);
  EXPECT_EQ(module.IsRepeatMode(), 1);
  ASSERT_EQ(module.EndJob(), 0);
  EXPECT_EQ(module.IsRepeatMode(), 0);
  const std::string calls = Calls(module);
  EXPECT_EQ(calls.substr(calls.size() - 4), "JRrj");
  // A library that fails: every failure is 0x7f000000 and the job is ended
  // even when leaving repeat mode failed.
  CANModule failing(repeat_.c_str());
  ASSERT_EQ(failing.Open(), 0);
  ASSERT_EQ(failing.CreatInstance("fail"), 0);
  EXPECT_EQ(failing.StartRepeatMode(), 0x7F000000);
  EXPECT_EQ(failing.StartPage(), 0x7F000000);
  int n = 4;
  EXPECT_EQ(failing.GetValue(1, nullptr, &n), 0x7F000000);
  EXPECT_EQ(failing.EndJob(), 0x7F000000);
  EXPECT_EQ(Calls(failing).back(), 'j');
}

}  // namespace
