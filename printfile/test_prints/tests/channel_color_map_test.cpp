#include "printfile/test_prints/channel_color_map.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "rip/board_file/print_file_inspector.h"
#include "testing/rip/print_file_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::error_of;
using A = OutputChannelAssignment;
using testing::TempDir;

JobSettings job_for(DeviceBoard board, PrintHead head) {
  JobSettings job;
  job.device = DeviceSpec{board, head, PrinterBackend::Board};
  job.print_mode = default_print_mode(job.device);
  return job;
}

// Small squares keep the maps small: at 720 x 1800 dpi 0.3 cm is 85 x 213
// pixels, gap and margins 28 px across and 71 px down.
const ChannelColorMapOptions kSmall{0.3, 0.1, 0.1};

std::uint64_t count_level(const DropMap& map, const ChannelColorMapSquare& s, std::uint8_t level) {
  std::uint64_t n = 0;
  for (std::uint32_t y = s.top; y < s.top + s.height; ++y) {
    for (std::uint32_t x = s.left; x < s.left + s.width; ++x) n += map.row(y)[x] == level;
  }
  return n;
}

TEST(ChannelColorMap, PhysicalSlotMapPerDevice) {
  EXPECT_EQ(channel_color_map_physical_slot_map({DeviceBoard::Hoson, PrintHead::Q3900, PrinterBackend::Board}),
            (std::vector<A>{A::C, A::M, A::Y, A::K, A::W, A::Spot1, A::Spot2, A::Spot3, A::Spot4, A::Spot5, A::Spot6,
                            A::Spot7}));
  EXPECT_EQ(channel_color_map_physical_slot_map({DeviceBoard::Hoson, PrintHead::QX300, PrinterBackend::Board}).size(),
            7u);
  EXPECT_EQ(channel_color_map_physical_slot_map({DeviceBoard::BYHX, PrintHead::Q3900, PrinterBackend::Board}).size(),
            10u);
  EXPECT_EQ(error_of([] {
              channel_color_map_physical_slot_map({DeviceBoard::Senyang, PrintHead::Q3900, PrinterBackend::Board});
            }),
            "Channel color map: Senyang QX300 protocol requires exactly 8 physical slots");
  EXPECT_EQ(error_of([] {
              channel_color_map_physical_slot_map(
                  {DeviceBoard::WellPrintM1630, PrintHead::Q1900, PrinterBackend::Board});
            }),
            "Channel color map: WellPrint / Lancelot M1630 QX300 protocol requires exactly 5 physical slots");
}

TEST(ChannelColorMap, EachSquareIsPrintedOnlyByItsSlot) {
  const JobSettings job = job_for(DeviceBoard::Hoson, PrintHead::Q3900);
  ASSERT_EQ(job.print_mode.x_dpi, 720u);
  ASSERT_EQ(job.print_mode.y_dpi, 1800u);
  const ChannelColorMapData data = build_channel_color_map_data(job, kSmall);
  ASSERT_EQ(data.squares.size(), 12u);
  ASSERT_EQ(data.drop_maps.size(), 12u);
  // Same margin in centimetres, different in pixels across and down.
  EXPECT_EQ(data.squares[0].left, 28u);
  EXPECT_EQ(data.squares[0].top, 71u);
  EXPECT_EQ(data.squares[0].width, 85u);
  EXPECT_EQ(data.squares[0].height, 213u);
  EXPECT_EQ(data.squares[4].left, 28u + 4 * (85 + 28));
  EXPECT_EQ(data.drop_maps[0].width, 12u * 85 + 11 * 28 + 2 * 28);
  EXPECT_EQ(data.drop_maps[0].height, 213u + 2 * 71);

  const ChannelColorMapSquare& fifth = data.squares[4];
  EXPECT_EQ(data.slot_assignments[4], A::W);
  const std::uint64_t area = std::uint64_t{fifth.width} * fifth.height;
  const std::uint64_t large = count_level(data.drop_maps[4], fifth, 3);
  const std::uint64_t cut = count_level(data.drop_maps[4], fifth, 0);
  EXPECT_EQ(large + cut, area);
  EXPECT_GT(cut, area / 50);  // the number is cut out
  EXPECT_LT(cut, area / 3);
  for (std::size_t slot = 0; slot < 12; ++slot) {
    if (slot != 4) {
      EXPECT_EQ(count_level(data.drop_maps[slot], fifth, 0), area) << slot;
    }
  }
  // Nothing outside the squares.
  std::uint64_t total = 0;
  for (std::uint8_t v : data.drop_maps[4].data) total += v != 0;
  EXPECT_EQ(total, large);
}

