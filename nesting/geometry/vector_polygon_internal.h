#pragma once

// Small inline pieces shared by the geometry sources; not part of the
// toolkit's interface.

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

// Within 1e-9 of an edge of a clean ring (cross product and widened edge box).
bool point_on_clean_boundary(const VectorPolygon& clean, VectorPoint q);
// The even-odd crossing rule alone, without the boundary test.
bool point_strictly_inside_even_odd(const VectorPolygon& clean, VectorPoint q);

}  // namespace dtf::geometry_detail
