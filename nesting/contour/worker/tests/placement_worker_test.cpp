#include "nesting/contour/worker/placement_worker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

#include "testing/nesting/nesting_shapes.h"

namespace dtf {
namespace {

using testing::rect;
using testing::worker_part;

ExperimentalContourPlacementWorkerRequest sheet_request(double w, double l) {
  ExperimentalContourPlacementWorkerRequest r;
  r.bin = {"-1", "bin", "", rect(0, 0, w, l)};
  r.bin.cache_key = experimental_contour_nfp_shape_cache_key({"-1", "bin", "", r.bin.points});
  r.config.orientation_penalty = experimental_contour_placement_worker_default_orientation_penalty;
  return r;
}

// Placed outlines, each on its sheet and clear of the others there.
void expect_sound_layout(const ExperimentalContourPlacementWorkerRequest& request,
                         const ExperimentalContourPlacementWorkerResult& result) {
  ASSERT_TRUE(result.ok);
  const VectorBounds bin = vector_polygon_bounds(request.bin.points);
  for (const ExperimentalContourPlacementWorkerSheet& sheet : result.sheets) {
    for (std::uint64_t i = sheet.first_placement; i < sheet.first_placement + sheet.placement_count; ++i) {
      const ExperimentalContourPlacementWorkerPlacement& a = result.placements[i];
      EXPECT_GE(a.local_bounds.min_x, bin.min_x - 1e-7) << a.id;
      EXPECT_LE(a.local_bounds.max_x, bin.max_x + 1e-7) << a.id;
      EXPECT_GE(a.local_bounds.min_y, bin.min_y - 1e-7) << a.id;
      EXPECT_LE(a.local_bounds.max_y, bin.max_y + 1e-7) << a.id;
      for (std::uint64_t j = sheet.first_placement; j < i; ++j) {
        const ExperimentalContourPlacementWorkerPlacement& b = result.placements[j];
        EXPECT_FALSE(vector_polygonal_regions_overlap(a.points, {}, b.points, {}, 1e-7)) << a.id << " / " << b.id;
      }
    }
  }
  EXPECT_EQ(result.placements.size() + result.unplaced.size(), request.parts.size());
}

TEST(PlacementWorkerPenalty, QuarterTurnsAreFreeOthersCostByDistance) {
  const std::pair<double, double> cases[] = {
      {0.0, 0.0},     {90.0, 0.0},   {180.0, 0.0},    {270.0, 0.0},        {-90.0, 0.0},         {89.9999999, 0.0},
      {45.0, 0.0145}, {1.0, 0.0101}, {359.0, 0.0101}, {std::nan(""), 0.0}, {360.0 - 1e-10, 0.0},
  };
  for (const auto& [angle, penalty] : cases) {
    EXPECT_NEAR(experimental_contour_placement_worker_default_orientation_penalty(angle), penalty, 1e-12) << angle;
  }
}

TEST(PlacementWorker, EmptyAndInvalidInput) {
  ExperimentalContourPlacementWorkerRequest empty = sheet_request(10, 10);
  const ExperimentalContourPlacementWorkerResult none = experimental_contour_evaluate_placement_worker(empty, {});
  EXPECT_TRUE(none.ok);
  EXPECT_TRUE(none.sheets.empty());
  EXPECT_EQ(none.base_fitness, 0.0);
  EXPECT_EQ(none.diagnostics.placement_passes, 0U);

  ExperimentalContourPlacementWorkerRequest flat = sheet_request(10, 10);
  flat.bin.points = {{0, 0}, {10, 0}};
  flat.parts = {worker_part(rect(0, 0, 1, 1)), worker_part(rect(0, 0, 1, 1), 0, "b", "")};
  const ExperimentalContourPlacementWorkerResult refused = experimental_contour_evaluate_placement_worker(flat, {});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "invalid placement worker bin polygon");
  ASSERT_EQ(refused.unplaced.size(), 2U);
  EXPECT_EQ(refused.unplaced[0].id, "part#1");
  EXPECT_EQ(refused.unplaced[0].source, "");  // the part's own (empty) id
  EXPECT_EQ(refused.unplaced[1].source, "b");
  EXPECT_EQ(refused.unplaced[1].reason, "invalid placement worker bin polygon");
  EXPECT_EQ(refused.diagnostics.invalid_parts, 2U);

