// Overlap, spacing and region predicates: the inner loop of every polygon
// nesting path. Each rejects on boxes before it looks at edges.

#include <cmath>

#include "nesting/contour/clipper_geometry.h"
#include "nesting/geometry/vector_polygon_internal.h"

namespace dtf {

using geometry_detail::boxes_apart;
using geometry_detail::orient;
using vector_nesting_detail::clean_polygon;

namespace {

constexpr double kTol = kVectorCoordinateTolerance;

VectorBounds edge_box(VectorPoint a, VectorPoint b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y), true};
}

int dot_sign(double v) { return v > kTol ? 1 : (v < -kTol ? -1 : 0); }

// Two collinear edges whose shared stretch has the two interiors on the same
// side: with equal orientations the edges run the same way.
bool collinear_edges_overlap(VectorPoint a0, VectorPoint a1, VectorPoint b0, VectorPoint b1, int sign_a, int sign_b,
                             double t) {
  const double ax = a1.x - a0.x;
  const double ay = a1.y - a0.y;
  const double bx = b1.x - b0.x;
  const double by = b1.y - b0.y;
  const double len_a = ax * ax + ay * ay;
  const double len_b = bx * bx + by * by;
  if (!(len_a > t * t) || !(len_b > t * t)) return false;
  if (std::fabs(orient(a0, a1, b0)) > t || std::fabs(orient(a0, a1, b1)) > t) return false;
  const double u0 = ((b0.x - a0.x) * ax + (b0.y - a0.y) * ay) / len_a;
  const double u1 = ((b1.x - a0.x) * ax + (b1.y - a0.y) * ay) / len_a;
  const double lo = std::max(std::min(u0, u1), 0.0);
  const double hi = std::min(std::max(u0, u1), 1.0);
  if (!(hi - lo > t)) return false;
  const int s = dot_sign(ax * bx + ay * by);
  return sign_a != 0 && sign_b != 0 && s != 0 && s * sign_b == sign_a;
}

bool any_vertex_strictly_inside(const VectorPolygon& points, const VectorPolygon& ring) {
  // A point outside the ring's box is outside the ring: the even-odd count
  // of a ray that misses the box, or passes all of it, is even.
  const VectorBounds box = vector_polygon_bounds(ring);
  for (const VectorPoint& p : points) {
    if (p.x < box.min_x || p.x > box.max_x || p.y < box.min_y || p.y > box.max_y) continue;
    if (vector_point_in_clean_polygon(ring, p, VectorBoundaryMode::ExcludeBoundary)) return true;
  }
  return false;
}

// Steps shared by the three overlap variants once both rings are clean and
// their boxes are known to meet.
bool clean_overlap_core(const VectorPolygon& a, const VectorPolygon& b, int sign_a, int sign_b, double t,
                        bool skip_far_edge_pairs) {
  const std::size_t na = a.size();
  const std::size_t nb = b.size();
  for (std::size_t i = 0; i < na; ++i) {
    const VectorPoint a0 = a[i];
    const VectorPoint a1 = a[(i + 1) % na];
    const VectorBounds ea = edge_box(a0, a1);
    for (std::size_t j = 0; j < nb; ++j) {
      const VectorPoint b0 = b[j];
      const VectorPoint b1 = b[(j + 1) % nb];
      if (skip_far_edge_pairs && boxes_apart(ea, edge_box(b0, b1), t)) continue;
      if (vector_segments_properly_intersect(a0, a1, b0, b1, t)) return true;
      if (collinear_edges_overlap(a0, a1, b0, b1, sign_a, sign_b, t)) return true;
    }
  }
  if (any_vertex_strictly_inside(a, b) || any_vertex_strictly_inside(b, a)) return true;

  // Coincident rings: every vertex of one on the other's boundary.
  for (const VectorPoint& p : a) {
    if (!geometry_detail::point_on_clean_boundary(b, p)) return false;
  }
  for (const VectorPoint& p : b) {
    if (!vector_point_in_clean_polygon(a, p, VectorBoundaryMode::IncludeBoundary)) return false;
  }
  return std::fabs(std::fabs(vector_clean_polygon_signed_area(a)) - std::fabs(vector_clean_polygon_signed_area(b))) <=
         t;
}

