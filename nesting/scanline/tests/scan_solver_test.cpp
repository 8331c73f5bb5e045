// The scan solver's packing rules, its table cache and compaction, and the
// rectangle alternative it has to beat.

#include <gtest/gtest.h>

#include "nesting/scanline/scanline_internal.h"
#include "nesting/scanline/tests/scanline_test_support.h"

namespace dtf::scanline_detail {
namespace {

using scanline_test::rectangle;
using scanline_test::request;
using scanline_test::shape;

ScanPart part_of(const VectorNestingShape& s, const VectorNestingConfig& config) {
  ScanPart p;
  p.quantity = s.quantity;
  for (const double r : rotations_for(s, config)) {
    p.variants.push_back(make_variant(source_components(s), s.render_w, s.render_h, r, config.gap, kCoarseCell, {}));
  }
  return p;
}

TEST(ScanSolver, FirstCopyGoesToTheOriginInItsFlattestRotation) {
  const auto r = request({shape("a", rectangle(2, 1), 2, {90, 0})});
  const std::vector<ScanPart> parts{part_of(r.shapes[0], r.config)};
  ScanSolver solver(parts, 10.0, 40.0, 4, {});
  const ScanLayout layout = solver.pack({0, 0}, -1, -1);
  ASSERT_EQ(layout.placements.size(), 2U);
  EXPECT_EQ(layout.placements[0].variant, 1);
  EXPECT_EQ(layout.placements[0].x, 0);
  EXPECT_EQ(layout.placements[0].y, 0);
  // The second copy sits beside the first, the gap away: 2 inches plus
  // 0.125, grown masks rounded out to whole cells.
  EXPECT_EQ(layout.placements[1].y, 0);
  EXPECT_GE(layout.placements[1].x * kCoarseCell, 2.125 - 1e-9);
  EXPECT_LE(layout.placements[1].x * kCoarseCell, 2.125 + 2 * kCoarseCell);
  EXPECT_DOUBLE_EQ(layout.total_length, 1.0);
  EXPECT_EQ(scan_score(layout), (std::pair<std::int64_t, double>{1, 1.0}));

  // A forced variant binds only the first copy: upright, the second copy
  // lengthens the sheet no more than turned, and sits as low, so the
  // earlier rotation wins the tie.
  const ScanLayout forced = solver.pack({0, 0}, 0, -1);
  EXPECT_EQ(forced.placements[0].variant, 0);
  EXPECT_DOUBLE_EQ(forced.total_length, 2.0);
  const ScanLayout three = solver.pack({0, 0, 0}, 0, -1);
  EXPECT_EQ(three.placements[2].variant, 0);
}

TEST(ScanSolver, ParityRestrictsEveryCopyToOnePairOfRotations) {
  const auto r = request({shape("a", {{0, 0}, {2, 0}, {0, 1}}, 3, {0, 90, 180, 270})});
  const std::vector<ScanPart> parts{part_of(r.shapes[0], r.config)};
  ScanSolver solver(parts, 10.0, 40.0, 4, {});
  for (const std::int32_t parity : {0, 1}) {
    for (const Placement& p : solver.pack({0, 0, 0}, -1, parity).placements) EXPECT_EQ(p.variant % 2, parity);
  }
}

TEST(ScanSolver, CopiesMoveToTheNextSheetUntilTheLimit) {
  const auto r = request({shape("a", rectangle(9, 9), 3, {0})}, 10.0, 12.0);
  const std::vector<ScanPart> parts{part_of(r.shapes[0], r.config)};
  ScanSolver three(parts, 10.0, 12.0, 3, {});
  const ScanLayout layout = three.pack({0, 0, 0}, -1, -1);
  EXPECT_EQ(layout.placements[2].sheet, 2);
  EXPECT_DOUBLE_EQ(layout.total_length, 27.0);
  ScanSolver two(parts, 10.0, 12.0, 2, {});
  EXPECT_THROW(two.pack({0, 0, 0}, -1, -1), InfeasibleScanCandidate);
  const std::vector<ScanPart> wide{part_of(shape("w", rectangle(11, 1), 1, {0}), r.config)};
  ScanSolver none(wide, 10.0, 12.0, 3, {});
  EXPECT_THROW(none.pack({0}, -1, -1), InfeasibleScanCandidate);
}

TEST(ScanSolver, TablesAreBuiltOncePerOrderedPairOfRotations) {
  const auto r = request({shape("a", rectangle(1, 1), 4, {0, 90}), shape("b", rectangle(2, 1), 4, {0, 90})});
  const std::vector<ScanPart> parts{part_of(r.shapes[0], r.config), part_of(r.shapes[1], r.config)};
  ScanSolver solver(parts, 10.0, 40.0, 4, {});
  solver.pack({0, 1, 0, 1, 0, 1, 0, 1}, -1, -1);
  const std::uint64_t built = solver.tables_built();
  EXPECT_GT(built, 0U);
  EXPECT_LE(built, 16U);  // 2 parts x 2 rotations, ordered pairs
  EXPECT_GT(solver.cached_bytes(), 0U);
  solver.pack({1, 0, 1, 0, 1, 0, 1, 0}, -1, -1);
  EXPECT_LE(solver.tables_built(), 16U);
  EXPECT_EQ(solver.obstacle(0, 0, 1, 1), solver.obstacle(0, 0, 1, 1));
}

// A copy far down the sheet jumps into the first free place along y, and
// nothing moves further out than it was.
TEST(ScanCompaction, CopiesJumpIntoTheFirstFreeGapAndNeverMoveOut) {
  const auto r = request({shape("a", rectangle(1, 1), 3, {0})});
  const std::vector<ScanPart> parts{part_of(r.shapes[0], r.config)};
  ScanLayout layout;
  layout.placements = {{0, 0, 0, 0, 0}, {0, 0, 0, 200, 0}, {0, 0, 60, 100, 0}};
  refine_scan_layout(layout, parts, r.config.gap, kCoarseCell, kFineCell, {});
  EXPECT_EQ(layout.placements[0].x, 0);
  EXPECT_EQ(layout.placements[0].y, 0);
  // Below the first copy, the gap away: 1.125 inches, rounded to cells.
  EXPECT_EQ(layout.placements[1].x, 0);
  EXPECT_GE(layout.placements[1].y * kFineCell, 1.125 - 1e-9);
  EXPECT_LE(layout.placements[1].y * kFineCell, 1.125 + 3 * kFineCell);
  // The third moved up to y 0 and then left against the first.
  EXPECT_EQ(layout.placements[2].y, 0);
  EXPECT_GE(layout.placements[2].x * kFineCell, 1.125 - 1e-9);
  EXPECT_LE(layout.placements[2].x * kFineCell, 1.125 + 3 * kFineCell);
  EXPECT_DOUBLE_EQ(layout.total_length, 1.0 + layout.placements[1].y * kFineCell);
}

TEST(ScanSolver, SingleShapeCopiesAreNumberedInPlacementOrder) {
  const auto r = request({shape("a", rectangle(1, 2), 3)});
  std::uint64_t tables = 0;
  std::uint64_t queries = 0;
  const VectorNestingResult layout = solve_flat(r, {}, false, tables, queries);
  std::vector<std::string> ids;
  for (const VectorSheet& s : layout.sheets) {
    for (const VectorPlacedShape& p : s.placed) ids.push_back(p.instance_id);
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"a#1", "a#2", "a#3"}));
  EXPECT_GT(tables, 0U);
  EXPECT_GT(queries, 0U);
  scanline_test::expect_sound_layout(r, layout);
}

