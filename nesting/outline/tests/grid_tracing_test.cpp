// Loop tracing, outer and preview boundaries, hulls and collinear removal.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "nesting/outline/contour_extraction_internal.h"
#include "nesting/outline/tests/outline_test_support.h"

namespace dtf::contour_extraction_detail {
namespace {

using outline_test::grid_from_rows;

std::int64_t twice_area(const GridLoop& loop) {
  std::int64_t s = 0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const GridPoint& p = loop[i];
    const GridPoint& q = loop[(i + 1) % loop.size()];
    s += static_cast<std::int64_t>(p.x) * q.y - static_cast<std::int64_t>(q.x) * p.y;
  }
  return s;
}

bool visits_a_point_twice(const GridLoop& loop) {
  std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
  for (const GridPoint& p : loop) {
    if (!seen.insert({p.x, p.y}).second) return true;
  }
  return false;
}

std::vector<std::pair<double, double>> points_of(const VectorPolygon& polygon) {
  std::vector<std::pair<double, double>> out;
  for (const VectorPoint& p : polygon) out.emplace_back(p.x, p.y);
  return out;
}

TEST(GridTracing, SingleCellTracesToItsSquareAndHull) {
  const auto g = grid_from_rows({"...", ".#.", "..."});
  std::vector<GridLoop> loops;
  ASSERT_TRUE(trace_occupied_grid_loops(g.cells, 3, 3, loops));
  ASSERT_EQ(loops.size(), 1U);
  EXPECT_EQ(loops[0], (GridLoop{{1, 1}, {2, 1}, {2, 2}, {1, 2}}));
  const VectorPolygon square = traced_outer_boundary_for_occupied_grid(g.cells, 3, 3, 3.0, 3.0);
  EXPECT_EQ(points_of(square), (std::vector<std::pair<double, double>>{{1, 1}, {2, 1}, {2, 2}, {1, 2}}));
  EXPECT_EQ(points_of(convex_hull_for_occupied_grid(g.cells, 3, 3, 3.0, 3.0)), points_of(square));
  EXPECT_GT(vector_polygon_signed_area(square), 0.0);
}

TEST(GridTracing, CellsTouchingAtACornerStayInSeparateLoops) {
  const auto g = grid_from_rows({"#.", ".#"});
  std::vector<GridLoop> loops;
  ASSERT_TRUE(trace_occupied_grid_loops(g.cells, 2, 2, loops));
  ASSERT_EQ(loops.size(), 2U);
  EXPECT_EQ(loops[0], (GridLoop{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(loops[1], (GridLoop{{1, 1}, {2, 1}, {2, 2}, {1, 2}}));
  // The outer boundary is the first of two equal squares; it leaves the
  // other cell out, while the hull covers both.
  const VectorPolygon outer = traced_outer_boundary_for_occupied_grid(g.cells, 2, 2, 2.0, 2.0);
  EXPECT_FALSE(polygon_contains_occupied_cells(outer, g.cells, 2, 2, 2.0, 2.0));
  EXPECT_TRUE(polygon_contains_occupied_cells(convex_hull_for_occupied_grid(g.cells, 2, 2, 2.0, 2.0), g.cells, 2, 2,
                                              2.0, 2.0));
}

// Cells (3,0), (3,1), (3,2), (2,2) and (1,1) of a 5 x 4 grid: (1,1) meets
// (2,2) only at a corner. Taking the first free edge there joins both into
// one loop that passes that corner twice; the turn rule keeps them apart.
TEST(GridTracing, CornerContactInsideALargerShapeKeepsLoopsSimple) {
  const auto g = grid_from_rows({"...#.", ".#.#.", "..##.", "....."});
  std::vector<GridLoop> loops;
  ASSERT_TRUE(trace_occupied_grid_loops(g.cells, 5, 4, loops));
  ASSERT_EQ(loops.size(), 2U);
  for (const GridLoop& loop : loops) {
    EXPECT_FALSE(visits_a_point_twice(loop));
    EXPECT_GT(twice_area(loop), 0);
  }
  std::vector<std::size_t> sizes{loops[0].size(), loops[1].size()};
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 10}));
  const VectorPolygon outer = traced_outer_boundary_for_occupied_grid(g.cells, 5, 4, 5.0, 4.0);
  EXPECT_EQ(outer.size(), 6U);
  EXPECT_TRUE(vector_is_simple_polygon(outer));
}

TEST(GridTracing, RingGivesOuterLoopAndNegativeHoleAndPreviewKeepsTheOuter) {
  const auto g = grid_from_rows({"###", "#.#", "###"});
  std::vector<GridLoop> loops;
  ASSERT_TRUE(trace_occupied_grid_loops(g.cells, 3, 3, loops));
  ASSERT_EQ(loops.size(), 2U);
  EXPECT_EQ(twice_area(loops[0]), 18);
  EXPECT_EQ(twice_area(loops[1]), -2);
  const VectorPolygonList preview = traced_preview_boundaries_for_occupied_grid(g.cells, 3, 3, 3.0, 3.0);
  ASSERT_EQ(preview.size(), 1U);
  EXPECT_EQ(points_of(preview[0]), (std::vector<std::pair<double, double>>{{0, 0}, {3, 0}, {3, 3}, {0, 3}}));
}

TEST(GridTracing, PreviewListsOuterBoundariesLargestFirst) {
  const auto g = grid_from_rows({"#...", "..##", "..##"});
  const VectorPolygonList preview = traced_preview_boundaries_for_occupied_grid(g.cells, 4, 3, 4.0, 3.0);
  ASSERT_EQ(preview.size(), 2U);
  EXPECT_DOUBLE_EQ(std::fabs(vector_polygon_signed_area(preview[0])), 4.0);
  EXPECT_DOUBLE_EQ(std::fabs(vector_polygon_signed_area(preview[1])), 1.0);
  EXPECT_TRUE(traced_preview_boundaries_for_occupied_grid(OccupancyGrid(12, 0), 4, 3, 4.0, 3.0).empty());
}

TEST(GridTracing, HullStartsAtTheSmallestCornerAndDropsPointsOnEdges) {
  const auto g = grid_from_rows({".#..", "####", ".#.."});
  const VectorPolygon hull = convex_hull_for_occupied_grid(g.cells, 4, 3, 4.0, 3.0);
  EXPECT_EQ(points_of(hull), (std::vector<std::pair<double, double>>{
                                 {0, 1}, {1, 0}, {2, 0}, {4, 1}, {4, 2}, {2, 3}, {1, 3}, {0, 2}}));
  EXPECT_GT(vector_polygon_signed_area(hull), 0.0);
  EXPECT_TRUE(convex_hull_for_occupied_grid(OccupancyGrid(12, 0), 4, 3, 4.0, 3.0).empty());
}

// A coarsened grid is traced in the full-size frame: with an odd side the
// last coarse cell covers only one fine cell, and the coarse outline must
// still land on fine cell borders and cover the fine cells exactly.
TEST(GridTracing, CoarseOutlineOfAnOddGridCoversTheFineCellsItWasMadeFrom) {
  const auto fine = grid_from_rows({"#######", "#######", "#######"});
  const auto coarse = grid_from_rows({"####", "####"});
  const GridLattice lattice{7.0, 3.0, 7, 3, 1};
  const VectorPolygon outline = traced_outer_boundary_for_occupied_grid(coarse.cells, 4, 2, lattice);
  EXPECT_EQ(points_of(outline), (std::vector<std::pair<double, double>>{{0, 0}, {7, 0}, {7, 3}, {0, 3}}));
  EXPECT_TRUE(polygon_contains_occupied_cells(outline, fine.cells, 7, 3, 7.0, 3.0));
  EXPECT_EQ(points_of(convex_hull_for_occupied_grid(coarse.cells, 4, 2, lattice)), points_of(outline));
}

TEST(CollinearRemoval, ToleranceBoundsTheRawCrossProduct) {
  // Zero tolerance keeps any deviation and drops exact repeats and exactly
  // collinear points.
  const VectorPolygon square{{0, 0}, {1, 1e-12}, {1, 1e-12}, {2, 0}, {2, 1}, {2, 2}, {0, 2}, {0, 0}};
  EXPECT_EQ(points_of(remove_collinear_vertices(square, 0.0)),
            (std::vector<std::pair<double, double>>{{0, 0}, {1, 1e-12}, {2, 0}, {2, 2}, {0, 2}}));
  EXPECT_EQ(points_of(remove_collinear_vertices(square, 1e-10)),
            (std::vector<std::pair<double, double>>{{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
  // A spike back along the edge is not between its neighbours and stays.
  const VectorPolygon spike{{0, 0}, {3, 0}, {1, 0}, {1, 1}};
  EXPECT_EQ(remove_collinear_vertices(spike, 1e-10).size(), 4U);
  const VectorPolygon with_nan{{0, 0}, {std::nan(""), 1}, {1, 0}, {1, 1}};
  EXPECT_EQ(remove_collinear_vertices(with_nan, 0.0).size(), 3U);
}

TEST(GridPointOrder, XFirstThenY) {
  EXPECT_TRUE(grid_point_less({1, 5}, {2, 0}));
  EXPECT_TRUE(grid_point_less({2, 0}, {2, 3}));
  EXPECT_FALSE(grid_point_less({2, 3}, {2, 3}));
  EXPECT_FALSE(grid_point_less({3, 0}, {2, 9}));
}

}  // namespace
}  // namespace dtf::contour_extraction_detail
