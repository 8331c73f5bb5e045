// Ramer-Douglas-Peucker simplification of polylines and closed rings.

#include <cmath>

#include "nesting/geometry/vector_polygon.h"

namespace dtf {

namespace vector_nesting_detail {

void rdp_open_recursive(const VectorPolygon& points, std::size_t first, std::size_t last, double tolerance,
                        std::vector<std::uint8_t>& keep) {
  // Tail recursion on the right half is turned into the loop, so the stack
  // depth grows only with the left halves.
  while (first + 1 < last) {
    const VectorPoint a = points[first];
    const VectorPoint b = points[last];
    double best = -1.0;
    std::size_t farthest = first;
    for (std::size_t i = first + 1; i < last; ++i) {
      const double d = vector_point_segment_distance_squared(points[i], a, b);
      if (d > best) {
        best = d;
        farthest = i;
      }
    }
    if (!(std::sqrt(best) > tolerance)) return;
    keep[farthest] = 1;
    rdp_open_recursive(points, first, farthest, tolerance, keep);
    first = farthest;
  }
}

VectorPolygon rdp_open(const VectorPolygon& points, double tolerance) {
  if (tolerance <= 0.0 || points.size() < 3) return points;
  std::vector<std::uint8_t> keep(points.size(), 0);
  keep.front() = 1;
  keep.back() = 1;
  rdp_open_recursive(points, 0, points.size() - 1, tolerance, keep);
  VectorPolygon out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (keep[i]) out.push_back(points[i]);
  }
  return out;
}

}  // namespace vector_nesting_detail

VectorPolygon vector_simplify_rdp(const VectorPolygon& polygon, double tolerance, bool closed) {
  using vector_nesting_detail::clean_polygon;
  using vector_nesting_detail::rdp_open;
  VectorPolygon clean = clean_polygon(polygon);
  if (!(tolerance > 0.0) || clean.size() < 3) return clean;
  if (!closed) return rdp_open(clean, tolerance);
  if (clean.size() < 4) return clean;

  // Split the ring at the vertex farthest from vertex 0 so that both chains
  // have fixed, well separated ends.
  const std::size_t n = clean.size();
  std::size_t h = 0;
  double best = -1.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = clean[i].x - clean[0].x;
    const double dy = clean[i].y - clean[0].y;
    const double d = dx * dx + dy * dy;
    if (d > best) {
      best = d;
      h = i;
    }
  }
  if (h == 0) return clean;
  VectorPolygon chain1(clean.begin(), clean.begin() + static_cast<std::ptrdiff_t>(h) + 1);
  VectorPolygon chain2(clean.begin() + static_cast<std::ptrdiff_t>(h), clean.end());
  chain2.push_back(clean[0]);
  const VectorPolygon s1 = rdp_open(chain1, tolerance);
  const VectorPolygon s2 = rdp_open(chain2, tolerance);
  VectorPolygon joined = s1;
  if (s2.size() > 2) joined.insert(joined.end(), s2.begin() + 1, s2.end() - 1);
  joined = clean_polygon(joined);
  if (joined.size() >= 3 && std::fabs(vector_clean_polygon_signed_area(joined)) > kVectorCoordinateTolerance &&
      vector_is_simple_polygon(joined)) {
    return joined;
  }
  return clean;
}

}  // namespace dtf
