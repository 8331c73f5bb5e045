#include <gtest/gtest.h>

#include <vector>

#include "nesting/contour/placement/row_template_internal.h"
#include "nesting/contour/placement/tests/placement_test_parts.h"

namespace dtf::contour_placement_detail {
namespace {

using testing::box;
using testing::rect;
using testing::sheet_with;
using testing::work_part;

struct Found {
  bool ok = false;
  double x = 0.0;
  double y = 0.0;
};

Found find(const PlacementLocalSheet& sheet, const PlacementWorkPart& part, const VectorBounds& bounds, double top) {
  Found f;
  VectorBounds frame;
  f.ok = placement_row_template_find_position(sheet, part, bounds, top, f.x, f.y, frame);
  return f;
}

TEST(RowTemplatePosition, FrameCornerGoesToLeftAndTop) {
  PlacementWorkPart p = work_part(rect(0, 0, 2, 1), 0.0, 3.0, 2.0);
  p.render_offset_x = 0.5;  // render rectangle from x = -0.5
  double x = 0;
  double y = 0;
  VectorBounds frame;
  ASSERT_TRUE(placement_row_template_position_for_left(p, 1.0, 4.0, x, y, frame));
  EXPECT_DOUBLE_EQ(x, 1.5);
  EXPECT_DOUBLE_EQ(y, 4.0);
  EXPECT_DOUBLE_EQ(frame.min_x, 1.0);
  // With contour_fit the contour box's corner lands there; the render frame
  // is what comes back.
  p.contour_fit = true;
  p.contour_bounds = box(0.25, 0.1, 1.75, 0.9);
  ASSERT_TRUE(placement_row_template_position_for_left(p, 1.0, 4.0, x, y, frame));
  EXPECT_DOUBLE_EQ(x, 0.75);
  EXPECT_DOUBLE_EQ(y, 3.9);
  EXPECT_DOUBLE_EQ(frame.min_x, 0.25);
  // Without a render frame nothing can be positioned.
  p.render_width = 0.0;
  EXPECT_FALSE(placement_row_template_position_for_left(p, 1.0, 4.0, x, y, frame));
}

TEST(RowTemplateScan, PartAsWideAsTheSheetFitsOnlyAtItsLeftEdge) {
  const VectorBounds sheet = box(0, 0, 10, 50);
  const Found exact = find({}, work_part(rect(0, 0, 10, 2)), sheet, 3.0);
  ASSERT_TRUE(exact.ok);
  EXPECT_EQ(exact.x, 0.0);
  EXPECT_EQ(exact.y, 3.0);
  EXPECT_FALSE(find({}, work_part(rect(0, 0, 10 + 2e-9, 2)), sheet, 3.0).ok);
  EXPECT_FALSE(find({}, work_part(rect(0, 0, 2, 51)), sheet, 0.0).ok) << "taller than the sheet";
  EXPECT_FALSE(find({}, work_part(rect(0, 0, 2, 2)), sheet, 49.0).ok) << "no room left below the top";
}

TEST(RowTemplateScan, FirstFittingLeftIsRefinedTowardsTheObstacle) {
  const VectorBounds sheet = box(0, 0, 20, 50);
  struct Case {
    double width;
    double height;
    double obstacle_end;
    double step;
  };
  // 10 x 4 scans in steps of 0.12 (10/48 clamped), 0.3 x 0.2 in 0.01.
  for (const Case& c : {Case{10, 4, 0.5, 0.12}, Case{0.3, 0.2, 0.105, 0.01}}) {
    std::vector<PlacementWorkPart> parts{work_part(rect(0, 0, c.obstacle_end, 10)), work_part(rect(0, 0, c.width, c.height))};
    const PlacementLocalSheet placed = sheet_with(parts, {{0, 0}});
    const Found f = find(placed, parts[1], sheet, 1.0);
    ASSERT_TRUE(f.ok);
    EXPECT_GE(f.x, c.obstacle_end - 1e-12);
    EXPECT_LE(f.x, c.obstacle_end + c.step / 1024) << "ten bisection steps from the scan step " << c.step;
  }
}

TEST(PatternSlot, CopiesTurnedLikeTheSlotGoFirst) {
  const VectorBounds bounds = box(0, 0, 20, 20);
  std::vector<PlacementWorkPart> parts{work_part(rect(0, 0, 2, 1), 180.0, 0, 0, false, 0),
                                       work_part(rect(0, 0, 2, 1), 359.995, 0, 0, false, 1)};
  PlacementLocalSheet sheet;
  std::vector<bool> used(parts.size(), false);
  const PlacementRepeatedRowPatternSlot slot{1.0, 0.5, 2.0, 1.0, 0.0};
  ASSERT_TRUE(placement_try_place_pattern_slot(sheet, parts, used, slot, 2.0, bounds));
  ASSERT_EQ(sheet.placements.size(), 1U);
  EXPECT_EQ(sheet.placements[0].part, 1U) << "359.995 degrees matches a slot at 0";
  EXPECT_TRUE(used[1]);
  const VectorBounds frame = placement_instance_frame(sheet.placements[0]);
  EXPECT_NEAR(frame.min_x, 1.0, 1e-9);
  EXPECT_NEAR(frame.min_y, 2.5, 1e-9);
  EXPECT_DOUBLE_EQ(sheet.placed_area, 2.0);
  // The same slot is taken now: the half-turned copy does not fit there
  // either, but goes to the next slot.
  EXPECT_FALSE(placement_try_place_pattern_slot(sheet, parts, used, slot, 2.0, bounds));
  ASSERT_TRUE(placement_try_place_pattern_slot(sheet, parts, used, {4.0, 0.5, 2.0, 1.0, 0.0}, 2.0, bounds));
  EXPECT_EQ(sheet.placements[1].part, 0U);
  // A slot that leaves the frame outside the sheet is skipped for everyone.
  std::vector<bool> fresh(parts.size(), false);
  PlacementLocalSheet other;
  EXPECT_FALSE(placement_try_place_pattern_slot(other, parts, fresh, {18.5, 0.0, 2.0, 1.0, 0.0}, 0.0, bounds));
}

TEST(RowShift, MovingPlacementsMustStayOnTheSheetAndClearOfTheFixed) {
  std::vector<PlacementWorkPart> parts{work_part(rect(0, 0, 1, 1)), work_part(rect(0, 0, 1, 1))};
  const PlacementLocalSheet sheet = sheet_with(parts, {{0, 0}, {0, 1.5}});
  const VectorBounds bounds = box(0, 0, 10, 10);
  EXPECT_TRUE(placement_row_can_shift_vertically(sheet, {1}, {0}, bounds, -0.5)) << "touching is allowed";
  EXPECT_FALSE(placement_row_can_shift_vertically(sheet, {1}, {0}, bounds, -0.6));
  EXPECT_FALSE(placement_row_can_shift_vertically(sheet, {1}, {}, bounds, -1.6)) << "off the sheet";
  EXPECT_TRUE(placement_row_can_shift_vertically(sheet, {}, {0}, bounds, -5.0));
  EXPECT_FALSE(placement_row_can_shift_vertically(sheet, {1}, {7}, bounds, -0.1)) << "an invalid position";
  EXPECT_FALSE(placement_row_can_shift_vertically(sheet, {1}, {0}, VectorBounds{}, -0.1));
}

// Placements of unit squares at the given corners, then compacted upwards
// on a 10 x 10 sheet whose top edge is y = 0.
std::vector<double> compacted_tops(const std::vector<std::pair<double, double>>& at) {
  std::vector<PlacementWorkPart> parts(at.size(), work_part(rect(0, 0, 1, 1)));
  PlacementLocalSheet sheet = sheet_with(parts, at);
  placement_compact_repeated_template_rows_up(sheet, parts, box(0, 0, 10, 10));
  std::vector<double> tops;
  for (const PlacementLocalPlacement& p : sheet.placements) {
    EXPECT_EQ(p.x, at[tops.size()].first) << "compaction never moves sideways";
    EXPECT_NEAR(p.polygon_bounds.min_y, p.y, 1e-12);
    tops.push_back(p.y);
  }
  return tops;
}

TEST(RowCompaction, RowsRiseInWholeStepsAndStopAtTheLastFreeOne) {
  // 0.055 of room, nothing in the way: five steps of 0.01, the last 0.005
  // not taken.
  auto tops = compacted_tops({{5, 0}, {0, 0.055}});
  EXPECT_EQ(tops[0], 0.0) << "the top row stays";
  EXPECT_NEAR(tops[1], 0.005, 1e-12);
  // 0.005 of room is less than one whole step: the row stays.
  tops = compacted_tops({{5, -1}, {0, 0.005}});
  EXPECT_EQ(tops[1], 0.005);
  // 0.002 or less is not worth a move.
  tops = compacted_tops({{5, -1}, {0, 0.0015}});
  EXPECT_EQ(tops[1], 0.0015);
}

TEST(RowCompaction, BlockedClimbIsRefinedByBisectionUpToTheObstacle) {
  // Room 1.08475 gives steps of 1.08475/32; the row below the first can
  // rise 0.08475, between two steps and three.
  const double gap = 0.08475;
  const double step = (1.0 + gap) / 32;
  auto tops = compacted_tops({{0, 0}, {0.5, 1.0 + gap}});
  const double rise = 1.0 + gap - tops[1];
  EXPECT_GT(rise, 2 * step);
  EXPECT_LT(rise, 3 * step);
  EXPECT_NEAR(tops[1], 1.0, step / 65536 + 1e-12) << "sixteen bisection steps";

  // Blocked before one whole step: no move.
  tops = compacted_tops({{0, 0}, {0.5, 1.005}});
  EXPECT_EQ(tops[1], 1.005);
}

TEST(RowCompaction, SummaryIsRecomputedAfterAMove) {
  std::vector<PlacementWorkPart> parts(2, work_part(rect(0, 0, 1, 1)));
  PlacementLocalSheet sheet = sheet_with(parts, {{5, 0}, {0, 3}});
  ASSERT_DOUBLE_EQ(sheet.used_length, 4.0);
  placement_compact_repeated_template_rows_up(sheet, parts, box(0, 0, 10, 10));
  EXPECT_NEAR(sheet.used_length, 1.0, 0.1);
  EXPECT_NEAR(sheet.polygon_envelope.max_y, sheet.used_length, 1e-12);
}

}  // namespace
}  // namespace dtf::contour_placement_detail
