#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "nesting/contour/shapes/shape_preparation.h"

namespace dtf {
namespace {

VectorPolygon rect(double x, double y, double w, double h) { return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}; }

VectorNestingShape shape_of(const std::string& id, VectorPolygonList components, std::vector<double> rotations = {}) {
  VectorNestingShape s;
  s.id = id;
  s.contour = components.front();
  s.components = std::move(components);
  s.rotations = std::move(rotations);
  return s;
}

struct RotationCase {
  const char* name;
  std::vector<double> angles;
  std::uint64_t limit;
  std::vector<double> expected;
};

class RotationSelection : public ::testing::TestWithParam<RotationCase> {};

TEST_P(RotationSelection, NormalisesOrdersAndThins) {
  const RotationCase& c = GetParam();
  const std::vector<double> got = experimental_contour_select_rotations(c.angles, c.limit);
  ASSERT_EQ(got.size(), c.expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-12) << "at " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RotationSelection,
    ::testing::Values(RotationCase{"EmptyIsZero", {}, 8, {0}},
                      RotationCase{"CardinalsUnderTheLimit", {0, 90, 180, 270}, 8, {0, 90, 180, 270}},
                      RotationCase{"TwoEvenlySpaced", {0, 90, 180, 270}, 2, {0, 180}},
                      RotationCase{"ThreeNotAllPresentTakesTheFirst", {0, 90, 180, 270}, 3, {0, 90, 180}},
                      RotationCase{"EighthsLimitFive", {0, 45, 90, 135, 180, 225, 270, 315}, 5, {0, 90, 180, 270, 45}},
                      RotationCase{"EighthsLimitFour", {0, 45, 90, 135, 180, 225, 270, 315}, 4, {0, 90, 180, 270}},
                      RotationCase{"NormalisedAndMicroDegrees", {-90, 450, 30.0000001}, 8, {90, 270, 30}},
                      RotationCase{"DuplicatesWithinATenthMicroDegree", {10, 10.00000001, 370}, 8, {10}},
                      RotationCase{"AlmostAFullTurnIsZero", {359.9999996, 0}, 8, {0}},
                      RotationCase{"NearestToACardinalFirst", {100, 30, 85, 181}, 0, {181}}),
    [](const ::testing::TestParamInfo<RotationCase>& info) { return std::string(info.param.name); });

TEST(ShapeRotations, TheShapesOwnListFilteredThroughTheSelection) {
  const std::vector<double> selected{0, 90, 180, 270};
  EXPECT_EQ(experimental_contour_shape_rotations({}, selected, 8), selected);
  EXPECT_EQ(experimental_contour_shape_rotations({180, 0, -180}, selected, 8), (std::vector<double>{180, 0}));
  EXPECT_EQ(experimental_contour_shape_rotations({0, 45}, selected, 8), (std::vector<double>{0}));
  // Nothing the shape allows was selected: it keeps its own angles rather
  // than be turned to one it forbids.
  EXPECT_EQ(experimental_contour_shape_rotations({45, 135, 225}, selected, 2), (std::vector<double>{45, 135}));
}

TEST(InflationGap, HalfTheGapNeverNegative) {
  EXPECT_DOUBLE_EQ(experimental_contour_solver_inflation_gap_in(0.5, {}), 0.25);
  EXPECT_EQ(experimental_contour_solver_inflation_gap_in(-1.0, {}), 0.0);
  EXPECT_EQ(experimental_contour_solver_inflation_gap_in(std::nan(""), {}), 0.0);
}

TEST(ShapePreparation, RectangleGrowsByHalfTheGapWithSharpCorners) {
  ExperimentalContourPreprocessDiagnostics d;
  const auto out = experimental_contour_prepare_shapes({shape_of("r", {rect(0, 0, 4, 2)})}, 0.5, {}, {0, 90}, &d);
  ASSERT_EQ(out.size(), 1U);
  const VectorPolygon& grown = out[0].contour;
  ASSERT_EQ(grown.size(), 4U);
  const VectorBounds b = vector_polygon_bounds(grown);
  EXPECT_NEAR(b.min_x, -0.25, 1e-9);
  EXPECT_NEAR(b.min_y, -0.25, 1e-9);
  EXPECT_NEAR(b.max_x, 4.25, 1e-9);
  EXPECT_NEAR(b.max_y, 2.25, 1e-9);
  EXPECT_LT(vector_polygon_signed_area(grown), 0.0);
  EXPECT_DOUBLE_EQ(d.inflation, 0.25);
  ASSERT_EQ(d.items.size(), 1U);
  EXPECT_EQ(d.items[0].component_kind, "multi-component");
  EXPECT_EQ(d.items[0].final_vertices, 4U);
  EXPECT_EQ(d.mode_counts[0], 1U);
}

TEST(ShapePreparation, ZeroGapLeavesThePlacementPolygonUninflated) {
  VectorNestingShape s;
  s.id = "t";
  s.contour = {{0, 0}, {3, 0}, {0, 2}};
  ExperimentalContourPreprocessDiagnostics d;
  const auto out = experimental_contour_prepare_shapes({s}, 0.0, {}, {0}, &d);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_NEAR(std::fabs(vector_polygon_signed_area(out[0].contour)), 3.0, 1e-12);
  EXPECT_EQ(d.items[0].component_kind, "single-component");
  EXPECT_EQ(d.items[0].inflation, 0.0);
}

TEST(ShapePreparation, ConcaveOutlineGrowsAndStillHoldsTheOriginal) {
  const VectorPolygon l_shape{{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}};
  VectorNestingShape s;
  s.id = "l";
  s.contour = {{0, 0}, {2, 0}, {1, 0.5}, {2, 1}, {0, 1}};  // an arrow notch, not axis-aligned
  const auto out = experimental_contour_prepare_shapes({shape_of("l", {l_shape}), s}, 0.2, {}, {0}, nullptr);
  ASSERT_EQ(out.size(), 2U);
  for (std::size_t k = 0; k < 2; ++k) {
    const VectorPolygon& base = k == 0 ? l_shape : s.contour;
    const VectorPolygon& grown = out[k].contour;
    EXPECT_GT(std::fabs(vector_polygon_signed_area(grown)), std::fabs(vector_polygon_signed_area(base)));
    for (const VectorPoint& p : base) {
      EXPECT_TRUE(vector_point_in_polygon(grown, p, VectorBoundaryMode::ExcludeBoundary)) << k;
    }
  }
}

// A tiny gap (a millionth of an inch) grows every outline too: the square
// joins put two points a hair apart at each corner, and cleaning must not
// take both and cut the corner off.
TEST(ShapePreparation, ATinyGapStillGrowsEveryOutline) {
  const VectorPolygon piece{{0, 0},          {1.48, 0.08},   {2.99698113, 0.26962264}, {4.62432101, 0.68443477},
                            {4.49, 1.79},    {4.46, 2.88},   {4.63, 4.01},             {4.97, 5.48},
                            {5.45561671, 7.6401571},         {3.5, 8.05},              {1.96, 8.87},
                            {1.76, 7.55},    {1.55, 6.55},   {1.21, 5.23},             {0.52, 2.72},
                            {0.11877301, 1.17453306}};
  ExperimentalContourPreprocessDiagnostics d;
  const auto out = experimental_contour_prepare_shapes({shape_of("p", {piece})}, 2e-6, {}, {0}, &d);
  ASSERT_EQ(out.size(), 1U);
  const VectorPolygon& grown = out[0].contour;
  EXPECT_GT(std::fabs(vector_polygon_signed_area(grown)), std::fabs(vector_polygon_signed_area(piece)));
  for (const VectorPoint& p : piece) {
    EXPECT_TRUE(vector_point_in_polygon(grown, p, VectorBoundaryMode::ExcludeBoundary)) << p.x << "," << p.y;
  }
}

TEST(ShapePreparation, InvalidComponentDropsTheShapeButKeepsItsItem) {
  ExperimentalContourPreprocessDiagnostics d;
  const auto out = experimental_contour_prepare_shapes(
      {shape_of("bad", {{{0, 0}, {1, 1}}}), shape_of("good", {rect(0, 0, 1, 1)})}, 0.1, {}, {0}, &d);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0].id, "good");
  EXPECT_EQ(d.input_shapes, 2U);
  EXPECT_EQ(d.output_shapes, 1U);
  EXPECT_EQ(d.dropped_shapes, 1U);
  ASSERT_EQ(d.items.size(), 2U);
  EXPECT_EQ(d.items[0].component_kind, "invalid-component");
  EXPECT_EQ(d.items[0].mode_label, "invalid");
  EXPECT_EQ(d.components, 2U);
  EXPECT_EQ(d.output_vertices, 4U) << "sums run over valid components only";
}

