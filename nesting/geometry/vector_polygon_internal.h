#pragma once

// Small inline pieces shared by the geometry sources; not part of the
// toolkit's interface.

#include <algorithm>
#include <cmath>

#include "nesting/geometry/vector_polygon.h"

namespace dtf::geometry_detail {

inline bool finite(VectorPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Cross product (q - p) x (r - p); compared with tolerances as it stands,
// never divided by a length.
inline double orient(VectorPoint p, VectorPoint q, VectorPoint r) {
  return (q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y);
}

// Boxes farther apart than t on either axis.
inline bool boxes_apart(const VectorBounds& a, const VectorBounds& b, double t) {
  return a.max_x < b.min_x - t || b.max_x < a.min_x - t || a.max_y < b.min_y - t || b.max_y < a.min_y - t;
}

// Within 1e-9 of the edge a-b (cross product and widened edge box).
inline bool point_on_clean_edge(VectorPoint a, VectorPoint b, VectorPoint q) {
  constexpr double t = kVectorCoordinateTolerance;
  if (std::fabs(orient(a, b, q)) > t) return false;
  if (q.x < std::min(a.x, b.x) - t || q.x > std::max(a.x, b.x) + t) return false;
  return !(q.y < std::min(a.y, b.y) - t || q.y > std::max(a.y, b.y) + t);
}

// Whether the ray from q towards +x crosses the edge from `to` back to
// `from`, the even-odd rule's step for one edge (half-open in y, so that a
// ray through a vertex counts once).
inline bool ray_crosses_edge(VectorPoint to, VectorPoint from, VectorPoint q) {
  return (q.y < from.y) != (q.y < to.y) && q.x < to.x + (q.y - to.y) * (from.x - to.x) / (from.y - to.y);
}

// Within 1e-9 of an edge of a clean ring.
bool point_on_clean_boundary(const VectorPolygon& clean, VectorPoint q);
// The even-odd crossing rule alone, without the boundary test.
bool point_strictly_inside_even_odd(const VectorPolygon& clean, VectorPoint q);

}  // namespace dtf::geometry_detail
