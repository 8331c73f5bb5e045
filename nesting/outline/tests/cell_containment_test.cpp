// The cell containment test is exact: a cell counts as covered only when
// nothing of it lies outside the polygon, judged here against Clipper's
// difference of the cell and the polygon.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "nesting/outline/contour_extraction_internal.h"
#include "nesting/outline/tests/outline_test_support.h"

namespace dtf::contour_extraction_detail {
namespace {

OccupancyGrid single_cell(std::uint32_t width, std::uint32_t height, std::uint32_t x, std::uint32_t y) {
  OccupancyGrid g(static_cast<std::size_t>(width) * height, 0);
  g[static_cast<std::size_t>(y) * width + x] = 1;
  return g;
}

// A reflex vertex at (3, 3) with edges to (5, 4) and (9, 4): the wedge
// between them is outside. It cuts into cell [3, 4] x [3, 4] without
// leaving any of the cell's corners or its centre outside.
const VectorPolygon kNotched{{3, 3}, {5, 4}, {5, 7}, {0, 7}, {0, 0}, {11, 0}, {11, 4}, {9, 4}};

TEST(CellContainment, EdgeCuttingACellSideBetweenItsCornersIsNotCoverage) {
  ASSERT_TRUE(vector_is_simple_polygon(kNotched));
  const VectorPoint samples[] = {{3, 3}, {4, 3}, {4, 4}, {3, 4}, {3.5, 3.5}};
  for (const VectorPoint& p : samples) {
    EXPECT_TRUE(vector_point_in_polygon(kNotched, p, VectorBoundaryMode::IncludeBoundary)) << p.x << "," << p.y;
  }
  EXPECT_FALSE(vector_point_in_polygon(kNotched, {3.9, 3.3}, VectorBoundaryMode::IncludeBoundary));
  EXPECT_FALSE(polygon_contains_occupied_cells(kNotched, single_cell(11, 7, 3, 3), 11, 7, 11.0, 7.0));
  EXPECT_TRUE(polygon_contains_occupied_cells(kNotched, single_cell(11, 7, 1, 1), 11, 7, 11.0, 7.0));
  EXPECT_TRUE(polygon_contains_occupied_cells(kNotched, single_cell(11, 7, 3, 4), 11, 7, 11.0, 7.0));
}

TEST(CellContainment, OutlineAlongCellBordersCoversWhatItEncloses) {
  const auto g = outline_test::grid_from_rows({".....", ".###.", ".#...", "....."});
  const VectorPolygon outline = traced_outer_boundary_for_occupied_grid(g.cells, 5, 4, 2.5, 1.3);
  EXPECT_TRUE(polygon_contains_occupied_cells(outline, g.cells, 5, 4, 2.5, 1.3));
  EXPECT_TRUE(polygon_contains_occupied_cells_of_both(outline, g.cells, g.cells, 5, 4, 2.5, 1.3));
  OccupancyGrid one_more = g.cells;
  one_more[2 * 5 + 2] = 1;
  EXPECT_FALSE(polygon_contains_occupied_cells(outline, one_more, 5, 4, 2.5, 1.3));
  EXPECT_FALSE(polygon_contains_occupied_cells_of_both(outline, g.cells, one_more, 5, 4, 2.5, 1.3));
}

TEST(CellContainment, DegenerateInputIsNotCoverage) {
  const OccupancyGrid one = single_cell(2, 2, 0, 0);
  const VectorPolygon big{{-1, -1}, {5, -1}, {5, 5}, {-1, 5}};
  EXPECT_TRUE(polygon_contains_occupied_cells(big, one, 2, 2, 2.0, 2.0));
  EXPECT_FALSE(polygon_contains_occupied_cells(big, OccupancyGrid(4, 0), 2, 2, 2.0, 2.0));  // nothing occupied
  EXPECT_FALSE(polygon_contains_occupied_cells(big, one, 3, 2, 2.0, 2.0));                   // wrong size
  EXPECT_FALSE(polygon_contains_occupied_cells({{0, 0}, {5, 5}}, one, 2, 2, 2.0, 2.0));
  EXPECT_FALSE(polygon_contains_occupied_cells({{0, 0}, {1e-12, 0}, {0, 1e-12}, {std::nan(""), 1}}, one, 2, 2, 2.0,
                                               2.0));
}

// Star-shaped polygons with vertices on a quarter-inch lattice, so that
// edges often run along cell borders or through cell corners, on a grid of
// one-inch cells: each cell's verdict agrees with Clipper's difference.
TEST(CellContainment, AgreesWithClipperDifferenceOnRandomPolygons) {
  std::mt19937 rng(19);
  std::uniform_int_distribution<int> count(3, 14);
  std::uniform_real_distribution<double> radius(0.5, 4.5);
  std::uniform_real_distribution<double> angle(0.0, 2.0 * std::numbers::pi);
  int checked = 0;
  int covered = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<double> angles(static_cast<std::size_t>(count(rng)));
    for (double& a : angles) a = angle(rng);
    std::sort(angles.begin(), angles.end());
    VectorPolygon polygon;
    for (const double a : angles) {
      const double r = radius(rng);
      polygon.push_back({std::round((4.0 + r * std::cos(a)) * 4.0) / 4.0, std::round((4.0 + r * std::sin(a)) * 4.0) / 4.0});
    }
    polygon = vector_nesting_detail::clean_polygon(polygon);
    if (polygon.size() < 3 || !vector_is_simple_polygon(polygon)) continue;
    for (std::uint32_t y = 0; y < 8; ++y) {
      for (std::uint32_t x = 0; x < 8; ++x) {
        const double missing = outline_test::uncovered_area({outline_test::clipper_rectangle(x, y, x + 1, y + 1)}, polygon);
        const bool inside = polygon_contains_occupied_cells(polygon, single_cell(8, 8, x, y), 8, 8, 8.0, 8.0);
        EXPECT_EQ(inside, missing < 1e-9) << "round " << round << " cell " << x << "," << y << " missing " << missing;
        ++checked;
        covered += inside ? 1 : 0;
      }
    }
  }
  EXPECT_GT(checked, 5000);
  EXPECT_GT(covered, 500);
}

}  // namespace
}  // namespace dtf::contour_extraction_detail
