// How an ink channel's name decides what the channel is in the export.

#include <string>

#include <gtest/gtest.h>

#include "printfile/bigtiff/export_channel_rules_internal.h"

namespace dtf::print_file_export {
namespace {

TEST(ExportChannelRules, ProcessRankTakesWholeKeysOnly) {
  const std::pair<std::string, std::uint32_t> cases[] = {
      {"CYAN ", 0},  {"c", 0},       {"Cyan!", 0},    {"M", 1},         {"magenta", 1}, {"y", 2},
      {"Yellow", 2}, {"Key", 3},     {"K", 3},        {"black", 3},     {"Black 2", 4}, {"Light Cyan", 4},
      {"", 4},       {"c2", 4},      {"W", 4},        {"C\xC3\xA9", 0},
  };
  for (const auto& [name, rank] : cases) EXPECT_EQ(process_rank_for_name(name), rank) << name;
  EXPECT_EQ(compact_ink_key("Light Cyan"), "lightcyan");
  EXPECT_EQ(compact_ink_key("Spot-White 2"), "spotwhite2");
  EXPECT_EQ(compact_ink_key("K"), "k");
}

TEST(ExportChannelRules, SanitizedNamesAreSingleLineAndNeverEmpty) {
  EXPECT_EQ(sanitize_ink_name("   ", 4), "Slot 5");
  EXPECT_EQ(sanitize_ink_name("\t\n", 0), "Slot 1");
  EXPECT_EQ(sanitize_ink_name("A\tB", 0), "A B");
  EXPECT_EQ(sanitize_ink_name("Cyan\n", 0), "Cyan");
  EXPECT_EQ(sanitize_ink_name(std::string("A\0B\rC", 5), 0), "A B C");
  EXPECT_EQ(sanitize_ink_name("A\vB\f", 0), "A\vB");  // vertical tab and form feed stay inside, trimmed at the end
  EXPECT_EQ(sanitize_ink_name(std::string(300, 'x'), 0).size(), 300u);
  EXPECT_EQ(sanitize_ink_name("", 4294967295u), "Slot 4294967296");
}

TEST(ExportChannelRules, TiffInkNames) {
  const auto name = [](const std::string& n, std::uint32_t slot = 0) {
    return tiff_ink_name_for_channel({slot, n, true});
  };
  EXPECT_EQ(name("white 2"), "white 2");
  EXPECT_EQ(name("Spot White"), "White");
  EXPECT_EQ(name("W"), "White");
  EXPECT_EQ(name("c"), "Cyan");
  EXPECT_EQ(name("KEY"), "Black");
  EXPECT_EQ(name("", 6), "Slot 7");
  EXPECT_EQ(name(" Gold "), "Gold");
}

TEST(ExportChannelRules, CmykPrefixNeedsTheFourInOrder) {
  const auto list = [](std::initializer_list<const char*> names) {
    std::vector<PrintFileExportChannel> channels;
    for (const char* n : names) channels.push_back({0, n, true});
    return channels;
  };
  EXPECT_FALSE(has_cmyk_process_prefix(list({"Cyan", "Magenta", "Yellow"})));
  EXPECT_TRUE(has_cmyk_process_prefix(list({"Cyan", "Magenta", "Yellow", "Black", "White"})));
  EXPECT_FALSE(has_cmyk_process_prefix(list({"Magenta", "Cyan", "Yellow", "Black"})));
  EXPECT_TRUE(has_cmyk_process_prefix(list({"C", "M", "Y", "K"})));
}

TEST(ExportChannelRules, EnabledChannelsKeepOrderAndUnknownSlotsFall) {
  PrintFileConversionAnalysis analysis;
  for (std::uint32_t s = 0; s < 5; ++s) analysis.slots.push_back({.slot = s, .name = "N" + std::to_string(s)});
  EXPECT_TRUE(enabled_channels({{9, "X", true}}, analysis).empty());
  const std::vector<PrintFileExportChannel> picked =
      enabled_channels({{3, " K\t", true}, {1, "", true}, {2, "Y", false}, {3, "again", true}}, analysis);
  ASSERT_EQ(picked.size(), 3u);
  EXPECT_EQ(picked[0].name, "K");
  EXPECT_EQ(picked[1].name, "N1");  // the analysis names an unnamed channel
  EXPECT_EQ(picked[2].slot, 3u);    // a slot listed twice is selected twice
  EXPECT_EQ(picked[2].name, "again");
}

}  // namespace
}  // namespace dtf::print_file_export
