#include "nesting/contour/solver/native_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "nesting/contour/solver/native_solver_internal.h"
#include "testing/nesting/nesting_shapes.h"

namespace dtf::native_solver_detail {
namespace {

using ::dtf::testing::nesting_shape;
using ::dtf::testing::rect;

ExperimentalContourNativeSolverRequest request_for(std::vector<VectorNestingShape> shapes) {
  ExperimentalContourNativeSolverRequest r;
  r.shapes = std::move(shapes);
  r.config.sheet_width = 20.0;
  r.config.max_length = 40.0;
  r.config.gap = 0.0;
  r.rotations = {0.0, 90.0, 180.0, 270.0};
  return r;
}

struct Recorded {
  std::vector<std::string> lines;
  int progress = 0;
  ExperimentalContourNativeSolverCallbacks callbacks() {
    ExperimentalContourNativeSolverCallbacks c;
    c.log = [this](const std::string& line) { lines.push_back(line); };
    c.progress = [this] { ++progress; };
    return c;
  }
  bool has(const std::string& text) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
};

bool has_note(const ExperimentalContourNativeSolverResult& r, const std::string& text) {
  return std::any_of(r.diagnostics.notes.begin(), r.diagnostics.notes.end(),
                     [&](const std::string& n) { return n.find(text) != std::string::npos; });
}

TEST(NativeSolver, FallbackWithoutShapes) {
  ExperimentalContourNativeSolverRequest r = request_for({});
  r.strategy = ExperimentalContourNativePlacementStrategy::vector_nesting_fallback;
  Recorded rec;
  const ExperimentalContourNativeSolverResult result = calculate_experimental_contour_native_solver(r, rec.callbacks());
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.backend, "experimental-contour-native");
  EXPECT_TRUE(result.nesting.sheets.empty());
  ASSERT_FALSE(rec.lines.empty());
  EXPECT_NE(rec.lines[0].find("] starting compiled placement request for 0 shape(s)."), std::string::npos);
  EXPECT_EQ(rec.lines[0].rfind("[INFO] Experimental contour native solver: [t+", 0), 0U);
  EXPECT_EQ(rec.progress, static_cast<int>(rec.lines.size()));
  EXPECT_TRUE(
      has_note(result, "Deterministic VectorNesting fallback is active; SVGnest-parity placement remains opt-in."));
  EXPECT_EQ(result.diagnostics.strategy, "vector-nesting-fallback");
}

TEST(NativeSolver, CancelledFromTheStart) {
  ExperimentalContourNativeSolverRequest r = request_for({nesting_shape("a", rect(0, 0, 1, 1))});
  Recorded rec;
  ExperimentalContourNativeSolverCallbacks c = rec.callbacks();
  c.cancel = [] { return true; };
  const ExperimentalContourNativeSolverResult result = calculate_experimental_contour_native_solver(r, c);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.message.empty());
  EXPECT_TRUE(result.diagnostics.cancelled);
  EXPECT_TRUE(result.nesting.cancelled);
  EXPECT_TRUE(result.diagnostics.nesting_counters.cancelled);
  EXPECT_TRUE(has_note(result, "Native solver cancelled."));
  ASSERT_EQ(rec.lines.size(), 2U);
  EXPECT_NE(rec.lines[1].find("] native solver cancelled."), std::string::npos);
}

TEST(NativeSolver, PreparationOffKeepsTheShapes) {
  ExperimentalContourNativeSolverRequest r =
      request_for({nesting_shape("a", rect(0, 0, 1, 1), 2), nesting_shape("b", rect(0, 0, 2, 1))});
  r.preprocess_enabled = false;
  r.preprocess.rotation_limit = 0;
  const ExperimentalContourNativeSolverResult result = calculate_experimental_contour_native_solver(r, {});
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.diagnostics.solver_shapes, result.diagnostics.input_shapes);
  EXPECT_EQ(result.diagnostics.preprocess_ms, 0U);
  EXPECT_GE(result.diagnostics.preprocess.rotation_limit, 1U);
  EXPECT_EQ(result.diagnostics.placed, 3U);
}

TEST(NativeSolver, AnUnknownStrategyFallsBackWithoutTheNote) {
  ExperimentalContourNativeSolverRequest r = request_for({nesting_shape("a", rect(0, 0, 1, 1))});
  r.strategy = static_cast<ExperimentalContourNativePlacementStrategy>(7);
  const ExperimentalContourNativeSolverResult result = calculate_experimental_contour_native_solver(r, {});
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.diagnostics.strategy, "unknown");
  EXPECT_FALSE(has_note(result, "fallback is active"));
  EXPECT_EQ(result.diagnostics.placed, 1U);
}

