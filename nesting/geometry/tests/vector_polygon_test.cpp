#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "nesting/contour/clipper_geometry.h"
#include "nesting/geometry/vector_polygon.h"
#include "nesting/preview/polygon_component_bounds.h"

namespace dtf {
namespace {

using vector_nesting_detail::clean_polygon;

VectorPolygon rect(double x, double y, double w, double h) { return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}; }

TEST(VectorPolygonClean, DropsDuplicatesNonFiniteAndClosingPoint) {
  const VectorPolygon cleaned = clean_polygon({{0, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 0}});
  ASSERT_EQ(cleaned.size(), 3U);
  EXPECT_EQ(cleaned[1].x, 1.0);
  EXPECT_EQ(cleaned[2].y, 1.0);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(clean_polygon({{0, 0}, {nan, 1}, {1, inf}, {1, 0}, {1, 1}}).size(), 3U);
  // Two distinct points stay; only a closing duplicate goes.
  EXPECT_EQ(clean_polygon({{0, 0}, {1, 0}}).size(), 2U);
  EXPECT_EQ(clean_polygon({{0, 0}, {1e-10, 0}}).size(), 1U);
}

TEST(VectorPolygonArea, SignFollowsOrientation) {
  EXPECT_DOUBLE_EQ(vector_polygon_signed_area(rect(0, 0, 2, 3)), 6.0);
  VectorPolygon cw = rect(0, 0, 2, 3);
  std::reverse(cw.begin(), cw.end());
  EXPECT_DOUBLE_EQ(vector_polygon_signed_area(cw), -6.0);
  EXPECT_EQ(vector_polygon_signed_area({{0, 0}, {1, 1}}), 0.0);
  const auto signs = vector_clean_polygon_component_area_signs({rect(0, 0, 1, 1), cw, {{0, 0}, {1, 0}, {2, 0}}});
  EXPECT_EQ(signs, (std::vector<std::int32_t>{1, -1, 0}));
}

TEST(VectorPolygonBounds, InvalidStaysZeroThroughTranslation) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const VectorBounds none = vector_polygon_bounds({{nan, 0}});
  EXPECT_FALSE(none.valid);
  const auto moved = vector_nesting_detail::translate_bounds_list({none, vector_polygon_bounds(rect(1, 1, 1, 1))}, 5, 5);
  EXPECT_FALSE(moved[0].valid);
  EXPECT_EQ(moved[0].min_x, 0.0);
  EXPECT_EQ(moved[0].max_y, 0.0);
  EXPECT_EQ(moved[1].min_x, 6.0);
  EXPECT_EQ(moved[1].max_y, 7.0);
  const auto per_polygon = vector_polygon_component_bounds({{}, rect(0, 0, 2, 1)});
  ASSERT_EQ(per_polygon.size(), 2U);
  EXPECT_FALSE(per_polygon[0].valid);
  EXPECT_TRUE(per_polygon[1].valid);
}

TEST(VectorPolygonTransform, RotatesAboutOriginThenMoves) {
  const auto out = vector_transform_polygon_list({{{1, 0}}, {}}, 90.0, 2.0, 3.0);
  ASSERT_EQ(out.size(), 2U);
  EXPECT_TRUE(out[1].empty());
  EXPECT_NEAR(out[0][0].x, 2.0, 1e-12);
  EXPECT_NEAR(out[0][0].y, 4.0, 1e-12);
}

TEST(VectorPointInPolygon, BoundaryModeDecidesEdgesAndVertices) {
  const VectorPolygon square = rect(0, 0, 2, 2);
  for (VectorPoint p : {VectorPoint{1, 0}, VectorPoint{2, 2}, VectorPoint{0, 1.5}}) {
    EXPECT_TRUE(vector_point_in_polygon(square, p, VectorBoundaryMode::IncludeBoundary));
    EXPECT_FALSE(vector_point_in_polygon(square, p, VectorBoundaryMode::ExcludeBoundary));
  }
  EXPECT_TRUE(vector_point_in_polygon(square, {1, 1}, VectorBoundaryMode::ExcludeBoundary));
  EXPECT_FALSE(vector_point_in_polygon(square, {3, 1}, VectorBoundaryMode::IncludeBoundary));
  EXPECT_FALSE(vector_point_in_polygon(square, {std::nan(""), 1}, VectorBoundaryMode::IncludeBoundary));
}

