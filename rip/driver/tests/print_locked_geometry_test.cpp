#include <gtest/gtest.h>

#include "core/foundation/fnv1a.h"
#include "rip/driver/print_locked_geometry.h"
#include "rip/driver/tests/driver_test_support.h"

namespace dtf {
namespace {

using namespace print_locked;
using testing::text_of_thrown;

TEST(PrintLockedGeometry, OriginPulledBackOnlyForPlacementsThatFit) {
  // Source 300, device 720: 10 source px of a 100 px sheet at x = 90 map to
  // 216 + 24 device px; a sheet of 239 device px puts the rounded origin 1 past.
  EXPECT_EQ(placement_device_origin(90, 10, 100, 24, 239, 300, 720), 215);
  EXPECT_EQ(placement_device_origin(90, 10, 100, 24, 240, 300, 720), 216);
  EXPECT_EQ(placement_device_origin(91, 10, 100, 24, 239, 300, 720), 218);  // does not fit: kept
  EXPECT_EQ(placement_device_origin(-5, 10, 100, 24, 240, 300, 720), -12);
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([] { placement_device_origin(0, 1, 1, 1, 1, 0, 720); }),
            "PrintLockedDropMapPipeline: invalid signed device mapping");
}

TEST(PrintLockedGeometry, BlocksCoverTheDeviceRowsWithoutGaps) {
  const auto blocks = split_blocks(301, 300, 1200, 100, "zero");
  ASSERT_EQ(blocks.size(), 4u);
  const std::uint32_t expected[4][4] = {{0, 100, 0, 400}, {100, 100, 400, 400}, {200, 100, 800, 400}, {300, 1, 1200, 4}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(blocks[i].source_row, expected[i][0]);
    EXPECT_EQ(blocks[i].source_rows, expected[i][1]);
    EXPECT_EQ(blocks[i].device_row, expected[i][2]);
    EXPECT_EQ(blocks[i].device_rows, expected[i][3]);
  }
  // Below the source resolution a one-row block can round to no device row.
  EXPECT_EQ(text_of_thrown<std::runtime_error>(
                [] { split_blocks(10, 300, 100, 1, "PrintLockedDropMapPipeline: source block maps to zero device rows"); }),
            "PrintLockedDropMapPipeline: source block maps to zero device rows");
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([] { split_blocks(10, 300, 0, 1, "zero"); }),
            "PrintLockedDropMapPipeline: invalid source/device mapping");
}

TEST(PrintLockedGeometry, MaskPhaseIsTheKeyHashSplitInHalves) {
  const std::uint64_t h = fnv1a64("key");
  const RipEngine::MaskPhase phase = mask_phase_for_key("key");
  EXPECT_EQ(phase.x_offset, static_cast<std::int64_t>(h & 0xFFFFFFFFu));
  EXPECT_EQ(phase.y_offset, static_cast<std::int64_t>(h >> 32));
  EXPECT_EQ(quoted_key_text("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_NE(quoted_key_text("a\"|"), quoted_key_text("a|\""));
}

TEST(PrintLockedGeometry, ConnectionToleranceIsTwiceThePadAndFour) {
  EXPECT_EQ(ink_connection_tolerance_px(0), 4u);
  EXPECT_EQ(ink_connection_tolerance_px(1), 6u);
  EXPECT_EQ(ink_connection_tolerance_px(3), 10u);
  EXPECT_EQ(ink_connection_tolerance_px(2147483645u), 4294967294u);
  EXPECT_EQ(ink_connection_tolerance_px(2147483646u), 4294967295u);
  EXPECT_EQ(ink_connection_tolerance_px(4294967295u), 4294967295u);  // saturates instead of wrapping to 2
}

TEST(PrintLockedGeometry, InkConnectionTolerance) {
  const std::uint32_t v = 6;
  const std::vector<InkSpanRow> a = {{{0, 10}}};
  const std::vector<InkSpanRow> b = {{{0, 5}}};
  // Horizontal: a gap of v empty columns separates, v - 1 connects.
  EXPECT_FALSE(ink_spans_connected(a, 0, 0, b, 10 + v, 0, v, {}));
  EXPECT_TRUE(ink_spans_connected(a, 0, 0, b, 10 + v - 1, 0, v, {}));
  // Vertical: rows v apart connect, v + 1 apart do not.
  EXPECT_TRUE(ink_spans_connected(a, 0, 0, b, 2, v, v, {}));
  EXPECT_FALSE(ink_spans_connected(a, 0, 0, b, 2, v + 1, v, {}));
  // Empty rows never connect.
  const std::vector<InkSpanRow> blank(3);
  EXPECT_FALSE(ink_spans_connected(blank, 0, 0, a, 0, 0, v, {}));
  int checks = 0;
  ink_spans_connected(std::vector<InkSpanRow>(600), 0, 0, a, 0, 0, v, [&] { ++checks; });
  EXPECT_EQ(checks, 3);  // rows 0, 256 and 512
}

}  // namespace
}  // namespace dtf
