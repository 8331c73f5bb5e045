#include "settings/job/output_channels.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "testing/support/test_support.h"

namespace dtf {
namespace {

using dtf::testing::LogCapture;
using A = OutputChannelAssignment;
using Map = OutputChannelMap;

constexpr DeviceSpec kHosonQ3900{DeviceBoard::Hoson, PrintHead::Q3900, PrinterBackend::Board};
constexpr DeviceSpec kHosonQ1900{DeviceBoard::Hoson, PrintHead::Q1900, PrinterBackend::Board};
constexpr DeviceSpec kHosonQX300{DeviceBoard::Hoson, PrintHead::QX300, PrinterBackend::Board};
constexpr DeviceSpec kByhxQ3900{DeviceBoard::BYHX, PrintHead::Q3900, PrinterBackend::Board};
constexpr DeviceSpec kByhxQ1900{DeviceBoard::BYHX, PrintHead::Q1900, PrinterBackend::Board};
constexpr DeviceSpec kSenyang{DeviceBoard::Senyang, PrintHead::QX300, PrinterBackend::Board};
constexpr DeviceSpec kWellPrint{DeviceBoard::WellPrintM1630, PrintHead::Q3900, PrinterBackend::Board};
constexpr DeviceSpec kTavik{DeviceBoard::Senyang, PrintHead::Q1900, PrinterBackend::TavikR900};

std::string str(const Map& map) {
  std::string out;
  for (const A a : map) out += std::string(out.empty() ? "" : " ") + output_channel_assignment_to_string(a);
  return out;
}

TEST(OutputChannelAssignments, TokensNamesAndIndexes) {
  const struct {
    A a;
    const char* token;
    const char* name;
    bool spot, color;
    int spot_index, settings_index;
  } cases[] = {
      {A::C, "C", "C", false, true, -1, 0},
      {A::K, "K", "K", false, true, -1, 3},
      {A::W, "W", "W", false, false, -1, 4},
      {A::Spot1, "Spot1", "Orange", true, true, 0, 5},
      {A::Spot5, "Spot5", "Light Cyan", true, true, 4, 9},
      {A::Spot7, "Spot7", "Purple", true, true, 6, 11},
      {A::FlOrange, "FL Orange", "FL Orange", true, true, 7, 12},
      {A::Violet, "Violet", "Violet", true, true, 13, 18},
      {A::FlPurple, "FL Purple", "FL Purple", true, true, 14, 19},
      {A::Off, "Off", "Off", false, false, -1, -1},
      {static_cast<A>(21), "Off", "Off", false, false, -1, -1},
      {static_cast<A>(-3), "Off", "Off", false, false, -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(output_channel_assignment_to_string(c.a), c.token);
    EXPECT_STREQ(output_channel_assignment_display_name(c.a), c.name);
    EXPECT_EQ(output_channel_assignment_is_spot(c.a), c.spot) << c.token;
    EXPECT_EQ(output_channel_assignment_is_color(c.a), c.color) << c.token;
    EXPECT_EQ(output_channel_assignment_spot_index(c.a), c.spot_index) << c.token;
    EXPECT_EQ(output_channel_assignment_settings_index(c.a), c.settings_index) << c.token;
  }
}

TEST(OutputChannelAssignments, EveryTokenAndDisplayNameReadsBack) {
  LogCapture log;
  for (int v = 0; v <= 20; ++v) {
    const auto a = static_cast<A>(v);
    EXPECT_EQ(output_channel_assignment_from_string(output_channel_assignment_to_string(a)), a) << v;
    EXPECT_EQ(output_channel_assignment_from_string(output_channel_assignment_display_name(a)), a) << v;
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST(OutputChannelAssignments, LenientParsing) {
  const struct {
    const char* text;
    A expected;
  } cases[] = {
      {"LC", A::Spot5},         {"Light-Cyan", A::Spot5},  {"lightcyan", A::Spot5},   {"s5", A::Spot5},
      {"FL_Cyan", A::FlCyan},   {"fluorescent cyan", A::FlCyan}, {"Black", A::K},    {"key", A::K},
      {"Disabled", A::Off},     {"none", A::Off},          {"SPOT 7", A::Spot7},      {"ext-orange", A::Spot1},
      {"vio", A::Violet},       {"Magenta", A::M},         {"white", A::W},
  };
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_EQ(output_channel_assignment_from_string(c.text), c.expected) << c.text;
    EXPECT_TRUE(log.lines().empty()) << c.text;
  }
  for (const char* text : {"spot8", "s8", "spot0", "spot12", "s", "", "cyan2"}) {
    LogCapture log;
    EXPECT_EQ(output_channel_assignment_from_string(text), A::Off) << text;
    EXPECT_EQ(log.single_message(),
              std::string("JobSettings: unknown output_channel_assignment token '") + text + "'; using Off.");
  }
}

TEST(OutputChannelAssignments, MatchesColorName) {
  EXPECT_FALSE(output_channel_assignment_matches_color_name(A::Off, "bogus"));
  EXPECT_TRUE(output_channel_assignment_matches_color_name(A::Off, "none"));
  EXPECT_TRUE(output_channel_assignment_matches_color_name(A::Spot6, "LM"));
  EXPECT_FALSE(output_channel_assignment_matches_color_name(A::Spot6, "Light Cyan"));
}

TEST(OutputChannelMaps, SlotCountsAndDefaults) {
  const struct {
    DeviceSpec device;
    std::size_t slots;
    const char* defaults;
    const char* extended;
    bool extras;
  } cases[] = {
      {kTavik, 5, "C M Y K W", "C M Y K W", false},
      {kByhxQ3900, 10, "Y M C K W", "Y M C K Spot1 Spot2 Spot3 Spot4 W W", true},
      {kByhxQ1900, 10, "Y M C K W", "Y M C K W Off Off Off Off Off", true},
      {kSenyang, 8, "K C M Y Off Off W W", "K C M Y Off Off W W", false},
      {kWellPrint, 5, "K C M Y W", "K C M Y W", false},
      {kHosonQX300, 7, "K C M Y W Off Off", "K C M Y W Off Off", false},
      {kHosonQ1900, 6, "K C M Y W Off", "K C M Y W Off", false},
      {kHosonQ3900, 12, "K C M Y W Off", "K C M Y W Off Off Off Off Off Off Off", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(device_output_channel_slot_count(c.device), c.slots) << c.defaults;
    EXPECT_EQ(str(default_output_channel_map(c.device)), c.defaults);
    EXPECT_EQ(str(default_extended_output_channel_map(c.device)), c.extended);
    EXPECT_EQ(device_supports_extra_output_channels(c.device), c.extras) << c.defaults;
  }
  // The extended BYHX/Q3900 map does not consult the backend.
  EXPECT_EQ(str(default_extended_output_channel_map({DeviceBoard::BYHX, PrintHead::Q3900, PrinterBackend::TavikR600})),
            "Y M C K Spot1 Spot2 Spot3 Spot4 W W");
}

TEST(OutputChannelMaps, NormaliseForDevice) {
  const Map byhx12 = {A::Y, A::M, A::C, A::K, A::W, A::K, A::Spot1, A::Off, A::W, A::W, A::Off, A::Spot3};
  const struct {
    DeviceSpec device;
    Map map;
    const char* expected;
  } cases[] = {
      {kSenyang, {A::K, A::C}, "K C M Y Off Off W W"},
      {kByhxQ3900, byhx12, "Y M C K W K Spot1 Off W W Off Spot3"},
      {kHosonQ3900, {A::K, A::C, A::M, A::Y, A::W, A::Off, A::Off, A::Off}, "K C M Y W Off"},
      {kHosonQ3900, {A::K, A::C, A::M, A::Y, A::W, A::Off, A::Spot1, A::Off}, "K C M Y W Off Spot1"},
      {kHosonQ3900, {A::Off}, "Off C M Y W Off"},
      // Other boards keep trailing Off entries and unchecked values.
      {kHosonQX300, {A::K, A::K, A::M, A::Y, A::W, A::Off, A::Off, A::Off}, "K K M Y W Off Off Off"},
      {kWellPrint, {A::Spot2, static_cast<A>(40)}, "Spot2 Off M Y W"},
      {kTavik, {}, "C M Y K W"},
      {kTavik, {A::C, A::M, A::Y, A::K, A::W}, "C M Y K W"},
  };
  for (const auto& c : cases) EXPECT_EQ(str(normalize_output_channel_map(c.device, c.map)), c.expected) << str(c.map);

  for (const Map& bad : {Map{A::K, A::C, A::M, A::Y, A::W}, Map{A::C, A::M, A::Y, A::K}, Map{A::Off}}) {
    try {
      normalize_output_channel_map(kTavik, bad);
      ADD_FAILURE() << "accepted " << str(bad);
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Tavik uses fixed CMYK + W ink channels; correct Printer Settings before output.");
    }
  }
}

TEST(OutputChannelMaps, StandardOnlyAndExtraAssignments) {
  EXPECT_EQ(str(standard_output_channel_map_only(kByhxQ3900, {A::Y, A::M, A::C, A::K, A::Spot1, A::Spot2, A::W, A::W})),
            "Y M C K W");
  // Spots fall back to the default slot; a short map is padded with Off.
  EXPECT_EQ(str(standard_output_channel_map_only(kHosonQ3900, {A::Spot4, A::C})), "K C Off Off Off Off");
  EXPECT_EQ(str(standard_output_channel_map_only(kSenyang, {A::K, A::C, A::FlRed, A::Y, A::Off, A::Off, A::W, A::W,
                                                            A::Spot1})),
            "K C M Y Off Off W W");
  EXPECT_THROW(standard_output_channel_map_only(kTavik, {A::Spot1}), std::invalid_argument);

  const struct {
    DeviceSpec device;
    Map map;
    bool extra;
  } cases[] = {
      {kSenyang, {A::Spot1, A::C}, false},
      {kByhxQ3900, {A::Y, A::M, A::C, A::K, A::W, A::Off, A::K}, true},
      {kByhxQ3900, {A::Y, A::M, A::C, A::K, A::W, A::Off, A::Off}, false},
      {kByhxQ3900, {A::Y, A::FlGreen}, true},
      {kHosonQ3900, {A::K, A::C, A::M, A::Y, A::W, A::Off}, false},
      {kHosonQ3900, {A::K, A::C, A::M, A::Y, A::W, A::Off, A::W}, true},
      {kHosonQ1900, {A::K, A::C, A::M, A::Y, A::W, A::Spot3}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(output_channel_map_has_extra_assignments(c.device, c.map), c.extra) << str(c.map);
}

TEST(OutputChannelMaps, PlaneAssignments) {
  const struct {
    Map map;
    const char* planes;
  } cases[] = {
      {{}, "C M Y K W"},
      // A short map is completed with the inks it lacks, never repeating one.
      {{A::K, A::C}, "K C M Y W"},
      {{A::Y, A::M, A::C}, "Y M C K W"},
      {{A::C, A::M, A::Y, A::K, A::W, A::Off, A::Off}, "C M Y K W"},
      {{A::Off}, "Off C M Y K"},
      {{A::K, A::Off, A::C, A::Off, A::Off, A::Off}, "K Off C Off Off"},
      {{A::K, A::C, A::M, A::Y, A::Off, A::Off, A::W, A::W}, "K C M Y Off Off W W"},
      {{A::Y, A::M, A::C, A::K, A::Spot1, A::Spot2, A::Spot3, A::Spot4, A::W, A::W},
       "Y M C K Spot1 Spot2 Spot3 Spot4 W W"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(str(output_channel_plane_assignments(c.map)), c.planes) << str(c.map);
    EXPECT_EQ(output_channel_plane_count(c.map), output_channel_plane_assignments(c.map).size());
  }
}

}  // namespace
}  // namespace dtf