bool sample_vertex_inside(const VectorPolygon& a, const VectorPolygon& b) {
  const std::size_t n = a.size();
  for (std::size_t index : {std::size_t{0}, n / 3, (2 * n) / 3}) {
    if (vector_point_in_clean_polygon(b, a[index], VectorBoundaryMode::ExcludeBoundary)) return true;
  }
  return false;
}

}  // namespace

bool vector_clean_polygons_overlap(const VectorPolygon& a, const VectorPolygon& b, double tolerance) {
  if (a.size() < 3 || b.size() < 3) return false;
  const VectorBounds ba = vector_polygon_bounds(a);
  const VectorBounds bb = vector_polygon_bounds(b);
  if (!ba.valid || !bb.valid || boxes_apart(ba, bb, tolerance)) return false;
  if (sample_vertex_inside(a, b) || sample_vertex_inside(b, a)) return true;
  return clean_overlap_core(a, b, vector_area_sign(vector_clean_polygon_signed_area(a)),
                            vector_area_sign(vector_clean_polygon_signed_area(b)), tolerance, true);
}

bool vector_polygons_overlap(const VectorPolygon& a, const VectorPolygon& b, double tolerance) {
  const VectorPolygon ca = clean_polygon(a);
  const VectorPolygon cb = clean_polygon(b);
  if (ca.size() < 3 || cb.size() < 3) return false;
  const VectorBounds ba = vector_polygon_bounds(ca);
  const VectorBounds bb = vector_polygon_bounds(cb);
  if (!ba.valid || !bb.valid || boxes_apart(ba, bb, tolerance)) return false;
  return clean_overlap_core(ca, cb, vector_area_sign(vector_clean_polygon_signed_area(ca)),
                            vector_area_sign(vector_clean_polygon_signed_area(cb)), tolerance, false);
}

bool vector_clean_polygons_overlap_with_metadata(const VectorPolygon& a, const VectorBounds& bounds_a,
                                                 std::int32_t sign_a, const VectorPolygon& b,
                                                 const VectorBounds& bounds_b, std::int32_t sign_b,
                                                 double tolerance) {
  if (a.size() < 3 || b.size() < 3) return false;
  if (!bounds_a.valid || !bounds_b.valid || boxes_apart(bounds_a, bounds_b, tolerance)) return false;
  return clean_overlap_core(a, b, sign_a, sign_b, tolerance, true);
}

bool vector_clean_polygon_edges_within_gap(const VectorPolygon& a, const VectorPolygon& b, double gap) {
  if (!(gap > kTol) || a.empty() || b.empty()) return false;
  const double g = std::max(gap - kTol, 0.0);
  const double g2 = g * g;
  const std::size_t na = a.size();
  const std::size_t nb = b.size();
  for (std::size_t i = 0; i < na; ++i) {
    const VectorPoint a0 = a[i];
    const VectorPoint a1 = a[(i + 1) % na];
    const VectorBounds ea = edge_box(a0, a1);
    for (std::size_t j = 0; j < nb; ++j) {
      const VectorPoint b0 = b[j];
      const VectorPoint b1 = b[(j + 1) % nb];
      if (boxes_apart(ea, edge_box(b0, b1), g)) continue;
      if (vector_segments_intersect(a0, a1, b0, b1, kTol)) return true;
      if (vector_point_segment_distance_squared(a0, b0, b1) < g2 ||
          vector_point_segment_distance_squared(a1, b0, b1) < g2 ||
          vector_point_segment_distance_squared(b0, a0, a1) < g2 ||
          vector_point_segment_distance_squared(b1, a0, a1) < g2) {
        return true;
      }
    }
  }
  return false;
}