TEST(ShapePreparation, OverlappingComponentsMergeAndSeparateOnesStay) {
  const auto merged =
      experimental_contour_prepare_shapes({shape_of("m", {rect(0, 0, 2, 2), rect(1, 1, 2, 2)})}, 0.0, {}, {0}, nullptr);
  ASSERT_EQ(merged.size(), 1U);
  ASSERT_EQ(merged[0].components.size(), 1U);
  EXPECT_NEAR(std::fabs(vector_polygon_signed_area(merged[0].components[0])), 7.0, 1e-9);
  EXPECT_EQ(merged[0].contour.size(), merged[0].components[0].size());

  const auto apart =
      experimental_contour_prepare_shapes({shape_of("a", {rect(0, 0, 1, 1), rect(3, 0, 1, 1)})}, 0.0, {}, {0}, nullptr);
  ASSERT_EQ(apart.size(), 1U);
  EXPECT_EQ(apart[0].components.size(), 2U) << "a union of two rings keeps both";
}

TEST(ShapePreparation, EachShapeKeepsItsOwnRotationsWithinTheSelection) {
  ExperimentalContourPreprocessConfig config;
  config.rotation_limit = 4;
  ExperimentalContourPreprocessDiagnostics d;
  const auto out = experimental_contour_prepare_shapes(
      {shape_of("free", {rect(0, 0, 2, 1)}), shape_of("flip", {rect(0, 0, 2, 1)}, {0, 180}),
       shape_of("fixed", {rect(0, 0, 2, 1)}, {0})},
      0.0, config, {0, 45, 90, 135, 180, 225, 270, 315}, &d);
  ASSERT_EQ(out.size(), 3U);
  EXPECT_EQ(d.selected_rotations, (std::vector<double>{0, 90, 180, 270}));
  EXPECT_EQ(out[0].rotations, d.selected_rotations);
  EXPECT_EQ(out[1].rotations, (std::vector<double>{0, 180}));
  EXPECT_EQ(out[2].rotations, (std::vector<double>{0}));
  EXPECT_EQ(d.rotation_limit, 4U);
  EXPECT_EQ(d.requested_rotations.size(), 8U);
}

TEST(ShapePreparation, OtherFieldsAreCopiedUnchanged) {
  VectorNestingShape s = shape_of("keep", {rect(2, 3, 1, 1)});
  s.holes = {rect(2.2, 3.2, 0.1, 0.1)};
  s.preview_polygons = {rect(2, 3, 1, 1)};
  s.render_w = 5.0;
  s.render_h = 6.0;
  s.quantity = 7;
  const auto out = experimental_contour_prepare_shapes({s}, 0.0, {}, {0}, nullptr);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0].holes.size(), 1U);
  EXPECT_EQ(out[0].preview_polygons.size(), 1U);
  EXPECT_EQ(out[0].render_w, 5.0);
  EXPECT_EQ(out[0].render_h, 6.0);
  EXPECT_EQ(out[0].quantity, 7);
}

TEST(ShapePreparation, CoordinatesBeyondThePrecisionRangeThrow) {
  EXPECT_THROW(experimental_contour_prepare_shapes({shape_of("huge", {rect(0, 0, 2e6, 1)})}, 0.1, {}, {0}, nullptr),
               std::out_of_range);
}

}  // namespace
}  // namespace dtf
