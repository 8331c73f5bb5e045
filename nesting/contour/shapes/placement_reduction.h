#pragma once

// Placement polygon reduction: before the contour solver nests an outline it
// is reduced to a placement polygon of a bounded vertex count: the outline
// itself, a simplified outline, or a grid proxy (the convex hull of the grid
// cells the outline touches). Whatever is chosen covers the input outline;
// when a candidate does not, the outline itself is used.

#include <cstdint>
#include <string>

#include "nesting/geometry/vector_polygon.h"

namespace dtf {

// Values outside 1..3 behave as Auto.
enum class ExperimentalContourPreprocessMode : std::int32_t { Auto = 0, Original = 1, Simplify = 2, GridProxy = 3 };

// Shape-preparation settings; the defaults are the active backend's.
struct ExperimentalContourPreprocessConfig {
  ExperimentalContourPreprocessMode mode = ExperimentalContourPreprocessMode::Auto;
  std::uint64_t vertex_budget = 40;  // clamped to 8..256 wherever it is used
  double simplify_tolerance_mm = 0.5;
  double proxy_grid_mm = 1.0;
  double safety_offset_mm = 0.0;  // reported only; no step applies it
  std::uint64_t max_proxy_cells = 25000;
  std::uint64_t rotation_limit = 8;
};

// The report of one reduction.
struct ExperimentalContourPreprocessResult {
  VectorPolygon polygon;  // clockwise; empty when the outline is invalid
  std::string mode_label;
  bool concave = false;
  double fill_ratio = 1.0;  // |area| / bounding-box area
  std::uint64_t input_vertices = 0;
  std::uint64_t simplified_vertices = 0;  // 0: no simplified candidate built
  std::uint64_t proxy_vertices = 0;       // 0: no proxy built
  std::uint64_t output_vertices = 0;
};

const char* experimental_contour_preprocess_mode_name(ExperimentalContourPreprocessMode mode);
// Case-insensitive; anything but "original", "simplify" or "grid-proxy"
// (blanks included) is Auto.
ExperimentalContourPreprocessMode experimental_contour_preprocess_mode_from_string(const std::string& text);

double experimental_contour_mm_to_inches(double mm);
// The setting in inches; negative and NaN millimetres count as 0.
double experimental_contour_simplify_tolerance_in(const ExperimentalContourPreprocessConfig& config);
double experimental_contour_proxy_grid_in(const ExperimentalContourPreprocessConfig& config);
double experimental_contour_safety_offset_in(const ExperimentalContourPreprocessConfig& config);

// Never throws of its own; non-finite or out-of-range coordinates throw
// from the Clipper adapter (clipper_geometry.h).
ExperimentalContourPreprocessResult experimental_contour_reduce_placement_polygon(
    const VectorPolygon& outline, const ExperimentalContourPreprocessConfig& config);

}  // namespace dtf