TEST(VectorSegments, TouchingAndCollinearAreIntersectingButNotProper) {
  // Meeting at an endpoint.
  EXPECT_TRUE(vector_segments_intersect({0, 0}, {1, 0}, {1, 0}, {2, 1}, 1e-9));
  EXPECT_FALSE(vector_segments_properly_intersect({0, 0}, {1, 0}, {1, 0}, {2, 1}, 1e-9));
  // Collinear overlap.
  EXPECT_TRUE(vector_segments_intersect({0, 0}, {2, 0}, {1, 0}, {3, 0}, 1e-9));
  EXPECT_FALSE(vector_segments_properly_intersect({0, 0}, {2, 0}, {1, 0}, {3, 0}, 1e-9));
  // A proper crossing, and two disjoint segments.
  EXPECT_TRUE(vector_segments_properly_intersect({0, 0}, {2, 2}, {0, 2}, {2, 0}, 1e-9));
  EXPECT_FALSE(vector_segments_intersect({0, 0}, {1, 0}, {0, 1}, {1, 1}, 1e-9));
}

TEST(VectorSimplePolygon, RejectsBowTieAndSliver) {
  EXPECT_TRUE(vector_is_simple_polygon(rect(0, 0, 1, 1)));
  EXPECT_FALSE(vector_is_simple_polygon({{0, 0}, {1, 1}, {1, 0}, {0, 1}}));
  EXPECT_FALSE(vector_is_simple_polygon({{0, 0}, {1, 0}, {0, 2e-10}}));
  EXPECT_TRUE(vector_is_simple_polygon({{0, 0}, {1, 0}, {0, 1}}));
}

TEST(VectorSimplify, KeepsCornersDropsNoiseAndFallsBack) {
  VectorPolygon noisy;
  for (int i = 0; i <= 10; ++i) noisy.push_back({i * 0.1, (i % 2) * 0.001});
  noisy.push_back({1, 1});
  noisy.push_back({0, 1});
  const VectorPolygon simple = vector_simplify_rdp(noisy, 0.01, true);
  EXPECT_EQ(simple.size(), 4U);
  EXPECT_TRUE(vector_is_simple_polygon(simple));

  EXPECT_EQ(vector_simplify_rdp(noisy, 0.0, true).size(), clean_polygon(noisy).size());
  const VectorPolygon triangle{{0, 0}, {1, 0}, {0, 1}};
  EXPECT_EQ(vector_simplify_rdp(triangle, 5.0, true).size(), 3U);
  // Collapsing a thin ring entirely is refused: the cleaned input returns.
  const VectorPolygon thin{{0, 0}, {1, 0}, {2, 0.001}, {1, 0.002}};
  EXPECT_EQ(vector_simplify_rdp(thin, 1.0, true).size(), 4U);
  // Open mode keeps both ends.
  const VectorPolygon open = vector_simplify_rdp({{0, 0}, {1, 0.001}, {2, 0}}, 0.01, false);
  ASSERT_EQ(open.size(), 2U);
  EXPECT_EQ(open.back().x, 2.0);
}

struct OverlapCase {
  const char* name;
  VectorPolygon a;
  VectorPolygon b;
  bool overlap;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const OverlapCase& c, std::ostream* os) { *os << c.name; }

class VectorOverlapTable : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(VectorOverlapTable, AllVariantsAgree) {
  const OverlapCase& c = GetParam();
  const VectorPolygon a = clean_polygon(c.a);
  const VectorPolygon b = clean_polygon(c.b);
  EXPECT_EQ(vector_polygons_overlap(c.a, c.b, 1e-9), c.overlap);
  EXPECT_EQ(vector_clean_polygons_overlap(a, b, 1e-9), c.overlap);
  EXPECT_EQ(vector_clean_polygons_overlap_with_metadata(
                a, vector_polygon_bounds(a), vector_area_sign(vector_clean_polygon_signed_area(a)), b,
                vector_polygon_bounds(b), vector_area_sign(vector_clean_polygon_signed_area(b)), 1e-9),
            c.overlap);
  EXPECT_EQ(vector_clean_polygons_conflict_with_metadata(
                a, vector_polygon_bounds(a), vector_area_sign(vector_clean_polygon_signed_area(a)), b,
                vector_polygon_bounds(b), vector_area_sign(vector_clean_polygon_signed_area(b)), 0.0),
            c.overlap);
  EXPECT_EQ(vector_polygons_overlap(c.b, c.a, 1e-9), c.overlap);
}

