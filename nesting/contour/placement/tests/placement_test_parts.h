#pragma once

// Work parts and sheets for the placement tests, prepared the way the
// placement worker prepares its request parts.

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "nesting/contour/placement/placement_geometry_internal.h"

namespace dtf::contour_placement_detail::testing {

inline VectorPolygon rect(double x, double y, double w, double h) {
  return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

inline VectorBounds box(double x0, double y0, double x1, double y1) { return {x0, y0, x1, y1, true}; }

// A part from its outline at rotation 0, turned by `rotation`; its render
// rectangle defaults to the outline's extent.
inline PlacementWorkPart work_part(const VectorPolygon& outline, double rotation = 0.0, double render_w = 0.0,
                                   double render_h = 0.0, bool contour_fit = false, std::uint64_t index = 0) {
  PlacementWorkPart p;
  p.index = index;
  p.id = "part#" + std::to_string(index + 1);
  p.source = "src";
  p.polygon = vector_nesting_detail::clean_polygon(outline);
  p.components = {p.polygon};
  p.rotation = rotation;
  p.rotated_polygon = vector_transform_polygon_list({p.polygon}, rotation, 0.0, 0.0).front();
  p.rotated_components = {p.rotated_polygon};
  p.rotated_bounds = vector_polygon_bounds(p.rotated_polygon);
  p.nfp_shape = {p.id, p.source, "", p.polygon};
  p.area = std::fabs(vector_polygon_signed_area(p.rotated_polygon));
  const VectorBounds b = vector_polygon_bounds(p.polygon);
  p.render_width = render_w > 0.0 ? render_w : b.max_x - b.min_x;
  p.render_height = render_h > 0.0 ? render_h : b.max_y - b.min_y;
  p.contour_fit = contour_fit;
  return p;
}

inline PlacementLocalSheet sheet_with(const std::vector<PlacementWorkPart>& parts,
                                      const std::vector<std::pair<double, double>>& at) {
  PlacementLocalSheet sheet;
  for (std::size_t i = 0; i < at.size(); ++i) {
    placement_add_to_sheet(sheet, placement_make_local_placement(parts[i], i, at[i].first, at[i].second),
                           parts[i].area);
  }
  placement_recompute_local_sheet(sheet, parts);
  return sheet;
}

}  // namespace dtf::contour_placement_detail::testing
