#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "nesting/contour/clipper_geometry.h"
#include "nesting/contour/layout_validation.h"

namespace dtf {
namespace {

VectorPolygon rect(double x, double y, double w, double h) { return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}; }

template <typename F>
std::string thrown_text(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

TEST(ClipperScale, RoundsHalfUpAndBoundsAtTwoToTheFifty) {
  EXPECT_EQ(experimental_contour_clipper_js_scale_coordinate(2.5e-9), 3);
  EXPECT_EQ(experimental_contour_clipper_js_scale_coordinate(-2.5e-9), -2);
  EXPECT_EQ(experimental_contour_clipper_js_scale_coordinate(1.0), 1000000000);
  EXPECT_EQ(experimental_contour_clipper_js_scale_coordinate(1125899.906842624), std::int64_t{1} << 50);
  EXPECT_EQ(thrown_text([] { experimental_contour_clipper_js_scale_coordinate(1125900.0); }),
            "Nesting: polygon coordinate exceeds the supported precision range");
  EXPECT_THROW(experimental_contour_clipper_js_scale_coordinate(-1125900.0), std::out_of_range);
  EXPECT_EQ(thrown_text([] { experimental_contour_clipper_js_scale_coordinate(std::nan("")); }),
            "Nesting: non-finite polygon coordinate");
  EXPECT_THROW(experimental_contour_clipper_js_scale_coordinate(std::numeric_limits<double>::infinity()),
               std::invalid_argument);
}

TEST(ClipperUnion, MergesOverlapsAndDropsSlivers) {
  EXPECT_TRUE(experimental_contour_clipper_union_polygons({}).empty());
  EXPECT_TRUE(experimental_contour_clipper_union_polygons({{{0, 0}, {1, 1}}}).empty());
  const auto merged = experimental_contour_clipper_union_polygons({rect(0, 0, 2, 2), rect(1, 1, 2, 2)});
  ASSERT_EQ(merged.size(), 1U);
  EXPECT_NEAR(std::fabs(vector_polygon_signed_area(merged[0])), 7.0, 1e-9);
  EXPECT_TRUE(experimental_contour_clipper_union_polygons({rect(0, 0, 1e-5, 1e-5)}).empty());
  // A repeated closing point converts like the open ring.
  VectorPolygon closed = rect(0, 0, 1, 1);
  closed.push_back(closed.front());
  EXPECT_EQ(experimental_contour_clipper_union_polygons({closed}).size(), 1U);
}

TEST(ClipperCovers, InsideTouchingAndPokingOut) {
  const VectorPolygon box = rect(0, 0, 4, 4);
  EXPECT_TRUE(experimental_contour_clipper_covers_polygon(box, box));
  EXPECT_TRUE(experimental_contour_clipper_covers_polygon(box, rect(0, 1, 2, 2)));
  EXPECT_FALSE(experimental_contour_clipper_covers_polygon(box, {{1, 1}, {5, 1}, {1, 3}}));
  EXPECT_FALSE(experimental_contour_clipper_covers_polygon(box, {{1, 1}, {2, 2}}));
}

TEST(ClipperOffset, RectanglesStaySharpOthersGetSquareCorners) {
  const VectorPolygon grown = experimental_contour_clipper_offset_polygon(rect(0, 0, 2, 1), 0.5);
  ASSERT_EQ(grown.size(), 4U);
  const VectorBounds b = vector_polygon_bounds(grown);
  EXPECT_NEAR(b.min_x, -0.5, 1e-9);
  EXPECT_NEAR(b.max_x, 2.5, 1e-9);
  EXPECT_NEAR(b.max_y, 1.5, 1e-9);
  EXPECT_GT(vector_polygon_signed_area(grown), 0.0);

  const VectorPolygon triangle{{0, 0}, {4, 0}, {0, 3}};
  EXPECT_GT(experimental_contour_clipper_offset_polygon(triangle, 0.2).size(), 3U);
  EXPECT_EQ(experimental_contour_clipper_offset_polygon(triangle, 0.0).size(), 3U);
  // Shrinking away returns the cleaned input.
  const VectorPolygon vanished = experimental_contour_clipper_offset_polygon(rect(0, 0, 1, 1), -1.0);
  EXPECT_NEAR(vector_polygon_signed_area(vanished), 1.0, 1e-12);
  EXPECT_EQ(thrown_text([&] { experimental_contour_clipper_offset_polygon(triangle, 2e6); }),
            "Nesting: contour spacing exceeds the supported precision range");
  EXPECT_THROW(experimental_contour_clipper_offset_polygon(triangle, std::nan("")), std::out_of_range);
}

// The two close points a square join puts at a sharp corner are cleaned
// one against the other, not both against their original neighbours: the
// corner stays and the offset still holds the outline.
TEST(ClipperOffset, ATinyOffsetKeepsItsSharpCorners) {
  const VectorPolygon star{{3.0476832469871664, 1.4563303020434044}, {4.0115816567996543, 1.1447602958230825},
                           {3.7204420389706701, 0.17449551951428166}, {4.5202069903645672, 0.75611348291118174},
                           {5.1575419365127093, 0.0},                 {5.6512443865075221, 0.52964127209203982},
                           {6.1175147231783829, 1.0835852760461469},  {5.227084194816344, 1.609603914231551},
                           {5.7710682214884184, 2.4891739866437286},  {4.9642547219629165, 2.4030041056461635},
                           {4.4174873463459354, 3.0025195002513754},  {4.0173923436415926, 2.3079582971901869},
                           {3.2260906939999994, 2.1801577679999999}};
  for (const double distance : {1e-6, 1e-4, 1e-2}) {
    const VectorPolygon grown = experimental_contour_clipper_offset_polygon(star, distance);
    EXPECT_TRUE(experimental_contour_clipper_covers_polygon(grown, star)) << distance;
    EXPECT_GT(std::fabs(vector_polygon_signed_area(grown)), std::fabs(vector_polygon_signed_area(star))) << distance;
  }
}

// A finely sampled arc on a box: every arc point is almost collinear with
// its neighbours. Dropping them all at once would replace the arc by its
// chord, and the "grown" outline would lie inside the polygon.
TEST(ClipperOffset, GrownOutlineOfAFinelySampledCurveContainsTheCurve) {
  VectorPolygon dome{{0.5, -1.0}};
  for (int i = 0; i <= 4000; ++i) {
    const double a = M_PI * i / 4000.0;
    dome.push_back({0.5 * std::cos(a), 0.5 * std::sin(a)});
  }
  dome.push_back({-0.5, -1.0});
  for (const double distance : {1e-6, 0.01}) {
    const VectorPolygon grown = experimental_contour_clipper_offset_polygon(dome, distance);
    EXPECT_GE(std::fabs(vector_polygon_signed_area(grown)), std::fabs(vector_polygon_signed_area(dome)));
    for (const VectorPoint& p : dome) {
      ASSERT_TRUE(vector_point_in_polygon(grown, p, VectorBoundaryMode::IncludeBoundary)) << distance << " " << p.x << "," << p.y;
    }
  }
}

TEST(ClipperMinkowski, RectanglesTakeTheShortcut) {
  const auto nfp = experimental_contour_clipper_minkowski_difference(rect(0, 0, 3, 2), rect(10, 20, 1, 4));
  ASSERT_EQ(nfp.size(), 1U);
  const VectorBounds b = vector_polygon_bounds(nfp[0]);
  // A (+) (-B) spans [-11, -7] x [-24, -18]; moved by B's first point
  // (10, 20) it is the set of offsets of B's first point that touch A.
  EXPECT_NEAR(b.max_x - b.min_x, 4.0, 1e-9);
  EXPECT_NEAR(b.max_y - b.min_y, 6.0, 1e-9);
  EXPECT_NEAR(b.min_x, -1.0, 1e-9);
  EXPECT_NEAR(b.min_y, -4.0, 1e-9);

  const auto general = experimental_contour_clipper_minkowski_difference({{0, 0}, {2, 0}, {0, 2}}, rect(0, 0, 1, 1));
  ASSERT_EQ(general.size(), 1U);
  EXPECT_GT(std::fabs(vector_polygon_signed_area(general[0])), 2.0);
  EXPECT_TRUE(experimental_contour_clipper_minkowski_difference({{0, 0}, {1, 0}}, rect(0, 0, 1, 1)).empty());
}

// A pair of the "shirts" strip-packing outlines on which a plain union of
// the edge parallelograms loses a third of the sum: the NFP came out
// smaller than the outline itself, so parts placed on it would overlap.
TEST(ClipperMinkowski, ConcaveSumIsWholeWhereTheBareParallelogramUnionFails) {
  const VectorPolygon shirt{{1, 0}, {1, 7}, {0, 11}, {4, 12}, {9, 11}, {8, 8}, {8, 5}, {9, 3}, {8, 3}, {8, 0}};
  const VectorPolygon strip{{-0.0, -0.0}, {-0.0, -3}, {-1, -3}, {-1, 0}};  // 1 x 3, half turned
  for (const auto& [a, b] : {std::pair{strip, shirt}, std::pair{shirt, strip}}) {
    const auto nfp = experimental_contour_clipper_minkowski_difference(a, b);
    ASSERT_EQ(nfp.size(), 1U);
    // Brunn-Minkowski: area(A (+) B) >= (sqrt(area A) + sqrt(area B))^2.
    const double bound = std::pow(std::sqrt(86.0) + std::sqrt(3.0), 2);
    EXPECT_GE(std::fabs(vector_polygon_signed_area(nfp[0])), bound);
    EXPECT_NEAR(std::fabs(vector_polygon_signed_area(nfp[0])), 131.0, 1e-6);
  }
}

TEST(ClipperRegionOverlap, HolesCutTheirOuter) {
  const VectorPolygon frame = rect(0, 0, 10, 10);
  const VectorPolygonList hole{rect(2, 2, 6, 6)};
  EXPECT_FALSE(vector_polygonal_regions_overlap_standard(rect(0, 0, 1, 1), {}, rect(1, 0, 1, 1), {}, 1e-9));
  EXPECT_FALSE(vector_polygonal_regions_overlap_standard(frame, hole, rect(3, 3, 2, 2), {}, 1e-9));
  EXPECT_TRUE(vector_polygonal_regions_overlap_standard(frame, hole, rect(1, 3, 2, 2), {}, 1e-9));
  EXPECT_FALSE(vector_polygonal_regions_overlap_standard(frame, hole, {}, {}, 1e-9));
  EXPECT_EQ(thrown_text([] { vector_polygonal_regions_overlap_standard({{1, 1}}, {}, {{1, 1}}, {}, 1e-9); }),
            "Nesting: invalid polygon intersection extent");
  // A hole far outside its ring would leave the integer grid.
  EXPECT_EQ(thrown_text([&] {
              vector_polygonal_regions_overlap_standard(frame, {rect(5e6, 0, 1, 1)}, rect(1, 1, 1, 1), {}, 1e-9);
            }),
            "Nesting: polygon coordinate exceeds the supported precision range");
}

VectorPlacedShape placed(const std::string& id, VectorPolygon outline, VectorPolygonList holes = {}) {
  VectorPlacedShape p;
  p.instance_id = id;
  p.contour = outline;
  p.components = {outline};
  p.holes = std::move(holes);
  p.bounds = vector_polygon_bounds(outline);
  return p;
}

VectorNestingResult one_sheet(std::vector<VectorPlacedShape> shapes) {
  VectorNestingResult r;
  r.sheets.push_back({std::move(shapes), 0.0});
  return r;
}

TEST(LayoutValidation, SheetLimitBoundsAndSpacingMessages) {
  VectorNestingConfig cfg;
  cfg.sheet_width = 20;
  cfg.max_length = 20;
  cfg.gap = 0.5;
  cfg.max_sheets = 2;

  VectorNestingResult three;
  three.sheets.resize(3);
  EXPECT_EQ(validate_vector_nesting_materialized_geometry(three, cfg),
            "The layout exceeds the configured sheet limit. No layout was accepted.");
  cfg.max_sheets = 0;
  three.sheets.resize(1);
  EXPECT_FALSE(validate_vector_nesting_materialized_geometry(three, cfg).empty());
  cfg.max_sheets = 2;

  EXPECT_EQ(validate_vector_nesting_materialized_geometry(one_sheet({placed("a", rect(-0.5e-9, 0, 1, 1))}), cfg), "");
  EXPECT_EQ(validate_vector_nesting_materialized_geometry(one_sheet({placed("a", rect(-2e-9, 0, 1, 1))}), cfg),
            "The layout places artwork outside the sheet. No layout was accepted. Item: a");

  // 0.5 is exact in single precision: exactly the gap passes, a hair less
  // fails and names the earlier shape first.
  EXPECT_EQ(validate_vector_nesting_materialized_geometry(
                one_sheet({placed("a", rect(0, 0, 1, 1)), placed("b", rect(1.5, 0, 1, 1))}), cfg),
            "");
  EXPECT_EQ(validate_vector_nesting_materialized_geometry(
                one_sheet({placed("a", rect(0, 0, 1, 1)), placed("b", rect(1.4999, 0, 1, 1))}), cfg),
            "The layout does not preserve artwork spacing. No layout was accepted. Sheet 1, items a / b: gap below "
            "requested value.");
  EXPECT_EQ(validate_vector_nesting_materialized_geometry(
                one_sheet({placed("a", rect(0, 0, 1, 1)), placed("b", rect(0.5, 0.5, 1, 1))}), cfg),
            "The layout does not preserve artwork spacing. No layout was accepted. Sheet 1, items a / b: overlapping "
            "artwork.");
  // Touching along an edge: fails with a gap, passes without.
  const auto touching = one_sheet({placed("a", rect(0, 0, 1, 1)), placed("b", rect(1, 0, 1, 1))});
  EXPECT_NE(validate_vector_nesting_materialized_geometry(touching, cfg), "");
  cfg.gap = 0.0;
  EXPECT_EQ(validate_vector_nesting_materialized_geometry(touching, cfg), "");
}

// A triangle whose corners lie on the edges of a square, wholly inside it:
// no edges cross and no corner is strictly inside the other ring.
TEST(LayoutValidation, InscribedTriangleIsOverlappingArtwork) {
  VectorNestingConfig cfg;
  cfg.sheet_width = 20;
  cfg.max_length = 20;
  cfg.gap = 0.0;
  const VectorPolygon triangle{{3, 2}, {4, 3.5}, {2, 3.5}};
  const std::string expected =
      "The layout does not preserve artwork spacing. No layout was accepted. Sheet 1, items square / triangle: "
      "overlapping artwork.";
  EXPECT_EQ(validate_vector_nesting_materialized_geometry(
                one_sheet({placed("square", rect(2, 2, 2, 2)), placed("triangle", triangle)}), cfg),
            expected);
  EXPECT_TRUE(vector_polygonal_regions_overlap_standard(rect(2, 2, 2, 2), {}, triangle, {}, 1e-9));
  EXPECT_EQ(vector_polygonal_region_distance(rect(2, 2, 2, 2), {}, triangle, {}), 0.0);
  // The same triangle touching the square's top edge from outside is fine.
  const VectorPolygon outside{{3, 4}, {4, 5.5}, {2, 5.5}};
  EXPECT_EQ(validate_vector_nesting_materialized_geometry(
                one_sheet({placed("square", rect(2, 2, 2, 2)), placed("triangle", outside)}), cfg),
            "");
}

TEST(LayoutValidation, ArtworkInsideAHoleIsMeasuredToTheHoleEdge) {
  VectorNestingConfig cfg;
  cfg.sheet_width = 20;
  cfg.max_length = 20;
  cfg.gap = 0.5;
  const auto frame = placed("frame", rect(0, 0, 10, 10), {rect(2, 2, 6, 6)});
  EXPECT_EQ(validate_vector_nesting_materialized_geometry(one_sheet({frame, placed("in", rect(3, 3, 2, 2))}), cfg),
            "");
  EXPECT_NE(validate_vector_nesting_materialized_geometry(one_sheet({frame, placed("in", rect(2.2, 3, 2, 2))}), cfg),
            "");
  EXPECT_NEAR(vector_polygonal_region_distance(rect(0, 0, 10, 10), {rect(2, 2, 6, 6)}, rect(3, 3, 2, 2), {}), 1.0,
              1e-12);
  EXPECT_EQ(vector_polygonal_region_distance(rect(0, 0, 1, 1), {}, {}, {}), std::numeric_limits<double>::infinity());
}

TEST(LayoutValidation, GapNotExactInSinglePrecisionUsesTinyTolerance) {
  VectorNestingConfig cfg;
  cfg.sheet_width = 20;
  cfg.max_length = 20;
  cfg.gap = 0.1;
  const auto near = one_sheet({placed("a", rect(0, 0, 1, 1)), placed("b", rect(1.0999999, 0, 1, 1))});
  EXPECT_NE(validate_vector_nesting_materialized_geometry(near, cfg), "");
  const auto exact = one_sheet({placed("a", rect(0, 0, 1, 1)), placed("b", rect(1.1, 0, 1, 1))});
  EXPECT_EQ(validate_vector_nesting_materialized_geometry(exact, cfg), "");
}

}  // namespace
}  // namespace dtf
