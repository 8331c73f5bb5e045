// The conversion analysis of board print files (hand-made and written by
// the HosonWriter) and Tavik PRN files (written by the test encoder).

#include "printfile/analysis/print_file_conversion_analysis.h"

#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "printfile/analysis/conversion_analysis_internal.h"
#include "rip/board_file/hoson_writer.h"
#include "rip/board_file/writer_profile.h"
#include "testing/fixtures/tavik_prn_fixtures.h"
#include "testing/rip/print_file_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::TavikEncodeOptions;
using testing::TavikPlanes;
using testing::TempDir;

constexpr auto board_file = testing::board_print_file_bytes;

std::vector<std::string> names_of(const PrintFileConversionAnalysis& a) {
  std::vector<std::string> names;
  for (const auto& s : a.slots) names.push_back(s.name);
  return names;
}

class ConversionAnalysis : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    testing::write_file(path, bytes);
    return path;
  }
  TempDir dir_;
};

TEST_F(ConversionAnalysis, TwelveSlotHosonFileCountsEveryPixelOnce) {
  const auto level = [](std::uint32_t s, std::uint32_t x, std::uint32_t y) {
    return static_cast<std::uint8_t>((x * 7 + y * 3 + s) % 5 % 4);
  };
  const std::string path = write("twelve.prt", board_file(0x5555, 13, 6, 12, level));
  const PrintFileConversionAnalysis a = analyze_print_file_dots(path, {});
  ASSERT_EQ(a.error, "");
  EXPECT_TRUE(a.dots_analyzed);
  EXPECT_FALSE(a.tavik_prn);
  EXPECT_EQ(a.format, "Hoson PRT/PRN");
  EXPECT_EQ(a.row_cycle_bytes, 5u * 12u);
  EXPECT_EQ(names_of(a), (std::vector<std::string>{"K", "C", "M", "Y", "Orange", "Green", "Blue", "Red", "W",
                                                   "Slot 10", "Slot 11", "Slot 12"}));
  for (const PrintFileDotStats& s : a.slots) {
    std::array<std::uint64_t, 4> expected{};
    for (std::uint32_t y = 0; y < 6; ++y) {
      for (std::uint32_t x = 0; x < 13; ++x) ++expected[level(s.slot, x, y)];
    }
    EXPECT_EQ(s.total_pixels, 78u);
    EXPECT_EQ(s.zero_dots + s.s_dots + s.m_dots + s.l_dots, s.total_pixels);
    EXPECT_EQ(s.zero_dots, expected[0]) << s.slot;
    EXPECT_EQ(s.s_dots, expected[1]) << s.slot;
    EXPECT_EQ(s.m_dots, expected[2]) << s.slot;
    EXPECT_EQ(s.l_dots, expected[3]) << s.slot;
    EXPECT_TRUE(s.export_by_default);
  }
}

TEST_F(ConversionAnalysis, SlotNamesFollowBoardAndSlotCount) {
  struct Case {
    std::uint32_t magic;
    std::uint32_t channels;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {0x5555, 6, {"K", "C", "M", "Y", "W", "Off"}},
      {0x5555, 7, {"K", "C", "M", "Y", "W", "Off", "Slot 7"}},
      {kByhxPrintFileMagic, 5, {"Y", "M", "C", "K", "W"}},
      {kByhxPrintFileMagic, 10, {"Y", "M", "C", "K", "Orange", "Green", "Blue", "Red", "W", "W"}},
      {kByhxPrintFileMagic, 8, {"Slot 1", "Slot 2", "Slot 3", "Slot 4", "Slot 5", "Slot 6", "Slot 7", "Slot 8"}},
      {0x1234, 2, {"K", "C"}},
  };
  for (const Case& c : cases) {
    const std::string path = write("names.prt", board_file(c.magic, 5, 2, c.channels, [](auto, auto, auto) { return 0; }));
    const PrintFileConversionAnalysis a = inspect_print_file_header_for_conversion(path, {});
    ASSERT_EQ(a.error, "") << c.channels;
    EXPECT_EQ(names_of(a), c.names) << c.channels;
  }
  const std::string path = write("odd.prt", board_file(0x1234, 5, 2, 2, [](auto, auto, auto) { return 1; }));
  EXPECT_EQ(inspect_print_file_header_for_conversion(path, {}).format, "Unknown 48-byte PRT/PRN (magic 0x1234)");
  EXPECT_EQ(inspect_print_file_header_for_conversion(write("short.prt", "ab"), {}).format,
            "Unknown 48-byte PRT/PRN (magic 0x0)");
}

