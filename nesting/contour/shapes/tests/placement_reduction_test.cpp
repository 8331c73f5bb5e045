#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "nesting/contour/shapes/placement_reduction.h"
#include "nesting/contour/shapes/preprocess_polygon_internal.h"
#include "nesting/contour/shapes/shape_preparation.h"
#include "testing/nesting/strip_instances.h"

namespace dtf {
namespace {

using Mode = ExperimentalContourPreprocessMode;

VectorPolygon regular_polygon(int n, double radius) {
  VectorPolygon p;
  for (int i = 0; i < n; ++i) {
    const double t = 2.0 * std::numbers::pi * i / n;
    p.push_back({radius * std::cos(t), radius * std::sin(t)});
  }
  return p;
}

// A comb: a spine along the bottom with `teeth` thin teeth; concave, and it
// fills little of its box.
VectorPolygon comb(int teeth, double tooth_width, double gap, double height) {
  VectorPolygon p{{0.0, 0.0}};
  const double spine = 0.2;
  double x = 0.0;
  const double total = teeth * tooth_width + (teeth - 1) * gap;
  p.push_back({total, 0.0});
  // Walk back along the top, tooth by tooth.
  x = total;
  for (int i = teeth - 1; i >= 0; --i) {
    const double left = i * (tooth_width + gap);
    p.push_back({x, height});
    p.push_back({left, height});
    if (i > 0) {
      p.push_back({left, spine});
      p.push_back({left - gap, spine});
    }
    x = left - gap;
  }
  return p;
}

// Whether `container` holds `inner`: every vertex and edge midpoint of the
// inner ring inside or on the container (the nesting core's point test,
// not Clipper), and no edges crossing properly.
::testing::AssertionResult holds(const VectorPolygon& container, const VectorPolygon& inner) {
  const std::size_t n = inner.size();
  for (std::size_t i = 0; i < n; ++i) {
    const VectorPoint a = inner[i];
    const VectorPoint b = inner[(i + 1) % n];
    const VectorPoint m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    for (const VectorPoint& p : {a, m}) {
      if (!vector_point_in_polygon(container, p, VectorBoundaryMode::IncludeBoundary)) {
        return ::testing::AssertionFailure() << "point (" << p.x << ", " << p.y << ") lies outside";
      }
    }
    const std::size_t m_count = container.size();
    for (std::size_t k = 0; k < m_count; ++k) {
      if (vector_segments_properly_intersect(a, b, container[k], container[(k + 1) % m_count], 1e-9)) {
        return ::testing::AssertionFailure() << "edge " << i << " crosses the container's edge " << k;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(PreprocessMode, NamesAndParsing) {
  EXPECT_STREQ(experimental_contour_preprocess_mode_name(Mode::Auto), "auto");
  EXPECT_STREQ(experimental_contour_preprocess_mode_name(Mode::GridProxy), "grid-proxy");
  EXPECT_STREQ(experimental_contour_preprocess_mode_name(static_cast<Mode>(9)), "auto");
  EXPECT_EQ(experimental_contour_preprocess_mode_from_string("Grid-Proxy"), Mode::GridProxy);
  EXPECT_EQ(experimental_contour_preprocess_mode_from_string("ORIGINAL"), Mode::Original);
  EXPECT_EQ(experimental_contour_preprocess_mode_from_string("simplify"), Mode::Simplify);
  EXPECT_EQ(experimental_contour_preprocess_mode_from_string(" simplify"), Mode::Auto);
  EXPECT_EQ(experimental_contour_preprocess_mode_from_string(""), Mode::Auto);
}

TEST(PreprocessUnits, MillimetresToInchesWithNegativeAndNanAsZero) {
  EXPECT_DOUBLE_EQ(experimental_contour_mm_to_inches(25.4), 1.0);
  ExperimentalContourPreprocessConfig c;
  c.simplify_tolerance_mm = -3.0;
  c.proxy_grid_mm = std::nan("");
  c.safety_offset_mm = 12.7;
  EXPECT_EQ(experimental_contour_simplify_tolerance_in(c), 0.0);
  EXPECT_EQ(experimental_contour_proxy_grid_in(c), 0.0);
  EXPECT_DOUBLE_EQ(experimental_contour_safety_offset_in(c), 0.5);
}

TEST(PlacementReduction, SmallOutlinesStayAsTheyAre) {
  const auto r = experimental_contour_reduce_placement_polygon({{0, 0}, {2, 0}, {0, 1}}, {});
  EXPECT_EQ(r.mode_label, "original-auto");
  EXPECT_EQ(r.input_vertices, 3U);
  EXPECT_EQ(r.output_vertices, 3U);
  EXPECT_LT(vector_polygon_signed_area(r.polygon), 0.0) << "placement polygons wind clockwise";
  EXPECT_FALSE(r.concave);
  EXPECT_NEAR(r.fill_ratio, 0.5, 1e-12);
}

TEST(PlacementReduction, InvalidOutlineGivesNoPolygon) {
  const auto r = experimental_contour_reduce_placement_polygon({{0, 0}, {1, 1}, {1, 1}}, {});
  EXPECT_EQ(r.mode_label, "invalid");
  EXPECT_TRUE(r.polygon.empty());
  EXPECT_EQ(r.output_vertices, 0U);
}

TEST(PlacementReduction, CollinearVerticesGoBeforeAnyDecision) {
  // A square with a point in the middle of every side.
  const VectorPolygon square{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
  const auto r = experimental_contour_reduce_placement_polygon(square, {});
  EXPECT_EQ(r.input_vertices, 4U);
  EXPECT_EQ(r.mode_label, "original-auto");
}

TEST(PlacementReduction, ConvexOutlineWithinBudgetIsSimplifiedToItself) {
  const auto r = experimental_contour_reduce_placement_polygon(regular_polygon(40, 2.0), {});
  EXPECT_EQ(r.mode_label, "simplify-auto");
  EXPECT_EQ(r.output_vertices, 40U);
  EXPECT_EQ(r.simplified_vertices, 40U);
  EXPECT_EQ(r.proxy_vertices, 0U) << "a convex outline never builds a proxy";
}

TEST(PlacementReduction, SimplificationThatCutsIntoTheOutlineIsRefused) {
  // Any subset of a convex ring's vertices lies inside it.
  const auto r = experimental_contour_reduce_placement_polygon(regular_polygon(100, 2.0), {});
  EXPECT_EQ(r.mode_label, "original-conservative");
  EXPECT_EQ(r.output_vertices, 100U);
  EXPECT_LT(r.simplified_vertices, 100U);
}

TEST(PlacementReduction, SparseConcaveOutlineBecomesTheHullOfItsGridCells) {
  const VectorPolygon teeth = comb(7, 0.1, 0.15, 1.0);  // 28 points, 55 % of its box
  ExperimentalContourPreprocessConfig config;
  const auto r = experimental_contour_reduce_placement_polygon(teeth, config);
  ASSERT_EQ(r.input_vertices, 28U);
  EXPECT_TRUE(r.concave);
  EXPECT_LE(r.fill_ratio, 0.72);
  EXPECT_EQ(r.mode_label, "grid-proxy-auto");
  EXPECT_GT(r.proxy_vertices, 0U);
  EXPECT_LE(r.output_vertices, 40U);
  EXPECT_TRUE(holds(r.polygon, teeth));
}

TEST(PlacementReduction, GridProxyModeFallsBackToSimplifyWithoutAGrid) {
  ExperimentalContourPreprocessConfig config;
  config.mode = Mode::GridProxy;
  config.proxy_grid_mm = 0.0;
  const VectorPolygon teeth = comb(7, 0.1, 0.15, 1.0);
  auto r = experimental_contour_reduce_placement_polygon(teeth, config);
  EXPECT_EQ(r.mode_label, "simplify");
  EXPECT_EQ(r.proxy_vertices, 0U);
  EXPECT_TRUE(holds(r.polygon, teeth));

  config.proxy_grid_mm = 1.0;
  config.max_proxy_cells = 10;  // far fewer than the comb needs
  r = experimental_contour_reduce_placement_polygon(teeth, config);
  EXPECT_EQ(r.mode_label, "simplify");
}

TEST(PlacementReduction, BudgetFittingGrowsItsToleranceFromAMicroInch) {
  using contour_preprocess_detail::fit_polygon_to_vertex_budget;
  const VectorPolygon ring = regular_polygon(200, 3.0);
  // From 1e-6, twelve rounds of x1.6 end below the ring's 3.7e-4 sagitta:
  // the budget is not reached, and the ring comes back whole.
  EXPECT_EQ(fit_polygon_to_vertex_budget(ring, 16, 0.0).size(), 200U);
  const VectorPolygon fitted = fit_polygon_to_vertex_budget(ring, 16, 0.01);
  EXPECT_LE(fitted.size(), 16U);
  EXPECT_GE(fitted.size(), 8U);
  // Within budget already: the cleaned ring unchanged.
  EXPECT_EQ(fit_polygon_to_vertex_budget(regular_polygon(12, 1.0), 16, 0.0).size(), 12U);
}

TEST(PreprocessHull, SortsExactlyAndDropsCollinearAndNearDuplicatePoints) {
  using contour_preprocess_detail::monotone_chain_hull;
  // x values 1e-9 apart, as Clipper output spaces them: a tolerant sort
  // would not be a strict weak order.
  VectorPolygon points;
  for (int i = 0; i < 200; ++i) points.push_back({(i % 7) * 1e-9, static_cast<double>(i % 13)});
  points.push_back({5.0, 6.0});
  points.push_back({2.5, 3.0});  // on the hull edge from (0,0) to (5,6)
  points.push_back({0.0, 0.0});
  const VectorPolygon hull = monotone_chain_hull(points, 1e-8);
  ASSERT_EQ(hull.size(), 3U);
  EXPECT_GT(vector_polygon_signed_area(hull), 0.0);
  EXPECT_TRUE(monotone_chain_hull({{0, 0}, {1, 1}, {2, 2}}, 1e-8).size() < 3);
}

// Every outline of the strip-packing instances, in every mode and with
// budgets small and large: the placement polygon never cuts into the
// outline, and neither does the inflation of shape preparation.
TEST(PlacementReduction, NeverShrinksTheOutlinesOfTheStripInstances) {
  const std::vector<testing::StripInstance> instances = testing::load_strip_instances("outlines");
  ASSERT_EQ(instances.size(), 13U) << "bench/data/nesting/outlines not found";
  std::size_t checked = 0;
  std::size_t reduced = 0;
  for (const testing::StripInstance& inst : instances) {
    for (std::size_t i = 0; i < inst.pieces.size(); ++i) {
      const VectorPolygon& outline = inst.pieces[i].polygon;
      for (Mode mode : {Mode::Auto, Mode::Simplify, Mode::GridProxy}) {
        for (std::uint64_t budget : {8U, 40U}) {
          ExperimentalContourPreprocessConfig config;
          config.mode = mode;
          config.vertex_budget = budget;
          config.simplify_tolerance_mm = 2.0;
          config.proxy_grid_mm = 5.0;
          const auto r = experimental_contour_reduce_placement_polygon(outline, config);
          SCOPED_TRACE(inst.name + " piece " + std::to_string(i) + " " + r.mode_label);
          ASSERT_GE(r.polygon.size(), 3U);
          EXPECT_TRUE(holds(r.polygon, vector_nesting_detail::clean_polygon(outline)));
          ++checked;
          if (r.polygon.size() < r.input_vertices) ++reduced;
        }
      }
      VectorNestingShape shape;
      shape.id = "p";
      shape.contour = outline;
      const auto prepared = experimental_contour_prepare_shapes({shape}, 0.25, {}, {0.0}, nullptr);
      ASSERT_EQ(prepared.size(), 1U);
      EXPECT_TRUE(holds(prepared[0].contour, vector_nesting_detail::clean_polygon(outline)))
          << inst.name << " piece " << i << " inflated";
    }
  }
  EXPECT_GT(checked, 800U);
  EXPECT_GT(reduced, 50U) << "the instances should exercise real reductions (" << reduced << ")";
}

}  // namespace
}  // namespace dtf
