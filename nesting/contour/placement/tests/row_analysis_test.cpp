#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "nesting/contour/placement/row_analysis_internal.h"
#include "nesting/contour/placement/tests/placement_test_parts.h"

namespace dtf::contour_placement_detail {
namespace {

using testing::box;
using testing::rect;

// A placed instance known only by its polygon box (its frame).
PlacementLocalPlacement at_box(double x0, double y0, double x1, double y1) {
  PlacementLocalPlacement p;
  p.polygon = rect(x0, y0, x1 - x0, y1 - y0);
  p.components = {p.polygon};
  p.polygon_bounds = box(x0, y0, x1, y1);
  return p;
}

PlacementLocalSheet sheet_of(std::vector<PlacementLocalPlacement> placements) {
  PlacementLocalSheet sheet;
  sheet.placements = std::move(placements);
  placement_recompute_local_sheet(sheet, {});
  return sheet;
}

TEST(RowTolerance, OneAndAHalfTimesTheSpacingAtLeastFiveHundredths) {
  EXPECT_DOUBLE_EQ(placement_row_tolerance(0.0), 0.05);
  EXPECT_NEAR(placement_row_tolerance(0.1), 0.15, 1e-15);
  EXPECT_DOUBLE_EQ(placement_row_tolerance(std::nan("")), 0.05);
}

TEST(RepeatedRows, TopsWithinTheToleranceShareARow) {
  EXPECT_EQ(placement_repeated_rows({at_box(0, 0, 1, 1), at_box(1, 0.05, 2, 1)}, 0.0).size(), 1U);
  EXPECT_EQ(placement_repeated_rows({at_box(0, 0, 1, 1), at_box(1, 0.05 + 1e-12, 2, 1)}, 0.0).size(), 2U);
  // A row keeps its first member's top, even when a later one sits higher.
  const auto rows = placement_repeated_rows({at_box(2, 0.3, 3, 1), at_box(0, 0.26, 1, 1), at_box(5, 0.3, 7, 1)}, 0.0);
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_DOUBLE_EQ(rows[0].y, 0.3);
  EXPECT_DOUBLE_EQ(rows[0].min_x, 0.0);
  EXPECT_DOUBLE_EQ(rows[0].max_x, 7.0);
  EXPECT_EQ(rows[0].count, 3U);
}

TEST(RowGroups, EquallyNearTwoRowsJoinsTheLaterAndComeOutSorted) {
  const PlacementLocalSheet sheet =
      sheet_of({at_box(0, 2.0, 1, 3), at_box(0, 0.0, 1, 1), at_box(1, 0.08, 2, 1), at_box(3, 0.04, 4, 1)});
  const std::vector<PlacementRowGroup> groups = placement_row_groups_for_sheet(sheet, 0.0);
  ASSERT_EQ(groups.size(), 3U);
  EXPECT_DOUBLE_EQ(groups[0].y, 0.0);
  EXPECT_EQ(groups[0].members, (std::vector<std::uint64_t>{1}));
  EXPECT_DOUBLE_EQ(groups[1].y, 0.08);
  EXPECT_EQ(groups[1].members, (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(groups[2].members, (std::vector<std::uint64_t>{0}));
  // Placements without a valid frame belong to no row.
  PlacementLocalSheet frameless = sheet;
  frameless.placements[0].polygon_bounds = {};
  EXPECT_EQ(placement_row_groups_for_sheet(frameless, 0.0).size(), 2U);
}

TEST(CompactnessMetrics, WorkedExampleAdjustment) {
  // Bin 10 wide, area 100; two boxes in one row from x = 0.5 whose boxes
  // overlap by 1; used length 3, placed area 10, envelope 4 x 5.
  PlacementLocalSheet sheet;
  sheet.placements = {at_box(0.5, 0, 2.5, 2), at_box(1.5, 0, 3.5, 1)};
  sheet.used_length = 3.0;
  sheet.placed_area = 10.0;
  sheet.polygon_envelope = box(0, 0, 4, 5);
  const PlacementRepeatedCompactnessMetrics m =
      placement_repeated_sheet_compactness_metrics(sheet, box(0, 0, 10, 10), 100.0, 10.0, 0.0);
  EXPECT_DOUBLE_EQ(m.empty_strip, 20.0);
  EXPECT_DOUBLE_EQ(m.envelope_empty, 10.0);
  EXPECT_DOUBLE_EQ(m.row_left_gap, 0.5);
  EXPECT_EQ(m.rows, 1U);
  EXPECT_DOUBLE_EQ(m.row_slack, 7.0);
  EXPECT_EQ(m.sparse_last_row_slack, 0.0) << "one row is never sparse";
  EXPECT_DOUBLE_EQ(m.interlock, 1.0);
  EXPECT_NEAR(m.adjustment, 0.0067, 1e-15);

  const auto none = placement_repeated_sheet_compactness_metrics(sheet, box(0, 0, 10, 10), std::nan(""), 10.0, 0.0);
  EXPECT_EQ(none.adjustment, 0.0);
  EXPECT_EQ(none.rows, 0U);
}

TEST(CompactnessMetrics, InterlockCountsOnlyRealOverlapAndTheLastRowsSlack) {
  PlacementLocalSheet sheet = sheet_of({at_box(0, 0, 2, 2), at_box(2, 0, 4, 2), at_box(0, 2 + 1e-10, 1, 4),
                                        at_box(0.9999999999, 2.5, 3, 3)});
  const auto m = placement_repeated_sheet_compactness_metrics(sheet, box(0, 0, 10, 10), 100.0, 10.0, 0.0);
  EXPECT_EQ(m.interlock, 0.0) << "edge contact and overlaps under 1e-9 add nothing";
  ASSERT_EQ(m.rows, 3U);
  EXPECT_DOUBLE_EQ(m.sparse_last_row_slack, 10.0 - (3 - 0.9999999999));
}

PlacementRepeatedRowTemplateResult candidate(std::vector<PlacementLocalPlacement> placements,
                                             std::size_t unplaced = 0) {
  PlacementRepeatedRowTemplateResult c;
  c.sheets.push_back(sheet_of(std::move(placements)));
  c.unplaced.assign(unplaced, 0);
  return c;
}

TEST(TemplateAcceptance, BetterFitnessThenHeightThenMuchShorter) {
  const VectorBounds bin = box(0, 0, 10, 100);
  auto accept = [&](PlacementRepeatedRowTemplateResult& best, PlacementRepeatedRowTemplateResult c) {
    placement_accept_repeated_template_candidate(best, std::move(c), 10.0, bin, 1000.0, 0.0);
  };
  PlacementRepeatedRowTemplateResult best;
  best.baseline_height = 42.0;
  accept(best, PlacementRepeatedRowTemplateResult{});
  EXPECT_FALSE(best.has_result) << "a candidate without sheets changes nothing";

  accept(best, candidate({at_box(0, 0, 5, 5), at_box(5, 0, 10, 5)}));
  ASSERT_TRUE(best.has_result);
  EXPECT_DOUBLE_EQ(best.height, 5.0);
  EXPECT_DOUBLE_EQ(best.base_fitness, 1.5 + best.metrics.adjustment);
  EXPECT_DOUBLE_EQ(best.fitness, best.base_fitness);
  EXPECT_DOUBLE_EQ(best.baseline_height, 42.0);

  // Half a nano worse in fitness but a micro-inch lower: replaces.
  const PlacementRepeatedRowTemplateResult probe = best;
  best.fitness = probe.fitness - 0.5e-9;
  best.height = probe.height + 1e-6;
  best.capacity = 99;
  accept(best, candidate({at_box(0, 0, 5, 5), at_box(5, 0, 10, 5)}));
  EXPECT_EQ(best.capacity, 0U) << "the candidate replaced the best";

  // Leaves a part out (fitness +2) but is much shorter without more rows.
  best.capacity = 99;
  accept(best, candidate({at_box(0, 0, 5, 4.8), at_box(5, 0, 10, 4.8)}, 1));
  EXPECT_EQ(best.capacity, 99U) << "more parts left out never wins on height";
  PlacementRepeatedRowTemplateResult tall = best;
  tall.unplaced.assign(1, 0);
  tall.height = 5.5;
  tall.fitness = 0.1;
  accept(tall, candidate({at_box(0, 0, 5, 4.8), at_box(5, 0, 10, 4.8)}, 1));
  EXPECT_DOUBLE_EQ(tall.height, 4.8) << "shorter by more than 0.1 with one more row at most";

  // Two more rows than the best is not accepted on height alone.
  PlacementRepeatedRowTemplateResult flat;
  flat.has_result = true;
  flat.fitness = 0.0;
  flat.height = 9.0;
  flat.metrics.rows = 1;
  accept(flat, candidate({at_box(0, 0, 1, 1), at_box(0, 2, 1, 3), at_box(0, 4, 1, 5), at_box(0, 6, 1, 7)}));
  EXPECT_DOUBLE_EQ(flat.height, 9.0);
}

}  // namespace
}  // namespace dtf::contour_placement_detail