TEST_F(ConversionAnalysis, HeaderProblemsStopTheAnalysis) {
  const auto header = [](std::uint32_t width, std::uint32_t height, std::uint32_t stride, std::uint32_t channels,
                         std::size_t body) {
    return testing::print_file_bytes(testing::standard_header(width, height, stride, channels), std::string(body, '\0'));
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {"too short", "0123", "file is smaller than 48-byte header"},
      {"body mismatch", header(8, 2, 2, 2, 7), "body size does not match header"},
      {"zero width", header(0, 2, 2, 2, 8), "header contains zero width, height, stride, or channel count"},
      {"zero height", header(8, 0, 2, 2, 0), "header contains zero width, height, stride, or channel count"},
      {"65 channels", header(4, 1, 1, 65, 65), "channel count exceeds converter safety limit"},
      {"stride too small", header(9, 1, 2, 1, 2), "stride is too small for 2bpp image width"},
  };
  for (const Case& c : cases) {
    const PrintFileConversionAnalysis a = analyze_print_file_dots(write("bad.prt", c.bytes), {});
    EXPECT_EQ(a.error, c.error) << c.name;
    EXPECT_TRUE(a.slots.empty()) << c.name;
    EXPECT_FALSE(a.dots_analyzed) << c.name;
  }
  const PrintFileConversionAnalysis missing = inspect_print_file_header_for_conversion((dir_ / "none.prt").string(), {});
  EXPECT_EQ(missing.error.rfind("cannot stat file: ", 0), 0u) << missing.error;

  // A row cycle above 512 MiB, in a sparse file that really is that long.
  const std::string huge = write("huge.prt", testing::print_file_bytes(testing::standard_header(4, 1, 1u << 24, 33), ""));
  std::filesystem::resize_file(huge, 48 + (std::uint64_t{1} << 24) * 33);
  EXPECT_EQ(analyze_print_file_dots(huge, {}).error, "row-cycle size exceeds converter safety limit");
}

TEST_F(ConversionAnalysis, ExplicitTavikModelNeedsATavikFile) {
  const std::string path = write("board.prt", board_file(0x5555, 5, 2, 6, [](auto, auto, auto) { return 2; }));
  EXPECT_EQ(inspect_print_file_header_for_conversion(path, {.model = 2}).error,
            "Explicit Tavik model selected for a file without a recognized Tavik header");
  EXPECT_EQ(inspect_print_file_header_for_conversion(path, {.model = 0}).error, "");
}

TEST_F(ConversionAnalysis, RatiosAndDefaultExportFollowTheDotCount) {
  // Slot 0: 300 small and 100 large drops out of 1200 pixels; slot 1 empty.
  const auto level = [](std::uint32_t s, std::uint32_t x, std::uint32_t y) -> std::uint8_t {
    if (s != 0) return 0;
    const std::uint32_t i = y * 40 + x;
    return i < 300 ? 1 : i < 400 ? 3 : 0;
  };
  const std::string path = write("ratios.prt", board_file(0x5555, 40, 30, 2, level));
  const PrintFileConversionAnalysis header = inspect_print_file_header_for_conversion(path, {});
  ASSERT_EQ(header.error, "");
  EXPECT_FALSE(header.dots_analyzed);
  for (const auto& channel : default_print_file_export_channels(header)) EXPECT_TRUE(channel.enabled);

  const PrintFileConversionAnalysis a = analyze_print_file_dots(path, {});
  ASSERT_EQ(a.error, "");
  EXPECT_DOUBLE_EQ(a.slots[0].nonzero_ratio, 400.0 / 1200.0);
  EXPECT_DOUBLE_EQ(a.slots[0].equivalent_coverage, (85.0 * 300 + 255.0 * 100) / (255.0 * 1200));
  EXPECT_NEAR(a.slots[0].equivalent_coverage, 1.0 / 6.0, 1e-12);
  EXPECT_EQ(a.slots[1].nonzero_ratio, 0.0);
  const auto channels = default_print_file_export_channels(a);
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_TRUE(channels[0].enabled);
  EXPECT_FALSE(channels[1].enabled);
  EXPECT_EQ(channels[1].name, "C");
}