TEST(NativeSolver, ASheetLimitBelowOneIsRefusedAtEntry) {
  ExperimentalContourNativeSolverRequest r = request_for({nesting_shape("a", rect(0, 0, 1, 1), 2)});
  r.config.max_sheets = 0;
  const ExperimentalContourNativeSolverResult result = calculate_experimental_contour_native_solver(r, {});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "invalid vector nesting sheet constraints (max_sheets must be at least 1)");
  ASSERT_EQ(result.nesting.unplaced.size(), 2U);
  EXPECT_EQ(result.nesting.unplaced[1].instance_id, "a#2");
  EXPECT_EQ(result.nesting.unplaced[1].reason, kVectorReasonInvalidConfig);
  EXPECT_EQ(result.diagnostics.unplaced, 2U);
}

TEST(NativeSolver, ShapesThatPreparationDropsAreListedUnplaced) {
  ExperimentalContourNativeSolverRequest r =
      request_for({nesting_shape("line", {{0, 0}, {1, 0}}, 2), nesting_shape("ok", rect(0, 0, 1, 1))});
  const ExperimentalContourNativeSolverResult result = calculate_experimental_contour_native_solver(r, {});
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.diagnostics.preprocess.dropped_shapes, 1U);
  EXPECT_EQ(result.diagnostics.placed, 1U);
  ASSERT_EQ(result.nesting.unplaced.size(), 2U);
  EXPECT_EQ(result.nesting.unplaced[0].instance_id, "line#1");
  EXPECT_EQ(result.nesting.unplaced[0].reason, kVectorReasonInvalidShape);
}

TEST(NativeSolver, SummaryLine) {
  ExperimentalContourNativeSolverDiagnostics d;
  d.strategy = "svgnest-parity-placement";
  d.input_shapes = 2;
  d.nesting_counters.candidate_positions = 17;
  EXPECT_EQ(experimental_contour_native_solver_diagnostics_summary(d),
            "strategy=svgnest-parity-placement, cancelled=0, input_shapes=2, solver_shapes=0, sheets=0, placed=0, "
            "unplaced=0, prepare_ms=0, preprocess_ms=0, placement_ms=0, elapsed_ms=0, candidate_positions=17");
  d.notes = {"one", "two"};
  const std::string s = experimental_contour_native_solver_diagnostics_summary(d);
  EXPECT_EQ(s.substr(s.size() - 19), ", notes=[one | two]");
}

TEST(NativeSolverTraceLine, FirstLineCountsFromTheStart) {
  Recorded rec;
  const ExperimentalContourNativeSolverCallbacks c = rec.callbacks();
  NativeSolverTrace trace{&c, std::chrono::steady_clock::now() - std::chrono::milliseconds(30), {}};
  trace.previous = trace.start;
  trace.mark("one");
  trace.mark("two");
  ASSERT_EQ(rec.lines.size(), 2U);
  const auto numbers = [](const std::string& line) {
    unsigned long total = 0;
    unsigned long step = 0;
    std::sscanf(line.c_str(), "[INFO] Experimental contour native solver: [t+%lums | +%lums]", &total, &step);
    return std::make_pair(total, step);
  };
  const auto [t1, s1] = numbers(rec.lines[0]);
  const auto [t2, s2] = numbers(rec.lines[1]);
  EXPECT_EQ(t1, s1);
  EXPECT_GE(t1, 30U);
  EXPECT_LE(s2, t2 - t1 + 1);
}

// ---------------------------------------------------------------------------
// Part instances.

