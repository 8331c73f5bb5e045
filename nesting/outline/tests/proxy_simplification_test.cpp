// The simplification ladder keeps every occupied cell covered whichever
// rung answers: the candidate itself, a simplified reserve, a coarsened
// grid's outline or the bounding rectangle.

#include <gtest/gtest.h>

#include "nesting/outline/contour_extraction_internal.h"
#include "nesting/outline/tests/outline_test_support.h"

namespace dtf::contour_extraction_detail {
namespace {

// The cells on and below the anti-diagonal of an n x n grid: a staircase
// outline of about 2n vertices that fills half its box.
OccupancyGrid staircase(std::uint32_t n) {
  OccupancyGrid g(static_cast<std::size_t>(n) * n, 0);
  for (std::uint32_t y = 0; y < n; ++y) {
    for (std::uint32_t x = 0; x + y < n; ++x) g[static_cast<std::size_t>(y) * n + x] = 1;
  }
  return g;
}

ContourExtractionConfig budget(std::uint64_t max_vertices) {
  ContourExtractionConfig c;
  c.max_vertices = max_vertices;
  return c;
}

TEST(ProxySimplification, CandidateWithinBudgetIsReturnedUnchanged) {
  const OccupancyGrid g = staircase(200);
  const VectorPolygon outline = traced_outer_boundary_for_occupied_grid(g, 200, 200, 20.0, 20.0);
  ASSERT_GT(outline.size(), 390U);
  ASSERT_LE(outline.size(), 512U);
  VectorPolygon out;
  ASSERT_TRUE(simplify_proxy_polygon_safely(outline, g, g, 200, 200, 20.0, 20.0, budget(512), out));
  EXPECT_EQ(out.size(), outline.size());
}

TEST(ProxySimplification, RaggedOutlineOverBudgetIsTracedAgainOnCoarserGrids) {
  const OccupancyGrid g = staircase(200);
  const VectorPolygon outline = traced_outer_boundary_for_occupied_grid(g, 200, 200, 20.0, 20.0);
  VectorPolygon out;
  ASSERT_TRUE(simplify_proxy_polygon_safely(outline, g, g, 200, 200, 20.0, 20.0, budget(100), out));
  // Within the budget, or a simplified reserve within the relaxed budget
  // of min(2 x 100, 100 + 256).
  EXPECT_LE(out.size(), 200U);
  EXPECT_GT(out.size(), 4U);  // a coarse staircase, not the box
  EXPECT_TRUE(vector_is_simple_polygon(out));
  EXPECT_TRUE(polygon_contains_occupied_cells(out, g, 200, 200, 20.0, 20.0));
}

TEST(ProxySimplification, BudgetOfFourTakesTheBoxWhateverTheFill) {
  const OccupancyGrid g = staircase(200);
  const VectorPolygon outline = traced_outer_boundary_for_occupied_grid(g, 200, 200, 20.0, 20.0);
  VectorPolygon out;
  ASSERT_TRUE(simplify_proxy_polygon_safely(outline, g, g, 200, 200, 20.0, 20.0, budget(4), out));
  ASSERT_EQ(out.size(), 4U);
  const VectorBounds b = vector_polygon_bounds(out);
  EXPECT_DOUBLE_EQ(b.max_x - b.min_x, 20.0);
  EXPECT_DOUBLE_EQ(b.max_y - b.min_y, 20.0);
  // With a larger budget the half-empty box is not an option.
  EXPECT_FALSE(conservative_bounds_proxy_polygon(outline, g, g, 200, 200, 20.0, 20.0, budget(5), out));
  EXPECT_FALSE(conservative_bounds_proxy_polygon(outline, g, g, 200, 200, 20.0, 20.0, budget(3), out));
}

// A sawtooth far larger than the artwork with a near-collinear midpoint on
// every tooth edge: simplification removes the midpoints (and a few teeth
// where the ring turns) but never gets near 512 points; the first result
// within the relaxed budget of 768 is kept as the reserve and returned.
TEST(ProxySimplification, SimplifiedOutlineWithinTheRelaxedBudgetIsTheReserve) {
  VectorPolygon teeth;
  for (int k = 0; k < 700; ++k) teeth.push_back({-5.0 + 11.0 * k / 699.0, k % 2 == 0 ? -1.0 : -11.0});
  VectorPolygon candidate{{6.0, 3.0}, {-5.0, 3.0}};
  for (std::size_t k = 0; k < teeth.size(); ++k) {
    candidate.push_back(teeth[k]);
    if (k + 1 == teeth.size()) break;
    const VectorPoint a = teeth[k];
    const VectorPoint b = teeth[k + 1];
    candidate.push_back({0.5 * (a.x + b.x) + 1e-6, 0.5 * (a.y + b.y)});
  }
  ASSERT_EQ(candidate.size(), 1401U);
  const OccupancyGrid g(4, 1);
  VectorPolygon out;
  ASSERT_TRUE(simplify_proxy_polygon_candidate_safely(candidate, g, g, 2, 2, 1.0, 1.0, budget(512), out));
  EXPECT_GT(out.size(), 512U);
  EXPECT_LE(out.size(), 768U);
  EXPECT_FALSE(simplify_proxy_polygon_candidate_safely(candidate, g, g, 2, 2, 1.0, 1.0, budget(300), out));
}

TEST(ProxySimplification, CandidateThatMissesACellIsRefusedAtEveryRung) {
  const auto g = outline_test::grid_from_rows({"##..", "##..", "...#"});
  const VectorPolygon square{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  VectorPolygon out{{9, 9}};
  EXPECT_FALSE(simplify_proxy_polygon_safely(square, g.cells, g.cells, 4, 3, 4.0, 3.0, budget(512), out));
  EXPECT_EQ(out.size(), 1U);  // written only on success
  ContourExtractionConfig tiny = budget(512);
  tiny.min_size_in = 5.0;
  const VectorPolygon all{{0, 0}, {4, 0}, {4, 3}, {0, 3}};
  EXPECT_FALSE(simplify_proxy_polygon_candidate_safely(all, g.cells, g.cells, 4, 3, 4.0, 3.0, tiny, out));
  EXPECT_TRUE(simplify_proxy_polygon_candidate_safely(all, g.cells, g.cells, 4, 3, 4.0, 3.0, budget(512), out));
}

}  // namespace
}  // namespace dtf::contour_extraction_detail
