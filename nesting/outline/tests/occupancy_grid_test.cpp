// Labelling, island removal, morphology and the pixel-to-cell mapping of
// occupancy grids.

#include <gtest/gtest.h>

#include "nesting/outline/contour_extraction_internal.h"
#include "nesting/outline/tests/outline_test_support.h"

namespace dtf::contour_extraction_detail {
namespace {

using outline_test::grid_from_rows;
using outline_test::rows_of;

TEST(OccupancyGridLabels, DiagonalNeighboursAreSeparateComponentsInScanOrder) {
  const auto g = grid_from_rows({"##..", "..#.", "..##", "#..."});
  std::vector<std::uint32_t> labels;
  std::vector<OccupiedComponent> components;
  std::uint64_t occupied = 0;
  ASSERT_TRUE(label_occupied_components(g.cells, g.width, g.height, labels, components, &occupied));
  EXPECT_EQ(occupied, 6U);
  ASSERT_EQ(components.size(), 3U);
  EXPECT_EQ(components[0].label, 1U);
  EXPECT_EQ(components[0].cells, 2U);
  EXPECT_EQ(components[1].cells, 3U);
  EXPECT_EQ(components[2].cells, 1U);
  EXPECT_EQ(labels[2 * 4 + 3], 2U);
  EXPECT_EQ(labels[3 * 4 + 0], 3U);
  EXPECT_EQ(labels[1], 1U);
}

TEST(OccupancyGridLabels, WrongSizeFailsAndClearsTheOutputs) {
  std::vector<std::uint32_t> labels{7};
  std::vector<OccupiedComponent> components{{1, 1}};
  EXPECT_FALSE(label_occupied_components(OccupancyGrid(5, 1), 2, 2, labels, components));
  EXPECT_TRUE(components.empty());
}

TEST(OccupancyGridIslands, RemovesSmallComponentsButNeverEmptiesTheGrid) {
  const auto mixed = grid_from_rows({"#...", "..##", "..##", "#..."});
  EXPECT_EQ(rows_of(remove_tiny_islands_grid(mixed.cells, 4, 4, 1), 4, 4),
            (std::vector<std::string>{"....", "..##", "..##", "...."}));
  // Every component is a single cell: removing them all would leave
  // nothing, so the grid stays as it was.
  const auto singles = grid_from_rows({"#.#", "...", "#.#"});
  EXPECT_EQ(remove_tiny_islands_grid(singles.cells, 3, 3, 1), singles.cells);
  EXPECT_EQ(remove_tiny_islands_grid(mixed.cells, 4, 4, 0), mixed.cells);
}

TEST(OccupancyGridMorphology, ErosionTreatsOutsideAsEmptyAndClosingAFullGridLosesItsBorder) {
  const auto full = grid_from_rows({"#####", "#####", "#####", "#####"});
  EXPECT_EQ(rows_of(binary_erode_grid(full.cells, 5, 4, 1), 5, 4),
            (std::vector<std::string>{".....", ".###.", ".###.", "....."}));
  EXPECT_EQ(rows_of(binary_close_grid(full.cells, 5, 4, 1), 5, 4),
            (std::vector<std::string>{".....", ".###.", ".###.", "....."}));
  const auto dot = grid_from_rows({"#....", ".....", "....#"});
  EXPECT_EQ(rows_of(binary_dilate_grid(dot.cells, 5, 3, 1), 5, 3),
            (std::vector<std::string>{"##...", "##.##", "...##"}));
  // Closing bridges a one-cell gap between two blocks.
  const auto gap = grid_from_rows({".......", ".##.##.", ".##.##.", "......."});
  EXPECT_EQ(rows_of(binary_close_grid(gap.cells, 7, 4, 1), 7, 4),
            (std::vector<std::string>{".......", ".#####.", ".#####.", "......."}));
  EXPECT_EQ(binary_dilate_grid(dot.cells, 5, 3, 0), dot.cells);
}

TEST(OccupancyGridMorphology, LargeRadiusMatchesTheWindowDefinition) {
  const auto g = grid_from_rows({"#.......", "........", "........", ".......#"});
  const OccupancyGrid d = binary_dilate_grid(g.cells, 8, 4, 3);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) {
      const bool near_first = x <= 3 && y <= 3;
      const bool near_last = x >= 4 && y + 3 >= 3;
      EXPECT_EQ(d[y * 8 + x] != 0, near_first || near_last) << x << "," << y;
    }
  }
  EXPECT_EQ(rows_of(binary_erode_grid(OccupancyGrid(32, 1), 8, 4, 2), 8, 4),
            (std::vector<std::string>{"........", "........", "........", "........"}));
}

// A pixel marks every cell its area overlaps, and a cell lists exactly the
// pixels that overlap it.
TEST(PixelCells, PixelAndCellRangesDescribeTheSameOverlaps) {
  for (std::uint64_t pixels = 1; pixels <= 40; ++pixels) {
    for (std::uint64_t cells = 1; cells <= pixels; ++cells) {
      for (std::uint64_t p = 0; p < pixels; ++p) {
        const IndexRange range = cells_of_pixel(p, pixels, cells);
        for (std::uint64_t c = 0; c < cells; ++c) {
          // [p/n, (p+1)/n) and [c/g, (c+1)/g) overlap with positive length.
          const bool overlaps = p * cells < (c + 1) * pixels && (p + 1) * cells > c * pixels;
          EXPECT_EQ(overlaps, c >= range.first && c < range.end) << p << " " << c << " " << pixels << "/" << cells;
          const IndexRange back = pixels_of_cell(c, pixels, cells);
          EXPECT_EQ(overlaps, p >= back.first && p < back.end);
        }
      }
    }
  }
  // One pixel per cell: the identity.
  EXPECT_EQ(cells_of_pixel(7, 100, 100).first, 7U);
  EXPECT_EQ(cells_of_pixel(7, 100, 100).end, 8U);
}

TEST(GridLatticeMapping, CoarseLatticeLandsOnFullSizeLatticeAlsoForOddSides) {
  const GridLattice full{7.0, 3.0, 7, 3, 0};
  const GridLattice half{7.0, 3.0, 7, 3, 1};
  const GridLattice quarter{7.0, 3.0, 7, 3, 2};
  for (std::uint32_t x = 0; x <= 4; ++x) EXPECT_EQ(half.x(x), full.x(std::min(2 * x, 7U))) << x;
  EXPECT_EQ(half.x(4), 7.0);  // the last coarse cell covers only fine cell 6
  EXPECT_EQ(quarter.x(2), 7.0);
  EXPECT_EQ(half.y(2), 3.0);
  EXPECT_EQ(full.x(3), 7.0 * 3.0 / 7.0);
}

}  // namespace
}  // namespace dtf::contour_extraction_detail
