#include <random>
#include <string>

#include <gtest/gtest.h>

#include "rip/engine/binary_morphology.h"

namespace dtf {
namespace {

// Random planes and random elements (rows with gaps, offsets reaching past
// a word and past the plane) against the rule pixel by pixel: erosion keeps
// a pixel when every offset lands on a set pixel inside the plane, dilation
// sets it when any does.
TEST(BinaryMorphology, BitPackedRowsFollowThePixelRule) {
  std::mt19937 rng(3);
  for (int iteration = 0; iteration < 400; ++iteration) {
    const std::uint32_t w = 1 + rng() % 150;
    const std::uint32_t h = 1 + rng() % 20;
    std::vector<std::uint8_t> bytes(std::size_t{w} * h);
    for (auto& b : bytes) b = rng() % 3 != 0 ? 255 : 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> offsets;
    const int n = 1 + static_cast<int>(rng() % 9);
    const int reach = iteration % 4 == 0 ? 70 : 5;
    for (int k = 0; k < n; ++k) {
      offsets.emplace_back(static_cast<int>(rng() % (2 * reach + 1)) - reach, static_cast<int>(rng() % 5) - 2);
    }
    const bool erode = rng() % 2 != 0;
    const unsigned threads = 1 + rng() % 3;
    const detail::BitPlane plane = detail::pack_mask_plane(bytes.data(), w, h, threads);
    const detail::BitPlane out =
        detail::binary_morphology(plane, detail::offset_row_ranges(offsets), erode, threads);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        bool all = true;
        bool any = false;
        for (const auto& [dx, dy] : offsets) {
          const std::int64_t nx = std::int64_t{x} + dx;
          const std::int64_t ny = std::int64_t{y} + dy;
          const bool set = nx >= 0 && ny >= 0 && nx < w && ny < h && bytes[static_cast<std::size_t>(ny * w + nx)] != 0;
          all = all && set;
          any = any || set;
        }
        ASSERT_EQ(out.test(x, y), erode ? all : any)
            << "iteration " << iteration << " at " << x << "," << y << " of " << w << "x" << h;
      }
    }
  }
}

TEST(BinaryMorphology, RowRangesSplitWhereOffsetsLeaveGaps) {
  const auto ranges = detail::offset_row_ranges({{1, 0}, {-1, 0}, {0, -1}, {1, -1}, {-1, -1}, {1, 0}});
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0].dy, -1);
  EXPECT_EQ(ranges[0].dx_min, -1);
  EXPECT_EQ(ranges[0].dx_max, 1);
  EXPECT_EQ(ranges[1].dx_min, -1);
  EXPECT_EQ(ranges[1].dx_max, -1);
  EXPECT_EQ(ranges[2].dx_min, 1);
  EXPECT_EQ(ranges[2].dx_max, 1);
}

}  // namespace
}  // namespace dtf