TEST(ChannelColorMap, NumbersAreMirroredAndShrunkForTwoDigits) {
  const JobSettings job = job_for(DeviceBoard::Hoson, PrintHead::Q3900);
  const ChannelColorMapOptions options{2.0, 0.4, 0.5};
  const ChannelColorMapData data = build_channel_color_map_data(job, options);
  // The stem of "1" stands at x = 0.48 of its glyph; mirrored in a one-digit
  // number (0.82 units wide) it lies at 0.34.
  const auto pixel = [&](std::size_t slot, double unit_x, double unit_y, double text_units) {
    const ChannelColorMapSquare& s = data.squares[slot];
    const double unit_cm = std::min(0.8 * 2.0 / 1.45, 0.82 * 2.0 / text_units);
    const double px = unit_cm / 2.54 * 720, py = unit_cm / 2.54 * 1800;
    const double left = s.left + (s.width - text_units * px) / 2;
    const double top = s.top + (s.height - 1.45 * py) / 2;
    return data.drop_maps[slot].row(static_cast<std::uint32_t>(top + unit_y * py))[static_cast<std::uint32_t>(
        left + unit_x * px)];
  };
  EXPECT_EQ(pixel(0, 0.34, 0.75, 0.82), 0);
  EXPECT_EQ(pixel(0, 0.48, 0.75, 0.82), 3);
  // "12": 1.78 units wide; the "1" comes last on the film, its stem at
  // 1.78 - 0.48 = 1.30, and the number is scaled to 82 % of the width.
  EXPECT_EQ(pixel(11, 1.30, 0.75, 1.78), 0);
  EXPECT_EQ(pixel(11, 0.48, 0.75, 1.78), 3);
  const ChannelColorMapSquare& s12 = data.squares[11];
  const ChannelColorMapSquare& s1 = data.squares[0];
  EXPECT_LT(count_level(data.drop_maps[11], s12, 0), 2 * count_level(data.drop_maps[0], s1, 0) + s12.width * 4);
}

TEST(ChannelColorMap, SizeRefusals) {
  const JobSettings job = job_for(DeviceBoard::Hoson, PrintHead::Q3900);
  EXPECT_EQ(error_of([&] { build_channel_color_map_data(job, {0.3, 0.0, 0.1}); }),
            "Channel color map: invalid horizontal gap");
  EXPECT_EQ(error_of([&] { build_channel_color_map_data(job, {0.3, 0.0001, 0.1}); }),
            "Channel color map: horizontal gap overflow");
  EXPECT_EQ(error_of([&] { build_channel_color_map_data(job, {std::nan(""), 0.1, 0.1}); }),
            "Channel color map: invalid square width");
  EXPECT_EQ(error_of([&] { build_channel_color_map_data(job, {0.3, 0.1, -1.0}); }),
            "Channel color map: invalid horizontal margin");
  EXPECT_EQ(error_of([&] { build_channel_color_map_data(job, {2e6, 0.1, 0.1}); }),
            "Channel color map: output dimensions overflow");
  // Within 32 bits but beyond what one drop map may hold.
  EXPECT_EQ(error_of([&] { build_channel_color_map_data(job, {1e6, 0.1, 0.1}); }),
            "DropMap: allocation exceeds 2 GiB cap");
}

TEST(ChannelColorMap, PrintFileHasOneSlotPerSquareBottomMarginFirst) {
  TempDir dir;
  for (const auto& [board, head, slots] : {std::tuple{DeviceBoard::Hoson, PrintHead::Q3900, 12u},
                                           std::tuple{DeviceBoard::BYHX, PrintHead::Q3900, 10u},
                                           std::tuple{DeviceBoard::Senyang, PrintHead::QX300, 8u}}) {
    const JobSettings job = job_for(board, head);
    const std::string path = (dir / "map.prt").string();
    write_channel_color_map_print_file(job, path, kSmall);
    const PrintFileBodyInspection body = inspect_print_file_body(path, 1);
    ASSERT_TRUE(body.stats_valid) << body.body_error;
    EXPECT_TRUE(body.row_cycle_layout_valid);
    EXPECT_EQ(body.inspection.channels, slots);
    // The first cycle in the file is the bottom margin row: no ink.
    for (const auto& slot_bytes : body.first_row_cycle_slots) {
      EXPECT_EQ(std::count(slot_bytes.begin(), slot_bytes.end(), 0), static_cast<long>(slot_bytes.size()));
    }
    // Every slot prints, and no two slots print the same thing.
    for (const auto& slot : body.slots) EXPECT_NE(slot.occupancy, "zero") << slot.slot;
    EXPECT_TRUE(find_duplicate_slot_pairs(body, 1.0, 0.0).empty());
  }
}

}  // namespace
}  // namespace dtf
