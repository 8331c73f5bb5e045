#include <algorithm>
#include <cmath>

#include "nesting/contour/shapes/preprocess_polygon_internal.h"

namespace dtf::contour_preprocess_detail {

using vector_nesting_detail::clean_polygon;

namespace {

double cross(VectorPoint o, VectorPoint a, VectorPoint b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

}  // namespace

VectorPolygon drop_collinear_vertices(const VectorPolygon& clean, double tolerance) {
  // Each vertex is judged against the last one kept, not its original
  // neighbour: of two close points at a corner (a square join of a small
  // offset) only one may go, never both and the corner with them.
  const std::size_t n = clean.size();
  VectorPolygon kept;
  kept.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const VectorPoint& prev = kept.empty() ? clean[n - 1] : kept.back();
    const VectorPoint& next = clean[(i + 1) % n];
    if (std::fabs(cross(prev, clean[i], next)) > tolerance) kept.push_back(clean[i]);
  }
  if (kept.size() >= 3 && std::fabs(cross(kept.back(), kept.front(), kept[1])) <= tolerance) {
    kept.erase(kept.begin());
  }
  return kept.size() >= 3 ? kept : clean;
}

VectorPolygon clean_polygon_for_preprocess(const VectorPolygon& polygon) {
  VectorPolygon c = clean_polygon(polygon);
  if (c.size() < 4) return c;
  return drop_collinear_vertices(c, kCollinearCross);
}

VectorPolygon ensure_clockwise(const VectorPolygon& polygon) {
  if (polygon.size() >= 3 && vector_polygon_signed_area(polygon) > 0.0) {
    return VectorPolygon(polygon.rbegin(), polygon.rend());
  }
  return polygon;
}

VectorPolygon fit_polygon_to_vertex_budget(const VectorPolygon& polygon, std::size_t budget, double tolerance) {
  VectorPolygon out = clean_polygon_for_preprocess(polygon);
  if (out.size() <= budget) return out;
  const VectorBounds b = vector_polygon_bounds(out);
  const double span = b.valid ? std::max(b.max_x - b.min_x, b.max_y - b.min_y) : tolerance;
  double t = std::max(tolerance, 1e-6);
  for (int round = 0; round < 12; ++round) {
    VectorPolygon s = clean_polygon_for_preprocess(vector_simplify_rdp(out, t, true));
    if (s.size() >= 3 && s.size() < out.size()) {
      out = std::move(s);
      if (out.size() <= budget) break;
    }
    t *= 1.6;
    if (t > 2.0 * span) break;
  }
  return out;
}

VectorPolygon monotone_chain_hull(VectorPolygon points, double tolerance) {
  std::erase_if(points, [](VectorPoint p) { return !std::isfinite(p.x) || !std::isfinite(p.y); });
  std::sort(points.begin(), points.end(),
            [](VectorPoint a, VectorPoint b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  VectorPolygon sorted;
  sorted.reserve(points.size());
  for (const VectorPoint& p : points) {
    if (!sorted.empty() && std::fabs(p.x - sorted.back().x) <= tolerance &&
        std::fabs(p.y - sorted.back().y) <= tolerance) {
      continue;
    }
    sorted.push_back(p);
  }
  const std::size_t n = sorted.size();
  if (n < 3) return {};

  VectorPolygon hull(2 * n);
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], sorted[i]) <= tolerance) --k;
    hull[k++] = sorted[i];
  }
  // The upper chain never pops into the lower one.
  for (std::size_t i = n - 1, floor = k + 1; i-- > 0;) {
    while (k >= floor && cross(hull[k - 2], hull[k - 1], sorted[i]) <= tolerance) --k;
    hull[k++] = sorted[i];
  }
  hull.resize(k - 1);  // the start point closes the upper chain
  return hull;
}

VectorPolygon convex_hull(const VectorPolygon& points) {
  return clean_polygon_for_preprocess(monotone_chain_hull(points, kCollinearCross));
}

}  // namespace dtf::contour_preprocess_detail