TEST(ScanlineRectangles, BoxLayoutOfTheRenderRectanglesIsTheBaseline) {
  const auto r = request({shape("a", rectangle(2, 1), 3), shape("b", rectangle(1, 1), 1)});
  const VectorNestingResult layout = rectangle_candidate(r, {});
  ASSERT_FALSE(layout.sheets.empty());
  scanline_test::expect_sound_layout(r, layout);
  std::set<std::string> ids;
  for (const VectorPlacedShape& p : layout.sheets[0].placed) ids.insert(p.instance_id);
  EXPECT_EQ(ids, (std::set<std::string>{"a#1", "a#2", "a#3", "b"}));
}

TEST(ScanlineRectangles, NoBaselineWhereBoxNestingCannotServe) {
  // Box nesting turns copies a quarter turn, which {0} forbids.
  EXPECT_TRUE(rectangle_candidate(request({shape("a", rectangle(2, 1), 3, {0})}), {}).sheets.empty());
  // A copy box nesting cannot place.
  EXPECT_TRUE(rectangle_candidate(request({shape("a", rectangle(12, 11), 2)}), {}).sheets.empty());
  // Copies thousands of inches long, whose single-precision positions
  // cannot keep the gap: box nesting gives up with a gap error, and the
  // baseline is simply empty.
  auto tall = request({shape("a", rectangle(1.5, 3000.1), 10)}, 2.0, 1e6, 0.1);
  EXPECT_NO_THROW({ EXPECT_TRUE(rectangle_candidate(tall, {}).sheets.empty()); });
  // Cancellation is not swallowed.
  ExperimentalContourBackendCallbacks stop;
  stop.cancel = [] { return true; };
  EXPECT_THROW(rectangle_candidate(request({shape("a", rectangle(2, 1), 3)}), stop), NestingCancelled);
}

