#pragma once

// Working records of one placement-worker call and the small operations
// that its NFP placement and its repeated-shape rows share: the boxes of a
// part at a candidate position, the render-frame check, placed instances,
// the conflict test with a gap, a sheet's summary, the worker's door to the
// NFP cache and its timing trace.
//
// A part's three boxes at a translation (x, y): the polygon box (its turned
// outline), the contour box (the turned artwork boundary, else the polygon
// box) and the render frame (the turned render rectangle).

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <clipper.hpp>

#include "nesting/contour/nfp/nfp_cache.h"
#include "nesting/contour/placement/placement_worker_records.h"

namespace dtf::contour_placement_detail {

// One request part, prepared once per worker call.
struct PlacementWorkPart {
  std::uint64_t index = 0;  // position in the request's part list
  std::string id;
  std::string source;
  VectorPolygon polygon;  // cleaned, rotation 0
  VectorPolygonList components;
  VectorPolygon rotated_polygon;  // its first point is the part's reference point
  VectorBounds rotated_bounds;
  VectorBounds contour_bounds;  // the turned artwork boundary; may be invalid
  VectorPolygonList rotated_components;  // what every conflict test uses
  ExperimentalContourNfpShape nfp_shape;  // unrotated
  double rotation = 0.0;                  // [0, 360)
  double area = 0.0;                      // |area| of the cleaned turned polygon
  double render_width = 0.0;
  double render_height = 0.0;
  // The render rectangle spans from -offset to -offset + size before turning.
  double render_offset_x = 0.0;
  double render_offset_y = 0.0;
  bool contour_fit = false;
};

// One placed instance on a local sheet.
struct PlacementLocalPlacement {
  std::uint64_t part = 0;  // index into the worker's part list
  double x = 0.0;
  double y = 0.0;
  double rotation = 0.0;
  VectorPolygon polygon;
  VectorPolygonList components;
  VectorBounds polygon_bounds;
  VectorBounds render_bounds;
  VectorBounds contour_bounds;
  bool contour_fit = false;
};

// One sheet being filled; everything after `placements` is its summary
// (placement_recompute_local_sheet).
struct PlacementLocalSheet {
  std::vector<PlacementLocalPlacement> placements;
  VectorBounds polygon_envelope;
  VectorBounds render_envelope;  // of the placements without contour_fit
  double used_length = 0.0;      // largest frame max y; 0 when empty
  double placed_area = 0.0;
};

VectorBounds placement_contour_bounds_for_part(const PlacementWorkPart& part, double x, double y);
VectorBounds placement_render_bounds_for_part(const PlacementWorkPart& part, double x, double y);

// The frame of a placed instance (rows, compaction, used length): contour
// box with contour_fit, else render frame, each falling back to the
// polygon box.
VectorBounds placement_instance_frame(const PlacementLocalPlacement& placement);
// The frame of a part at a translation (row placement): contour box with
// contour_fit, else the render frame when valid, else the contour box.
VectorBounds placement_part_frame(const PlacementWorkPart& part, double x, double y);

// `envelope` becomes `box` (with its validity) while it is not valid;
// afterwards valid boxes widen it.
void placement_widen_envelope(VectorBounds& envelope, const VectorBounds& box);
// The box moved by (dx, dy); an invalid box stays invalid and zero.
VectorBounds placement_moved_bounds(const VectorBounds& box, double dx, double dy);

// Whether the candidate at (x, y) may stand: its frame on the sheet (a
// render frame outside it is first snapped back in) and its reference point
// inside one of `regions`. x and y may change by the snap; every rejection
// counts in render_frame_rejects.
bool placement_prepare_candidate_render_frame(const VectorPolygonList& regions, const PlacementWorkPart& part,
                                              const VectorBounds& sheet, double& x, double& y,
                                              VectorBounds& render_frame,
                                              ExperimentalContourPlacementWorkerDiagnostics& diagnostics);
// Its two halves, for a caller that runs the costly one only when the
// candidate could matter: the frame on the sheet after the snap (no
// counter), and the reference point inside one of `regions`.
bool placement_snap_candidate_render_frame(const PlacementWorkPart& part, const VectorBounds& sheet, double& x,
                                           double& y, VectorBounds& render_frame);
bool placement_reference_point_allowed(const VectorPolygonList& regions, const PlacementWorkPart& part, double x,
                                       double y);

PlacementLocalPlacement placement_make_local_placement(const PlacementWorkPart& part, std::uint64_t part_index,
                                                       double x, double y);
// Appends the instance and keeps the sheet's envelopes and placed area up
// to date (not its used length).
void placement_add_to_sheet(PlacementLocalSheet& sheet, PlacementLocalPlacement placement, double part_area);

VectorPolygonList placement_translate_polygon_list(const VectorPolygonList& polygons, double dx, double dy);
// Throws std::invalid_argument / std::out_of_range as the Clipper adapter.
ClipperLib::Path placement_to_clipper_path(const VectorPolygon& polygon);

// A (placed: its components and polygon box) and B (the candidate) overlap
// with area, or, with a gap above 1e-9, come closer than the gap.
bool placement_components_conflict_with_gap(const VectorPolygonList& a, const VectorBounds& box_a,
                                            const VectorPolygonList& b, const VectorBounds& box_b, double gap);

void placement_recompute_local_sheet(PlacementLocalSheet& sheet, const std::vector<PlacementWorkPart>& parts);

// The worker's timing trace: "[INFO] Experimental contour placement worker:
// [t+<total>ms | +<step>ms] <label>" through log, then progress.
struct PlacementTrace {
  const ExperimentalContourPlacementWorkerCallbacks& callbacks;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point last;

  PlacementTrace(const ExperimentalContourPlacementWorkerCallbacks& callbacks,
                 std::chrono::steady_clock::time_point worker_start)
      : callbacks(callbacks), start(worker_start), last(worker_start) {}
  void mark(const std::string& label);
};

// The worker's door to the shared NFP cache. Once a lookup was cancelled
// every later one answers null at once.
class PlacementNfpProvider {
 public:
  PlacementNfpProvider(ExperimentalContourNfpCache& cache, const ExperimentalContourPlacementWorkerCallbacks& callbacks,
                       ExperimentalContourPlacementWorkerDiagnostics& diagnostics, std::uint64_t& nfp_ns,
                       bool concave_orbit)
      : cache(cache), callbacks(callbacks), diagnostics(diagnostics), nfp_ns(nfp_ns), concave_orbit(concave_orbit) {}

  // The NFP of b around a, shared and immutable, or null (missing, failed
  // or cancelled). Failures leave their text in the diagnostics' notes
  // while those hold at most 7 entries.
  ExperimentalContourNfpPolygons get(const ExperimentalContourNfpShape& a, const ExperimentalContourNfpShape& b,
                                     double rotation_a, double rotation_b, bool inside);

  ExperimentalContourNfpCache& cache;
  const ExperimentalContourPlacementWorkerCallbacks& callbacks;
  ExperimentalContourPlacementWorkerDiagnostics& diagnostics;
  std::uint64_t& nfp_ns;  // lookup wall time
  bool concave_orbit = false;
  bool cancelled = false;

 private:
  // Reused from lookup to lookup, so that a warm cache costs no allocation
  // for the request.
  ExperimentalContourNfpRequest request_;
};

}  // namespace dtf::contour_placement_detail