TEST(NativeSolverInstances, CopiesShareTheirShapeAndSkipEmptyShapes) {
  const std::vector<VectorNestingShape> shapes = {
      nesting_shape("A", rect(2, 3, 1, 1), 2), nesting_shape("B", rect(0, 0, 1, 1), 0),
      nesting_shape("logo", rect(0, 0, 1, 1), 3), nesting_shape("C", rect(0, 0, 1, 1))};
  VectorNestingConfig settings;
  settings.default_rotations = {0.0, 90.0};
  const auto built = native_solver_build_instances(shapes, shapes, settings, {});
  ASSERT_TRUE(built.has_value());
  const std::vector<NativeSolverPartInstance>& in = *built;
  ASSERT_EQ(in.size(), 6U);
  EXPECT_EQ(in[0].part.id, "A#1");
  EXPECT_EQ(in[1].part.id, "A#2");
  EXPECT_EQ(in[2].part.id, "logo#1");
  EXPECT_EQ(in[4].part.id, "logo#3");
  EXPECT_EQ(in[4].copy_index, 2U);
  EXPECT_EQ(in[5].part.id, "C");
  EXPECT_EQ(in[0].source_index, 0U);
  EXPECT_EQ(in[2].source_index, 1U);
  EXPECT_EQ(in[5].source_index, 2U);
  // Normalised to the origin, the offset remembered.
  EXPECT_DOUBLE_EQ(in[0].offset_x, 2.0);
  EXPECT_DOUBLE_EQ(in[0].offset_y, 3.0);
  EXPECT_DOUBLE_EQ(in[0].part.points[0].x, 0.0);
  EXPECT_DOUBLE_EQ(in[0].part.points[0].y, 0.0);
  EXPECT_EQ(in[0].part.cache_key, in[1].part.cache_key);
  EXPECT_EQ(in[0].part.original_boundary, in[1].part.original_boundary);
  EXPECT_EQ(in[0].rotations, (std::vector<double>{0.0, 90.0}));
}

TEST(NativeSolverInstances, SeveralPiecesArePlacedAsTheirHull) {
  VectorNestingShape two = nesting_shape("two", {});
  two.components = {rect(0, 0, 1, 1), rect(3, 0, 1, 1)};
  const auto built = native_solver_build_instances({two}, {two}, {}, {});
  ASSERT_TRUE(built && built->size() == 1);
  const ExperimentalContourPlacementWorkerPart& p = built->front().part;
  EXPECT_EQ(p.points.size(), 4U);
  ASSERT_EQ(p.components.size(), 1U);
  EXPECT_EQ(p.components[0].size(), 4U);
  EXPECT_DOUBLE_EQ(std::fabs(vector_polygon_signed_area(p.points)), 4.0);
}

TEST(NativeSolverInstances, RenderFrameFlag) {
  VectorNestingShape exact = nesting_shape("s", rect(0, 0, 10, 8));
  exact.render_w = 10.0;
  exact.render_h = 8.0;
  VectorNestingShape inset = nesting_shape("s", rect(1, 1, 8, 6));
  inset.render_w = 10.0;
  inset.render_h = 8.0;
  EXPECT_FALSE(native_solver_build_instances({exact}, {exact}, {}, {})->front().part.contour_fit);
  const NativeSolverPartInstance framed = native_solver_build_instances({inset}, {inset}, {}, {})->front();
  EXPECT_TRUE(framed.part.contour_fit);
  EXPECT_DOUBLE_EQ(framed.part.render_width, 10.0);
  EXPECT_DOUBLE_EQ(framed.part.render_height, 8.0);
}

TEST(NativeSolverInstances, APreviewThatDoesNotEncloseTheArtworkIsReplaced) {
  VectorNestingShape s = nesting_shape("s", rect(0, 0, 4, 4));
  s.preview_polygons = {rect(0.1, 0, 3.9, 4)};
  EXPECT_DOUBLE_EQ(native_solver_build_instances({s}, {s}, {}, {})->front().geometry->preview[0][0].x, 0.0);
  s.preview_polygons = {rect(-0.5, -0.5, 5, 5)};
  EXPECT_DOUBLE_EQ(native_solver_build_instances({s}, {s}, {}, {})->front().geometry->preview[0][0].x, -0.5);
}

TEST(NativeSolverInstances, SimpleConcaveRepeatedShape) {
  NativeSolverPartInstance l_shape;
  l_shape.part.points = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};  // 75 % of its box
  EXPECT_TRUE(native_solver_simple_concave_repeated_shape(l_shape));
  NativeSolverPartInstance square;
  square.part.points = rect(0, 0, 2, 2);
  EXPECT_FALSE(native_solver_simple_concave_repeated_shape(square));
  NativeSolverPartInstance many;
  for (int i = 0; i < 20; ++i) {
    const double t = 2.0 * std::numbers::pi * i / 20;
    const double r = i % 2 == 0 ? 1.0 : 0.8;
    many.part.points.push_back({r * std::cos(t), r * std::sin(t)});
  }
  EXPECT_FALSE(native_solver_simple_concave_repeated_shape(many));
}