  ExperimentalContourPlacementWorkerRequest parts = sheet_request(10, 10);
  parts.parts = {worker_part({{0, 0}, {1, 0}}), worker_part(rect(0, 0, 1, 1))};
  const ExperimentalContourPlacementWorkerResult one = experimental_contour_evaluate_placement_worker(parts, {});
  ASSERT_TRUE(one.ok);
  ASSERT_EQ(one.unplaced.size(), 1U);
  EXPECT_EQ(one.unplaced[0].reason, "invalid placement worker part polygon");
  ASSERT_EQ(one.placements.size(), 1U);
  EXPECT_EQ(one.placements[0].id, "part#2");
  EXPECT_EQ(one.placements[0].source, "part#2");
  EXPECT_EQ(one.placements[0].part_index, 1U);

  ExperimentalContourPlacementWorkerRequest boundary = sheet_request(10, 10);
  boundary.parts = {worker_part(rect(0, 0, 1, 1))};
  boundary.parts[0].original_boundary = std::make_shared<VectorPolygon>();
  EXPECT_THROW(
      {
        try {
          experimental_contour_evaluate_placement_worker(boundary, {});
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "Nesting: original artwork boundary is empty");
          throw;
        }
      },
      std::invalid_argument);
}

TEST(PlacementWorker, APartLargerThanTheSheetCostsASheetAndTwo) {
  ExperimentalContourPlacementWorkerRequest r = sheet_request(5, 5);
  r.parts = {worker_part(rect(0, 0, 6, 1), 0, "big")};
  const ExperimentalContourPlacementWorkerResult result = experimental_contour_evaluate_placement_worker(r, {});
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.diagnostics.placement_passes, 1U);
  EXPECT_EQ(result.diagnostics.bin_nfp_missing, 1U);
  EXPECT_TRUE(result.sheets.empty());
  EXPECT_EQ(result.base_fitness, 3.0);
  ASSERT_EQ(result.unplaced.size(), 1U);
  EXPECT_EQ(result.unplaced[0].reason, "not placed by SVGnest placement worker");

  // Wider by less than 1e-9 still fits; by more it does not.
  r.parts = {worker_part(rect(0, 0, 5 + 0.5e-9, 1)), worker_part(rect(0, 0, 5 + 2e-9, 1))};
  const ExperimentalContourPlacementWorkerResult edge = experimental_contour_evaluate_placement_worker(r, {});
  EXPECT_EQ(edge.placements.size(), 1U);
  EXPECT_EQ(edge.unplaced.size(), 1U);
}

TEST(PlacementWorker, FirstPartGoesNearestTheLeadingEdgeThenLeft) {
  // Box (-1, -2)-(4, 3) about the reference point (0, 0) on a 20 x 100
  // sheet: the inner NFP runs from (1, 2) to (16, 97).
  ExperimentalContourPlacementWorkerRequest r = sheet_request(20, 100);
  r.parts = {worker_part({{0, 0}, {-1, -2}, {4, -2}, {4, 3}, {-1, 3}})};
  r.parts[0].render_offset_x = 1.0;
  r.parts[0].render_offset_y = 2.0;
  const ExperimentalContourPlacementWorkerResult result = experimental_contour_evaluate_placement_worker(r, {});
  ASSERT_EQ(result.placements.size(), 1U);
  EXPECT_DOUBLE_EQ(result.placements[0].local_x, 1.0);
  EXPECT_DOUBLE_EQ(result.placements[0].local_y, 2.0);
  EXPECT_EQ(result.diagnostics.first_vertices, 4U);
}

TEST(PlacementWorker, PartsAsWideAsTheSheetStackOnTheSegment) {
  ExperimentalContourPlacementWorkerRequest r = sheet_request(10, 10);
  r.parts = {worker_part(rect(0, 0, 10, 2), 0, "a"), worker_part(rect(0, 0, 10, 3), 0, "b"),
             worker_part(rect(0, 0, 10, 1), 0, "c")};
  const ExperimentalContourPlacementWorkerResult result = experimental_contour_evaluate_placement_worker(r, {});
  ASSERT_EQ(result.placements.size(), 3U);
  EXPECT_DOUBLE_EQ(result.placements[0].local_y, 0.0);
  EXPECT_DOUBLE_EQ(result.placements[1].local_y, 2.0);
  EXPECT_DOUBLE_EQ(result.placements[2].local_y, 5.0);
  EXPECT_DOUBLE_EQ(result.total_length, 6.0);
}

