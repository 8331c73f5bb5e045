#include "settings/print_modes/print_mode_catalogue.h"

#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "testing/support/test_support.h"

namespace dtf {
namespace {

using dtf::testing::LogCapture;

constexpr DeviceSpec kHosonQ3900{DeviceBoard::Hoson, PrintHead::Q3900, PrinterBackend::Board};
constexpr DeviceSpec kHosonQ1900{DeviceBoard::Hoson, PrintHead::Q1900, PrinterBackend::Board};
constexpr DeviceSpec kHosonQX300{DeviceBoard::Hoson, PrintHead::QX300, PrinterBackend::Board};
constexpr DeviceSpec kByhxQ3900{DeviceBoard::BYHX, PrintHead::Q3900, PrinterBackend::Board};
constexpr DeviceSpec kByhxQ1900{DeviceBoard::BYHX, PrintHead::Q1900, PrinterBackend::Board};
constexpr DeviceSpec kSenyangQX300{DeviceBoard::Senyang, PrintHead::QX300, PrinterBackend::Board};
constexpr DeviceSpec kSenyangQ3900{DeviceBoard::Senyang, PrintHead::Q3900, PrinterBackend::Board};
constexpr DeviceSpec kWellPrintQX300{DeviceBoard::WellPrintM1630, PrintHead::QX300, PrinterBackend::Board};
constexpr DeviceSpec kWellPrintQ1900{DeviceBoard::WellPrintM1630, PrintHead::Q1900, PrinterBackend::Board};
// Board and head do not matter once the backend is a Tavik one.
constexpr DeviceSpec kTavikR600{DeviceBoard::Senyang, PrintHead::Q1900, PrinterBackend::TavikR600};
constexpr DeviceSpec kTavikR900{DeviceBoard::BYHX, PrintHead::QX300, PrinterBackend::TavikR900};

PrintMode mode(const char* id, std::uint32_t x, std::uint32_t y, std::uint32_t passes = 1, std::int32_t depth = 2) {
  return PrintMode{id, "caller's own name", x, y, passes, depth};
}

TEST(PrintModeCatalogue, TablesPerDevice) {
  const struct {
    DeviceSpec device;
    std::size_t rows;
    const char* first_id;
    const char* last_id;
  } cases[] = {
      {kHosonQ3900, 13, "360x600_1pass", "720x3600_12pass"},
      {kHosonQ1900, 17, "q1900_360x300_1pass", "q1900_720x3600_24pass"},
      {kHosonQX300, 12, "qx300_360x360", "qx300_720x2160"},
      {kWellPrintQ1900, 8, "wellprint_m1630_qx300_360x360", "wellprint_m1630_qx300_720x1440"},
      {kSenyangQ3900, 2, "qx300_720x720", "qx300_720x1440"},
      {kByhxQ1900, 1, "byhx_q3900_720x1800_6pass", "byhx_q3900_720x1800_6pass"},
      {kTavikR600, 3, "tavik_300x600", "tavik_1200x600"},
      {kTavikR900, 3, "tavik_600x600", "tavik_1200x1200"},
  };
  for (const auto& c : cases) {
    const auto& table = supported_print_modes(c.device);
    ASSERT_EQ(table.size(), c.rows) << c.first_id;
    EXPECT_EQ(table.front().id, c.first_id);
    EXPECT_EQ(table.back().id, c.last_id);
    std::set<std::string> ids;
    for (const auto& m : table) {
      EXPECT_EQ(m.bit_depth, 2) << m.id;
      EXPECT_TRUE(ids.insert(m.id).second) << "duplicate id " << m.id;
    }
  }
  EXPECT_EQ(&supported_print_modes(), &supported_print_modes(kHosonQ3900));
  const PrintMode* odd = find_print_mode_by_id("720x3000_5pass");
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->passes, 5u);
  const PrintMode* observed = find_print_mode_by_id(kHosonQ1900, "q1900_720x900_observed");
  ASSERT_NE(observed, nullptr);
  EXPECT_EQ(*observed, (PrintMode{"q1900_720x900_observed", "720x900 (observed 5-slot)", 720, 900, 6, 2}));
}

TEST(PrintModeCatalogue, DefaultModePerDevice) {
  const struct {
    DeviceSpec device;
    PrintMode expected;
  } cases[] = {
      {kHosonQ3900, {"720x1800_6pass", "720x1800 6PASS", 720, 1800, 6, 2}},
      {kHosonQ1900, {"q1900_720x1800_observed", "720x1800 (observed 5-slot)", 720, 1800, 12, 2}},
      {kHosonQX300, {"qx300_720x720", "720x720 8PASS (QX300 standard)", 720, 720, 8, 2}},
      {kByhxQ1900, {"byhx_q3900_720x1800_6pass", "720x1800 6PASS (BYHX q3900)", 720, 1800, 6, 2}},
      {kSenyangQ3900, {"qx300_720x720", "720x720 8PASS (Senyang QX300)", 720, 720, 8, 2}},
      {kWellPrintQ1900, {"keenplotter_qx300_720x1080", "720x1080 6PASS (WellPrint / Lancelot M1630)", 720, 1080, 6, 2}},
      {kTavikR600, {"tavik_600x600", "600 x 600 dpi", 600, 600, 1, 2}},
      {kTavikR900, {"tavik_600x600", "600 x 600 dpi", 600, 600, 1, 2}},
      // Out-of-range board and head values fall back to Hoson and Q3900.
      {{static_cast<DeviceBoard>(9), static_cast<PrintHead>(7), PrinterBackend::Board},
       {"720x1800_6pass", "720x1800 6PASS", 720, 1800, 6, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(default_print_mode(c.device), c.expected) << c.expected.id;
    EXPECT_EQ(default_print_mode_id(c.device), c.expected.id);
  }
  EXPECT_EQ(default_print_mode().id, "720x1800_6pass");
  EXPECT_EQ(default_print_mode_id(), "720x1800_6pass");
  EXPECT_EQ(default_print_mode(DeviceSpec{}).id, "720x1800_6pass");
}

TEST(PrintModeCatalogue, NormaliseModeOntoDevice) {
  const struct {
    DeviceSpec device;
    PrintMode mode;
    const char* expected_id;
    const char* expected_name;
  } cases[] = {
      {kHosonQ1900, mode("720x1800_6pass", 720, 1800, 6), "q1900_720x1800_observed", "720x1800 (observed 5-slot)"},
      {kHosonQX300, mode("720x1800_6pass", 720, 1800, 6), "qx300_720x720", "720x720 8PASS (QX300 standard)"},
      {kSenyangQX300, mode("qx300_720x720", 720, 720, 8), "qx300_720x720", "720x720 8PASS (Senyang QX300)"},
      {kTavikR900, mode("tavik_300x600", 300, 600), "tavik_600x600", "600 x 600 dpi"},
      {kTavikR900, mode("tavik_1200x600", 1, 1), "tavik_1200x600", "1200 x 600 dpi"},
      // Passes are not compared; bit depth is.
      {kHosonQ3900, mode("mine", 360, 1200, 9), "360x1200_2pass", "360x1200 2PASS"},
      {kHosonQ3900, mode("mine", 360, 1200, 2, 1), "720x1800_6pass", "720x1800 6PASS"},
      {kHosonQ3900, mode("", 0, 0, 0), "720x1800_6pass", "720x1800 6PASS"},
      // Ids match byte for byte only.
      {kHosonQ3900, mode("720X1800_6PASS", 1, 1), "720x1800_6pass", "720x1800 6PASS"},
  };
  for (const auto& c : cases) {
    const PrintMode result = normalize_print_mode_for_device(c.device, c.mode);
    EXPECT_EQ(result.id, c.expected_id) << c.mode.id;
    EXPECT_EQ(result.display_name, c.expected_name) << c.mode.id;
    EXPECT_EQ(result, *find_print_mode_by_id(c.device, result.id));
  }
}

TEST(PrintModeCatalogue, DeviceSupportsMode) {
  const struct {
    DeviceSpec device;
    PrintMode mode;
    bool supported;
  } cases[] = {
      {kTavikR600, mode("tavik_600x600", 600, 600, 7, 1), true},  // passes and depth ignored
      {kTavikR600, mode("tavik_600x600", 1200, 600), false},
      {kTavikR900, mode("tavik_600x600", 1200, 600), false},
      {kTavikR900, mode("tavik_300x600", 300, 600), false},
      {kByhxQ3900, mode("byhx_q3900_720x1800_6pass", 1, 1), true},  // numbers not compared
      {kByhxQ3900, mode("720x1800_6pass", 720, 1800, 6), false},
      {kSenyangQX300, mode("qx300_720x1440", 720, 1440, 16), true},
      {kSenyangQX300, mode("qx300_360x360", 360, 360, 2), false},
      {kSenyangQ3900, mode("qx300_720x720", 720, 720, 8), false},
      {kWellPrintQX300, mode("keenplotter_qx300_720x1080", 720, 1080, 6), true},
      {kWellPrintQ1900, mode("keenplotter_qx300_720x1080", 720, 1080, 6), false},
      {kHosonQX300, mode("anything", 720, 720, 3), true},
      {kHosonQX300, mode("anything", 720, 720, 3, 1), false},
      {kHosonQX300, mode("qx300_360x360", 1, 1), true},
      {kHosonQX300, mode("720x1800_6pass", 720, 1800, 6), false},
      {kHosonQ1900, mode("x", 360, 2100, 1), true},
      {kHosonQ1900, mode("x", 360, 2000, 1), false},
      {kHosonQ3900, mode("720x1800_6pass", 720, 1800, 6), true},
      {kHosonQ3900, mode("x", 720, 720, 8), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(device_supports_print_mode(c.device, c.mode), c.supported)
        << c.mode.id << " board " << static_cast<int>(c.device.board) << " head " << static_cast<int>(c.device.head);
  }
  // A Senyang or WellPrint board with another head supports nothing, though
  // its table is still listed.
  for (const auto& device : {kSenyangQ3900, kWellPrintQ1900}) {
    ASSERT_FALSE(supported_print_modes(device).empty());
    for (const auto& m : supported_print_modes(device)) EXPECT_FALSE(device_supports_print_mode(device, m));
  }
}

TEST(PrintModeCatalogue, KnownIdsAndLookups) {
  for (const char* id : {"qx300_720x1440", "byhx_q3900_720x1800_6pass", "keenplotter_qx300_720x1080",
                         "q1900_360x300_1pass", "360x600_1pass"}) {
    EXPECT_TRUE(is_known_print_mode_id(id)) << id;
  }
  for (const char* id : {"tavik_600x600", "720x1800 6PASS", "", "720x1800_6PASS"}) {
    EXPECT_FALSE(is_known_print_mode_id(id)) << id;
  }
  EXPECT_EQ(find_print_mode_by_id("q1900_360x300_1pass"), nullptr);  // standard table only
  EXPECT_EQ(find_print_mode_by_id(kTavikR600, "tavik_1200x1200"), nullptr);
  ASSERT_NE(find_print_mode_by_id(kTavikR900, "tavik_1200x1200"), nullptr);
}

TEST(PrintModeCatalogue, OutputFileExtension) {
  const struct {
    DeviceSpec device;
    const char* extension;
  } cases[] = {
      {kByhxQ1900, ".prn"},       {kByhxQ3900, ".prt"},    {kHosonQ3900, ".prt"},  {kHosonQ1900, ".prn"},
      {kHosonQX300, ".prt"},      {kSenyangQX300, ".prt"}, {kWellPrintQX300, ".prn"}, {kTavikR600, ".prn"},
      {{DeviceBoard::Hoson, PrintHead::Q3900, PrinterBackend::TavikR900}, ".prn"},
  };
  for (const auto& c : cases) EXPECT_EQ(output_file_extension(c.device), c.extension);
}

TEST(PrintModeCatalogue, TavikDevicesAndModels) {
  EXPECT_FALSE(is_tavik_device(kHosonQ3900));
  EXPECT_TRUE(is_tavik_device(kTavikR600));
  EXPECT_EQ(tavik_model(kTavikR600), tavik::Model::r600);
  EXPECT_EQ(tavik_model(kTavikR900), tavik::Model::r900);
  try {
    tavik_model(kByhxQ3900);
    FAIL() << "expected a throw";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "The selected printer is not a Tavik R-series device.");
  }
}

TEST(PrintModeCatalogue, HeadAndBoardTokens) {
  for (int v = 0; v <= 2; ++v) {
    const auto head = static_cast<PrintHead>(v);
    EXPECT_EQ(print_head_from_string(print_head_to_string(head)), head);
  }
  for (int v = 0; v <= 3; ++v) {
    const auto board = static_cast<DeviceBoard>(v);
    EXPECT_EQ(device_board_from_string(device_board_to_string(board)), board);
  }
  EXPECT_STREQ(print_head_to_string(static_cast<PrintHead>(3)), "q3900");
  EXPECT_STREQ(device_board_to_string(static_cast<DeviceBoard>(-1)), "Hoson");
  EXPECT_EQ(print_head_from_string("Q-1900"), PrintHead::Q1900);
  EXPECT_EQ(device_board_from_string("Keen-Plotter"), DeviceBoard::WellPrintM1630);
  EXPECT_EQ(device_board_from_string("M1630"), DeviceBoard::WellPrintM1630);
  {
    LogCapture log;
    EXPECT_EQ(print_head_from_string(""), PrintHead::Q3900);
    EXPECT_EQ(log.single_message(), "JobSettings: unknown print_head token ''; using q3900.");
  }
  {
    LogCapture log;
    EXPECT_EQ(device_board_from_string("Hoson 2"), DeviceBoard::Hoson);
    EXPECT_EQ(log.single_message(), "JobSettings: unknown device_board token 'Hoson 2'; using Hoson.");
  }
}

}  // namespace
}  // namespace dtf
