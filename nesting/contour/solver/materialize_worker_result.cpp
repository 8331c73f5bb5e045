// The winning worker layout in the nesting core's terms: every placement
// mapped back to its part instance, the artwork's own components, preview
// and holes moved to the placed position and rotation, each sheet in its
// own frame.

#include <cmath>

#include "nesting/contour/solver/native_solver_internal.h"

namespace dtf::native_solver_detail {

namespace {

constexpr const char* kNotPlaced = "not placed by SVGnest parity worker";

// Request coordinates -> the instance's normalised frame -> turned and moved.
VectorPolygonList placed_geometry(const VectorPolygonList& polygons, const NativeSolverPartInstance& instance,
                                  double rotation, double x, double y) {
  return vector_transform_polygon_list(
      vector_nesting_detail::translate_polygon_list(polygons, -instance.offset_x, -instance.offset_y), rotation, x, y);
}

VectorPlacedShape placed_shape(const ExperimentalContourPlacementWorkerPlacement& p,
                               const NativeSolverPartInstance* instance) {
  VectorPlacedShape out;
  out.instance_id = p.id;
  out.source_id = p.source.empty() ? p.id : p.source;
  out.contour.reserve(p.points.size());
  for (const VectorPoint& q : p.points) out.contour.push_back({q.x, q.y - p.offset_y});
  out.spacing_outlines = vector_nesting_detail::translate_polygon_list(p.components, 0.0, -p.offset_y);
  out.offset_x = p.local_x;
  out.offset_y = p.local_y;
  out.bounds = p.local_bounds;
  out.rotation = vector_nesting_detail::normalize_angle(p.rotation);
  out.x = p.left;
  out.y = p.top - p.offset_y;
  out.width = p.width;
  out.height = p.height;
  if (instance != nullptr) {
    const NativeSolverShapeGeometry& g = *instance->geometry;
    if (!g.original_components.empty()) {
      out.components = placed_geometry(g.original_components, *instance, out.rotation, p.local_x, p.local_y);
    }
    if (!g.preview.empty())
      out.preview_polygons = placed_geometry(g.preview, *instance, out.rotation, p.local_x, p.local_y);
    if (!g.holes.empty()) out.holes = placed_geometry(g.holes, *instance, out.rotation, p.local_x, p.local_y);
    const double w = instance->part.render_width;
    const double h = instance->part.render_height;
    if (std::isfinite(w) && w > 0.0 && std::isfinite(h) && h > 0.0) {
      const VectorBounds frame = native_solver_list_bounds(
          placed_geometry({{{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}}}, *instance, out.rotation, p.local_x, p.local_y));
      if (frame.valid) {
        out.x = frame.min_x;
        out.y = frame.min_y;
        out.width = frame.max_x - frame.min_x;
        out.height = frame.max_y - frame.min_y;
      }
    }
  }
  if (out.components.empty()) out.components = out.spacing_outlines;
  if (out.preview_polygons.empty()) out.preview_polygons = out.components;
  const VectorBounds artwork = native_solver_list_bounds(out.components);
  if (artwork.valid) {
    // The placed position is the artwork's corner, not the spaced outline's.
    out.offset_x = artwork.min_x;
    out.offset_y = artwork.min_y;
  }
  for (const VectorPolygon& component : out.components) {
    out.component_bounds.push_back(vector_polygon_bounds(component));
    out.component_area_signs.push_back(component.size() >= 3 ? vector_area_sign(vector_polygon_signed_area(component))
                                                             : 0);
  }
  return out;
}

}  // namespace

VectorNestingResult native_solver_materialize_worker_result(const ExperimentalContourPlacementWorkerResult& worker,
                                                            const std::vector<NativeSolverPartInstance>& instances,
                                                            const std::vector<std::uint64_t>& order,
                                                            std::uint64_t shape_count) {
  VectorNestingResult out;
  for (const ExperimentalContourPlacementWorkerSheet& sheet : worker.sheets) {
    VectorSheet local;
    local.used_length = std::max(sheet.used_length, 0.0);
    for (const ExperimentalContourPlacementWorkerPlacement& p : worker.placements) {
      if (p.sheet_index != sheet.index) continue;
      const NativeSolverPartInstance* instance = nullptr;
      if (p.part_index < order.size() && order[p.part_index] < instances.size())
        instance = &instances[order[p.part_index]];
      local.placed.push_back(placed_shape(p, instance));
    }
    if (!local.placed.empty() || local.used_length > 0.0) out.sheets.push_back(std::move(local));
  }
  for (const ExperimentalContourPlacementWorkerUnplaced& u : worker.unplaced) {
    out.unplaced.push_back({u.id, u.source.empty() ? u.id : u.source, u.reason.empty() ? kNotPlaced : u.reason});
  }
  const ExperimentalContourPlacementWorkerDiagnostics& d = worker.diagnostics;
  out.input_shapes = shape_count;
  out.instances = d.input_parts;
  out.sheet_searches = d.placement_passes;
  out.candidate_positions = d.candidate_vertices + d.first_vertices;
  out.bounds_rejected = d.render_frame_rejects;
  out.placed = d.placed;
  out.elapsed_ms = d.elapsed_ms;
  return out;
}

}  // namespace dtf::native_solver_detail