TEST(NativeSolverHull, ExactOrderMergedNearDuplicatesNoCollinearPoints) {
  // x values 1e-9 apart in both directions: an order that took near-equal x
  // as equal would not be a strict weak order here.
  VectorPolygon points;
  for (int i = 0; i < 200; ++i) {
    points.push_back({(i % 3) * 1e-9, static_cast<double>(i % 7)});
    points.push_back({4.0 + (i % 3) * 1e-9, static_cast<double>(i % 5)});
  }
  points.push_back({2.0, 0.0});  // on the bottom edge
  points.push_back({2.0, 6.0});  // beyond the top edge's line: a vertex
  points.push_back({std::nan(""), 1.0});
  const VectorPolygon hull = native_solver_convex_hull(points);
  ASSERT_GE(hull.size(), 4U);
  EXPECT_GT(vector_polygon_signed_area(hull), 0.0);
  for (const VectorPoint& p : points) {
    if (!std::isfinite(p.x)) continue;
    EXPECT_TRUE(vector_point_in_polygon(hull, p, VectorBoundaryMode::IncludeBoundary)) << p.x;
  }
  for (const VectorPoint& v : hull) EXPECT_FALSE(v.x == 2.0 && v.y == 0.0);  // collinear: dropped
  EXPECT_LT(native_solver_convex_hull({{0, 0}, {1, 1}, {2, 2}}).size(), 3U);
  EXPECT_TRUE(native_solver_convex_hull({{0, 0}, {1e-10, 0}, {1, 1}}).empty());
}

// ---------------------------------------------------------------------------
// Keys, worker requests and materialization.

TEST(NativeSolverKeys, CopiesShareAFitnessKeyButNotAnExactKey) {
  EXPECT_EQ(native_solver_angle_key(359.9999999995), 0);
  EXPECT_EQ(native_solver_angle_key(90.0004), 90000);
  EXPECT_EQ(native_solver_angle_key(-90.0), 270000);
  std::vector<NativeSolverPartInstance> instances(3);
  instances[0].source_index = 0;
  instances[1].source_index = 0;
  instances[2].source_index = 1;
  const ExperimentalContourGeneticCandidate a{{0, 1, 2}, {0.0, 90.0, 0.0}};
  const ExperimentalContourGeneticCandidate b{{1, 0, 2}, {0.0, 90.0, 0.0}};
  EXPECT_EQ(native_solver_genetic_candidate_fitness_key(instances, a), "0:0,0:90000,1:0,");
  EXPECT_EQ(native_solver_genetic_candidate_fitness_key(instances, a),
            native_solver_genetic_candidate_fitness_key(instances, b));
  EXPECT_NE(native_solver_genetic_candidate_exact_key(a), native_solver_genetic_candidate_exact_key(b));
}

TEST(NativeSolverMaterialize, SheetFramesRotationsAndArtworkGeometry) {
  NativeSolverPartInstance instance;
  instance.offset_x = 5.0;
  instance.offset_y = 7.0;
  auto geometry = std::make_shared<NativeSolverShapeGeometry>();
  geometry->original_components = {{{6, 7}, {5, 7}, {5, 8}}, {{0, 0}, {1, 1}}};  // clockwise; degenerate
  instance.geometry = geometry;
  instance.part.render_width = 2.0;
  instance.part.render_height = 1.0;

  ExperimentalContourPlacementWorkerResult worker;
  worker.sheets.resize(3);
  worker.sheets[0] = {0, 0, 0, 0.0, 50.0};
  worker.sheets[1] = {1, 0, 1, 50.0, 10.0};
  worker.sheets[2] = {2, 1, 0, 60.0, 0.0};
  ExperimentalContourPlacementWorkerPlacement p;
  p.id = "a";
  p.part_index = 0;
  p.sheet_index = 1;
  p.local_x = 3.0;
  p.local_y = 4.0;
  p.offset_y = 50.0;
  p.rotation = -270.0;  // normalised to 90
  p.points = {{3, 52}, {4, 52}, {4, 53}};
  p.components = {p.points};
  worker.placements = {p};
  worker.unplaced = {{"b", "", 1, ""}, {"c", "cs", 2, "too big"}};
  worker.diagnostics.candidate_vertices = 10;
  worker.diagnostics.first_vertices = 4;
  worker.diagnostics.input_parts = 3;

  const VectorNestingResult out = native_solver_materialize_worker_result(worker, {instance}, {0}, 2);
  ASSERT_EQ(out.sheets.size(), 2U);  // the empty third sheet is dropped
  EXPECT_DOUBLE_EQ(out.sheets[0].used_length, 50.0);
  ASSERT_EQ(out.sheets[1].placed.size(), 1U);
  const VectorPlacedShape& placed = out.sheets[1].placed[0];
  EXPECT_DOUBLE_EQ(placed.contour[0].y, 2.0);
  EXPECT_EQ(placed.rotation, 90.0);
  EXPECT_EQ(placed.source_id, "a");
  // (6, 7) in request coordinates is (1, 0) of the outline: turned by 90
  // and moved by (3, 4) it lands at (3, 5).
  EXPECT_NEAR(placed.components[0][0].x, 3.0, 1e-12);
  EXPECT_NEAR(placed.components[0][0].y, 5.0, 1e-12);
  EXPECT_EQ(placed.component_area_signs, (std::vector<std::int32_t>{-1, 0}));
  EXPECT_NEAR(placed.offset_x, 2.0, 1e-12);  // the artwork's corner
  EXPECT_NEAR(placed.width, 1.0, 1e-12);     // the 2 x 1 frame, turned
  EXPECT_NEAR(placed.height, 2.0, 1e-12);
  ASSERT_EQ(out.unplaced.size(), 2U);
  EXPECT_EQ(out.unplaced[0].reason, "not placed by SVGnest parity worker");
  EXPECT_EQ(out.unplaced[0].source_id, "b");
  EXPECT_EQ(out.unplaced[1].reason, "too big");
  EXPECT_EQ(out.candidate_positions, 14U);
  EXPECT_EQ(out.input_shapes, 2U);
  EXPECT_EQ(out.instances, 3U);
}

