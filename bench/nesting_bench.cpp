// Nesting quality and speed on strip-packing instances.
//
// Reads bench/data/nesting/: rectangle sets cut from a strip by random
// guillotine cuts (known optimum: the strip's length) and the classic
// irregular strip-packing instances (best known lengths in their README).
// Each instance runs once through box nesting, once through vector nesting
// and once through scanline nesting (flat, as the preview runs it for the
// small jobs it accepts; an instance beyond its limits is reported as not
// eligible), and each outline instance once through the contour solver;
// the counters report the film length reached, the reference length, their
// ratio and the film utilisation (piece area / film area), and the
// benchmark time is the time of one whole nesting run. For the contour
// solver they also report the generations and evaluations its genetic
// search reached within its own time budget. One more
// instance, traced_outlines_1000, is made here: artwork outlines of 1,000
// points on a film with a gap, without a reference length.
//
// A length counts only for a layout that holds: every layout is checked
// before it is reported (every copy placed, on the film, the gap kept, no
// overlap, turned only by the instance's allowed angles, each piece moved
// rigidly), and one that fails is reported as an error with the reason
// instead of a length. Box nesting may turn any copy a quarter turn; on an
// instance that forbids it such a layout is reported as not comparable.
//
// overlap/<points> times the collision test of one placement (overlap,
// else spacing) on two rings of that many points interlocked along their
// whole length; overlap_all_pairs/<points> asks the plain overlap test,
// which walks every edge pair, the same question.
//
//   nesting_bench [--benchmark_filter=contour/]   (data folder: next to the
//   source tree of the executable, or ZUVRA_NESTING_BENCH_DATA)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "nesting/box/nesting_layout.h"
#include "nesting/contour/layout_validation.h"
#include "nesting/contour/solver/native_solver.h"
#include "nesting/scanline/scanline_nesting.h"
#include "nesting/vector/vector_nesting.h"
#include "testing/nesting/strip_instances.h"

namespace {

using dtf::VectorPoint;
using dtf::VectorPolygon;

using Piece = dtf::testing::StripPiece;
using Instance = dtf::testing::StripInstance;

// Artwork outlines as a tracer gives them: smooth blobs of `vertices`
// points with a fine ripple, a few inches across, on a 23-inch film with
// the usual gap.
Instance traced_outlines_instance(int vertices) {
  Instance inst;
  inst.name = "traced_outlines_" + std::to_string(vertices);
  inst.width = 23.0;
  inst.gap = 0.125;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int s = 0; s < 8; ++s) {
    const double radius = 1.0 + 2.0 * unit(rng);
    double amplitude[5];
    double phase[5];
    for (int k = 0; k < 5; ++k) {
      amplitude[k] = 0.12 * unit(rng);
      phase[k] = 2.0 * std::numbers::pi * unit(rng);
    }
    Piece piece;
    piece.demand = 2;
    piece.rotations = {0.0, 90.0, 180.0, 270.0};
    for (int i = 0; i < vertices; ++i) {
      const double t = 2.0 * std::numbers::pi * i / vertices;
      double r = 1.0 + 0.01 * std::sin(60.0 * t);
      for (int k = 0; k < 5; ++k) r += amplitude[k] * std::sin((k + 2) * t + phase[k]);
      piece.polygon.push_back({radius * r * std::cos(t), radius * r * std::sin(t)});
    }
    dtf::testing::add_strip_piece(inst, std::move(piece));
  }
  return inst;
}

double generous_length(const Instance& inst) {
  double length = 0.0;
  for (const Piece& p : inst.pieces) {
    const dtf::VectorBounds b = dtf::vector_polygon_bounds(p.polygon);
    length += (std::max(b.max_x, b.max_y) + inst.gap) * p.demand;
  }
  return length;
}

// ---------------------------------------------------------------------------
// Layout checks. The geometry is judged by the contour layout validator,
// which decides overlap by Clipper's intersection area, not by the vector
// engine's own overlap test; the rest is checked here against the instance.

struct Verdict {
  std::string problem;  // empty: the layout holds
  bool comparable = true;
};

std::optional<std::size_t> piece_index(const std::string& source_id, const Instance& inst) {
  if (source_id.size() < 2 || source_id[0] != 'p') return std::nullopt;
  char* end = nullptr;
  const unsigned long index = std::strtoul(source_id.c_str() + 1, &end, 10);
  if (*end != '\0' || index >= inst.pieces.size()) return std::nullopt;
  return index;
}