VectorPolygon reversed(VectorPolygon p) {
  std::reverse(p.begin(), p.end());
  return p;
}

// A triangle inside a star-like ring that touches it at its three corners
// and, from outside, at the middle of each of its edges: every vertex and
// every edge middle of either ring lies on the other's boundary or outside
// it, yet the triangle lies inside.
const VectorPolygon kTriangle{{0, 0}, {4, 0}, {2, 4}};
const VectorPolygon kStarAroundTriangle{{0, 0}, {1, -1}, {2, 0},   {3, -1}, {4, 0}, {4, 1.5},
                                        {3, 2}, {3.5, 3}, {2, 4}, {1, 3},  {1, 2}, {0, 1}};
// A square with a V-shaped notch cut from its top down to (2, 2).
const VectorPolygon kNotchedSquare{{0, 0}, {4, 0}, {4, 4}, {2.5, 4}, {2, 2}, {1.5, 4}, {0, 4}};

INSTANTIATE_TEST_SUITE_P(
    Cases, VectorOverlapTable,
    ::testing::Values(OverlapCase{"shared_edge", rect(0, 0, 1, 1), rect(1, 0, 1, 1), false},
                      OverlapCase{"identical", rect(0, 0, 1, 1), rect(0, 0, 1, 1), true},
                      OverlapCase{"identical_opposite_winding", rect(0, 0, 1, 1), reversed(rect(0, 0, 1, 1)), true},
                      OverlapCase{"half_shift", rect(0, 0, 1, 1), rect(0.5, 0, 1, 1), true},
                      OverlapCase{"contained", rect(0, 0, 4, 4), rect(1, 1, 1, 1), true},
                      OverlapCase{"corner_touch", rect(0, 0, 1, 1), rect(1, 1, 1, 1), false},
                      OverlapCase{"apart", rect(0, 0, 1, 1), rect(3, 0, 1, 1), false},
                      OverlapCase{"cross", rect(0, 1, 3, 1), rect(1, 0, 1, 3), true},
                      OverlapCase{"inner_edge_shared", rect(0, 0, 2, 2), rect(0, 0, 1, 2), true},
                      // Vertices on the other's edges, interiors inside.
                      OverlapCase{"inscribed_triangle", rect(0, 0, 2, 2), {{1, 0}, {2, 1.5}, {0, 1.5}}, true},
                      OverlapCase{"inscribed_diamond", rect(0, 0, 2, 2), {{1, 0}, {2, 1}, {1, 2}, {0, 1}}, true},
                      OverlapCase{"inscribed_touching_every_edge_middle", kTriangle, kStarAroundTriangle, true},
                      // The same contacts from outside.
                      OverlapCase{"vertex_touching_edge_from_outside", rect(0, 0, 2, 2), {{1, 2}, {2, 3}, {0, 3}},
                                  false},
                      OverlapCase{"triangle_sharing_edge_from_outside", rect(0, 0, 2, 2), {{0, 2}, {2, 2}, {1, 3}},
                                  false},
                      OverlapCase{"filling_a_notch", kNotchedSquare, {{2, 2}, {2.5, 4}, {1.5, 4}}, false},
                      OverlapCase{"poking_into_a_notch", kNotchedSquare, {{2, 1.9}, {2.5, 4}, {1.5, 4}}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A star-shaped ring around (cx, cy) with its vertices on a grid, so that
// rings drawn from it touch, share edges and run along each other often.
VectorPolygon grid_star(std::mt19937& rng, int vertices, double radius, double step, double cx, double cy) {
  std::uniform_real_distribution<double> jitter(-0.4, 0.4);
  std::uniform_real_distribution<double> reach(0.5 * radius, radius);
  for (;;) {
    VectorPolygon ring;
    for (int i = 0; i < vertices; ++i) {
      const double a = (i + jitter(rng)) * 2.0 * std::numbers::pi / vertices;
      const double r = reach(rng);
      ring.push_back({cx + std::round(r * std::cos(a) / step) * step, cy + std::round(r * std::sin(a) / step) * step});
    }
    ring = clean_polygon(ring);
    if (vector_is_simple_polygon(ring)) return ring;
  }
}

// Rings whose vertices all lie on the given ring's boundary: every k-th
// vertex, or the middles of its edges.
VectorPolygon every_kth_vertex(const VectorPolygon& ring, std::size_t k) {
  VectorPolygon out;
  for (std::size_t i = 0; i < ring.size(); i += k) out.push_back(ring[i]);
  return out;
}

VectorPolygon edge_middles(const VectorPolygon& ring) {
  VectorPolygon out;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const VectorPoint a = ring[i];
    const VectorPoint b = ring[(i + 1) % ring.size()];
    out.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2});
  }
  return out;
}