// ---------------------------------------------------------------------------
// The SVGnest-parity run.

std::string genetic_note(const ExperimentalContourNativeSolverResult& r) {
  for (const std::string& n : r.diagnostics.notes) {
    if (n.rfind("Genetic search elapsed_ms=", 0) == 0) return n;
  }
  return {};
}

TEST(NativeSolverSearchModes, FastModesForCopiesOfOneShape) {
  const VectorPolygon l_shape{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  Recorded rec;
  const ExperimentalContourNativeSolverResult repeated = calculate_experimental_contour_native_solver(
      request_for({nesting_shape("l", l_shape, 6, {0, 90, 180, 270})}), rec.callbacks());
  ASSERT_TRUE(repeated.ok) << repeated.message;
  EXPECT_NE(genetic_note(repeated).find("evaluations=2, "), std::string::npos) << genetic_note(repeated);
  EXPECT_NE(genetic_note(repeated).find("generations=1, "), std::string::npos);
  EXPECT_NE(genetic_note(repeated).find("single_source_fast=0"), std::string::npos);
  // The winner was evaluated during the search and is reused.
  EXPECT_TRUE(rec.has("reusing cached placement worker evaluation."));
  EXPECT_TRUE(has_note(repeated, "Final placement worker result=cached."));

  const ExperimentalContourNativeSolverResult squares = calculate_experimental_contour_native_solver(
      request_for({nesting_shape("sq", rect(0, 0, 2, 2), 6, {0, 180})}), {});
  EXPECT_NE(genetic_note(squares).find("evaluations=1, "), std::string::npos) << genetic_note(squares);
  EXPECT_NE(genetic_note(squares).find("parallel_fitness_threads=1, single_source_fast=1"), std::string::npos);

  const ExperimentalContourNativeSolverResult bars = calculate_experimental_contour_native_solver(
      request_for({nesting_shape("bar", rect(0, 0, 2, 1), 6, {0, 45, 90})}), {});
  EXPECT_NE(genetic_note(bars).find("single_source_fast=0"), std::string::npos) << genetic_note(bars);
  EXPECT_EQ(genetic_note(bars).find("evaluations=1, "), std::string::npos);
}

TEST(NativeSolverSearch, MoreSheetsThanAllowedCostAThousandEach) {
  ExperimentalContourNativeSolverRequest r = request_for({nesting_shape("full", rect(0, 0, 20, 40), 3)});
  r.config.max_sheets = 2;
  const ExperimentalContourNativeSolverResult result = calculate_experimental_contour_native_solver(r, {});
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.nesting.sheets.size(), 3U);
  const std::string note = genetic_note(result);
  const double best = std::strtod(note.c_str() + note.find("best_fitness=") + 13, nullptr);
  EXPECT_GT(best, 1000.0);
  EXPECT_LT(best, 1010.0);
}

}  // namespace
}  // namespace dtf::native_solver_detail
