#pragma once

// The native contour solver: the entry through which irregular artwork
// shapes are laid out on film sheets. It prepares the shapes (outline
// reduction, spacing inflation, rotations), then places them either with
// the deterministic vector-nesting engine or, by default, with the
// SVGnest-parity strategy: a genetic search over part orders and rotations
// whose candidates are scored by the placement worker on no-fit polygons.
// Every step writes a timestamped trace line; cancellation is polled
// between steps and, during the search, from every fitness thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nesting/contour/shapes/shape_preparation.h"
#include "nesting/vector/vector_nesting.h"

namespace dtf {

enum class ExperimentalContourNativePlacementStrategy : std::int32_t {
  vector_nesting_fallback = 0,
  svgnest_parity_placement = 1,
};

struct ExperimentalContourNativeSolverRequest {
  std::vector<VectorNestingShape> shapes;
  VectorNestingConfig config;  // max_sheets must be at least 1
  ExperimentalContourPreprocessConfig preprocess;
  ExperimentalContourNativePlacementStrategy strategy =
      ExperimentalContourNativePlacementStrategy::svgnest_parity_placement;
  std::vector<double> rotations;  // degrees the solver may try
  bool preprocess_enabled = true;
};

// `cancel` is called from several threads at once during the search; log
// and progress only from the solver's own thread.
struct ExperimentalContourNativeSolverCallbacks {
  std::function<void(const std::string& line)> log;
  std::function<void()> progress;
  std::function<bool()> cancel;
};

// Times are whole milliseconds.
struct ExperimentalContourNativeSolverDiagnostics {
  std::uint64_t elapsed_ms = 0;
  std::uint64_t prepare_ms = 0;
  std::uint64_t preprocess_ms = 0;
  std::uint64_t placement_ms = 0;
  std::uint64_t aux_ms_1 = 0;
  std::uint64_t search_ms = 0;  // always equal to placement_ms
  std::uint64_t aux_ms_2 = 0;
  ExperimentalContourPreprocessDiagnostics preprocess;
  VectorNestingCounters nesting_counters;  // of the final layout
  std::uint64_t input_shapes = 0;
  std::uint64_t solver_shapes = 0;
  std::uint64_t sheets = 0;
  std::uint64_t placed = 0;
  std::uint64_t unplaced = 0;
  bool cancelled = false;
  std::string strategy;
  std::vector<std::string> notes;
};

struct ExperimentalContourNativeSolverResult {
  bool ok = false;  // a layout was produced
  std::string backend;
  std::string message;  // failure text; empty on success and on cancellation
  VectorNestingResult nesting;
  ExperimentalContourNativeSolverDiagnostics diagnostics;
};

// Runs on the calling thread. Geometry that cannot be represented throws
// (texts beginning "Nesting: "); everything else is reported in the result.
ExperimentalContourNativeSolverResult calculate_experimental_contour_native_solver(
    const ExperimentalContourNativeSolverRequest& request, const ExperimentalContourNativeSolverCallbacks& callbacks);

// "vector-nesting-fallback", "svgnest-parity-placement", else "unknown".
const char* experimental_contour_native_placement_strategy_name(ExperimentalContourNativePlacementStrategy strategy);

// "strategy=..., cancelled=0|1, input_shapes=..., ..., candidate_positions=..."
// and ", notes=[a | b]" when there are notes.
std::string experimental_contour_native_solver_diagnostics_summary(
    const ExperimentalContourNativeSolverDiagnostics& diagnostics);

}  // namespace dtf