// The spacing test over every edge pair, without any box skipping: what the
// prefiltered test must answer.
bool edges_within_gap_every_pair(const VectorPolygon& a, const VectorPolygon& b, double gap) {
  const double g = std::max(gap - 1e-9, 0.0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    const VectorPoint a0 = a[i];
    const VectorPoint a1 = a[(i + 1) % a.size()];
    for (std::size_t j = 0; j < b.size(); ++j) {
      const VectorPoint b0 = b[j];
      const VectorPoint b1 = b[(j + 1) % b.size()];
      if (vector_segments_intersect(a0, a1, b0, b1, 1e-9) || vector_point_segment_distance_squared(a0, b0, b1) < g * g ||
          vector_point_segment_distance_squared(a1, b0, b1) < g * g ||
          vector_point_segment_distance_squared(b0, a0, a1) < g * g ||
          vector_point_segment_distance_squared(b1, a0, a1) < g * g) {
        return true;
      }
    }
  }
  return false;
}

// The overlap predicates against Clipper's intersection area, an
// independent reader of the same question, on small and large grid rings
// (large ones go through the run boxes of the edge loops).
TEST(VectorOverlapAgainstClipper, GridRingsAgreeWithIntersectionArea) {
  std::mt19937 rng(17);
  struct Size {
    int vertices;
    double radius;
    double step;
  };
  int overlapping = 0;
  int checked = 0;
  for (const Size size : {Size{4, 3, 1}, Size{7, 4, 1}, Size{60, 6, 0.25}, Size{150, 12, 0.25}}) {
    std::uniform_int_distribution<int> shift(-static_cast<int>(2 * size.radius / size.step),
                                             static_cast<int>(2 * size.radius / size.step));
    for (int round = 0; round < 150; ++round) {
      const VectorPolygon a = grid_star(rng, size.vertices, size.radius, size.step, 0, 0);
      std::vector<VectorPolygon> others{
          grid_star(rng, size.vertices, size.radius, size.step, shift(rng) * size.step, shift(rng) * size.step),
          every_kth_vertex(a, 2), every_kth_vertex(a, 3), edge_middles(a)};
      for (const VectorPolygon& b : others) {
        if (!vector_is_simple_polygon(b)) continue;
        const bool expected = vector_polygonal_regions_overlap_standard(a, {}, b, {}, 1e-9);
        const VectorBounds ba = vector_polygon_bounds(a);
        const VectorBounds bb = vector_polygon_bounds(b);
        const std::int32_t sa = vector_area_sign(vector_clean_polygon_signed_area(a));
        const std::int32_t sb = vector_area_sign(vector_clean_polygon_signed_area(b));
        const bool answers[] = {vector_polygons_overlap(a, b, 1e-9), vector_polygons_overlap(b, a, 1e-9),
                                vector_clean_polygons_overlap(a, b, 1e-9),
                                vector_clean_polygons_overlap_with_metadata(a, ba, sa, b, bb, sb, 1e-9),
                                vector_clean_polygons_overlap_with_metadata(b, bb, sb, a, ba, sa, 1e-9)};
        for (const bool answer : answers) {
          ASSERT_EQ(answer, expected) << size.vertices << " vertices, round " << round;
        }
        // The placement test: the overlap, or else the spacing test.
        for (const double gap : {0.05, 0.3}) {
          const bool near = edges_within_gap_every_pair(a, b, gap);
          EXPECT_EQ(vector_clean_polygon_edges_within_gap(a, b, gap), near);
          EXPECT_EQ(vector_clean_polygons_conflict_with_metadata(a, ba, sa, b, bb, sb, gap), expected || near);
        }
        overlapping += expected ? 1 : 0;
        ++checked;
      }
    }
  }
  // Both answers must have been exercised.
  EXPECT_GT(overlapping, checked / 10);
  EXPECT_LT(overlapping, checked - checked / 10);
}

