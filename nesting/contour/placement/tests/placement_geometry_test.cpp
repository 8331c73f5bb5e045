#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "nesting/contour/placement/placement_geometry_internal.h"
#include "nesting/contour/placement/tests/placement_test_parts.h"

namespace dtf::contour_placement_detail {
namespace {

using testing::box;
using testing::rect;
using testing::sheet_with;
using testing::work_part;

void expect_box(const VectorBounds& b, double x0, double y0, double x1, double y1) {
  ASSERT_TRUE(b.valid);
  EXPECT_NEAR(b.min_x, x0, 1e-9);
  EXPECT_NEAR(b.min_y, y0, 1e-9);
  EXPECT_NEAR(b.max_x, x1, 1e-9);
  EXPECT_NEAR(b.max_y, y1, 1e-9);
}

TEST(PlacementBoxes, RenderFrameIsTheTurnedRectangleMoved) {
  PlacementWorkPart p = work_part(rect(0, 0, 3, 1), 90.0, 4.0, 2.0);
  p.render_offset_x = 1.0;
  p.render_offset_y = 0.5;
  // (-1, -0.5)..(3, 1.5) turned a quarter: x -1.5..0.5, y -1..3.
  expect_box(placement_render_bounds_for_part(p, 10, 10), 8.5, 9, 10.5, 13);
  p.render_width = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(placement_render_bounds_for_part(p, 10, 10).valid);
  p.render_width = 0.0;
  EXPECT_FALSE(placement_render_bounds_for_part(p, 10, 10).valid);
}

TEST(PlacementBoxes, ContourBoxFallsBackToThePolygonBox) {
  PlacementWorkPart p = work_part(rect(0, 0, 2, 1));
  expect_box(placement_contour_bounds_for_part(p, 1, 1), 1, 1, 3, 2);
  p.contour_bounds = box(-0.5, -0.5, 0.5, 0.5);
  expect_box(placement_contour_bounds_for_part(p, 1, 1), 0.5, 0.5, 1.5, 1.5);
  p.contour_bounds = {};
  p.rotated_polygon.clear();
  EXPECT_FALSE(placement_contour_bounds_for_part(p, 1, 1).valid);
}

struct CandidateCheck {
  bool accepted;
  double x;
  double y;
  std::uint64_t rejects;
};

CandidateCheck check(const PlacementWorkPart& part, const VectorBounds& sheet, double x, double y,
                     const VectorPolygonList& regions) {
  ExperimentalContourPlacementWorkerDiagnostics d;
  VectorBounds frame;
  const bool ok = placement_prepare_candidate_render_frame(regions, part, sheet, x, y, frame, d);
  return {ok, x, y, d.render_frame_rejects};
}

TEST(PlacementCandidate, RenderFrameOutsideTheSheetSnapsBackIn) {
  const VectorBounds sheet = box(0, 0, 10, 20);
  const VectorPolygonList everywhere{rect(-5, -5, 30, 40)};
  // The render rectangle starts 1 inch left of the outline's origin.
  PlacementWorkPart p = work_part(rect(0, 0, 2, 2), 0.0, 3.0, 2.0);
  p.render_offset_x = 1.0;
  CandidateCheck c = check(p, sheet, 0.7, 5, everywhere);  // frame from -0.3
  EXPECT_TRUE(c.accepted);
  EXPECT_NEAR(c.x, 1.0, 1e-12);
  EXPECT_EQ(c.y, 5);
  c = check(p, sheet, 1.0 - 0.5e-9, 5, everywhere);
  EXPECT_TRUE(c.accepted);
  EXPECT_EQ(c.x, 1.0 - 0.5e-9) << "half a nano-inch is no reason to move";
  // Snapped, but the reference point then leaves the allowed region.
  c = check(p, sheet, 0.7, 5, {rect(0, 0, 0.8, 20)});
  EXPECT_FALSE(c.accepted);
  EXPECT_NEAR(c.x, 1.0, 1e-12) << "a rejected candidate keeps its snapped position";
  EXPECT_EQ(c.rejects, 1U);
}

TEST(PlacementCandidate, FrameWidthToleranceIsOneNanoInch) {
  const VectorBounds sheet = box(0, 0, 10, 20);
  const VectorPolygonList everywhere{rect(-5, -5, 30, 40)};
  EXPECT_TRUE(check(work_part(rect(0, 0, 10 + 1e-9, 1)), sheet, 0, 0, everywhere).accepted);
  EXPECT_FALSE(check(work_part(rect(0, 0, 10 + 2e-9, 1)), sheet, 0, 0, everywhere).accepted);
}

TEST(PlacementCandidate, ContourFitPartIsJudgedByItsContourAndNeverSnapped) {
  const VectorBounds sheet = box(0, 0, 10, 20);
  const VectorPolygonList everywhere{rect(-5, -5, 30, 40)};
  PlacementWorkPart p = work_part(rect(0, 0, 2, 2), 0.0, 6.0, 6.0, true);
  p.render_offset_x = 2.0;  // the render rectangle reaches 2 inches left
  CandidateCheck c = check(p, sheet, 0.5, 0.5, everywhere);
  EXPECT_TRUE(c.accepted) << "its render frame sticks out, its contour does not";
  EXPECT_EQ(c.x, 0.5);
  c = check(p, sheet, -0.5, 0.5, everywhere);
  EXPECT_FALSE(c.accepted);
  EXPECT_EQ(c.x, -0.5);
}

TEST(PlacementCandidate, ReferencePointOnTheRegionEdgeIsAllowed) {
  const VectorBounds sheet = box(0, 0, 10, 20);
  const PlacementWorkPart p = work_part(rect(0, 0, 1, 1));
  EXPECT_TRUE(check(p, sheet, 2, 3, {rect(2, 0, 1, 10)}).accepted);
  EXPECT_FALSE(check(p, sheet, 1.5, 3, {rect(2, 0, 1, 10)}).accepted);
  EXPECT_FALSE(check(p, VectorBounds{}, 2, 3, {rect(2, 0, 1, 10)}).accepted) << "an invalid sheet";
}

TEST(PlacementConflict, OverlapAlwaysGapOnlyWhenAsked) {
  const VectorPolygon a = rect(0, 0, 1, 1);
  auto conflict = [&](double dx, double gap) {
    const VectorPolygon b = rect(dx, 0, 1, 1);
    return placement_components_conflict_with_gap({a}, vector_polygon_bounds(a), {b}, vector_polygon_bounds(b), gap);
  };
  EXPECT_TRUE(conflict(0.5, 0.0));
  EXPECT_FALSE(conflict(1.0, 0.0)) << "touching is no overlap";
  EXPECT_TRUE(conflict(1.2, 0.25));
  EXPECT_FALSE(conflict(1.25, 0.25)) << "exactly the gap apart";
  EXPECT_FALSE(conflict(1.3, 0.25));
  EXPECT_FALSE(conflict(1.2, std::nan(""))) << "a NaN gap counts as 0";
  EXPECT_FALSE(placement_components_conflict_with_gap({a}, {}, {a}, vector_polygon_bounds(a), 0.0))
      << "an invalid box never conflicts";
  // An empty candidate component is passed over.
  EXPECT_TRUE(placement_components_conflict_with_gap({a}, vector_polygon_bounds(a), {{}, rect(0.5, 0.5, 1, 1)},
                                                     box(0.5, 0.5, 1.5, 1.5), 0.0));
}

TEST(PlacementLocal, PlacedInstanceAndSheetSummary) {
  std::vector<PlacementWorkPart> parts{work_part(rect(0, 0, 2, 1), 0.0, 2.0, 3.0), work_part(rect(0, 0, 1, 1))};
  PlacementLocalSheet sheet = sheet_with(parts, {{1, 2}, {5, 0}});
  const PlacementLocalPlacement& first = sheet.placements[0];
  EXPECT_EQ(first.part, 0U);
  expect_box(first.polygon_bounds, 1, 2, 3, 3);
  expect_box(first.render_bounds, 1, 2, 3, 5);
  expect_box(first.contour_bounds, 1, 2, 3, 3);
  expect_box(sheet.polygon_envelope, 1, 0, 6, 3);
  expect_box(sheet.render_envelope, 1, 0, 6, 5);
  EXPECT_DOUBLE_EQ(sheet.used_length, 5.0) << "the render frame reaches furthest";
  EXPECT_DOUBLE_EQ(sheet.placed_area, 3.0);

  // Frames above the leading edge leave a used length of 0; a placement of
  // an unknown part adds no area; an invalid polygon box does not start the
  // envelope.
  PlacementLocalSheet above = sheet_with(parts, {{0, -10}, {0, -5}});
  EXPECT_EQ(above.used_length, 0.0);
  above.placements[0].polygon_bounds = {};
  above.placements[1].part = 99;
  placement_recompute_local_sheet(above, parts);
  expect_box(above.polygon_envelope, 0, -5, 1, -4);
  EXPECT_DOUBLE_EQ(above.placed_area, 2.0);
  PlacementLocalSheet empty;
  placement_recompute_local_sheet(empty, parts);
  EXPECT_EQ(empty.used_length, 0.0);
  EXPECT_FALSE(empty.polygon_envelope.valid);
}

TEST(PlacementClipperPath, DropsAClosingPointAndRefusesNonFinite) {
  const auto path = placement_to_clipper_path({{0, 0}, {1, 0}, {1, 1}, {0, 0}});
  ASSERT_EQ(path.size(), 3U);
  EXPECT_EQ(path[1].X, 1000000000);
  EXPECT_THROW(placement_to_clipper_path({{0, 0}, {std::nan(""), 1}, {1, 1}}), std::invalid_argument);
  EXPECT_THROW(placement_to_clipper_path({{0, 0}, {2e6, 1}, {1, 1}}), std::out_of_range);
}

struct ProviderFixture {
  ExperimentalContourNfpCache cache;
  ExperimentalContourPlacementWorkerCallbacks callbacks;
  ExperimentalContourPlacementWorkerDiagnostics diagnostics;
  std::uint64_t nfp_ns = 0;
  PlacementNfpProvider provider{cache, callbacks, diagnostics, nfp_ns, false};
};

TEST(PlacementNfpProvider, SharesCachedPolygonsAndKeepsAtMostEightErrorNotes) {
  ProviderFixture f;
  const ExperimentalContourNfpShape bin{"-1", "bin", "", rect(0, 0, 10, 10)};
  const ExperimentalContourNfpShape part{"p1", "p", "", rect(0, 0, 1, 2)};
  const auto first = f.provider.get(bin, part, 0, 90, true);
  const auto second = f.provider.get(bin, part, 0, 90, true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(f.diagnostics.nfp.requested, 2U);
  EXPECT_EQ(f.diagnostics.nfp.cache_hits, 1U);

  const ExperimentalContourNfpShape broken{"x", "x", "", {{0, 0}, {1, 1}}};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(f.provider.get(part, broken, 0, 0, false), nullptr);
  ASSERT_EQ(f.diagnostics.notes.size(), 8U);
  EXPECT_EQ(f.diagnostics.notes[7], "invalid NFP input polygon");
  EXPECT_FALSE(f.provider.cancelled);
}

TEST(PlacementNfpProvider, OnceCancelledEveryLookupIsNullAndUncounted) {
  ProviderFixture f;
  bool stop = false;
  f.callbacks.cancel = [&] { return stop; };
  const ExperimentalContourNfpShape a{"a", "a", "", rect(0, 0, 1, 1)};
  EXPECT_NE(f.provider.get(a, a, 0, 0, false), nullptr);
  stop = true;
  EXPECT_EQ(f.provider.get(a, a, 0, 90, false), nullptr);
  EXPECT_TRUE(f.provider.cancelled);
  stop = false;
  const std::uint64_t ns = f.nfp_ns;
  const std::uint64_t requested = f.diagnostics.nfp.requested;
  EXPECT_EQ(f.provider.get(a, a, 0, 180, false), nullptr);
  EXPECT_EQ(f.nfp_ns, ns);
  EXPECT_EQ(f.diagnostics.nfp.requested, requested);
}

TEST(PlacementTrace, LinesCarryTotalAndStepMillisecondsThenProgress) {
  std::vector<std::string> lines;
  int progress = 0;
  ExperimentalContourPlacementWorkerCallbacks callbacks;
  callbacks.log = [&](const std::string& line) { lines.push_back(line); };
  callbacks.progress = [&] { ++progress; };
  PlacementTrace trace(callbacks, std::chrono::steady_clock::now() - std::chrono::milliseconds(5));
  trace.mark("starting");
  trace.mark("done.");
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(progress, 2);
  const std::regex format(R"(\[INFO\] Experimental contour placement worker: \[t\+(\d+)ms \| \+(\d+)ms\] (.*))");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, format)) << lines[0];
  EXPECT_GE(std::stoi(m[1]), 5);
  EXPECT_EQ(m[1], m[2]) << "the first step counts from the start";
  EXPECT_EQ(m[3], "starting");
  ExperimentalContourPlacementWorkerCallbacks none;
  PlacementTrace(none, std::chrono::steady_clock::now()).mark("nobody listens");
}

TEST(PlacementDiagnosticsSummary, GroupsAppearOnlyWhenTheyCarrySomething) {
  ExperimentalContourPlacementWorkerDiagnostics d;
  EXPECT_EQ(experimental_contour_placement_worker_diagnostics_summary(d),
            "input_parts=0, cancelled=0, valid_parts=0, invalid_parts=0, sheets=0, placed=0, unplaced=0, "
            "placement_passes=0, attempts=0, first_vertices=0, candidate_vertices=0, render_frame_rejects=0, "
            "bin_nfp_missing=0, pair_nfp_missing=0, final_nfp_empty=0, nfp_requested=0, nfp_unique=0, "
            "nfp_generated=0, nfp_cache_hits=0, nfp_canonical_hits=0, nfp_canonicalized=0, nfp_cache_size=0, "
            "nfp_ms=0, placement_ms=0, materialize_ms=0, elapsed_ms=0");
  d.repeated_template_fitness = std::numeric_limits<double>::infinity();
  d.repeated_baseline_fitness = 1.25;
  d.repeated_row_compaction_moves = 2;
  d.repeated_interlock = 0.5;
  d.cancelled = true;
  d.notes = {"first", "second"};
  const std::string s = experimental_contour_placement_worker_diagnostics_summary(d);
  EXPECT_NE(s.find("cancelled=1,"), std::string::npos);
  EXPECT_NE(s.find(", repeated_row_compaction=not_run, repeated_row_compaction_moves=2, repeated_row_compaction_ms=0"),
            std::string::npos);
  EXPECT_NE(s.find(", repeated_template=measured, repeated_template_ms=0, repeated_template_fitness=inf, "
                   "repeated_baseline_fitness=1.25,"),
            std::string::npos);
  EXPECT_NE(s.find(", repeated_adjustment=0, "), std::string::npos);
  EXPECT_NE(s.find(", repeated_interlock=0.5, note=first"), std::string::npos);
  EXPECT_EQ(s.substr(s.size() - 12), ", note=first");
}

}  // namespace
}  // namespace dtf::contour_placement_detail
