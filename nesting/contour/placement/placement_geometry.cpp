#include <algorithm>
#include <cmath>

#include "nesting/contour/clipper_path_internal.h"
#include "nesting/contour/placement/placement_geometry_internal.h"

namespace dtf::contour_placement_detail {

namespace {

constexpr double kTol = kVectorCoordinateTolerance;

bool inside_sheet(const VectorBounds& box, const VectorBounds& sheet) {
  return sheet.valid && box.valid && box.min_x >= sheet.min_x - kTol && box.min_y >= sheet.min_y - kTol &&
         box.max_x <= sheet.max_x + kTol && box.max_y <= sheet.max_y + kTol;
}

// Distance that brings [lo, hi] back into [sheet_lo, sheet_hi], when it
// sticks out by more than 1e-9 on one side.
double snap(double lo, double hi, double sheet_lo, double sheet_hi) {
  if (lo < sheet_lo - kTol) return sheet_lo - lo;
  if (hi > sheet_hi + kTol) return sheet_hi - hi;
  return 0.0;
}

bool boxes_within(const VectorBounds& a, const VectorBounds& b, double g) {
  return !(g + a.max_x < b.min_x || g + b.max_x < a.min_x || g + a.max_y < b.min_y || g + b.max_y < a.min_y);
}

}  // namespace

VectorBounds placement_moved_bounds(const VectorBounds& box, double dx, double dy) {
  if (!box.valid) return {};
  return {box.min_x + dx, box.min_y + dy, box.max_x + dx, box.max_y + dy, true};
}

VectorBounds placement_contour_bounds_for_part(const PlacementWorkPart& part, double x, double y) {
  if (part.contour_bounds.valid) return placement_moved_bounds(part.contour_bounds, x, y);
  if (part.rotated_polygon.empty()) return {};
  VectorBounds b = vector_polygon_bounds(part.rotated_polygon);
  return placement_moved_bounds(b, x, y);
}

VectorBounds placement_render_bounds_for_part(const PlacementWorkPart& part, double x, double y) {
  const double w = part.render_width;
  const double h = part.render_height;
  if (!(std::isfinite(w) && w > 0.0 && std::isfinite(h) && h > 0.0)) return {};
  const double ox = part.render_offset_x;
  const double oy = part.render_offset_y;
  const VectorPolygonList corners =
      vector_transform_polygon_list({{{-ox, -oy}, {w - ox, -oy}, {w - ox, h - oy}, {-ox, h - oy}}}, part.rotation, x, y);
  return vector_polygon_bounds(corners.front());
}

VectorBounds placement_instance_frame(const PlacementLocalPlacement& placement) {
  const VectorBounds& preferred = placement.contour_fit ? placement.contour_bounds : placement.render_bounds;
  return preferred.valid ? preferred : placement.polygon_bounds;
}

VectorBounds placement_part_frame(const PlacementWorkPart& part, double x, double y) {
  if (!part.contour_fit) {
    const VectorBounds render = placement_render_bounds_for_part(part, x, y);
    if (render.valid) return render;
  }
  return placement_contour_bounds_for_part(part, x, y);
}

void placement_widen_envelope(VectorBounds& envelope, const VectorBounds& box) {
  if (!envelope.valid) {
    envelope = box;
    return;
  }
  if (!box.valid) return;
  envelope.min_x = std::min(envelope.min_x, box.min_x);
  envelope.min_y = std::min(envelope.min_y, box.min_y);
  envelope.max_x = std::max(envelope.max_x, box.max_x);
  envelope.max_y = std::max(envelope.max_y, box.max_y);
}

bool placement_snap_candidate_render_frame(const PlacementWorkPart& part, const VectorBounds& sheet, double& x,
                                           double& y, VectorBounds& render_frame) {
  render_frame = placement_render_bounds_for_part(part, x, y);
  if (part.contour_fit) {
    // The artwork contour decides; the render frame is only reported.
    return inside_sheet(placement_contour_bounds_for_part(part, x, y), sheet);
  }
  if (!sheet.valid || !render_frame.valid) return false;
  if (render_frame.max_x - render_frame.min_x > (sheet.max_x - sheet.min_x) + kTol ||
      render_frame.max_y - render_frame.min_y > (sheet.max_y - sheet.min_y) + kTol) {
    return false;
  }
  const double dx = snap(render_frame.min_x, render_frame.max_x, sheet.min_x, sheet.max_x);
  const double dy = snap(render_frame.min_y, render_frame.max_y, sheet.min_y, sheet.max_y);
  if (std::fabs(dx) > kTol || std::fabs(dy) > kTol) {
    x += dx;
    y += dy;
    render_frame = placement_render_bounds_for_part(part, x, y);
    if (!render_frame.valid) return false;
  }
  return inside_sheet(render_frame, sheet);
}

bool placement_reference_point_allowed(const VectorPolygonList& regions, const PlacementWorkPart& part, double x,
                                       double y) {
  if (part.rotated_polygon.empty()) return false;
  const VectorPoint p{x + part.rotated_polygon.front().x, y + part.rotated_polygon.front().y};
  for (const VectorPolygon& region : regions) {
    if (vector_point_in_clean_polygon(region, p, VectorBoundaryMode::IncludeBoundary)) return true;
  }
  return false;
}

bool placement_prepare_candidate_render_frame(const VectorPolygonList& regions, const PlacementWorkPart& part,
                                              const VectorBounds& sheet, double& x, double& y,
                                              VectorBounds& render_frame,
                                              ExperimentalContourPlacementWorkerDiagnostics& diagnostics) {
  if (placement_snap_candidate_render_frame(part, sheet, x, y, render_frame) &&
      placement_reference_point_allowed(regions, part, x, y)) {
    return true;
  }
  ++diagnostics.render_frame_rejects;
  return false;
}

PlacementLocalPlacement placement_make_local_placement(const PlacementWorkPart& part, std::uint64_t part_index,
                                                       double x, double y) {
  PlacementLocalPlacement p;
  p.part = part_index;
  p.x = x;
  p.y = y;
  p.rotation = part.rotation;
  p.polygon.reserve(part.rotated_polygon.size());
  for (const VectorPoint& q : part.rotated_polygon) p.polygon.push_back({q.x + x, q.y + y});
  p.components = placement_translate_polygon_list(part.rotated_components, x, y);
  p.polygon_bounds = vector_polygon_bounds(p.polygon);
  p.render_bounds = placement_render_bounds_for_part(part, x, y);
  p.contour_bounds = placement_contour_bounds_for_part(part, x, y);
  p.contour_fit = part.contour_fit;
  return p;
}

void placement_add_to_sheet(PlacementLocalSheet& sheet, PlacementLocalPlacement placement, double part_area) {
  placement_widen_envelope(sheet.polygon_envelope, placement.polygon_bounds);
  if (!placement.contour_fit) placement_widen_envelope(sheet.render_envelope, placement.render_bounds);
  sheet.placed_area += part_area;
  sheet.placements.push_back(std::move(placement));
}

VectorPolygonList placement_translate_polygon_list(const VectorPolygonList& polygons, double dx, double dy) {
  return vector_nesting_detail::translate_polygon_list(polygons, dx, dy);
}

ClipperLib::Path placement_to_clipper_path(const VectorPolygon& polygon) {
  return contour_clipper_detail::to_clipper_path(polygon);
}

bool placement_components_conflict_with_gap(const VectorPolygonList& a, const VectorBounds& box_a,
                                            const VectorPolygonList& b, const VectorBounds& box_b, double gap) {
  if (!box_a.valid || !box_b.valid) return false;
  const double g = gap > 0.0 ? gap : 0.0;
  if (!boxes_within(box_a, box_b, g)) return false;
  // B's boxes and orientations are measured once, not once per polygon of A.
  constexpr std::int32_t kUnknown = 2;
  std::vector<VectorBounds> b_bounds(b.size());
  std::vector<std::int32_t> b_signs(b.size(), kUnknown);
  for (std::size_t k = 0; k < b.size(); ++k) {
    if (!b[k].empty()) b_bounds[k] = vector_polygon_bounds(b[k]);
  }
  for (const VectorPolygon& pa : a) {
    const VectorBounds ba = vector_polygon_bounds(pa);
    if (!ba.valid) continue;
    std::int32_t sign_a = kUnknown;
    for (std::size_t k = 0; k < b.size(); ++k) {
      const VectorPolygon& pb = b[k];
      if (pb.empty()) continue;
      const VectorBounds& bb = b_bounds[k];
      if (!bb.valid || !boxes_within(ba, bb, g)) continue;
      if (sign_a == kUnknown) sign_a = vector_area_sign(vector_clean_polygon_signed_area(pa));
      if (b_signs[k] == kUnknown) b_signs[k] = vector_area_sign(vector_clean_polygon_signed_area(pb));
      // Overlap at 1e-9, else edges closer than the gap.
      if (vector_clean_polygons_conflict_with_metadata(pa, ba, sign_a, pb, bb, b_signs[k], g)) return true;
    }
  }
  return false;
}

void placement_recompute_local_sheet(PlacementLocalSheet& sheet, const std::vector<PlacementWorkPart>& parts) {
  sheet.polygon_envelope = {};
  sheet.render_envelope = {};
  sheet.placed_area = 0.0;
  sheet.used_length = 0.0;
  if (sheet.placements.empty()) return;
  for (const PlacementLocalPlacement& p : sheet.placements) {
    placement_widen_envelope(sheet.polygon_envelope, p.polygon_bounds);
    if (!p.contour_fit) placement_widen_envelope(sheet.render_envelope, p.render_bounds);
    if (p.part < parts.size()) sheet.placed_area += parts[p.part].area;
  }
  if (!sheet.polygon_envelope.valid) return;
  for (const PlacementLocalPlacement& p : sheet.placements) {
    const VectorBounds frame = placement_instance_frame(p);
    if (frame.valid) sheet.used_length = std::max(sheet.used_length, frame.max_y);
  }
}

}  // namespace dtf::contour_placement_detail
