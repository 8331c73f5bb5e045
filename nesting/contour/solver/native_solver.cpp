// The native contour solver's entry: trace, shape preparation, the choice of
// strategy, the vector-nesting fallback and the summary line.

#include "nesting/contour/solver/native_solver.h"

#include <sstream>

#include "nesting/contour/solver/native_solver_internal.h"
#include "nesting/contour/trace_line_internal.h"

namespace dtf {

namespace native_solver_detail {

using contour_trace_detail::contour_whole_ms_since;

namespace {

using Clock = std::chrono::steady_clock;

bool cancel_fires(const ExperimentalContourNativeSolverCallbacks& callbacks) {
  return callbacks.cancel && callbacks.cancel();
}

ExperimentalContourNativeSolverResult cancelled_result(ExperimentalContourNativeSolverResult result,
                                                       NativeSolverTrace& trace) {
  result.ok = false;
  result.message.clear();
  result.diagnostics.cancelled = true;
  result.nesting.cancelled = true;
  result.diagnostics.nesting_counters.cancelled = true;
  result.diagnostics.elapsed_ms = trace.elapsed_ms();
  result.diagnostics.notes.push_back("Native solver cancelled.");
  trace.mark("native solver cancelled.");
  return result;
}

// Inches kept between artworks that the placement puts in contact.
constexpr double kContactClearance = 2e-6;

// A sheet limit below 1 leaves no room for any layout: refused before any
// work, every copy listed unplaced, as the nesting engines do.
constexpr const char* kSheetLimitRefused = "invalid vector nesting sheet constraints (max_sheets must be at least 1)";

ExperimentalContourNativeSolverResult refused_sheet_limit(ExperimentalContourNativeSolverResult result,
                                                          const ExperimentalContourNativeSolverRequest& request,
                                                          NativeSolverTrace& trace) {
  for (const VectorNestingShape& shape : request.shapes) {
    for (std::int32_t i = 0; i < shape.quantity; ++i) {
      result.nesting.unplaced.push_back(
          {vector_nesting_detail::instance_id(shape.id, i, shape.quantity), shape.id, kVectorReasonInvalidConfig});
    }
  }
  result.nesting.input_shapes = request.shapes.size();
  result.message = kSheetLimitRefused;
  result.diagnostics.nesting_counters = result.nesting;
  native_solver_count_layout(result.diagnostics, result.nesting);
  result.diagnostics.elapsed_ms = trace.elapsed_ms();
  trace.mark(std::string("refused: ") + kSheetLimitRefused + ".");
  return result;
}

ExperimentalContourNativeSolverResult run_fallback(ExperimentalContourNativeSolverResult result,
                                                   const ExperimentalContourNativeSolverRequest& request,
                                                   const VectorNestingConfig& settings,
                                                   const std::vector<VectorNestingShape>& solver_shapes,
                                                   const ExperimentalContourNativeSolverCallbacks& callbacks,
                                                   NativeSolverTrace& trace) {
  trace.mark("running deterministic VectorNesting fallback placement.");
  const Clock::time_point placement_start = Clock::now();
  result.nesting = VectorNesting(settings).calculate(solver_shapes);
  ExperimentalContourNativeSolverDiagnostics& d = result.diagnostics;
  d.placement_ms = contour_whole_ms_since(placement_start);
  d.search_ms = d.placement_ms;
  if (cancel_fires(callbacks) || result.nesting.cancelled) return cancelled_result(std::move(result), trace);
  if (request.preprocess_enabled) native_solver_append_dropped_shapes(result.nesting, request.shapes, solver_shapes);
  d.nesting_counters = result.nesting;
  native_solver_count_layout(d, result.nesting);
  trace.mark("placement finished in " + std::to_string(d.placement_ms) + "ms; placed=" + std::to_string(d.placed) +
             ", unplaced=" + std::to_string(d.unplaced) + ".");
  result.ok = true;
  d.elapsed_ms = trace.elapsed_ms();
  return result;
}

}  // namespace

void NativeSolverTrace::mark(const std::string& message) {
  const std::string line =
      contour_trace_detail::contour_trace_line("Experimental contour native solver", start, previous, message);
  if (callbacks->log) callbacks->log(line);
  if (callbacks->progress) callbacks->progress();
}

std::uint64_t NativeSolverTrace::elapsed_ms() const { return contour_whole_ms_since(start); }

void native_solver_count_layout(ExperimentalContourNativeSolverDiagnostics& d, const VectorNestingResult& nesting) {
  d.sheets = nesting.sheets.size();
  d.placed = 0;
  for (const VectorSheet& sheet : nesting.sheets) d.placed += sheet.placed.size();
  d.unplaced = nesting.unplaced.size();
}

void native_solver_append_dropped_shapes(VectorNestingResult& nesting,
                                         const std::vector<VectorNestingShape>& request_shapes,
                                         const std::vector<VectorNestingShape>& solver_shapes) {
  // Preparation keeps the order of the shapes it keeps.
  std::size_t next = 0;
  for (const VectorNestingShape& shape : request_shapes) {
    if (next < solver_shapes.size() && solver_shapes[next].id == shape.id &&
        solver_shapes[next].quantity == shape.quantity) {
      ++next;
      continue;
    }
    for (std::int32_t i = 0; i < shape.quantity; ++i) {
      nesting.unplaced.push_back(
          {vector_nesting_detail::instance_id(shape.id, i, shape.quantity), shape.id, kVectorReasonInvalidShape});
    }
  }
}

ExperimentalContourNativeSolverResult calculate_native_solver(const ExperimentalContourNativeSolverRequest& request,
                                                              const ExperimentalContourNativeSolverCallbacks& callbacks,
                                                              const NativeSolverTuning& tuning) {
  ExperimentalContourNativeSolverResult result;
  NativeSolverTrace trace{&callbacks, Clock::now(), {}};
  trace.previous = trace.start;
  const std::size_t n = request.shapes.size();
  trace.mark("starting compiled placement request for " + std::to_string(n) + " shape(s).");
  result.backend = "experimental-contour-native";
  ExperimentalContourNativeSolverDiagnostics& d = result.diagnostics;
  d.input_shapes = n;
  d.strategy = experimental_contour_native_placement_strategy_name(request.strategy);
  if (cancel_fires(callbacks)) return cancelled_result(std::move(result), trace);
  if (request.config.max_sheets < 1) return refused_sheet_limit(std::move(result), request, trace);
  if (request.strategy == ExperimentalContourNativePlacementStrategy::vector_nesting_fallback) {
    d.notes.push_back("Deterministic VectorNesting fallback is active; SVGnest-parity placement remains opt-in.");
  }

  const Clock::time_point prepare_start = Clock::now();
  VectorNestingConfig settings = request.config;
  settings.default_rotations =
      experimental_contour_select_rotations(request.rotations, request.preprocess.rotation_limit);
  settings.cancel = callbacks.cancel;
  std::vector<VectorNestingShape> solver_shapes = request.shapes;
  if (cancel_fires(callbacks)) return cancelled_result(std::move(result), trace);
  if (request.preprocess_enabled) {
    // The placement puts outlines in contact, exact only to the rounding of
    // the NFP grid and the 1e-9 inch contact tolerance of the overlap tests:
    // two artworks could share a sliver of area, or come a hair closer than
    // the gap, and the layout check refuses both. Outlines grow by a further
    // millionth of an inch, far below a printer dot, to keep them apart.
    const double gap = (request.config.gap > 0.0 ? request.config.gap : 0.0) + kContactClearance;
    solver_shapes =
        experimental_contour_prepare_shapes(request.shapes, gap, request.preprocess, request.rotations, &d.preprocess);
  } else {
    d.preprocess.config = request.preprocess;
    d.preprocess.requested_rotations = request.rotations;
    d.preprocess.selected_rotations = settings.default_rotations;
    d.preprocess.rotation_limit = std::max<std::uint64_t>(request.preprocess.rotation_limit, 1);
    d.preprocess.input_shapes = n;
    d.preprocess.output_shapes = n;
    d.preprocess.inflation = experimental_contour_solver_inflation_gap_in(request.config.gap, request.preprocess);
  }
  if (cancel_fires(callbacks)) return cancelled_result(std::move(result), trace);
  d.solver_shapes = solver_shapes.size();
  d.prepare_ms = contour_whole_ms_since(prepare_start);
  d.preprocess_ms = d.preprocess.elapsed_ms;
  trace.mark("prepared " + std::to_string(d.solver_shapes) + " solver shape(s) in " + std::to_string(d.prepare_ms) +
             "ms.");

  if (request.strategy == ExperimentalContourNativePlacementStrategy::svgnest_parity_placement) {
    result =
        native_solver_run_svgnest_parity(std::move(result), request, settings, solver_shapes, callbacks, trace, tuning);
    result.diagnostics.elapsed_ms = trace.elapsed_ms();
    return result;
  }
  return run_fallback(std::move(result), request, settings, solver_shapes, callbacks, trace);
}

}  // namespace native_solver_detail

ExperimentalContourNativeSolverResult calculate_experimental_contour_native_solver(
    const ExperimentalContourNativeSolverRequest& request, const ExperimentalContourNativeSolverCallbacks& callbacks) {
  return native_solver_detail::calculate_native_solver(request, callbacks, {});
}

const char* experimental_contour_native_placement_strategy_name(ExperimentalContourNativePlacementStrategy strategy) {
  switch (strategy) {
    case ExperimentalContourNativePlacementStrategy::vector_nesting_fallback:
      return "vector-nesting-fallback";
    case ExperimentalContourNativePlacementStrategy::svgnest_parity_placement:
      return "svgnest-parity-placement";
  }
  return "unknown";
}

std::string experimental_contour_native_solver_diagnostics_summary(
    const ExperimentalContourNativeSolverDiagnostics& d) {
  std::ostringstream out;
  out << "strategy=" << d.strategy << ", cancelled=" << (d.cancelled ? 1 : 0) << ", input_shapes=" << d.input_shapes
      << ", solver_shapes=" << d.solver_shapes << ", sheets=" << d.sheets << ", placed=" << d.placed
      << ", unplaced=" << d.unplaced << ", prepare_ms=" << d.prepare_ms << ", preprocess_ms=" << d.preprocess_ms
      << ", placement_ms=" << d.placement_ms << ", elapsed_ms=" << d.elapsed_ms
      << ", candidate_positions=" << d.nesting_counters.candidate_positions;
  if (!d.notes.empty()) {
    out << ", notes=[";
    for (std::size_t i = 0; i < d.notes.size(); ++i) out << (i > 0 ? " | " : "") << d.notes[i];
    out << "]";
  }
  return out.str();
}

}  // namespace dtf
