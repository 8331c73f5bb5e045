#include "nesting/geometry/vector_polygon.h"

#include <cmath>
#include <numbers>

#include "nesting/geometry/vector_polygon_internal.h"
#include "nesting/vector/vector_nesting.h"

namespace dtf {

using geometry_detail::finite;
using geometry_detail::orient;

namespace vector_nesting_detail {

VectorPolygonList translate_polygon_list(const VectorPolygonList& polygons, double dx, double dy) {
  VectorPolygonList out;
  out.reserve(polygons.size());
  for (const VectorPolygon& polygon : polygons) {
    VectorPolygon moved;
    moved.reserve(polygon.size());
    for (const VectorPoint& p : polygon) moved.push_back({p.x + dx, p.y + dy});
    out.push_back(std::move(moved));
  }
  return out;
}

std::vector<VectorBounds> translate_bounds_list(const std::vector<VectorBounds>& bounds, double dx, double dy) {
  std::vector<VectorBounds> out;
  out.reserve(bounds.size());
  for (const VectorBounds& b : bounds) {
    if (!b.valid) {
      out.push_back(VectorBounds{});
      continue;
    }
    out.push_back({b.min_x + dx, b.min_y + dy, b.max_x + dx, b.max_y + dy, true});
  }
  return out;
}

VectorPolygon clean_polygon(const VectorPolygon& polygon) {
  VectorPolygon out;
  out.reserve(polygon.size());
  for (const VectorPoint& p : polygon) {
    if (!finite(p)) continue;
    if (!out.empty() && std::fabs(p.x - out.back().x) <= kVectorCoordinateTolerance &&
        std::fabs(p.y - out.back().y) <= kVectorCoordinateTolerance) {
      continue;
    }
    out.push_back(p);
  }
  if (out.size() >= 2 && std::fabs(out.back().x - out.front().x) <= kVectorCoordinateTolerance &&
      std::fabs(out.back().y - out.front().y) <= kVectorCoordinateTolerance) {
    out.pop_back();
  }
  return out;
}

}  // namespace vector_nesting_detail

VectorBounds vector_polygon_bounds(const VectorPolygon& polygon) {
  VectorBounds b;
  for (const VectorPoint& p : polygon) {
    if (!finite(p)) continue;
    if (!b.valid) {
      b = {p.x, p.y, p.x, p.y, true};
      continue;
    }
    b.min_x = std::min(b.min_x, p.x);
    b.min_y = std::min(b.min_y, p.y);
    b.max_x = std::max(b.max_x, p.x);
    b.max_y = std::max(b.max_y, p.y);
  }
  return b;
}

VectorBounds vector_bounds_union(const std::vector<VectorBounds>& bounds) {
  VectorBounds u;
  for (const VectorBounds& b : bounds) {
    if (!b.valid) continue;
    if (!u.valid) {
      u = b;
      continue;
    }
    u.min_x = std::min(u.min_x, b.min_x);
    u.min_y = std::min(u.min_y, b.min_y);
    u.max_x = std::max(u.max_x, b.max_x);
    u.max_y = std::max(u.max_y, b.max_y);
  }
  return u;
}

VectorPolygonList vector_transform_polygon_list(const VectorPolygonList& polygons, double angle_degrees, double dx,
                                                double dy) {
  const double radians = angle_degrees * std::numbers::pi / 180.0;
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  VectorPolygonList out;
  out.reserve(polygons.size());
  for (const VectorPolygon& polygon : polygons) {
    VectorPolygon moved;
    moved.reserve(polygon.size());
    for (const VectorPoint& p : polygon) moved.push_back({p.x * c - p.y * s + dx, p.x * s + p.y * c + dy});
    out.push_back(std::move(moved));
  }
  return out;
}

VectorPolygon vector_rotate_polygon(const VectorPolygon& polygon, double angle_degrees, VectorPoint pivot) {
  const VectorPolygonList centred = vector_nesting_detail::translate_polygon_list({polygon}, -pivot.x, -pivot.y);
  return vector_transform_polygon_list(centred, angle_degrees, pivot.x, pivot.y).front();
}

VectorPolygonList vector_clean_polygon_list(const VectorPolygonList& polygons) {
  VectorPolygonList out;
  out.reserve(polygons.size());
  for (const VectorPolygon& polygon : polygons) {
    VectorPolygon clean = vector_nesting_detail::clean_polygon(polygon);
    if (clean.size() >= 3) out.push_back(std::move(clean));
  }
  return out;
}

VectorPolygonList vector_clean_shape_components(const VectorNestingShape& shape) {
  if (!shape.components.empty()) return vector_clean_polygon_list(shape.components);
  return vector_clean_polygon_list(VectorPolygonList{shape.contour});
}

double vector_clean_polygon_signed_area(const VectorPolygon& clean) {
  const std::size_t n = clean.size();
  if (n < 3) return 0.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const VectorPoint& p = clean[i];
    const VectorPoint& q = clean[(i + 1) % n];
    sum += p.x * q.y - q.x * p.y;
  }
  return 0.5 * sum;
}

double vector_polygon_signed_area(const VectorPolygon& polygon) {
  return vector_clean_polygon_signed_area(vector_nesting_detail::clean_polygon(polygon));
}

std::int32_t vector_area_sign(double signed_area) {
  if (signed_area > kVectorCoordinateTolerance) return 1;
  if (signed_area < -kVectorCoordinateTolerance) return -1;
  return 0;
}