bool rotation_allowed(const Piece& piece, double degrees) {
  return std::any_of(piece.rotations.begin(), piece.rotations.end(), [&](double allowed) {
    const double d = std::fmod(std::fabs(allowed - degrees), 360.0);
    return std::min(d, 360.0 - d) < 1e-6;
  });
}

std::string unplaced_problem(std::size_t count, const std::string& first_reason) {
  return std::to_string(count) + " copies unplaced (" + first_reason + ")";
}

std::string geometry_problem(const dtf::VectorNestingResult& layout, const dtf::VectorNestingConfig& config) {
  try {
    return dtf::validate_vector_nesting_materialized_geometry(layout, config);
  } catch (const std::exception& e) {
    return std::string("the layout could not be checked: ") + e.what();
  }
}

// The placed outline must be the piece turned by the placed rotation and
// moved, nothing else.
bool placed_rigidly(const Piece& piece, const dtf::VectorPlacedShape& placed) {
  if (placed.components.size() != 1) return false;
  const VectorPolygon turned = dtf::vector_transform_polygon_list({piece.polygon}, placed.rotation, 0.0, 0.0)[0];
  const VectorPolygon& outline = placed.components[0];
  if (turned.size() != outline.size()) return false;
  const dtf::VectorBounds tb = dtf::vector_polygon_bounds(turned);
  const dtf::VectorBounds ob = dtf::vector_polygon_bounds(outline);
  for (std::size_t k = 0; k < turned.size(); ++k) {
    if (std::fabs((turned[k].x - tb.min_x) - (outline[k].x - ob.min_x)) > 1e-6 ||
        std::fabs((turned[k].y - tb.min_y) - (outline[k].y - ob.min_y)) > 1e-6) {
      return false;
    }
  }
  return true;
}

Verdict check_vector_layout(const Instance& inst, const dtf::VectorNestingResult& layout,
                            const dtf::VectorNestingConfig& config) {
  if (!layout.unplaced.empty()) return {unplaced_problem(layout.unplaced.size(), layout.unplaced.front().reason)};
  for (const dtf::VectorSheet& sheet : layout.sheets) {
    for (const dtf::VectorPlacedShape& placed : sheet.placed) {
      const std::optional<std::size_t> index = piece_index(placed.source_id, inst);
      if (!index) return {"unknown piece " + placed.source_id};
      const Piece& piece = inst.pieces[*index];
      if (!rotation_allowed(piece, placed.rotation)) {
        return {placed.instance_id + " turned by " + std::to_string(placed.rotation) + " degrees, not allowed"};
      }
      if (!placed_rigidly(piece, placed)) return {placed.instance_id + " is not its piece moved rigidly"};
      // The artwork, not its spaced outline, must lie within the length.
      if (dtf::vector_polygon_bounds(placed.components[0]).max_y > sheet.used_length + 1e-9) {
        return {placed.instance_id + " reaches beyond the sheet's reported length"};
      }
    }
  }
  return {geometry_problem(layout, config)};
}