TEST(PlacementWorker, SheetsAreStackedAlongY) {
  ExperimentalContourPlacementWorkerRequest r = sheet_request(10, 10);
  r.parts = {worker_part(rect(0, 0, 10, 10), 0, "square"), worker_part(rect(0, 0, 10, 2), 0, "r1"),
             worker_part(rect(0, 0, 10, 2), 0, "r2")};
  const ExperimentalContourPlacementWorkerResult result = experimental_contour_evaluate_placement_worker(r, {});
  ASSERT_EQ(result.sheets.size(), 2U);
  EXPECT_DOUBLE_EQ(result.sheets[0].offset_y, 0.0);
  EXPECT_DOUBLE_EQ(result.sheets[1].offset_y, 10.0);
  EXPECT_DOUBLE_EQ(result.total_length, 14.0);
  const ExperimentalContourPlacementWorkerPlacement& last = result.placements.back();
  EXPECT_EQ(last.id, "r2");
  EXPECT_EQ(last.sheet_index, 1U);
  EXPECT_DOUBLE_EQ(last.local_y, 2.0);
  EXPECT_DOUBLE_EQ(last.y, 12.0);
  EXPECT_DOUBLE_EQ(last.points[0].y, 12.0);
  // Two sheets and the used lengths over the sheet area.
  EXPECT_NEAR(result.base_fitness, 2.0 + 10.0 / 100.0 + 4.0 / 100.0, 1e-12);
}

TEST(PlacementWorker, RotationsAreNormalisedAndPenalised) {
  ExperimentalContourPlacementWorkerRequest r = sheet_request(20, 20);
  r.parts = {worker_part(rect(0, 0, 2, 1), 360.0 - 1e-10, "a"), worker_part(rect(0, 0, 2, 1), -90.0, "b"),
             worker_part(rect(0, 0, 2, 1), 45.0, "c")};
  ExperimentalContourPlacementWorkerResult result = experimental_contour_evaluate_placement_worker(r, {});
  ASSERT_EQ(result.placements.size(), 3U);
  EXPECT_EQ(result.placements[0].rotation, 0.0);
  EXPECT_EQ(result.placements[1].rotation, 270.0);
  EXPECT_NEAR(result.orientation_penalty, 0.0145, 1e-12);
  EXPECT_NEAR(result.fitness, result.base_fitness + 0.0145, 1e-12);
  r.config.orientation_penalty_enabled = false;
  result = experimental_contour_evaluate_placement_worker(r, {});
  EXPECT_EQ(result.orientation_penalty, 0.0);
  EXPECT_EQ(result.fitness, result.base_fitness);
}

TEST(PlacementWorker, SixCopiesOfOneShapeEnterRepeatedShapeMode) {
  for (const int copies : {5, 6}) {
    ExperimentalContourPlacementWorkerRequest r = sheet_request(20, 20);
    for (int i = 0; i < copies; ++i) r.parts.push_back(worker_part(rect(0, 0, 3, 2), 0, "", "logo"));
    const ExperimentalContourPlacementWorkerResult result = experimental_contour_evaluate_placement_worker(r, {});
    const bool repeated = !result.diagnostics.notes.empty() &&
                          result.diagnostics.notes.front() == "Repeated placement compactness scoring enabled.";
    EXPECT_EQ(repeated, copies == 6);
    EXPECT_EQ(result.diagnostics.repeated_row_compaction_measured, copies == 6);
    expect_sound_layout(r, result);
  }
}

