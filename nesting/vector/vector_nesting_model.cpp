// Copy identities, effective rotations, configuration validity and shape
// preparation shared by every polygon nesting path.

#include <cmath>

#include "nesting/preview/polygon_component_bounds.h"
#include "nesting/vector/vector_nesting_internal.h"

namespace dtf::vector_nesting_detail {

std::string instance_id(const std::string& shape_id, std::int32_t copy_index, std::int32_t quantity) {
  if (quantity == 1) return shape_id;
  return shape_id + "#" + std::to_string(static_cast<std::int64_t>(copy_index) + 1);
}

double normalize_angle(double degrees) {
  if (!std::isfinite(degrees)) return 0.0;
  double r = std::fmod(degrees, 360.0);
  if (r < 0.0) r += 360.0;
  if (std::fabs(r - 360.0) <= 1e-9) r = 0.0;
  return r;
}

double axis_deviation(double degrees) {
  const double d = std::fmod(normalize_angle(degrees), 90.0);
  return std::min(d, 90.0 - d);
}

std::vector<double> effective_rotations(const VectorNestingShape& shape, const VectorNestingConfig& config) {
  const std::vector<double>& source = !shape.rotations.empty() ? shape.rotations : config.default_rotations;
  std::vector<double> out;
  for (double angle : source) {
    const double a = normalize_angle(angle);
    bool seen = false;
    for (double kept : out) seen = seen || std::fabs(kept - a) <= 1e-7;
    if (!seen) out.push_back(a);
  }
  if (out.empty()) out.push_back(0.0);
  return out;
}

bool config_is_valid(const VectorNestingConfig& config) {
  auto positive = [](double v) { return std::isfinite(v) && v > 0.0; };
  return positive(config.sheet_width) && positive(config.max_length) && positive(config.placement_step) &&
         std::isfinite(config.gap) && config.gap >= 0.0 && config.max_sheets > 0;
}

PreparedShape prepare_shape(const VectorNestingShape& shape, const VectorNestingConfig& config) {
  PreparedShape p;
  p.source_id = shape.id;
  p.components = vector_clean_shape_components(shape);
  p.preview_polygons = vector_clean_polygon_list(shape.preview_polygons);
  if (p.preview_polygons.empty()) p.preview_polygons = p.components;
  p.holes = vector_clean_polygon_list(shape.holes);
  p.rotations = effective_rotations(shape, config);

  bool placeable = !p.components.empty();
  for (const VectorPolygon& c : p.components) {
    placeable = placeable && vector_is_simple_polygon(c) &&
                std::fabs(vector_clean_polygon_signed_area(clean_polygon(c))) > kVectorCoordinateTolerance;
  }
  if (placeable && p.components.size() == 1) {
    placeable = vector_polygonal_region_is_valid(p.components.front(), shape.holes);
  } else if (placeable) {
    placeable = p.holes.empty();
    for (std::size_t i = 0; placeable && i < p.components.size(); ++i) {
      for (std::size_t j = i + 1; placeable && j < p.components.size(); ++j) {
        placeable = !vector_polygons_overlap(p.components[i], p.components[j], kVectorCoordinateTolerance);
      }
    }
  }

  for (const VectorPolygon& c : p.components) p.area += std::fabs(vector_clean_polygon_signed_area(clean_polygon(c)));
  if (p.components.size() == 1) {
    for (const VectorPolygon& h : p.holes) p.area -= std::fabs(vector_clean_polygon_signed_area(clean_polygon(h)));
  }

  p.bounds = vector_bounds_union(vector_polygon_component_bounds(p.components));
  p.placeable = placeable && p.area > kVectorCoordinateTolerance && p.bounds.valid;

  // The artwork rectangle starts at the origin; it reaches at least as far
  // as the contour does, whatever size the caller gave.
  auto given = [](double v) { return std::isfinite(v) && v > 0.0; };
  const double bw = p.bounds.valid ? p.bounds.max_x - p.bounds.min_x : 0.0;
  const double bh = p.bounds.valid ? p.bounds.max_y - p.bounds.min_y : 0.0;
  p.render_width = given(shape.render_w) ? shape.render_w : bw;
  p.render_height = given(shape.render_h) ? shape.render_h : bh;
  if (p.bounds.valid && p.bounds.max_x > p.render_width) p.render_width = p.bounds.max_x;
  if (p.bounds.valid && p.bounds.max_y > p.render_height) p.render_height = p.bounds.max_y;
  p.explicit_render_size = given(shape.render_w) && given(shape.render_h);
  return p;
}

}  // namespace dtf::vector_nesting_detail