// Box nesting places bounding boxes in single precision; they are checked
// as rectangles by the same validator, on the film box nesting was given.
// Its coordinates are trusted to one single-precision step at the largest
// coordinate of the layout (each rectangle shrinks by that much), and a copy
// may be recorded up to the packer's fit tolerance (0.01) smaller than its
// size, at the size of the space it was put in.
Verdict check_box_layout(const Instance& inst, const dtf::NestingResult& layout, const dtf::NestingLayout& request) {
  constexpr double kFitTolerance = 0.01;
  if (!layout.unplaced.empty()) return {unplaced_problem(layout.unplaced.size(), layout.unplaced.front().reason)};
  float largest = request.sheet_width;
  for (const dtf::Sheet& sheet : layout.sheets) largest = std::max(largest, sheet.used_length);
  const double slack = std::nextafter(largest, 2.0F * largest + 1.0F) - largest;
  dtf::VectorNestingResult rectangles;
  for (const dtf::Sheet& sheet : layout.sheets) {
    dtf::VectorSheet& out = rectangles.sheets.emplace_back();
    for (const dtf::PlacedItem& item : sheet.items) {
      const std::optional<std::size_t> index = piece_index(item.source_id, inst);
      if (!index) return {"unknown piece " + item.source_id};
      const Piece& piece = inst.pieces[*index];
      if (item.rotated && !rotation_allowed(piece, 90.0) && !rotation_allowed(piece, 270.0)) {
        return {"box nesting turns copies by 90 degrees, the instance allows only " +
                    std::string(rotation_allowed(piece, 180.0) ? "0 and 180" : "0"),
                false};
      }
      const dtf::VectorBounds b = dtf::vector_polygon_bounds(piece.polygon);
      const double dw = (item.rotated ? b.max_y - b.min_y : b.max_x - b.min_x) - item.width_in;
      const double dh = (item.rotated ? b.max_x - b.min_x : b.max_y - b.min_y) - item.height_in;
      if (dw < -slack || dw > kFitTolerance + slack || dh < -slack || dh > kFitTolerance + slack) {
        return {item.id + " is not the size of its piece"};
      }
      if (item.y_in + item.height_in > sheet.used_length + slack) {
        return {item.id + " reaches beyond the sheet's reported length"};
      }
      const double x0 = item.x_in + slack;
      const double y0 = item.y_in + slack;
      const double x1 = item.x_in + static_cast<double>(item.width_in) - slack;
      const double y1 = item.y_in + static_cast<double>(item.height_in) - slack;
      dtf::VectorPlacedShape& placed = out.placed.emplace_back();
      placed.instance_id = item.id;
      placed.source_id = item.source_id;
      placed.contour = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
      placed.components = {placed.contour};
      placed.bounds = dtf::vector_polygon_bounds(placed.contour);
    }
  }
  dtf::VectorNestingConfig config;
  config.sheet_width = request.sheet_width;
  config.max_length = request.max_length;
  config.gap = request.gap;
  config.max_sheets = request.max_sheets;
  return {geometry_problem(rectangles, config)};
}

// A layout that fails its check reports why and no length; one that holds
// reports its length against the reference, where there is one.
void report(benchmark::State& state, const Instance& inst, const Verdict& verdict, double length, std::size_t sheets) {
  if (!verdict.problem.empty()) {
    state.SkipWithError(((verdict.comparable ? "invalid layout: " : "not comparable: ") + verdict.problem).c_str());
    return;
  }
  state.counters["length"] = length / inst.scale;
  state.counters["util_pct"] = length > 0.0 ? 100.0 * inst.piece_area / (inst.width * length) : 0.0;
  state.counters["sheets"] = static_cast<double>(sheets);
  if (!(inst.reference > 0.0)) {
    state.SetLabel("no reference");
    return;
  }
  state.counters["reference"] = inst.reference / inst.scale;
  state.counters["ratio"] = length / inst.reference;
  state.SetLabel(inst.optimum ? "optimum" : "best known");
}

void run_box(benchmark::State& state, const Instance& inst) {
  std::vector<dtf::NestingItem> items;
  for (std::size_t i = 0; i < inst.pieces.size(); ++i) {
    const dtf::VectorBounds b = dtf::vector_polygon_bounds(inst.pieces[i].polygon);
    dtf::NestingItem item;
    item.id = "p" + std::to_string(i);
    item.width_in = static_cast<float>(b.max_x - b.min_x);
    item.height_in = static_cast<float>(b.max_y - b.min_y);
    item.quantity = inst.pieces[i].demand;
    items.push_back(std::move(item));
  }
  dtf::NestingLayout layout;
  layout.sheet_width = static_cast<float>(inst.width);
  layout.max_length = static_cast<float>(generous_length(inst));
  layout.gap = static_cast<float>(inst.gap);
  layout.max_sheets = 40;
  layout.random_seed = 1;
  dtf::NestingResult result;
  for (auto _ : state) {
    result = layout.calculate(items);
    benchmark::DoNotOptimize(result);
  }
  double length = 0.0;
  for (const dtf::Sheet& s : result.sheets) length += s.used_length;
  report(state, inst, check_box_layout(inst, result, layout), length, result.sheets.size());
}

void run_vector(benchmark::State& state, const Instance& inst) {
  const std::vector<dtf::VectorNestingShape> shapes = dtf::testing::strip_instance_shapes(inst);
  dtf::VectorNestingConfig config;
  config.sheet_width = inst.width;
  config.max_length = generous_length(inst);
  config.gap = inst.gap;
  config.placement_step = 0.05;
  config.max_sheets = 40;
  const dtf::VectorNesting engine(config);
  dtf::VectorNestingResult result;
  for (auto _ : state) {
    result = engine.calculate(shapes);
    benchmark::DoNotOptimize(result);
  }
  double length = 0.0;
  for (const dtf::VectorSheet& s : result.sheets) length += s.used_length;
  report(state, inst, check_vector_layout(inst, result, config), length, result.sheets.size());
  state.counters["positions"] = static_cast<double>(result.candidate_positions);
}