TEST(PlacementWorker, TracesFourLinesWithProgress) {
  ExperimentalContourPlacementWorkerRequest r = sheet_request(10, 10);
  r.parts = {worker_part(rect(0, 0, 2, 2))};
  std::vector<std::string> lines;
  int progress = 0;
  ExperimentalContourPlacementWorkerCallbacks callbacks;
  callbacks.log = [&](const std::string& line) { lines.push_back(line); };
  callbacks.progress = [&] { ++progress; };
  const ExperimentalContourPlacementWorkerResult result = experimental_contour_evaluate_placement_worker(r, callbacks);
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(progress, 4);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("[INFO] Experimental contour placement worker: [t+", 0), 0U) << line;
  }
  EXPECT_NE(lines[0].find("starting ordered placement evaluation for 1 part(s)."), std::string::npos);
  EXPECT_NE(lines[1].find("requesting placement NFP pairs on demand for 1 part(s)."), std::string::npos);
  EXPECT_NE(lines[2].find("NFP pass complete: requested="), std::string::npos);
  EXPECT_NE(lines[3].find("placement finished: sheets=1, placed=1, unplaced=0, fitness=1.020000."), std::string::npos)
      << lines[3];
  EXPECT_NE(experimental_contour_placement_worker_diagnostics_summary(result.diagnostics).find("placed=1"),
            std::string::npos);
}

TEST(PlacementWorker, CancellationEndsTheCallWithWhatWasGathered) {
  ExperimentalContourPlacementWorkerRequest r = sheet_request(10, 10);
  for (int i = 0; i < 5; ++i) r.parts.push_back(worker_part(rect(0, 0, 1 + i, 1)));
  int polls = 0;
  ExperimentalContourPlacementWorkerCallbacks callbacks;
  callbacks.cancel = [&] { return ++polls > 20; };
  const ExperimentalContourPlacementWorkerResult result = experimental_contour_evaluate_placement_worker(r, callbacks);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.diagnostics.cancelled);
  EXPECT_TRUE(result.message.empty());
  EXPECT_EQ(result.diagnostics.valid_parts, 5U);
}

TEST(PlacementWorker, AMissingPairNfpSendsThePartToTheNextSheet) {
  // The NFP layer has no orbiting outer NFP: every pair lookup fails.
  ExperimentalContourPlacementWorkerRequest r = sheet_request(10, 10);
  r.config.concave_orbit = true;
  for (int i = 0; i < 3; ++i) r.parts.push_back(worker_part(rect(0, 0, 2, 2), 0, "p" + std::to_string(i)));
  const ExperimentalContourPlacementWorkerResult result = experimental_contour_evaluate_placement_worker(r, {});
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.sheets.size(), 3U);
  EXPECT_EQ(result.diagnostics.pair_nfp_missing, 3U);  // p1 on sheet 1, p2 on sheets 1 and 2
  ASSERT_FALSE(result.diagnostics.notes.empty());
  EXPECT_EQ(result.diagnostics.notes.front(), "outside concave orbit NFP is not implemented in the native cache layer");
}

// Random outlines, random rotations, some copies: every layout keeps its
// parts on the sheet and apart.
TEST(PlacementWorker, RandomJobsGiveSoundLayouts) {
  for (int seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(static_cast<unsigned>(seed));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    ExperimentalContourPlacementWorkerRequest r = sheet_request(12, 15);
    r.config.spacing = seed % 3 == 0 ? 0.1 : 0.0;
    const int shapes = 2 + seed % 4;
    for (int s = 0; s < shapes; ++s) {
      VectorPolygon star;
      const int n = 5 + static_cast<int>(unit(rng) * 8);
      const double radius = 0.8 + 2.0 * unit(rng);
      for (int k = 0; k < n; ++k) {
        const double t = 2.0 * 3.141592653589793 * k / n;
        const double rr = radius * (k % 2 == 0 ? 1.0 : 0.45 + 0.4 * unit(rng));
        star.push_back({rr * std::cos(t), rr * std::sin(t)});
      }
      // The outline starts at the origin of its render rectangle, as the
      // solver hands it over.
      const VectorBounds b = vector_polygon_bounds(star);
      for (VectorPoint& p : star) p = {p.x - b.min_x, p.y - b.min_y};
      const int copies = 1 + static_cast<int>(unit(rng) * 4);
      for (int c = 0; c < copies; ++c) {
        r.parts.push_back(worker_part(star, 90.0 * static_cast<int>(unit(rng) * 4), "", "s" + std::to_string(s)));
        r.parts.back().cache_key = experimental_contour_nfp_shape_cache_key({"s", "s" + std::to_string(s), "", star});
      }
    }
    const ExperimentalContourPlacementWorkerResult result = experimental_contour_evaluate_placement_worker(r, {});
    SCOPED_TRACE("seed " + std::to_string(seed));
    expect_sound_layout(r, result);
  }
}

}  // namespace
}  // namespace dtf