bool vector_polygonal_region_is_valid(const VectorPolygon& outer, const VectorPolygonList& holes) {
  const VectorPolygon clean_outer = clean_polygon(outer);
  if (!vector_is_simple_polygon(clean_outer)) return false;
  if (!(std::fabs(vector_clean_polygon_signed_area(clean_outer)) > kTol)) return false;
  const VectorPolygonList clean_holes = vector_clean_polygon_list(holes);
  if (clean_holes.size() < holes.size()) return false;
  const std::size_t no = clean_outer.size();
  for (std::size_t h = 0; h < clean_holes.size(); ++h) {
    const VectorPolygon& hole = clean_holes[h];
    if (!vector_is_simple_polygon(hole)) return false;
    if (!(std::fabs(vector_clean_polygon_signed_area(hole)) > kTol)) return false;
    for (const VectorPoint& p : hole) {
      if (!vector_point_in_clean_polygon(clean_outer, p, VectorBoundaryMode::ExcludeBoundary)) return false;
    }
    const std::size_t nh = hole.size();
    for (std::size_t i = 0; i < nh; ++i) {
      for (std::size_t k = 0; k < no; ++k) {
        if (vector_segments_intersect(hole[i], hole[(i + 1) % nh], clean_outer[k], clean_outer[(k + 1) % no], kTol)) {
          return false;
        }
      }
    }
    for (std::size_t e = 0; e < h; ++e) {
      if (vector_polygons_overlap(hole, clean_holes[e], kTol)) return false;
    }
  }
  return true;
}

VectorPolygonList vector_polygonal_region_boundaries(const VectorPolygon& outer, const VectorPolygonList& holes) {
  VectorPolygonList rings;
  rings.reserve(holes.size() + 1);
  rings.push_back(outer);
  rings.insert(rings.end(), holes.begin(), holes.end());
  return rings;
}

bool vector_polygonal_regions_overlap(const VectorPolygon& outer_a, const VectorPolygonList& holes_a,
                                      const VectorPolygon& outer_b, const VectorPolygonList& holes_b,
                                      double tolerance) {
  const VectorPolygon ca = clean_polygon(outer_a);
  const VectorPolygon cb = clean_polygon(outer_b);
  if (ca.size() < 3 || cb.size() < 3) return false;
  const VectorPolygonList ha = vector_clean_polygon_list(holes_a);
  const VectorPolygonList hb = vector_clean_polygon_list(holes_b);
  if (ha.empty() && hb.empty()) return vector_polygons_overlap(ca, cb, tolerance);
  const VectorBounds ba = vector_polygon_bounds(ca);
  const VectorBounds bb = vector_polygon_bounds(cb);
  if (!ba.valid || !bb.valid || boxes_apart(ba, bb, tolerance)) return false;
  return vector_polygonal_regions_overlap_standard(ca, ha, cb, hb, tolerance);
}

bool vector_polygonal_regions_conflict(const VectorPolygon& outer_a, const VectorPolygonList& holes_a,
                                       const VectorPolygon& outer_b, const VectorPolygonList& holes_b, double gap) {
  if (vector_polygonal_regions_overlap(outer_a, holes_a, outer_b, holes_b, kTol)) return true;
  if (!(gap > kTol)) return false;
  const VectorPolygon ca = clean_polygon(outer_a);
  const VectorPolygon cb = clean_polygon(outer_b);
  if (ca.empty() || cb.empty()) return false;
  const VectorPolygonList rings_a = vector_polygonal_region_boundaries(ca, vector_clean_polygon_list(holes_a));
  const VectorPolygonList rings_b = vector_polygonal_region_boundaries(cb, vector_clean_polygon_list(holes_b));
  for (const VectorPolygon& ra : rings_a) {
    for (const VectorPolygon& rb : rings_b) {
      if (vector_clean_polygon_edges_within_gap(ra, rb, gap)) return true;
    }
  }
  return false;
}

}  // namespace dtf