TEST(ScanlineRectangles, InjectedSeedRepeatsTheBoxBaseline) {
  std::vector<VectorNestingShape> shapes;
  for (int i = 0; i < 8; ++i) {
    shapes.push_back(shape("s" + std::to_string(i), rectangle(0.5 + 0.375 * i, 1.875 - 0.125 * i), 2));
  }
  auto r = request(shapes);
  r.config.random_seed = 5;
  const VectorNestingResult a = rectangle_candidate(r, {});
  const VectorNestingResult b = rectangle_candidate(r, {});
  ASSERT_FALSE(a.sheets.empty());
  ASSERT_EQ(a.sheets.size(), b.sheets.size());
  for (std::size_t s = 0; s < a.sheets.size(); ++s) {
    ASSERT_EQ(a.sheets[s].placed.size(), b.sheets[s].placed.size());
    for (std::size_t i = 0; i < a.sheets[s].placed.size(); ++i) {
      EXPECT_EQ(a.sheets[s].placed[i].instance_id, b.sheets[s].placed[i].instance_id);
      EXPECT_EQ(a.sheets[s].placed[i].x, b.sheets[s].placed[i].x);
      EXPECT_EQ(a.sheets[s].placed[i].y, b.sheets[s].placed[i].y);
    }
  }
}

TEST(ScanlineHelpers, ComparisonRotationAndMaterialisation) {
  VectorNestingResult one;
  one.sheets.resize(1);
  one.sheets[0].used_length = 5.0;
  VectorNestingResult same = one;
  VectorNestingResult two;
  two.sheets.resize(2);
  EXPECT_FALSE(layout_beats(same, one));  // a tie keeps the layout held
  EXPECT_TRUE(layout_beats(one, two));
  EXPECT_TRUE(layout_beats(two, VectorNestingResult{}));
  EXPECT_FALSE(layout_beats(VectorNestingResult{}, two));
  EXPECT_EQ(layout_score(one), (std::pair<std::size_t, double>{1, 5.0}));

  EXPECT_DOUBLE_EQ(normalized_rotation(-90.0), 270.0);
  EXPECT_DOUBLE_EQ(normalized_rotation(720.0), 0.0);
  EXPECT_TRUE(allows_rotation({0, 90}, 360.0));
  EXPECT_TRUE(allows_rotation({0, 90}, -270.0));
  EXPECT_FALSE(allows_rotation({0, 90}, 180.0));

  const VectorNestingShape s = shape("a", rectangle(2, 1), 1);
  const VectorPlacedShape placed = materialize(s, "a", 90.0, 3.0, 4.0);
  EXPECT_DOUBLE_EQ(placed.x, 3.0);
  EXPECT_DOUBLE_EQ(placed.width, 1.0);
  EXPECT_DOUBLE_EQ(placed.height, 2.0);
  EXPECT_NEAR(placed.bounds.min_x, 3.0, 1e-12);
  EXPECT_NEAR(placed.bounds.max_y, 6.0, 1e-12);
  EXPECT_EQ(placed.component_bounds.size(), 1U);
  EXPECT_EQ(placed.preview_polygons.size(), 1U);
  EXPECT_TRUE(placed.spacing_outlines.empty());
  EXPECT_EQ(source_components(VectorNestingShape{"c", rectangle(1, 1)}).size(), 1U);
  EXPECT_FALSE(all_bounds({}).valid);
}

}  // namespace
}  // namespace dtf::scanline_detail
