#include <gtest/gtest.h>

#include "nesting/contour/placement/repeated_shape_mode_internal.h"
#include "nesting/contour/placement/tests/placement_test_parts.h"
#include "nesting/contour/worker/placement_worker.h"
#include "testing/nesting/nesting_shapes.h"

namespace dtf::contour_placement_detail {
namespace {

using testing::box;
using testing::rect;
using testing::sheet_with;
using testing::work_part;

std::vector<PlacementWorkPart> copies(int n, const VectorPolygon& outline) {
  std::vector<PlacementWorkPart> parts;
  for (int i = 0; i < n; ++i) parts.push_back(work_part(outline, 0.0, 0.0, 0.0, false, static_cast<std::uint64_t>(i)));
  return parts;
}

TEST(RepeatedRowCompaction, OnlyIncompleteRowsMoveLeft) {
  const std::vector<PlacementWorkPart> parts = copies(6, rect(0, 0, 2, 1));
  PlacementLocalSheet sheet = sheet_with(parts, {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {3, 1}, {7, 1}});
  ExperimentalContourPlacementWorkerDiagnostics d;
  placement_repeated_row_left_compaction(sheet, parts, box(0, 0, 10, 10), 0.0, d);
  EXPECT_TRUE(d.repeated_row_compaction_measured);
  EXPECT_EQ(d.repeated_row_compaction_moves, 2U);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(sheet.placements[static_cast<std::size_t>(i)].x, 2.0 * i);
  EXPECT_NEAR(sheet.placements[4].x, 0.0, 1e-12);
  EXPECT_NEAR(sheet.placements[5].x, 2.0, 0.002);
  EXPECT_GE(sheet.placements[5].x, 2.0 - 1e-9);  // never into its neighbour
  EXPECT_DOUBLE_EQ(sheet.placements[5].y, 1.0);
  ASSERT_EQ(d.notes.size(), 1U);
  EXPECT_EQ(d.notes[0], "Repeated row left-compaction moved 2 placement(s).");
}

TEST(RepeatedRowCompaction, AMemberAtTheLeftEdgeStays) {
  const std::vector<PlacementWorkPart> parts = copies(6, rect(0, 0, 2, 1));
  PlacementLocalSheet sheet = sheet_with(parts, {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {0, 1}, {5, 1}});
  ExperimentalContourPlacementWorkerDiagnostics d;
  placement_repeated_row_left_compaction(sheet, parts, box(0, 0, 10, 10), 0.0, d);
  EXPECT_EQ(d.repeated_row_compaction_moves, 1U);
  EXPECT_DOUBLE_EQ(sheet.placements[4].x, 0.0);
  EXPECT_NEAR(sheet.placements[5].x, 2.0, 0.002);
}

TEST(RepeatedRowCompaction, KeepsTheSpacing) {
  const std::vector<PlacementWorkPart> parts = copies(6, rect(0, 0, 2, 1));
  PlacementLocalSheet sheet = sheet_with(parts, {{0, 0}, {2.5, 0}, {5, 0}, {7.5, 0}, {4, 1.5}, {8, 1.5}});
  ExperimentalContourPlacementWorkerDiagnostics d;
  placement_repeated_row_left_compaction(sheet, parts, box(0, 0, 10, 10), 0.5, d);
  EXPECT_NEAR(sheet.placements[4].x, 0.0, 0.002);
  EXPECT_NEAR(sheet.placements[5].x, 2.5, 0.002);
  EXPECT_GE(sheet.placements[5].x, 2.5 - 1e-9);
}

ExperimentalContourPlacementWorkerPart copy_of(const VectorPolygon& outline, const std::string& source) {
  return ::dtf::testing::worker_part(outline, 0.0, "", source);
}

ExperimentalContourPlacementWorkerRequest rows_request(double w, double l) {
  ExperimentalContourPlacementWorkerRequest r;
  r.bin = {"-1", "bin", "", rect(0, 0, w, l)};
  r.config.spacing = 0.0;
  return r;
}

TEST(RepeatedRowTemplate, CopiesOfOneOutlineAreTriedInRows) {
  ExperimentalContourPlacementWorkerRequest r = rows_request(10, 30);
  // An L: copies interlock in rows better than one by one.
  const VectorPolygon l_shape{{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 2}, {0, 2}};
  for (int i = 0; i < 12; ++i) r.parts.push_back(copy_of(l_shape, "logo"));
  const ExperimentalContourPlacementWorkerResult result = experimental_contour_evaluate_placement_worker(r, {});
  ASSERT_TRUE(result.ok);
  const ExperimentalContourPlacementWorkerDiagnostics& d = result.diagnostics;
  EXPECT_TRUE(d.repeated_template_measured);
  EXPECT_GT(d.repeated_template_capacity, 1U);
  EXPECT_EQ(result.placements.size(), 12U);
  const bool decided = std::any_of(d.notes.begin(), d.notes.end(), [](const std::string& n) {
    return n == "Repeated row-template placement selected." ||
           n == "Repeated row-template placement measured but baseline selected.";
  });
  EXPECT_TRUE(decided);
  for (std::size_t i = 0; i < result.placements.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (result.placements[i].sheet_index != result.placements[j].sheet_index) continue;
      EXPECT_FALSE(vector_polygons_overlap(result.placements[i].points, result.placements[j].points, 1e-7));
    }
  }
}

TEST(RepeatedRowTemplate, TwoArtworksNeverStartATrial) {
  ExperimentalContourPlacementWorkerRequest r = rows_request(10, 30);
  for (int i = 0; i < 6; ++i) r.parts.push_back(copy_of(rect(0, 0, 2, 1), "a"));
  for (int i = 0; i < 6; ++i) r.parts.push_back(copy_of(rect(0, 0, 2, 1), "b"));
  const ExperimentalContourPlacementWorkerResult result = experimental_contour_evaluate_placement_worker(r, {});
  ASSERT_TRUE(result.ok);
  EXPECT_FALSE(result.diagnostics.repeated_template_measured);
  EXPECT_FALSE(result.diagnostics.repeated_template_selected);
  EXPECT_EQ(result.diagnostics.notes.front(), "Repeated placement compactness scoring enabled.");
}

}  // namespace
}  // namespace dtf::contour_placement_detail
