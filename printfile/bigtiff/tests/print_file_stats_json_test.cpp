// The statistics sidecar: the document read back as JSON, its name, and
// how it is written.

#include "printfile/bigtiff/print_file_stats_json.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "printfile/bigtiff/stats_sidecar_internal.h"
#include "testing/support/file_ops_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using nlohmann::json;
using testing::TempDir;

PrintFileConversionAnalysis two_slot_analysis() {
  PrintFileConversionAnalysis a;
  a.path = "/in/sheet.prt";
  a.format = "Hoson PRT/PRN";
  a.file_size = 1000;
  a.header_size = 48;
  a.body_matches = true;
  a.dots_analyzed = true;
  a.width = 10;
  a.height = 4;
  a.x_dpi = 720;
  a.y_dpi = 1440;
  a.stride = 3;
  a.channels = 2;
  a.row_cycle_bytes = 6;
  a.slots.push_back({.slot = 0, .name = "K", .total_pixels = 40, .zero_dots = 33, .s_dots = 4, .m_dots = 2,
                     .l_dots = 1, .nonzero_ratio = 7.0 / 40, .equivalent_coverage = 0.1});
  a.slots.push_back({.slot = 1, .name = "C", .total_pixels = 40, .zero_dots = 38, .s_dots = 2, .m_dots = 0,
                     .l_dots = 0, .nonzero_ratio = 0.05, .equivalent_coverage = 0.0166});
  return a;
}

const PrintFileInkUsageSettings kInk{0.5, 1.0, 2.0, 1000.0};

TEST(PrintFileStatsJson, InkPerSlotAndTotals) {
  const json doc = json::parse(print_file_stats_json(two_slot_analysis(), {{0, "Black", true}}, "/out/sheet.tif", 5,
                                                     2, true, kInk));
  const json& k = doc["slots"][0];
  EXPECT_EQ(k["ink_ml"].get<double>(), 6.0);  // 4 x 0.5 + 2 x 1 + 1 x 2
  EXPECT_EQ(k["ink_cost_usd"].get<double>(), 6.0);
  EXPECT_EQ(k["exported"], true);
  EXPECT_EQ(k["export_name"], "Black");
  EXPECT_EQ(k["slot_number"], 1);
  const json& c = doc["slots"][1];
  EXPECT_EQ(c["exported"], false);
  EXPECT_EQ(c["export_name"], "C");
  EXPECT_EQ(c["ink_ml"].get<double>(), 1.0);
  const json& usage = doc["ink_usage"];
  EXPECT_EQ(usage["total_ml"].get<double>(), 7.0);
  EXPECT_EQ(usage["exported_total_ml"].get<double>(), 6.0);
  EXPECT_EQ(usage["exported_total_cost_usd"].get<double>(), 6.0);
  EXPECT_EQ(usage["slots"][1]["name"], "C");
  EXPECT_EQ(usage["drop_sizes_ml"]["medium"].get<double>(), 1.0);
  EXPECT_EQ(doc["exported_channels"], json::parse(R"([{"name":"Black","slot_index":0,"slot_number":1}])"));
  EXPECT_EQ(doc["output_width"], 5);
  EXPECT_EQ(doc["output_height"], 2);
  EXPECT_EQ(doc["channels_total"], 2);
}

TEST(PrintFileStatsJson, TextLayoutAndKeyOrder) {
  const std::string text =
      print_file_stats_json(two_slot_analysis(), {{0, "K", true}}, "/out/sheet.tif", 0, 0, false, kInk);
  EXPECT_EQ(text.rfind("{\n  \"body_matches\": true,\n  \"channels_total\": 2,\n", 0), 0u) << text.substr(0, 80);
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.find("\"ink_ml\": 6.0,"), std::string::npos);  // an integral double keeps ".0"
  const json doc = json::parse(text);
  std::vector<std::string> keys;
  for (const auto& item : doc.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"body_matches", "channels_total", "dots_analyzed", "exported_channels",
                                            "file_size", "format", "header_size", "height", "ink_usage",
                                            "input_path", "output_height", "output_path", "output_width",
                                            "restore_pixel_aspect", "row_cycle_bytes", "slots", "stride", "width",
                                            "x_dpi", "y_dpi"}));
  EXPECT_EQ(doc["output_width"], 10);  // 0 stands for the source size
  EXPECT_EQ(doc["output_height"], 4);
  // UTF-8 stays as it is.
  PrintFileConversionAnalysis named = two_slot_analysis();
  named.slots[0].name = "Weiß";
  EXPECT_NE(print_file_stats_json(named, {}, "o.tif", 0, 0, false, kInk).find("\"Weiß\""), std::string::npos);
}

