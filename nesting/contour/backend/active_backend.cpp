// The active contour backend: the native solver's request built from the
// nesting request, its result converted, and a successful layout checked
// again before it is accepted.

#include "nesting/contour/backend/active_backend.h"

#include <exception>

#include "nesting/contour/layout_validation.h"
#include "nesting/contour/solver/native_solver.h"

namespace dtf {

namespace {

constexpr const char* kStrategy = "experimental-contour-native";

void emit(const ExperimentalContourBackendCallbacks& callbacks, const std::string& line) {
  if (callbacks.log) callbacks.log(line);
  if (callbacks.progress) callbacks.progress();
}

std::vector<double> solver_rotations(const VectorNestingConfig& config) {
  if (config.default_rotations.empty()) return {0.0, 90.0, 180.0, 270.0};
  return config.default_rotations;
}

ExperimentalContourNativeSolverRequest solver_request(const ExperimentalContourBackendRequest& request) {
  ExperimentalContourNativeSolverRequest r;
  r.shapes = request.shapes;
  r.config = request.config;
  r.preprocess.mode = ExperimentalContourPreprocessMode::Auto;
  r.preprocess.vertex_budget = 40;
  r.preprocess.simplify_tolerance_mm = 0.5;
  r.preprocess.proxy_grid_mm = 1.0;
  r.preprocess.safety_offset_mm = 0.0;
  r.preprocess.max_proxy_cells = 25000;
  r.preprocess.rotation_limit = 8;
  r.strategy = ExperimentalContourNativePlacementStrategy::svgnest_parity_placement;
  r.rotations = solver_rotations(request.config);
  r.preprocess_enabled = true;
  return r;
}

ExperimentalContourBackendResult converted(const ExperimentalContourNativeSolverResult& native) {
  ExperimentalContourBackendResult out;
  out.ok = native.ok;
  out.elapsed_ms = native.diagnostics.elapsed_ms;
  out.aux_ms_1 = native.diagnostics.aux_ms_1;
  out.search_ms = native.diagnostics.search_ms;
  out.aux_ms_2 = native.diagnostics.aux_ms_2;
  out.strategy = native.backend.empty() ? kStrategy : native.backend;
  out.diagnostics = experimental_contour_native_solver_diagnostics_summary(native.diagnostics);
  out.message = native.message;
  out.nesting = native.nesting;
  return out;
}

ExperimentalContourBackendResult thrown(const std::string& message) {
  ExperimentalContourBackendResult out;
  out.strategy = kStrategy;
  out.message = message;
  return out;
}

// Everything a layout must hold before it is accepted.
std::string layout_problem(const ExperimentalContourBackendRequest& request, const VectorNestingResult& layout) {
  std::string problem = validate_vector_nesting_materialized_geometry(layout, request.config);
  if (problem.empty()) {
    problem = validate_vector_nesting_rotations(layout, request.shapes, solver_rotations(request.config));
  }
  return problem;
}

}  // namespace

ExperimentalContourBackendResult calculate_experimental_contour_nesting_with_active_backend(
    const ExperimentalContourBackendRequest& request, const ExperimentalContourBackendCallbacks& callbacks) {
  auto cancel_fires = [&]() { return callbacks.cancel && callbacks.cancel(); };
  if (cancel_fires()) {
    ExperimentalContourBackendResult out;
    out.strategy = kStrategy;
    out.diagnostics = "cancelled=1";
    out.nesting.input_shapes = request.shapes.size();
    out.nesting.cancelled = true;
    return out;
  }
  emit(callbacks,
       "[INFO] Experimental contour native backend: placements are evaluated with the native SVGnest parity solver.");
  try {
    const ExperimentalContourNativeSolverRequest native_request = solver_request(request);
    const ExperimentalContourNativeSolverCallbacks native_callbacks{callbacks.log, callbacks.progress,
                                                                    callbacks.cancel};
    const ExperimentalContourNativeSolverResult native =
        calculate_experimental_contour_native_solver(native_request, native_callbacks);
    ExperimentalContourBackendResult out = converted(native);
    if (native.diagnostics.cancelled || native.nesting.cancelled) return out;
    if (cancel_fires()) {
      // Cancelled after the solver finished: the layout was not checked,
      // so it is not offered as a success.
      out.ok = false;
      out.nesting.cancelled = true;
      return out;
    }
    if (native.ok) {
      const std::string problem = layout_problem(request, native.nesting);
      if (problem.empty()) {
        emit(callbacks, "[INFO] Experimental contour native backend: native solver completed successfully.");
        return out;
      }
      out.ok = false;
      out.message = problem;
      emit(callbacks, "[ERROR] " + problem);
      return out;
    }
    emit(callbacks, "[WARN] Experimental contour native backend failed: " +
                        (native.message.empty() ? std::string("unknown native error") : native.message) + ".");
    return out;
  } catch (const std::exception& e) {
    emit(callbacks, std::string("[WARN] Experimental contour native backend threw: ") + e.what() + ".");
    return thrown(e.what());
  } catch (...) {
    emit(callbacks, "[WARN] Experimental contour native backend threw an unknown exception.");
    return thrown("unknown native backend exception");
  }
}

}  // namespace dtf
