#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "nesting/contour/layout_validation.h"
#include "nesting/vector/vector_nesting.h"
#include "nesting/vector/vector_nesting_internal.h"
#include "testing/nesting/nesting_shapes.h"

namespace dtf {
namespace {

using namespace vector_nesting_detail;

using testing::rect;

VectorNestingShape shape(const std::string& id, VectorPolygon contour, std::int32_t quantity,
                         std::vector<double> rotations = {0.0}) {
  return testing::nesting_shape(id, std::move(contour), quantity, std::move(rotations));
}

VectorNestingConfig config(double width, double length, double gap) {
  VectorNestingConfig c;
  c.sheet_width = width;
  c.max_length = length;
  c.gap = gap;
  return c;
}

std::vector<std::string> placed_ids(const VectorNestingResult& r) {
  std::vector<std::string> ids;
  for (const VectorSheet& s : r.sheets) {
    for (const VectorPlacedShape& p : s.placed) ids.push_back(p.instance_id);
  }
  return ids;
}

TEST(VectorNestingModel, CopyIdentitiesAndEffectiveRotations) {
  EXPECT_EQ(instance_id("logo", 0, 1), "logo");
  EXPECT_EQ(instance_id("logo", 0, 2), "logo#1");
  EXPECT_EQ(instance_id("logo", 1, 2), "logo#2");

  VectorNestingConfig cfg;
  VectorNestingShape s;
  s.rotations = {90, -270, 450, 360};
  EXPECT_EQ(effective_rotations(s, cfg), (std::vector<double>{90, 0}));
  s.rotations = {std::nan(""), 30};
  EXPECT_EQ(effective_rotations(s, cfg), (std::vector<double>{0, 30}));
  s.rotations.clear();
  EXPECT_EQ(effective_rotations(s, cfg), (std::vector<double>{0, 90}));
  cfg.default_rotations.clear();
  EXPECT_EQ(effective_rotations(s, cfg), (std::vector<double>{0}));

  EXPECT_EQ(axis_deviation(270), 0.0);
  EXPECT_EQ(axis_deviation(45), 45.0);
  EXPECT_NEAR(axis_deviation(60), 30.0, 1e-12);
  EXPECT_NEAR(axis_deviation(-30), 30.0, 1e-12);
}

TEST(VectorNestingModel, EmptyInputAndZeroQuantity) {
  const VectorNesting engine(config(23, 120, 0.5));
  const VectorNestingResult none = engine.calculate({});
  EXPECT_TRUE(none.sheets.empty());
  EXPECT_TRUE(none.unplaced.empty());
  EXPECT_EQ(none.input_shapes, 0U);
  EXPECT_FALSE(none.cancelled);

  const VectorNestingResult zero = engine.calculate({shape("z", rect(0, 0, 1, 1), 0), shape("n", rect(0, 0, 1, 1), -2)});
  EXPECT_EQ(zero.input_shapes, 2U);
  EXPECT_TRUE(zero.sheets.empty());
  EXPECT_TRUE(zero.unplaced.empty());
}

TEST(VectorNestingModel, InvalidConfigurationsRefuseEveryCopy) {
  std::vector<VectorNestingConfig> bad(4, config(23, 120, 0.5));
  bad[0].placement_step = 0;
  bad[1].sheet_width = -1;
  bad[2].max_length = std::numeric_limits<double>::infinity();
  bad[3].max_sheets = 0;
  for (const VectorNestingConfig& cfg : bad) {
    const VectorNestingResult r = VectorNesting(cfg).calculate({shape("a", rect(0, 0, 1, 1), 2)});
    ASSERT_EQ(r.unplaced.size(), 2U);
    EXPECT_EQ(r.unplaced[1].instance_id, "a#2");
    EXPECT_EQ(r.unplaced[1].reason, "invalid vector nesting sheet constraints");
    EXPECT_TRUE(r.sheets.empty());
  }
  const VectorNestingResult gap0 = VectorNesting(config(23, 120, 0)).calculate({shape("a", rect(0, 0, 1, 1), 2)});
  EXPECT_EQ(gap0.placed, 2U);
}

TEST(VectorNestingModel, UnplaceableShapesAreRefused) {
  std::vector<VectorNestingShape> shapes;
  VectorNestingShape overlapping = shape("overlapping", {}, 1);
  overlapping.components = {rect(0, 0, 2, 2), rect(1, 1, 2, 2)};
  shapes.push_back(overlapping);
  shapes.push_back(shape("bowtie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, 1));
  shapes.push_back(shape("sliver", {{0, 0}, {1, 0}, {0, 2e-10}}, 1));
  VectorNestingShape two_with_hole = shape("holes", {}, 1);
  two_with_hole.components = {rect(0, 0, 4, 4), rect(5, 0, 4, 4)};
  two_with_hole.holes = {rect(1, 1, 1, 1)};
  shapes.push_back(two_with_hole);
  const VectorNestingResult r = VectorNesting(config(23, 120, 0.5)).calculate(shapes);
  ASSERT_EQ(r.unplaced.size(), 4U);
  for (const VectorUnplacedShape& u : r.unplaced) EXPECT_EQ(u.reason, "invalid or non-simple polygon contour");
  EXPECT_EQ(r.instances, 0U);
}

TEST(VectorNestingRun, EqualCopiesInCreationOrderSideBySide) {
  const VectorNestingResult r = VectorNesting(config(23, 120, 0.5)).calculate({shape("r", rect(0, 0, 5, 2), 3)});
  ASSERT_EQ(r.sheets.size(), 1U);
  const auto& placed = r.sheets[0].placed;
  ASSERT_EQ(placed.size(), 3U);
  EXPECT_EQ(placed_ids(r), (std::vector<std::string>{"r#1", "r#2", "r#3"}));
  EXPECT_NEAR(placed[0].offset_x, 0.0, 1e-9);
  EXPECT_NEAR(placed[0].offset_y, 0.0, 1e-9);
  EXPECT_NEAR(placed[1].offset_x, 5.5, 1e-9);
  EXPECT_NEAR(placed[1].offset_y, 0.0, 1e-9);
  EXPECT_NEAR(placed[1].x, 5.5, 1e-9);
  EXPECT_NEAR(placed[1].width, 5.0, 1e-9);
  EXPECT_NEAR(r.sheets[0].used_length, 2.0, 1e-9);
  EXPECT_EQ(r.placed, 3U);
  EXPECT_EQ(placed[1].spacing_outlines.size(), 1U);
  EXPECT_EQ(validate_vector_nesting_materialized_geometry(r, config(23, 120, 0.5)), "");
}

TEST(VectorNestingRun, FlatRotationIsTriedFirst) {
  const VectorNestingResult r =
      VectorNesting(config(23, 120, 0.5)).calculate({shape("w", rect(0, 0, 10, 2), 1, {90, 0})});
  ASSERT_EQ(r.sheets.size(), 1U);
  EXPECT_EQ(r.sheets[0].placed[0].rotation, 0.0);
  EXPECT_NEAR(r.sheets[0].used_length, 2.0, 1e-9);
  EXPECT_EQ(r.rotations, 2U);
}

TEST(VectorNestingRun, TooLargeEverywhereLeavesNoSheet) {
  const VectorNestingResult r =
      VectorNesting(config(10, 10, 0.5)).calculate({shape("big", rect(0, 0, 12, 11), 2, {0, 90})});
  EXPECT_TRUE(r.sheets.empty());
  ASSERT_EQ(r.unplaced.size(), 2U);
  EXPECT_EQ(r.unplaced[0].reason, "polygon bounds exceed sheet constraints");
  EXPECT_EQ(r.rotations, 0U);
  EXPECT_EQ(r.rejected_rotations, 4U);
}

TEST(VectorNestingRun, SheetLimitAndNoPlacementReasons) {
  VectorNestingConfig cfg = config(10, 10, 0.5);
  cfg.max_sheets = 1;
  const VectorNestingResult full = VectorNesting(cfg).calculate({shape("f", rect(0, 0, 10, 10), 2)});
  ASSERT_EQ(full.sheets.size(), 1U);
  ASSERT_EQ(full.unplaced.size(), 1U);
  EXPECT_EQ(full.unplaced[0].reason, "sheet count limit reached");

  // The contour fits, but its artwork rectangle reaches from the origin to
  // x = 20 on an 18-inch sheet.
  const VectorNestingResult off = VectorNesting(config(18, 50, 0.5)).calculate({shape("o", rect(5, 0, 15, 3), 1)});
  EXPECT_TRUE(off.sheets.empty());
  ASSERT_EQ(off.unplaced.size(), 1U);
  EXPECT_EQ(off.unplaced[0].reason, "no collision-free placement found");
}

TEST(VectorNestingRun, NarrowRenderWidthGrowsToTheContour) {
  VectorNestingShape s = shape("s", rect(0, 0, 6, 2), 1);
  s.render_w = 4;
  const PreparedShape p = prepare_shape(s, VectorNestingConfig{});
  EXPECT_EQ(p.render_width, 6.0);
  EXPECT_EQ(p.render_height, 2.0);
  EXPECT_FALSE(p.explicit_render_size);
}

TEST(VectorNestingRun, ZeroCandidateBudgetPlacesNothing) {
  VectorNestingConfig cfg = config(23, 120, 0.5);
  cfg.max_candidates = 0;
  const VectorNestingResult r = VectorNesting(cfg).calculate({shape("a", rect(0, 0, 1, 1), 2)});
  EXPECT_TRUE(r.sheets.empty());
  ASSERT_EQ(r.unplaced.size(), 2U);
  EXPECT_EQ(r.unplaced[0].reason, "no collision-free placement found");
}

TEST(VectorNestingRun, SmallCopyGoesIntoAHole) {
  VectorNestingShape frame = shape("frame", rect(0, 0, 10, 10), 1);
  frame.holes = {rect(2, 2, 6, 6)};
  const VectorNestingResult r =
      VectorNesting(config(10, 30, 0.5)).calculate({frame, shape("small", rect(0, 0, 3, 3), 1)});
  ASSERT_EQ(r.sheets.size(), 1U);
  ASSERT_EQ(r.sheets[0].placed.size(), 2U);
  const VectorPlacedShape& small = r.sheets[0].placed[1];
  EXPECT_GE(small.bounds.min_x, 2.5 - 1e-9);
  EXPECT_LE(small.bounds.max_y, 7.5 + 1e-9);
  EXPECT_NEAR(r.sheets[0].used_length, 10.0, 1e-9);
  EXPECT_EQ(validate_vector_nesting_materialized_geometry(r, config(10, 30, 0.5)), "");
}

TEST(VectorNestingRun, CancelledRunKeepsSheetsButReportsNothingPlaced) {
  VectorNestingConfig cfg = config(23, 120, 0.5);
  int calls = 0;
  cfg.cancel = [&] { return ++calls > 400; };
  const VectorNestingResult r = VectorNesting(cfg).calculate({shape("a", rect(0, 0, 2, 1), 40)});
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.placed, 0U);
  ASSERT_FALSE(r.sheets.empty());
  EXPECT_FALSE(r.sheets[0].placed.empty());

  cfg.cancel = [] { return true; };
  const VectorNestingResult at_once = VectorNesting(cfg).calculate({shape("a", rect(0, 0, 2, 1), 3)});
  EXPECT_TRUE(at_once.cancelled);
  EXPECT_EQ(at_once.input_shapes, 1U);
  EXPECT_TRUE(at_once.unplaced.empty());
}

TEST(VectorNestingSearch, GridCountFollowsTheBudget) {
  EXPECT_EQ(grid_count(10000, 2), 70U);
  EXPECT_EQ(grid_count(3500, 4), 29U);
  EXPECT_EQ(grid_count(0, 0), 2U);
  EXPECT_EQ(grid_count(10, 4), 2U);
}

TEST(VectorNestingSearch, ScanPositions) {
  EXPECT_EQ(scan_positions(1, 0.25, 10), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
  EXPECT_EQ(scan_positions(10, 0.25, 5), (std::vector<double>{0, 2.5, 5, 7.5, 10}));
  EXPECT_EQ(scan_positions(0, 0.25, 5), (std::vector<double>{0}));
  EXPECT_TRUE(scan_positions(-1, 0.25, 5).empty());
  EXPECT_TRUE(scan_positions(1, 0, 5).empty());
  EXPECT_TRUE(scan_positions(1, 0.25, 0).empty());
  EXPECT_EQ(scan_positions(1, 0.3, 10), (std::vector<double>{0, 0.3, 0.6, 0.8999999999999999, 1}));
  std::vector<double> v{3, 1, 1 + 5e-8, 2, 2.0000002};
  sort_unique_positions(v, 1e-7);
  EXPECT_EQ(v, (std::vector<double>{1, 2, 2.0000002, 3}));
}

TEST(VectorNestingCandidates, OrderByLengthThenWidthWithinTolerance) {
  Candidate a;
  a.found = true;
  a.resulting_length = 10.0;
  a.resulting_width = 5.0;
  Candidate b = a;
  b.resulting_length = 10.02;
  b.resulting_width = 4.0;
  EXPECT_TRUE(candidate_before(b, a));  // lengths within 0.03: narrower wins
  b.resulting_length = 10.04;
  EXPECT_TRUE(candidate_before(a, b));  // shorter by more than 0.03 wins
  EXPECT_TRUE(candidate_before(a, Candidate{}));
  Candidate c = a;
  c.contact_length = 1.0;
  EXPECT_TRUE(candidate_before(c, a));
  Candidate d = a;
  d.rotation = 45;
  EXPECT_TRUE(candidate_before(a, d));
  EXPECT_FALSE(candidate_before(a, a));
}

TEST(VectorNestingCandidates, ArtworkPokingOutIsPulledBackInside) {
  // A variant whose artwork rectangle is 0.2 wider on the right than its
  // contour, without an explicit render size.
  VectorNestingConfig cfg = config(10, 10, 0.5);
  RotationVariant v;
  v.components = {rect(0, 0, 2, 2)};
  v.component_bounds = {vector_polygon_bounds(v.components[0])};
  v.component_area_signs = {1};
  v.bounds = v.component_bounds[0];
  v.render_width = 2.2;
  v.render_height = 2.0;
  VectorSheet sheet;
  VectorNestingResult counters;
  SearchContext ctx{cfg, sheet, 0, counters, {}, {}, {}, 0.0, &v, 2.0, {}};
  EXPECT_EQ(evaluate_position(ctx, 8.0, 0.0), 2);
  EXPECT_NEAR(ctx.best.x, 7.8, 1e-12);
  EXPECT_NEAR(ctx.best.render_x + ctx.best.render_width, 10.0, 1e-12);
  EXPECT_EQ(counters.candidate_positions, 1U);

  // With an explicit render size larger than the contour the rectangle may
  // hang over; length and width then follow the contour alone.
  v.render_box_exceeds_contour = true;
  v.render_width = 3.0;
  v.render_height = 3.0;
  SearchContext loose{cfg, sheet, 0, counters, {}, {}, {}, 0.0, &v, 2.0, {}};
  EXPECT_EQ(evaluate_position(loose, 8.0, 0.0), 2);
  EXPECT_NEAR(loose.best.x, 8.0, 1e-12);
  EXPECT_NEAR(loose.best.resulting_width, 10.0, 1e-12);
  EXPECT_NEAR(loose.best.resulting_length, 2.0, 1e-12);
}

TEST(VectorNestingCandidates, TouchingAtTheGapCountsAsContact) {
  VectorNestingConfig cfg = config(20, 20, 0.5);
  const VectorNestingResult first = VectorNesting(cfg).calculate({shape("a", rect(0, 0, 2, 2), 1)});
  ASSERT_EQ(first.sheets.size(), 1U);
  const VectorPlacedShape& a = first.sheets[0].placed[0];
  RotationVariant v;
  v.components = {rect(0, 0, 2, 2)};
  v.component_bounds = {vector_polygon_bounds(v.components[0])};
  v.component_area_signs = {1};
  v.bounds = v.component_bounds[0];
  v.render_width = 2;
  v.render_height = 2;
  VectorNestingResult counters;
  auto context = [&] {
    SearchContext ctx{cfg, first.sheets[0], 0, counters, {}, {}, {}, 2.0, &v, 2.0, {}};
    ctx.placed.push_back({&a, &a.components, {}, a.component_bounds, {1}, a.bounds});
    ctx.index_placed();
    return ctx;
  };
  SearchContext touching = context();
  EXPECT_EQ(evaluate_position(touching, 2.5, 0.0), 2);
  EXPECT_NEAR(touching.best.contact_length, 2.0, 1e-12);
  SearchContext close = context();
  EXPECT_EQ(evaluate_position(close, 2.4, 0.5), 0);  // closer than the gap
  EXPECT_FALSE(close.best.found);
  EXPECT_EQ(counters.conflicts, 1U);
}

TEST(VectorNestingRun, GoesToTheSheetThatStaysShorter) {
  // Sheet 1 holds an L filling it to 9 inches but for a 3 x 3 pocket; sheet
  // 2 holds a 6 x 5 block. The small copy fits both places and goes to
  // sheet 2, where the sheet stays at 5 inches.
  VectorNestingConfig cfg = config(10, 10, 0);
  VectorNestingShape l_shape = shape("L", {{0, 0}, {10, 0}, {10, 9}, {3, 9}, {3, 6}, {0, 6}}, 1);
  const VectorNestingResult r = VectorNesting(cfg).calculate(
      {l_shape, shape("block", rect(0, 0, 6, 5), 1), shape("small", rect(0, 0, 2.9, 2.9), 1)});
  ASSERT_EQ(r.sheets.size(), 2U);
  ASSERT_EQ(r.sheets[1].placed.size(), 2U);
  EXPECT_EQ(r.sheets[1].placed[1].instance_id, "small");
  EXPECT_NEAR(r.sheets[1].used_length, 5.0, 1e-9);
}

std::vector<VectorNestingShape> random_shapes(std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> size(0.5, 4.0);
  std::vector<VectorNestingShape> shapes;
  for (int k = 0; k < 6; ++k) {
    // A star-shaped ring: radii around the centre at even angles.
    const int n = 5 + k;
    const double r = size(rng);
    VectorPolygon ring;
    for (int i = 0; i < n; ++i) {
      const double a = 2.0 * 3.141592653589793 * i / n;
      const double rr = r * (0.6 + 0.4 * std::uniform_real_distribution<double>(0, 1)(rng));
      ring.push_back({r + rr * std::cos(a), r + rr * std::sin(a)});
    }
    VectorNestingShape s = shape("s" + std::to_string(k), ring, 1 + k % 3, {0, 90, 180, 270});
    shapes.push_back(s);
  }
  return shapes;
}

TEST(VectorNestingRun, IdenticalRunsGiveIdenticalValidLayouts) {
  VectorNestingConfig cfg = config(14, 40, 0.25);
  cfg.max_candidates = 3000;
  for (std::uint32_t seed : {3U, 11U}) {
    const auto shapes = random_shapes(seed);
    const VectorNestingResult a = VectorNesting(cfg).calculate(shapes);
    const VectorNestingResult b = VectorNesting(cfg).calculate(shapes);
    ASSERT_EQ(a.sheets.size(), b.sheets.size());
    EXPECT_EQ(a.candidate_positions, b.candidate_positions);
    for (std::size_t s = 0; s < a.sheets.size(); ++s) {
      ASSERT_EQ(a.sheets[s].placed.size(), b.sheets[s].placed.size());
      EXPECT_EQ(a.sheets[s].used_length, b.sheets[s].used_length);
      for (std::size_t i = 0; i < a.sheets[s].placed.size(); ++i) {
        EXPECT_EQ(a.sheets[s].placed[i].instance_id, b.sheets[s].placed[i].instance_id);
        EXPECT_EQ(a.sheets[s].placed[i].offset_x, b.sheets[s].placed[i].offset_x);
        EXPECT_EQ(a.sheets[s].placed[i].offset_y, b.sheets[s].placed[i].offset_y);
        EXPECT_EQ(a.sheets[s].placed[i].rotation, b.sheets[s].placed[i].rotation);
      }
    }
    EXPECT_EQ(a.unplaced.size(), 0U);
    EXPECT_EQ(validate_vector_nesting_materialized_geometry(a, cfg), "");
  }
}

// Without a gap the first free position for the triangle, (0, 0), would put
// its corners on three edges of the square and the triangle inside it.
TEST(VectorNestingRun, NoCopyInscribedInAnotherWithoutAGap) {
  const VectorNestingConfig cfg = config(10, 20, 0.0);
  const VectorNestingResult r = VectorNesting(cfg).calculate(
      {shape("square", rect(0, 0, 2, 2), 1), shape("triangle", {{1, 0}, {2, 1.5}, {0, 1.5}}, 1)});
  ASSERT_EQ(placed_ids(r), (std::vector<std::string>{"square", "triangle"}));
  const VectorPlacedShape& triangle = r.sheets[0].placed[1];
  EXPECT_FALSE(triangle.offset_x < 2.0 - 1e-9 && triangle.offset_y < 2.0 - 1e-9)
      << "triangle at " << triangle.offset_x << ", " << triangle.offset_y;
  EXPECT_EQ(validate_vector_nesting_materialized_geometry(r, cfg), "");
}

}  // namespace
}  // namespace dtf
