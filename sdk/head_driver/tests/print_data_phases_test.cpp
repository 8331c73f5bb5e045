// Which printer-command phase the print-data writer sends when: read off
// the output of whole jobs run through the plug-in with a resource whose
// every phase marks itself.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/head_driver/interface/tvhd_api.h"
#include "sdk/head_driver/tests/plugin_test_support.h"

namespace {

using plugin_test::Band;
using plugin_test::Page;
using plugin_test::PluginFolder;
using plugin_test::Spool;

constexpr int kPageModePublic = 309;  // parameter 777
constexpr int kJobKindPublic = 104;

class Phases : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tvhd_api::CreateInstance2(TvhdSeries::RU54, &handle_, folder_.ini(), 0,
                                        reinterpret_cast<void*>(&Spool::Data), &spool_),
              0);
  }
  void TearDown() override {
    if (handle_ != nullptr) tvhd_api::DeleteInstance(handle_);
  }
  std::vector<int> Taken() {
    std::vector<int> phases = plugin_test::phases_of(spool_.All());
    spool_.blocks.clear();
    return phases;
  }
  int Page(int terminate = 1) {
    plugin_test::Page page;
    const int started = tvhd_api::StartPage(handle_, &page.base, 1, &page.image, 1, &page.convert);
    if (started != 0) return started;
    Band band(0, 32);
    const int banded = tvhd_api::BandOut2(handle_, 1, &band.area, 1, &band.bitmap, 0);
    if (banded != 0) return banded;
    return tvhd_api::EndPage(handle_, terminate);
  }
  void Set(int id, int value) { ASSERT_EQ(tvhd_api::SetValue(handle_, id, &value, 1), 0) << id; }

  PluginFolder folder_{"", "54", true};
  Spool spool_;
  void* handle_ = nullptr;
};

TEST_F(Phases, CutPaperPages) {
  EXPECT_EQ(Taken(), std::vector<int>{0});
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  EXPECT_EQ(Taken(), std::vector<int>{2});
  ASSERT_EQ(Page(), 0);
  EXPECT_EQ(Taken(), (std::vector<int>{3, 4, 14, 7, 8}));
  // Nothing changed since: the page commands alone.
  ASSERT_EQ(Page(), 0);
  EXPECT_EQ(Taken(), (std::vector<int>{4, 14, 7, 8}));
  ASSERT_EQ(tvhd_api::EndJob(handle_), 0);
  EXPECT_EQ(Taken(), std::vector<int>{9});
  ASSERT_EQ(tvhd_api::DeleteInstance(handle_), 0);
  handle_ = nullptr;
  EXPECT_EQ(Taken(), std::vector<int>{10});
}

TEST_F(Phases, BannerPages) {
  Set(kPageModePublic, 1);
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  Taken();
  ASSERT_EQ(Page(), 0);
  // The first banner page: set-up and page commands, no page end.
  EXPECT_EQ(Taken(), (std::vector<int>{3, 4, 14}));
  ASSERT_EQ(Page(), 0);
  EXPECT_EQ(Taken(), std::vector<int>{14});
  Set(kJobKindPublic, 2);
  ASSERT_EQ(Page(), 0);
  EXPECT_EQ(Taken(), (std::vector<int>{8, 3, 4, 14}));
  ASSERT_EQ(tvhd_api::EndJob(handle_), 0);
  EXPECT_EQ(Taken(), (std::vector<int>{7, 8, 9}));
}

TEST_F(Phases, ColorbaseAndAbandonedPages) {
  Set(kPageModePublic, 2);
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  Taken();
  ASSERT_EQ(Page(), 0);
  EXPECT_EQ(Taken(), (std::vector<int>{3, 4, 14, 8}));
  // A changed parameter sends the set-up again; only a banner page closes
  // the page before it. The abandoned page sends its page-end phase first.
  Set(kPageModePublic, 0);
  ASSERT_EQ(Page(0), 0);
  EXPECT_EQ(Taken(), (std::vector<int>{3, 4, 14, 6, 7, 8}));
}

TEST_F(Phases, RepeatMode) {
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  Taken();
  ASSERT_EQ(tvhd_api::StartRepeatMode(handle_), 0);
  EXPECT_EQ(Taken(), std::vector<int>{11});
  ASSERT_EQ(Page(), 0);
  EXPECT_EQ(Taken(), (std::vector<int>{3, 4, 14, 7, 8}));
  ASSERT_EQ(tvhd_api::DoRepeat(handle_), 0);
  EXPECT_EQ(Taken(), std::vector<int>{12});
  // Inside repeat mode no first-layer commands are pending any more.
  ASSERT_EQ(Page(), 0);
  EXPECT_EQ(Taken(), (std::vector<int>{4, 7, 8}));
  ASSERT_EQ(tvhd_api::EndRepeatMode(handle_), 0);
  EXPECT_EQ(Taken(), std::vector<int>{13});
}

TEST_F(Phases, PageModesOutsideTheKnownOnes) {
  Set(kPageModePublic, 3);
  ASSERT_EQ(tvhd_api::StartJob(handle_), 0);
  Taken();
  plugin_test::Page page;
  EXPECT_EQ(tvhd_api::StartPage(handle_, &page.base, 1, &page.image, 1, &page.convert), 0x03000000);
  EXPECT_TRUE(Taken().empty());
  Set(kPageModePublic, 0);
  ASSERT_EQ(Page(), 0);
  Taken();
  // A page mode of 5 at the job's end is refused, after the flush.
  Set(kPageModePublic, 5);
  EXPECT_EQ(tvhd_api::EndJob(handle_), 0x03000000);
  EXPECT_TRUE(Taken().empty());
}

TEST(PhasesWithoutResource, NoCommandResourceNoInstance) {
  PluginFolder folder;
  const std::string ini = (folder.dir() / "modules.ini").string();
  sdk_test::write_text(ini, "PM=" + plugin_test::bin("TVHD_PM54.tdf") + "\nHT=" +
                                plugin_test::bin("libtvhd_stub_halftone.so") + "\nHR=" +
                                (folder.dir() / "halftone.tdf").string() + "\n");
  Spool spool;
  for (int type : {0, 2, 3}) {
    void* handle = nullptr;
    std::string path = ini;
    void* callback = type >= 2 ? reinterpret_cast<void*>(&Spool::Planes) : reinterpret_cast<void*>(&Spool::Data);
    EXPECT_EQ(tvhd_api::CreateInstance2(TvhdSeries::RU54, &handle, path.data(), type, callback, &spool), 0x06000000)
        << type;
    EXPECT_EQ(handle, nullptr);
  }
}

}  // namespace