TEST(PrintFileStatsJson, UnusableInkSettingsCountAsZero) {
  const double bad[] = {-1.0, 0.0, std::numeric_limits<double>::infinity(), std::nan("")};
  for (double v : bad) {
    const json doc = json::parse(
        print_file_stats_json(two_slot_analysis(), {{0, "K", true}}, "o.tif", 0, 0, false, {v, 1.0, v, v}));
    EXPECT_EQ(doc["ink_usage"]["drop_sizes_ml"]["small"].get<double>(), 0.0) << v;
    EXPECT_EQ(doc["ink_usage"]["ink_price_per_liter_usd"].get<double>(), 0.0) << v;
    EXPECT_EQ(doc["slots"][0]["ink_ml"].get<double>(), 2.0) << v;  // only the medium drops count
    EXPECT_EQ(doc["slots"][0]["ink_cost_usd"].get<double>(), 0.0) << v;
  }
}

TEST(PrintFileStatsJson, TwoExportedChannelsOnOneSlot) {
  const json doc = json::parse(print_file_stats_json(two_slot_analysis(), {{0, "First", true}, {0, "Second", true}},
                                                     "o.tif", 0, 0, false, kInk));
  EXPECT_EQ(doc["exported_channels"].size(), 2u);
  EXPECT_EQ(doc["slots"][0]["export_name"], "First");
  EXPECT_EQ(doc["ink_usage"]["exported_total_ml"].get<double>(), 6.0);
  EXPECT_EQ(doc["ink_usage"]["total_ml"].get<double>(), 7.0);
}

TEST(StatsSidecar, PathBesideTheOutput) {
  using print_file_export::stats_sidecar_path_for_output;
  EXPECT_EQ(stats_sidecar_path_for_output("/data/sheet.tif"), "/data/sheet.stats.json");
  EXPECT_EQ(stats_sidecar_path_for_output("/data/sheet.final.tif"), "/data/sheet.final.stats.json");
  EXPECT_EQ(stats_sidecar_path_for_output("/data/"), "/data/print_file.stats.json");
  EXPECT_EQ(stats_sidecar_path_for_output("sheet.tif"), "sheet.stats.json");
}

class StatsSidecarWrite : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string input_ = (dir_ / "input.prt").string();
  void SetUp() override { testing::write_file(input_, "print file"); }
};

TEST_F(StatsSidecarWrite, ReplacesThroughATemporaryFileAndCreatesFolders) {
  const std::string path = (dir_ / "sub" / "deeper" / "a.stats.json").string();
  std::string error;
  ASSERT_TRUE(print_file_export::write_utf8_text_file(path, "{}", input_, error)) << error;
  EXPECT_EQ(testing::read_file(path), "{}");
  ASSERT_TRUE(print_file_export::write_utf8_text_file(path, "{\"b\": 1}", input_, error)) << error;
  EXPECT_EQ(testing::read_file(path), "{\"b\": 1}");
  EXPECT_TRUE(testing::staging_leftovers(dir_ / "sub" / "deeper").empty());
}

TEST_F(StatsSidecarWrite, NeverWritesThroughALinkOrOverTheInput) {
  std::string error;
  // A symbolic link at the sidecar name: the file it points to stays as it was.
  const std::string victim = (dir_ / "victim.txt").string();
  testing::write_file(victim, "keep me");
  const std::string link = (dir_ / "linked.stats.json").string();
  std::filesystem::create_symlink(victim, link);
  print_file_export::write_utf8_text_file(link, "{}", input_, error);
  EXPECT_EQ(testing::read_file(victim), "keep me");

  // The input itself, by a hard link: refused, the input unchanged.
  const std::string hard = (dir_ / "input.stats.json").string();
  std::filesystem::create_hard_link(input_, hard);
  EXPECT_FALSE(print_file_export::write_utf8_text_file(hard, "{}", input_, error));
  EXPECT_EQ(error, "cannot write stats json: it would replace the input file");
  EXPECT_EQ(testing::read_file(input_), "print file");
}

TEST_F(StatsSidecarWrite, FlushAndCloseFailuresAreErrors) {
  const std::string path = (dir_ / "a.stats.json").string();
  testing::write_file(path, "old");
  std::string error;
  {
    platform::ScopedFileSyscalls sys;
    sys->fsync = [](int) { return testing::fail_with(EIO); };
    EXPECT_FALSE(print_file_export::write_utf8_text_file(path, "{}", input_, error));
  }
  EXPECT_EQ(error.rfind("cannot write stats json: ", 0), 0u) << error;
  EXPECT_EQ(testing::read_file(path), "old");
  {
    platform::ScopedFileSyscalls sys;
    sys->close = [](int fd) {
      ::close(fd);
      return testing::fail_with(EIO);
    };
    EXPECT_FALSE(print_file_export::write_utf8_text_file(path, "{}", input_, error));
  }
  EXPECT_EQ(error.rfind("cannot write stats json: ", 0), 0u) << error;
  EXPECT_EQ(testing::read_file(path), "old");
  EXPECT_TRUE(testing::staging_leftovers(dir_.path()).empty());
}

TEST_F(StatsSidecarWrite, FolderThatCannotBeCreated) {
  testing::write_file(dir_ / "plain", "a file, not a folder");
  std::string error;
  EXPECT_FALSE(print_file_export::write_utf8_text_file((dir_ / "plain" / "x.stats.json").string(), "{}", input_,
                                                       error));
  EXPECT_EQ(error.rfind("cannot create stats directory: ", 0), 0u) << error;
}

}  // namespace
}  // namespace dtf