TEST(CountPackedDots, PartialLastByteCountsOnlyPixelsInsideTheWidth) {
  // Five pixels: 3 0 2 1 | 2, then pixels beyond the width that must not count.
  const std::uint8_t packed[] = {0xC9, 0xBF};
  PrintFileDotStats stats;
  print_file_analysis::count_packed_dots(packed, 5, stats);
  EXPECT_EQ(stats.zero_dots, 1u);
  EXPECT_EQ(stats.s_dots, 1u);
  EXPECT_EQ(stats.m_dots, 2u);
  EXPECT_EQ(stats.l_dots, 1u);
}

TEST(MaxOutputWidth, NarrowsOnlyTavikFilesWithTallPixels) {
  PrintFileConversionAnalysis a;
  a.tavik_prn = true;
  a.width = 9601;
  a.x_dpi = 1200;
  a.y_dpi = 600;
  EXPECT_EQ(print_file_max_output_width(a, true), 4801u);  // 4800.5 rounds away from zero
  EXPECT_EQ(print_file_max_output_width(a, false), 9601u);
  a.width = 1;
  EXPECT_EQ(print_file_max_output_width(a, true), 1u);
  a.width = 9601;
  a.x_dpi = 600;
  EXPECT_EQ(print_file_max_output_width(a, true), 9601u);
  a.tavik_prn = false;
  a.x_dpi = 1440;
  a.y_dpi = 720;
  EXPECT_EQ(print_file_max_output_width(a, true), 9601u);
}

TEST_F(ConversionAnalysis, TavikPrnCountsMatchTheEncodedPlanes) {
  TavikPlanes planes(29, 14);
  std::mt19937 random(5);
  for (int p = 0; p < 4; ++p) {  // white stays empty
    for (auto& v : planes.levels[p]) v = static_cast<std::uint8_t>(random() % 4);
  }
  const std::string path = write("page.prn", testing::encode_tavik_prn(planes, TavikEncodeOptions{.band_rows = 4}));
  const PrintFileConversionAnalysis a = analyze_print_file_dots(path, {});
  ASSERT_EQ(a.error, "");
  EXPECT_TRUE(a.tavik_prn);
  EXPECT_EQ(a.format, "Tavik TVR Raster");
  EXPECT_EQ(names_of(a), (std::vector<std::string>{"C", "M", "Y", "K", "W"}));
  EXPECT_EQ(a.width, 29u);
  EXPECT_EQ(a.height, 14u);
  EXPECT_EQ(a.stride, 8u);
  EXPECT_EQ(a.channels, 5u);
  EXPECT_EQ(a.row_cycle_bytes, 40u);
  EXPECT_TRUE(a.header_valid && a.body_matches);
  EXPECT_EQ(a.expected_body_size, a.actual_body_size);
  EXPECT_EQ(a.file_size, std::filesystem::file_size(path));
  for (int p = 0; p < 5; ++p) {
    std::array<std::uint64_t, 4> expected{};
    for (std::uint8_t v : planes.levels[p]) ++expected[v];
    const PrintFileDotStats& s = a.slots[p];
    EXPECT_EQ(s.zero_dots, expected[0]);
    EXPECT_EQ(s.s_dots, expected[1]);
    EXPECT_EQ(s.m_dots, expected[2]);
    EXPECT_EQ(s.l_dots, expected[3]);
    EXPECT_EQ(s.export_by_default, p != 4);
  }

  const TavikPrnDecodeOptions r600{.model = 1, .factory_calibration = 1, .image_width = 29, .image_height = 14};
  const std::string r600_path =
      write("r600.prn", testing::encode_tavik_prn(planes, TavikEncodeOptions{.x_dpi = 600, .r600 = true}));
  const PrintFileConversionAnalysis b = analyze_print_file_dots(r600_path, r600);
  ASSERT_EQ(b.error, "");
  EXPECT_EQ(b.format, "Tavik R600 / R607 RC51 v2.4");
  for (int p = 0; p < 5; ++p) EXPECT_EQ(b.slots[p].l_dots, a.slots[p].l_dots);
}

