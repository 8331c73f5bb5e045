#pragma once

// The interface records of the contour solver's placement worker: the
// native solver fills the request and reads the result; the worker and its
// helpers fill the result, its sheets, placements, unplaced entries and
// diagnostics. Plain values without behaviour.
//
// Lengths are inches, angles degrees. x runs across the sheet (its width), y
// along it; y = 0 is a sheet's leading edge and parts pack towards small y.
// The stacked frame lays the sheets end to end along y: sheet k starts at
// the sum of max(used_length, 0) of the sheets before it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nesting/contour/nfp/nfp_cache.h"
#include "nesting/geometry/vector_polygon.h"

namespace dtf {

// The sheet outline; the fields of an NFP shape (the native solver uses id
// "-1", source "bin" and the rectangle (0,0), (W,0), (W,L), (0,L)).
struct ExperimentalContourPlacementWorkerBin {
  std::string id;
  std::string source;
  std::string cache_key;
  VectorPolygon points;
};

struct ExperimentalContourPlacementWorkerConfig {
  bool concave_orbit = false;  // handed to every NFP request
  bool orientation_penalty_enabled = true;
  bool repeated_row_compaction = true;
  bool repeated_row_template = true;
  double gravity_weight = 1000.0;  // weight of the layout height in the position key
  double spacing = 0.0;            // clearance between artworks, max(gap, 0)
  // Penalty of one part's rotation; empty: the default formula.
  std::function<double(double)> orientation_penalty;
};

// One part instance (one copy).
struct ExperimentalContourPlacementWorkerPart {
  std::string id;      // empty: "part#" and the 1-based position
  std::string source;  // shared by the copies of one artwork; empty: the id
  std::string cache_key;
  VectorPolygon points;           // the nesting outline at rotation 0
  VectorPolygonList components;   // empty: the outline alone
  // The artwork's own boundary; its turned bounds are the part's contour
  // box. Shared by all copies of a shape.
  std::shared_ptr<const VectorPolygon> original_boundary;
  double rotation = 0.0;
  double render_width = 0.0;  // 0 or not finite: the outline's extent
  double render_height = 0.0;
  double render_offset_x = 0.0;  // the outline's origin inside the render rectangle
  double render_offset_y = 0.0;
  // The artwork contour, not the render rectangle, is the part's frame.
  bool contour_fit = false;
};

struct ExperimentalContourPlacementWorkerRequest {
  ExperimentalContourPlacementWorkerBin bin;
  std::vector<ExperimentalContourPlacementWorkerPart> parts;  // in placement order
  ExperimentalContourPlacementWorkerConfig config;
};

// Called on the worker's thread; `progress` right after every `log`.
struct ExperimentalContourPlacementWorkerCallbacks {
  std::function<void(const std::string& line)> log;
  std::function<void()> progress;
  std::function<bool()> cancel;
};

struct ExperimentalContourPlacementWorkerSheet {
  std::uint64_t index = 0;
  std::uint64_t first_placement = 0;
  std::uint64_t placement_count = 0;
  double offset_y = 0.0;
  double used_length = 0.0;
  VectorBounds bounds;  // stacked frame
  VectorBounds local_bounds;
  VectorBounds render_bounds;  // of the placements without contour_fit, stacked frame
  VectorBounds local_render_bounds;
};

struct ExperimentalContourPlacementWorkerPlacement {
  std::string id;
  std::string source;
  std::uint64_t part_index = 0;
  std::uint64_t sheet_index = 0;
  double x = 0.0;  // translation of the rotated outline, stacked frame
  double y = 0.0;
  double local_x = 0.0;
  double local_y = 0.0;
  double offset_y = 0.0;
  double rotation = 0.0;  // [0, 360)
  double left = 0.0;
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;
  VectorPolygon points;  // stacked frame
  VectorPolygonList components;
  VectorBounds bounds;
  VectorBounds local_bounds;
  VectorBounds render_bounds;
  VectorBounds local_render_bounds;
};

struct ExperimentalContourPlacementWorkerUnplaced {
  std::string id;
  std::string source;
  std::uint64_t part_index = 0;
  std::string reason;
};

// Counters start at 0; times are whole milliseconds.
struct ExperimentalContourPlacementWorkerDiagnostics {
  std::uint64_t elapsed_ms = 0;
  std::uint64_t nfp_ms = 0;
  std::uint64_t placement_ms = 0;
  std::uint64_t materialize_ms = 0;
  ExperimentalContourNfpDiagnostics nfp;
  std::uint64_t input_parts = 0;
  std::uint64_t valid_parts = 0;
  std::uint64_t invalid_parts = 0;
  std::uint64_t sheets = 0;
  std::uint64_t placed = 0;
  std::uint64_t unplaced = 0;
  std::uint64_t bin_nfp_missing = 0;
  std::uint64_t pair_nfp_missing = 0;
  std::uint64_t final_nfp_empty = 0;
  std::uint64_t candidate_vertices = 0;
  std::uint64_t render_frame_rejects = 0;
  std::uint64_t first_vertices = 0;
  std::uint64_t attempts = 0;
  std::uint64_t placement_passes = 0;
  double repeated_adjustment = 0.0;
  double repeated_empty_strip = 0.0;
  double repeated_envelope_empty = 0.0;
  double repeated_row_left_gap = 0.0;
  std::uint64_t repeated_rows = 0;
  double repeated_row_slack = 0.0;
  double repeated_sparse_last_row_slack = 0.0;
  double repeated_interlock = 0.0;
  bool repeated_template_measured = false;
  bool repeated_template_selected = false;
  std::uint64_t repeated_template_ms = 0;
  double repeated_template_fitness = 0.0;
  double repeated_baseline_fitness = 0.0;
  std::uint64_t repeated_template_capacity = 0;
  std::uint64_t repeated_template_rows = 0;
  double repeated_template_height = 0.0;
  double repeated_baseline_height = 0.0;
  bool cancelled = false;
  bool repeated_row_compaction_measured = false;
  std::uint64_t repeated_row_compaction_moves = 0;
  std::uint64_t repeated_row_compaction_ms = 0;
  std::vector<std::string> notes;
};

struct ExperimentalContourPlacementWorkerResult {
  bool ok = false;  // a layout was evaluated, even with parts left unplaced
  std::string message;
  double bin_area = 0.0;
  double fitness = 0.0;  // base_fitness + orientation_penalty; lower is better
  double base_fitness = 0.0;
  double orientation_penalty = 0.0;
  double total_length = 0.0;
  VectorBounds bounds;
  std::vector<ExperimentalContourPlacementWorkerSheet> sheets;
  std::vector<ExperimentalContourPlacementWorkerPlacement> placements;  // sheet by sheet
  std::vector<ExperimentalContourPlacementWorkerUnplaced> unplaced;
  ExperimentalContourPlacementWorkerDiagnostics diagnostics;
};

// One line "input_parts=..., cancelled=..., ..."; the repeated-shape groups
// and the first note follow only when they carry something.
std::string experimental_contour_placement_worker_diagnostics_summary(
    const ExperimentalContourPlacementWorkerDiagnostics& diagnostics);

}  // namespace dtf