TEST(VectorEdgesWithinGap, StrictComparisonAtTheGap) {
  const VectorPolygon a = rect(0, 0, 1, 1);
  EXPECT_FALSE(vector_clean_polygon_edges_within_gap(a, rect(1.5, 0, 1, 1), 1e-9));
  // Shared edge: any gap above 1e-9 conflicts.
  EXPECT_TRUE(vector_clean_polygon_edges_within_gap(a, rect(1, 0, 1, 1), 1e-6));
  // Exactly gap - 1e-9 apart does not count; a hair closer does.
  const double gap = 0.5;
  const VectorPolygon left = rect(-1, 0, 1, 1);  // right edge at x = 0
  EXPECT_FALSE(vector_clean_polygon_edges_within_gap(left, rect(gap - 1e-9, 0, 1, 1), gap));
  EXPECT_TRUE(vector_clean_polygon_edges_within_gap(left, rect(gap - 1e-6, 0, 1, 1), gap));
  EXPECT_FALSE(vector_clean_polygon_edges_within_gap(a, rect(1.6, 0, 1, 1), gap));
  // Symmetric.
  EXPECT_TRUE(vector_clean_polygon_edges_within_gap(rect(1.4, 0, 1, 1), a, gap));
}

TEST(VectorRegions, ValidityOfHoles) {
  const VectorPolygon outer = rect(0, 0, 10, 10);
  EXPECT_TRUE(vector_polygonal_region_is_valid(outer, {rect(2, 2, 2, 2)}));
  // Two holes sharing an edge are fine.
  EXPECT_TRUE(vector_polygonal_region_is_valid(outer, {rect(2, 2, 2, 2), rect(4, 2, 2, 2)}));
  // A hole touching the outer ring, or with a vertex on it.
  EXPECT_FALSE(vector_polygonal_region_is_valid(outer, {rect(0, 2, 2, 2)}));
  EXPECT_FALSE(vector_polygonal_region_is_valid(outer, {{{0, 5}, {3, 4}, {3, 6}}}));
  // A hole that cleaning reduces to two points.
  EXPECT_FALSE(vector_polygonal_region_is_valid(outer, {{{2, 2}, {3, 3}, {3, 3}}}));
  // Overlapping holes.
  EXPECT_FALSE(vector_polygonal_region_is_valid(outer, {rect(2, 2, 3, 3), rect(3, 3, 3, 3)}));
  const auto rings = vector_polygonal_region_boundaries(outer, {rect(2, 2, 2, 2)});
  ASSERT_EQ(rings.size(), 2U);
  EXPECT_EQ(rings[0].size(), 4U);
}

TEST(VectorRegions, CopyInsideHoleIsFreeUnlessWithinGap) {
  const VectorPolygon ring = rect(0, 0, 10, 10);
  const VectorPolygonList hole{rect(2, 2, 6, 6)};
  const VectorPolygon small = rect(4, 4, 2, 2);
  EXPECT_FALSE(vector_polygonal_regions_overlap(ring, hole, small, {}, 1e-9));
  EXPECT_FALSE(vector_polygonal_regions_conflict(ring, hole, small, {}, 0.5));
  EXPECT_TRUE(vector_polygonal_regions_conflict(ring, hole, small, {}, 2.5));
  // Across the hole's edge.
  EXPECT_TRUE(vector_polygonal_regions_overlap(ring, hole, rect(1, 4, 2, 2), {}, 1e-9));
  // Without holes the plain ring test decides.
  EXPECT_FALSE(vector_polygonal_regions_overlap(rect(0, 0, 1, 1), {}, rect(1, 0, 1, 1), {}, 1e-9));
  EXPECT_TRUE(vector_polygonal_regions_conflict(rect(0, 0, 1, 1), {}, rect(1, 0, 1, 1), {}, 0.1));
  EXPECT_FALSE(vector_polygonal_regions_conflict(rect(0, 0, 1, 1), {}, rect(1, 0, 1, 1), {}, 0.0));
}

}  // namespace
}  // namespace dtf