TEST_F(ConversionAnalysis, DecoderFailuresEmptyTheSlots) {
  TavikPlanes planes(8, 4);
  planes.at(0, 1, 1) = 3;
  std::string bytes = testing::encode_tavik_prn(planes, TavikEncodeOptions{.rle = false});
  // Inspection fails: the job is cut before its end.
  const PrintFileConversionAnalysis cut = inspect_print_file_header_for_conversion(
      write("cut.prn", bytes.substr(0, bytes.size() - 12)), {});
  EXPECT_NE(cut.error.find("Tavik TVR at byte "), std::string::npos) << cut.error;
  EXPECT_TRUE(cut.slots.empty());
  EXPECT_TRUE(cut.tavik_prn);

  // The dot count fails: a second cyan record on the same pixel.
  testing::tvr::Writer w;
  w.job_start().units(1, 1, 1, 2400).resolution(2400, 4, 4).paper(16, 8).dot_control();
  w.record(testing::tvr::kCyan, {0xC0}, 1, false).cr().record(testing::tvr::kCyan, {0x40}, 1, false).job_end();
  const PrintFileConversionAnalysis clash = analyze_print_file_dots(write("clash.prn", w.bytes), {});
  EXPECT_NE(clash.error.find("overlapping dots in the same ink channel"), std::string::npos) << clash.error;
  EXPECT_TRUE(clash.slots.empty());
  EXPECT_FALSE(clash.dots_analyzed);
  EXPECT_EQ(clash.width, 4u);  // the geometry stays
}

// Drop maps through the HosonWriter: each slot's counts per level are those
// of the drop map the writer routed to it.
TEST_F(ConversionAnalysis, WriterRoundTripGivesTheDropMapCountsPerSlotAndLevel) {
  using A = OutputChannelAssignment;
  struct Case {
    const char* name;
    DeviceSpec device;
  };
  const Case cases[] = {
      {"Hoson Q3900", testing::board_device(DeviceBoard::Hoson, PrintHead::Q3900)},
      {"Hoson QX300", testing::board_device(DeviceBoard::Hoson, PrintHead::QX300)},
      {"Senyang", testing::board_device(DeviceBoard::Senyang, PrintHead::QX300)},
      {"BYHX", testing::board_device(DeviceBoard::BYHX, PrintHead::Q3900)},
      {"WellPrint", testing::board_device(DeviceBoard::WellPrintM1630, PrintHead::QX300)},
  };
  std::mt19937 random(11);
  for (const Case& c : cases) {
    std::vector<DropMap> maps;
    for (int ink = 0; ink < 5; ++ink) {
      DropMap map{61, 17, {}};
      map.allocate();
      for (std::uint32_t y = 0; y < 17; ++y) {
        for (std::uint32_t x = 0; x < 61; ++x) map.row(y)[x] = static_cast<std::uint8_t>(random() % (ink + 2) % 4);
      }
      maps.push_back(std::move(map));
    }
    HosonWriter writer;
    writer.set_device(c.device);
    const std::string path = (dir_ / "writer.prt").string();
    writer.write_dropmaps(maps, path);

    const PrintFileConversionAnalysis a = analyze_print_file_dots(path, {});
    ASSERT_EQ(a.error, "") << c.name;
    const std::vector<A> map = normalize_output_channel_map(c.device, writer.channel_map);
    ASSERT_EQ(a.slots.size(), a.channels) << c.name;
    for (const PrintFileDotStats& s : a.slots) {
      std::array<std::uint64_t, 4> expected{};
      const int index = s.slot < map.size() ? resolve_dropmap_index(map[s.slot], maps) : -1;
      if (index < 0) {
        expected[0] = 61u * 17u;
      } else {
        for (std::uint8_t v : maps[index].data) ++expected[v];
      }
      EXPECT_EQ(s.zero_dots, expected[0]) << c.name << " slot " << s.slot;
      EXPECT_EQ(s.s_dots, expected[1]) << c.name << " slot " << s.slot;
      EXPECT_EQ(s.m_dots, expected[2]) << c.name << " slot " << s.slot;
      EXPECT_EQ(s.l_dots, expected[3]) << c.name << " slot " << s.slot;
    }
  }
}

}  // namespace
}  // namespace dtf
