#pragma once

// Shape preparation for the contour solver: every component outline is
// reduced to a placement polygon, inflated by half the spacing (two inflated
// shapes that merely touch keep the full spacing between their artwork), and
// merged with the shape's other components where that is safe; the rotation
// list is normalised, ordered and thinned to a limit.

#include <cstdint>
#include <string>
#include <vector>

#include "nesting/contour/shapes/placement_reduction.h"
#include "nesting/vector/vector_nesting.h"

namespace dtf {

// One component polygon of one shape.
struct ExperimentalContourPreprocessItemDiagnostics {
  std::string shape_id;
  std::string mode_label;
  // "single-component", "multi-component" or "invalid-component".
  std::string component_kind;
  bool concave = false;
  double fill_ratio = 1.0;
  std::uint64_t input_vertices = 0;
  std::uint64_t simplified_vertices = 0;
  std::uint64_t proxy_vertices = 0;
  std::uint64_t output_vertices = 0;
  std::uint64_t final_vertices = 0;  // of the polygon handed to the solver
  double inflation = 0.0;            // inches
  std::string note;
};

struct ExperimentalContourPreprocessDiagnostics {
  ExperimentalContourPreprocessConfig config;
  std::vector<double> requested_rotations;
  std::vector<double> selected_rotations;
  std::uint64_t rotation_limit = 0;
  std::uint64_t input_shapes = 0;
  std::uint64_t output_shapes = 0;
  std::uint64_t dropped_shapes = 0;
  std::uint64_t components = 0;
  std::uint64_t simplified_components = 0;
  std::uint64_t proxy_components = 0;
  std::uint64_t proxy_fallbacks = 0;
  std::uint64_t input_vertices = 0;
  std::uint64_t simplified_vertices = 0;
  std::uint64_t proxy_vertices = 0;
  std::uint64_t output_vertices = 0;
  std::uint64_t final_vertices = 0;
  double inflation = 0.0;
  std::uint64_t elapsed_ms = 0;
  std::uint64_t mode_counts[4] = {0, 0, 0, 0};  // auto, original, simplify, grid-proxy
  std::vector<ExperimentalContourPreprocessItemDiagnostics> items;
};

// Half of max(gap, 0); NaN counts as 0. The configuration does not change it.
double experimental_contour_solver_inflation_gap_in(double gap, const ExperimentalContourPreprocessConfig& config);

// The rotations to try, in degrees (micro-degree precision, [0, 360)):
// cardinal angles first, then by distance from the nearest cardinal; thinned
// to `limit` evenly spaced angles when they are all present, else the first
// `limit`. An empty list counts as {0}.
std::vector<double> experimental_contour_select_rotations(const std::vector<double>& angles, std::uint64_t limit);

// The shape's rotations as the solver may use them: the selection when the
// shape names none; otherwise the shape's own angles that the selection
// holds, in the shape's order. A shape none of whose angles was selected
// keeps its own list thinned to the limit, so that no copy is ever turned to
// an angle its shape does not allow.
std::vector<double> experimental_contour_shape_rotations(const std::vector<double>& own,
                                                         const std::vector<double>& selected, std::uint64_t limit);

// Prepares every shape (outline reduced, inflated by half the gap,
// components merged where safe, rotations as above); shapes with an invalid
// component are dropped. `diagnostics`, when given, is overwritten as a
// whole. Non-finite or out-of-range coordinates throw (clipper_geometry.h).
std::vector<VectorNestingShape> experimental_contour_prepare_shapes(
    const std::vector<VectorNestingShape>& shapes, double gap_in, const ExperimentalContourPreprocessConfig& config,
    const std::vector<double>& rotations, ExperimentalContourPreprocessDiagnostics* diagnostics);

}  // namespace dtf