std::vector<std::int32_t> vector_clean_polygon_component_area_signs(const VectorPolygonList& clean_polygons) {
  std::vector<std::int32_t> signs;
  signs.reserve(clean_polygons.size());
  for (const VectorPolygon& polygon : clean_polygons) {
    signs.push_back(vector_area_sign(vector_clean_polygon_signed_area(polygon)));
  }
  return signs;
}

namespace geometry_detail {

bool point_on_clean_boundary(const VectorPolygon& clean, VectorPoint q) {
  const std::size_t n = clean.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (point_on_clean_edge(clean[i], clean[(i + 1) % n], q)) return true;
  }
  return false;
}

bool point_strictly_inside_even_odd(const VectorPolygon& clean, VectorPoint q) {
  const std::size_t n = clean.size();
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    if (ray_crosses_edge(clean[i], clean[j], q)) inside = !inside;
  }
  return inside;
}

}  // namespace geometry_detail

bool vector_point_in_clean_polygon(const VectorPolygon& clean, VectorPoint point, VectorBoundaryMode mode) {
  if (clean.size() < 3 || !finite(point)) return false;
  if (geometry_detail::point_on_clean_boundary(clean, point)) return mode == VectorBoundaryMode::IncludeBoundary;
  return geometry_detail::point_strictly_inside_even_odd(clean, point);
}

bool vector_point_in_polygon(const VectorPolygon& polygon, VectorPoint point, VectorBoundaryMode mode) {
  return vector_point_in_clean_polygon(vector_nesting_detail::clean_polygon(polygon), point, mode);
}

namespace {

bool segment_boxes_apart(VectorPoint a, VectorPoint b, VectorPoint c, VectorPoint d, double t) {
  if (std::max(c.x, d.x) < std::min(a.x, b.x) - t || std::max(a.x, b.x) < std::min(c.x, d.x) - t) return true;
  if (std::max(c.y, d.y) < std::min(a.y, b.y) - t || std::max(a.y, b.y) < std::min(c.y, d.y) - t) return true;
  return false;
}

bool strictly_opposite(double u, double v, double t) { return (u > t && v < -t) || (u < -t && v > t); }

bool within_box(VectorPoint p, VectorPoint a, VectorPoint b, double t) {
  return p.x >= std::min(a.x, b.x) - t && p.x <= std::max(a.x, b.x) + t && p.y >= std::min(a.y, b.y) - t &&
         p.y <= std::max(a.y, b.y) + t;
}

}  // namespace

bool vector_segments_properly_intersect(VectorPoint a, VectorPoint b, VectorPoint c, VectorPoint d,
                                        double tolerance) {
  if (segment_boxes_apart(a, b, c, d, tolerance)) return false;
  const double o1 = orient(a, b, c);
  const double o2 = orient(a, b, d);
  const double o3 = orient(c, d, a);
  const double o4 = orient(c, d, b);
  return strictly_opposite(o1, o2, tolerance) && strictly_opposite(o3, o4, tolerance);
}

bool vector_segments_intersect(VectorPoint a, VectorPoint b, VectorPoint c, VectorPoint d, double tolerance) {
  const double t = tolerance;
  if (segment_boxes_apart(a, b, c, d, t)) return false;
  const double o1 = orient(a, b, c);
  const double o2 = orient(a, b, d);
  const double o3 = orient(c, d, a);
  const double o4 = orient(c, d, b);
  if (strictly_opposite(o1, o2, t) && strictly_opposite(o3, o4, t)) return true;
  if (std::fabs(o1) <= t && within_box(c, a, b, t)) return true;
  if (std::fabs(o2) <= t && within_box(d, a, b, t)) return true;
  if (std::fabs(o3) <= t && within_box(a, c, d, t)) return true;
  if (std::fabs(o4) <= t && within_box(b, c, d, t)) return true;
  return false;
}

double vector_point_segment_distance_squared(VectorPoint p, VectorPoint a, VectorPoint b) {
  const double abx = b.x - a.x;
  const double aby = b.y - a.y;
  const double len2 = abx * abx + aby * aby;
  double qx = a.x;
  double qy = a.y;
  if (len2 > kVectorSquaredLengthTolerance) {
    // Clamped ends take the end point itself, so that a distance measured
    // to an end is exact and comparisons at the gap are not off by rounding.
    const double u = ((p.x - a.x) * abx + (p.y - a.y) * aby) / len2;
    if (u >= 1.0) {
      qx = b.x;
      qy = b.y;
    } else if (u > 0.0) {
      qx = a.x + u * abx;
      qy = a.y + u * aby;
    }
  }
  const double dx = p.x - qx;
  const double dy = p.y - qy;
  return dx * dx + dy * dy;
}

bool vector_is_simple_polygon(const VectorPolygon& polygon) {
  const VectorPolygon clean = vector_nesting_detail::clean_polygon(polygon);
  const std::size_t n = clean.size();
  if (n <= 2) return false;
  if (std::fabs(vector_clean_polygon_signed_area(clean)) <= kVectorCoordinateTolerance) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const VectorPoint& a = clean[i];
    const VectorPoint& b = clean[(i + 1) % n];
    for (std::size_t k = i + 2; k < n; ++k) {
      if (i == 0 && k == n - 1) continue;  // the first and the last edge share vertex 0
      if (vector_segments_intersect(a, b, clean[k], clean[(k + 1) % n], kVectorCoordinateTolerance)) return false;
    }
  }
  return true;
}

}  // namespace dtf
