#pragma once

// The stages of the native contour solver: its trace, the part instances of
// the SVGnest-parity run (one per copy, with the geometry every later stage
// needs), the run itself (genetic search scored by the placement worker)
// and the materialization of the winning worker layout in the artwork's own
// coordinates.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nesting/contour/genetic/genetic_search.h"
#include "nesting/contour/placement/placement_worker_records.h"
#include "nesting/contour/solver/native_solver.h"

namespace dtf::native_solver_detail {

// "[INFO] Experimental contour native solver: [t+<total>ms | +<step>ms] ..."
// through log, then progress.
struct NativeSolverTrace {
  const ExperimentalContourNativeSolverCallbacks* callbacks = nullptr;
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point previous;

  void mark(const std::string& message);
  std::uint64_t elapsed_ms() const;
};

// A test seam: the hardware thread count the fitness threads are sized by
// (0: the machine's), or a fitness thread count that replaces the derived
// one (0: derived).
struct NativeSolverTuning {
  std::uint64_t hardware_threads = 0;
  std::uint64_t fitness_threads = 0;
};

ExperimentalContourNativeSolverResult calculate_native_solver(const ExperimentalContourNativeSolverRequest& request,
                                                              const ExperimentalContourNativeSolverCallbacks& callbacks,
                                                              const NativeSolverTuning& tuning);

// The artwork geometry of one shape, shared by all its copies.
struct NativeSolverShapeGeometry {
  VectorPolygonList original_components;  // request coordinates
  VectorPolygonList preview;              // request coordinates
  VectorPolygonList holes;                // cleaned, request coordinates
};

// One copy of one prepared shape.
struct NativeSolverPartInstance {
  ExperimentalContourPlacementWorkerPart part;  // rotation 0
  std::uint64_t source_index = 0;               // ordinal among shapes with copies
  std::vector<double> rotations;
  std::shared_ptr<const NativeSolverShapeGeometry> geometry;
  double offset_x = 0.0;  // the normalization offset of the solver shape
  double offset_y = 0.0;
  std::uint64_t copy_index = 0;
  std::int32_t quantity = 0;
};

VectorPolygonList native_solver_shape_components(const VectorNestingShape& shape);
// Bounds over the finite points of all the polygons.
VectorBounds native_solver_list_bounds(const VectorPolygonList& polygons);
// Exact (x, y) order, near-duplicates merged, collinear turns dropped,
// counter-clockwise; empty for fewer than three distinct points.
VectorPolygon native_solver_convex_hull(VectorPolygon points);

// One instance per copy of every solver shape; nothing when cancelled.
std::optional<std::vector<NativeSolverPartInstance>> native_solver_build_instances(
    const std::vector<VectorNestingShape>& solver_shapes, const std::vector<VectorNestingShape>& request_shapes,
    const VectorNestingConfig& settings, const std::function<bool()>& cancel);
std::vector<ExperimentalContourGeneticPart> native_solver_genetic_parts(
    const std::vector<NativeSolverPartInstance>& instances, const VectorNestingConfig& settings);
// A small concave outline (5 to 16 points, 20 to 85 % of its box, a reflex
// vertex): copies of it interlock when turned by half a turn.
bool native_solver_simple_concave_repeated_shape(const NativeSolverPartInstance& instance);

// Angles keyed in whole millidegrees; 359.999999999 and up count as 0.
std::int64_t native_solver_angle_key(double degrees);
// "<source index>:<angle key>," per gene: copies of one shape share it.
std::string native_solver_genetic_candidate_fitness_key(const std::vector<NativeSolverPartInstance>& instances,
                                                        const ExperimentalContourGeneticCandidate& candidate);
// "<instance index>:<angle key>," per gene.
std::string native_solver_genetic_candidate_exact_key(const ExperimentalContourGeneticCandidate& candidate);
ExperimentalContourPlacementWorkerRequest native_solver_make_worker_request(
    const std::vector<NativeSolverPartInstance>& instances, const ExperimentalContourGeneticCandidate& candidate,
    const VectorNestingConfig& settings, std::vector<std::uint64_t>* order);

VectorNestingResult native_solver_materialize_worker_result(const ExperimentalContourPlacementWorkerResult& worker,
                                                            const std::vector<NativeSolverPartInstance>& instances,
                                                            const std::vector<std::uint64_t>& order,
                                                            std::uint64_t shape_count);

// The SVGnest-parity strategy, from the result built so far.
ExperimentalContourNativeSolverResult native_solver_run_svgnest_parity(
    ExperimentalContourNativeSolverResult result, const ExperimentalContourNativeSolverRequest& request,
    const VectorNestingConfig& settings, const std::vector<VectorNestingShape>& solver_shapes,
    const ExperimentalContourNativeSolverCallbacks& callbacks, NativeSolverTrace& trace,
    const NativeSolverTuning& tuning);

// Shapes that shape preparation dropped (an outline it could not use)
// would vanish from the layout; each of their copies is listed unplaced
// instead.
void native_solver_append_dropped_shapes(VectorNestingResult& nesting,
                                         const std::vector<VectorNestingShape>& request_shapes,
                                         const std::vector<VectorNestingShape>& solver_shapes);

// The layout's counts into the diagnostics.
void native_solver_count_layout(ExperimentalContourNativeSolverDiagnostics& diagnostics,
                                const VectorNestingResult& nesting);

}  // namespace dtf::native_solver_detail