// Scanline nesting takes the pieces as traced artwork: each polygon with its
// own box as the print rectangle. The film is long enough for every copy
// stacked in one column with a tenth of an inch to spare, which the mode
// requires of a request (a little more, so that rounding in the sum does not
// decide).
void run_scanline(benchmark::State& state, const Instance& inst) {
  dtf::ExperimentalContourBackendRequest request;
  std::int64_t copies = 0;
  for (std::size_t i = 0; i < inst.pieces.size(); ++i) {
    const Piece& piece = inst.pieces[i];
    const dtf::VectorBounds b = dtf::vector_polygon_bounds(piece.polygon);
    dtf::VectorNestingShape s;
    s.id = "p" + std::to_string(i);
    s.contour = piece.polygon;
    s.components = {piece.polygon};
    s.render_w = b.max_x;
    s.render_h = b.max_y;
    s.quantity = piece.demand;
    s.rotations = piece.rotations;
    request.shapes.push_back(std::move(s));
    copies += piece.demand;
  }
  dtf::VectorNestingConfig& config = request.config;
  config.sheet_width = inst.width;
  config.max_length = generous_length(inst) + 0.11 * static_cast<double>(copies);
  config.gap = inst.gap;
  config.max_sheets = 40;
  config.random_seed = 1;
  if (!dtf::scanline_nesting_eligible(request)) {
    state.SkipWithError("not eligible for scanline nesting (1-64 shapes, 2-256 copies, 45-degree rotations, 80 inches)");
    return;
  }
  dtf::ExperimentalContourBackendResult result;
  std::string failure;
  for (auto _ : state) {
    try {
      result = dtf::calculate_scanline_nesting(request, {}, false);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    benchmark::DoNotOptimize(result);
  }
  if (!failure.empty()) {
    state.SkipWithError(("scanline nesting failed: " + failure).c_str());
    return;
  }
  if (!result.ok) {
    state.SkipWithError(("invalid layout: " + result.message).c_str());
    return;
  }
  double length = 0.0;
  for (const dtf::VectorSheet& s : result.nesting.sheets) length += s.used_length;
  report(state, inst, check_vector_layout(inst, result.nesting, config), length, result.nesting.sheets.size());
  state.counters["queries"] = static_cast<double>(result.nesting.candidate_positions);
}

// The contour solver as the nesting preview runs it: shape preparation, the
// genetic search scored by the placement worker, within its own time budget.
// Besides the length it reports the generations and evaluations the search
// reached in that budget.
std::uint64_t note_value(const std::vector<std::string>& notes, const std::string& key) {
  for (const std::string& note : notes) {
    if (note.rfind("Genetic search ", 0) != 0) continue;
    const std::size_t at = note.find(key + "=");
    if (at != std::string::npos) return std::strtoull(note.c_str() + at + key.size() + 1, nullptr, 10);
  }
  return 0;
}

void run_contour(benchmark::State& state, const Instance& inst) {
  dtf::ExperimentalContourNativeSolverRequest request;
  request.shapes = dtf::testing::strip_instance_shapes(inst);
  request.config.sheet_width = inst.width;
  request.config.max_length = generous_length(inst);
  request.config.gap = inst.gap;
  request.config.max_sheets = 40;
  request.config.default_rotations = {};
  request.rotations = {0.0, 90.0, 180.0, 270.0};
  request.strategy = dtf::ExperimentalContourNativePlacementStrategy::svgnest_parity_placement;
  dtf::ExperimentalContourNativeSolverResult result;
  for (auto _ : state) {
    result = dtf::calculate_experimental_contour_native_solver(request, {});
    benchmark::DoNotOptimize(result);
  }
  if (!result.ok) {
    state.SkipWithError(("the solver failed: " + result.message).c_str());
    return;
  }
  double length = 0.0;
  for (const dtf::VectorSheet& s : result.nesting.sheets) length += s.used_length;
  Verdict verdict = check_vector_layout(inst, result.nesting, request.config);
  report(state, inst, verdict, length, result.nesting.sheets.size());
  state.counters["generations"] = static_cast<double>(note_value(result.diagnostics.notes, "generations"));
  state.counters["evaluations"] = static_cast<double>(note_value(result.diagnostics.notes, "evaluations"));
}

// ---------------------------------------------------------------------------
// The collision test on large rings.

// Two rings of `vertices` points each whose facing sides are the same
// zigzag, the right one 0.2 further along x: every tooth of one sits in a
// notch of the other, the rings stay about 0.01 apart and never overlap, so
// no test can stop early, and the boxes of the two rings cover each other.
struct InterlockedRings {
  VectorPolygon left;
  VectorPolygon right;
};

InterlockedRings interlocked_rings(int vertices) {
  const int teeth = std::max(vertices - 3, 2);
  const double step = 0.05;
  const double height = teeth * step;
  auto tooth = [&](int i, double shift) { return VectorPoint{(i % 2 == 1 ? 1.0 : 0.0) + shift, i * step}; };
  InterlockedRings rings;
  rings.left.push_back({-1.0, 0.0});
  for (int i = 0; i <= teeth; ++i) rings.left.push_back(tooth(i, 0.0));
  rings.left.push_back({-1.0, height});
  rings.right.push_back({3.0, 0.0});
  rings.right.push_back({3.0, height});
  for (int i = teeth; i >= 0; --i) rings.right.push_back(tooth(i, 0.2));
  return rings;
}

void run_overlap(benchmark::State& state, bool all_pairs) {
  const InterlockedRings rings = interlocked_rings(static_cast<int>(state.range(0)));
  const VectorPolygon& a = rings.left;
  const VectorPolygon& b = rings.right;
  const dtf::VectorBounds ba = dtf::vector_polygon_bounds(a);
  const dtf::VectorBounds bb = dtf::vector_polygon_bounds(b);
  const std::int32_t sa = dtf::vector_area_sign(dtf::vector_clean_polygon_signed_area(a));
  const std::int32_t sb = dtf::vector_area_sign(dtf::vector_clean_polygon_signed_area(b));
  constexpr double kGap = 0.005;
  bool conflict = false;
  for (auto _ : state) {
    conflict = all_pairs ? dtf::vector_polygons_overlap(a, b, 1e-9)
                         : dtf::vector_clean_polygons_conflict_with_metadata(a, ba, sa, b, bb, sb, kGap);
    benchmark::DoNotOptimize(conflict);
  }
  if (conflict) state.SkipWithError("the interlocked rings were found in conflict");
  state.counters["points"] = static_cast<double>(a.size() + b.size());
  state.counters["tests_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Instance> instances;
  for (const char* sub : {"rectangles", "outlines"}) {
    for (Instance& inst : dtf::testing::load_strip_instances(sub)) instances.push_back(std::move(inst));
  }
  if (!instances.empty()) instances.push_back(traced_outlines_instance(1000));
  if (instances.empty()) {
    std::cerr << "nesting_bench: no instances found under " << dtf::testing::strip_data_folder()
              << " (set ZUVRA_NESTING_BENCH_DATA to bench/data/nesting)\n";
    return 1;
  }
  for (const Instance& inst : instances) {
    benchmark::RegisterBenchmark(("box/" + inst.name).c_str(), [&inst](benchmark::State& s) { run_box(s, inst); })
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("vector/" + inst.name).c_str(),
                                 [&inst](benchmark::State& s) { run_vector(s, inst); })
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("scanline/" + inst.name).c_str(),
                                 [&inst](benchmark::State& s) { run_scanline(s, inst); })
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    // The rectangle sets are box nesting's ground. The traced outlines keep
    // their 1,000 points through the outline reduction (no simplification
    // covers them), and a no-fit polygon of two such outlines takes tens of
    // seconds: the contour solver is not run on them.
    if (inst.optimum || inst.reference <= 0.0) continue;
    benchmark::RegisterBenchmark(("contour/" + inst.name).c_str(),
                                 [&inst](benchmark::State& s) { run_contour(s, inst); })
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  for (const bool all_pairs : {false, true}) {
    benchmark::RegisterBenchmark(all_pairs ? "overlap_all_pairs" : "overlap",
                                 [all_pairs](benchmark::State& s) { run_overlap(s, all_pairs); })
        ->Arg(100)
        ->Arg(1000)
        ->Arg(4000)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
