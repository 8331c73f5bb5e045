// Overlap, spacing and region predicates: the inner loop of every polygon
// nesting path. Each rejects on boxes before it looks at edges.

#include <algorithm>
#include <array>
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

// Consecutive edges of a ring in runs of kRunLength, one box per run. The
// edges of a ring lie close to their neighbours, so two runs whose boxes are
// apart rule out a whole block of edge pairs with one comparison: the edge
// and point loops below stay near linear when two large rings meet only
// along part of their outlines. A run's box holds every box of its edges,
// so whatever a run test skips, the edge tests would have skipped too, and
// every answer is the one of the plain loops.
constexpr std::size_t kRunLength = 16;

// A list of indices that holds its first N entries in place: most rings are
// small and these tests run millions of times in one nesting run, where a
// heap allocation per call would cost more than the test itself.
template <std::size_t N>
class IndexList {
 public:
  void push_back(std::size_t value) {
    if (heap_.empty() && size_ < N) {
      local_[size_++] = value;
      return;
    }
    if (heap_.empty()) heap_.assign(local_.begin(), local_.end());
    heap_.push_back(value);
    ++size_;
  }
  const std::size_t* begin() const { return heap_.empty() ? local_.data() : heap_.data(); }
  const std::size_t* end() const { return begin() + size_; }

 private:
  std::array<std::size_t, N> local_;  // entries beyond size_ are never read
  std::vector<std::size_t> heap_;
  std::size_t size_ = 0;
};

struct EdgeRuns {
  const VectorPolygon* ring = nullptr;
  VectorBounds all;                     // the whole ring's box
  std::vector<VectorBounds> run_boxes;  // empty when the ring is one run

  std::size_t run_count() const { return run_boxes.empty() ? 1 : run_boxes.size(); }
  const VectorBounds& box(std::size_t run) const { return run_boxes.empty() ? all : run_boxes[run]; }
  std::size_t edge_count() const { return ring->size(); }
  std::size_t first_edge(std::size_t run) const { return run * kRunLength; }
  std::size_t end_edge(std::size_t run) const { return std::min(ring->size(), (run + 1) * kRunLength); }
  VectorPoint from(std::size_t edge) const { return (*ring)[edge]; }
  VectorPoint to(std::size_t edge) const { return (*ring)[(edge + 1) % ring->size()]; }
};

VectorBounds points_box(const VectorPolygon& ring, std::size_t first, std::size_t end) {
  VectorBounds box{ring[first].x, ring[first].y, ring[first].x, ring[first].y, true};
  for (std::size_t k = first + 1; k < end; ++k) {
    box.min_x = std::min(box.min_x, ring[k].x);
    box.min_y = std::min(box.min_y, ring[k].y);
    box.max_x = std::max(box.max_x, ring[k].x);
    box.max_y = std::max(box.max_y, ring[k].y);
  }
  return box;
}

// Only for rings of at least one point.
EdgeRuns edge_runs(const VectorPolygon& ring) {
  EdgeRuns runs;
  runs.ring = &ring;
  const std::size_t n = ring.size();
  if (n <= kRunLength) {
    runs.all = points_box(ring, 0, n);
    return runs;
  }
  runs.run_boxes.reserve((n + kRunLength - 1) / kRunLength);
  for (std::size_t first = 0; first < n; first += kRunLength) {
    // A run's edges end one point further, at the next run's first point.
    const std::size_t end = std::min(n, first + kRunLength);
    VectorBounds box = points_box(ring, first, end);
    const VectorPoint last = ring[end % n];
    box.min_x = std::min(box.min_x, last.x);
    box.min_y = std::min(box.min_y, last.y);
    box.max_x = std::max(box.max_x, last.x);
    box.max_y = std::max(box.max_y, last.y);
    runs.run_boxes.push_back(box);
  }
  runs.all = vector_bounds_union(runs.run_boxes);
  return runs;
}

// Calls visit(i, j) for every edge i of A and edge j of B whose boxes lie
// within the margin of each other (every pair when prefilter is false),
// until visit answers true; answers whether it did.
template <typename Visit>
bool visit_edge_pairs(const EdgeRuns& a, const EdgeRuns& b, double margin, bool prefilter, Visit&& visit) {
  if (!prefilter) {
    for (std::size_t i = 0; i < a.edge_count(); ++i) {
      for (std::size_t j = 0; j < b.edge_count(); ++j) {
        if (visit(i, j)) return true;
      }
    }
    return false;
  }
  // Only the runs that come near the other ring's box can hold a pair.
  auto near_runs = [margin](const EdgeRuns& runs, const VectorBounds& other) {
    IndexList<8> near;
    for (std::size_t r = 0; r < runs.run_count(); ++r) {
      if (!boxes_apart(runs.box(r), other, margin)) near.push_back(r);
    }
    return near;
  };
  const IndexList<8> near_a = near_runs(a, b.all);
  const IndexList<8> near_b = near_runs(b, a.all);
  for (const std::size_t ra : near_a) {
    for (const std::size_t rb : near_b) {
      if (boxes_apart(a.box(ra), b.box(rb), margin)) continue;
      for (std::size_t i = a.first_edge(ra); i < a.end_edge(ra); ++i) {
        const VectorBounds ea = edge_box(a.from(i), a.to(i));
        if (boxes_apart(ea, b.box(rb), margin)) continue;
        for (std::size_t j = b.first_edge(rb); j < b.end_edge(rb); ++j) {
          if (boxes_apart(ea, edge_box(b.from(j), b.to(j)), margin)) continue;
          if (visit(i, j)) return true;
        }
      }
    }
  }
  return false;
}

// The same answer as vector_point_in_clean_polygon, from the runs whose
// height spans the point's: an edge of any other run neither holds the
// point nor crosses the horizontal ray from it.
bool point_in_ring(const EdgeRuns& runs, VectorPoint q, VectorBoundaryMode mode) {
  const VectorPolygon& ring = *runs.ring;
  if (ring.size() < 3 || !geometry_detail::finite(q)) return false;
  bool inside = false;
  for (std::size_t r = 0; r < runs.run_count(); ++r) {
    if (q.y < runs.box(r).min_y - kTol || q.y > runs.box(r).max_y + kTol) continue;
    for (std::size_t e = runs.first_edge(r); e < runs.end_edge(r); ++e) {
      const VectorPoint p = runs.from(e);
      const VectorPoint n = runs.to(e);
      if (geometry_detail::point_on_clean_edge(p, n, q)) return mode == VectorBoundaryMode::IncludeBoundary;
      if (geometry_detail::ray_crosses_edge(n, p, q)) inside = !inside;
    }
  }
  return inside;
}

bool point_on_ring_boundary(const EdgeRuns& runs, VectorPoint q) {
  for (std::size_t r = 0; r < runs.run_count(); ++r) {
    if (q.y < runs.box(r).min_y - kTol || q.y > runs.box(r).max_y + kTol) continue;
    for (std::size_t e = runs.first_edge(r); e < runs.end_edge(r); ++e) {
      if (geometry_detail::point_on_clean_edge(runs.from(e), runs.to(e), q)) return true;
    }
  }
  return false;
}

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

bool any_vertex_strictly_inside(const VectorPolygon& points, const EdgeRuns& ring) {
  // A point outside the ring's box is outside the ring: the even-odd count
  // of a ray that misses the box, or passes all of it, is even.
  const VectorBounds& box = ring.all;
  for (const VectorPoint& p : points) {
    if (p.x < box.min_x || p.x > box.max_x || p.y < box.min_y || p.y > box.max_y) continue;
    if (point_in_ring(ring, p, VectorBoundaryMode::ExcludeBoundary)) return true;
  }
  return false;
}

// A vertex of the other ring on an edge, strictly between its ends, at
// parameter u along the edge.
struct EdgeTouch {
  std::size_t edge = 0;
  double u = 0.0;
};

void note_touch(VectorPoint e0, VectorPoint e1, std::size_t edge, VectorPoint v, std::vector<EdgeTouch>& touches) {
  if (!geometry_detail::point_on_clean_edge(e0, e1, v)) return;
  const double ex = e1.x - e0.x;
  const double ey = e1.y - e0.y;
  const double len2 = ex * ex + ey * ey;
  if (!(len2 > kVectorSquaredLengthTolerance)) return;
  const double u = ((v.x - e0.x) * ex + (v.y - e0.y) * ey) / len2;
  if (u > 0.0 && u < 1.0) touches.push_back({edge, u});
}

// Splits every edge of `ring` at its ends and at the other ring's vertices
// that touch it, and answers whether the middle of any piece lies strictly
// inside `other`. Once no edges cross and no collinear stretch overlaps,
// each piece lies wholly inside, outside or on the other ring, so this
// finds a ring lying inside the other with all its vertices on the other's
// boundary, which the vertex tests cannot see (a triangle inscribed in a
// square).
bool any_edge_piece_strictly_inside(const EdgeRuns& ring, std::vector<EdgeTouch>& touches, const EdgeRuns& other) {
  std::sort(touches.begin(), touches.end(), [](const EdgeTouch& l, const EdgeTouch& r) {
    return l.edge != r.edge ? l.edge < r.edge : l.u < r.u;
  });
  const VectorBounds& box = other.all;
  auto piece_inside = [&](std::size_t edge, double u0, double u1) {
    const VectorPoint a = ring.from(edge);
    const VectorPoint b = ring.to(edge);
    const double u = 0.5 * (u0 + u1);
    const VectorPoint m{a.x + u * (b.x - a.x), a.y + u * (b.y - a.y)};
    if (m.x < box.min_x || m.x > box.max_x || m.y < box.min_y || m.y > box.max_y) return false;
    return point_in_ring(other, m, VectorBoundaryMode::ExcludeBoundary);
  };
  std::size_t next = 0;
  for (std::size_t e = 0; e < ring.edge_count(); ++e) {
    double u0 = 0.0;
    for (; next < touches.size() && touches[next].edge == e; ++next) {
      if (piece_inside(e, u0, touches[next].u)) return true;
      u0 = touches[next].u;
    }
    if (piece_inside(e, u0, 1.0)) return true;
  }
  return false;
}

// Steps shared by the three overlap variants once both rings are clean and
// their boxes are known to meet.
bool clean_overlap_core(const EdgeRuns& runs_a, const EdgeRuns& runs_b, int sign_a, int sign_b, double t,
                        bool skip_far_edge_pairs) {
  const VectorPolygon& a = *runs_a.ring;
  const VectorPolygon& b = *runs_b.ring;
  std::vector<EdgeTouch> touches_a;
  std::vector<EdgeTouch> touches_b;
  const bool edges_meet = visit_edge_pairs(runs_a, runs_b, t, skip_far_edge_pairs, [&](std::size_t i, std::size_t j) {
    const VectorPoint a0 = runs_a.from(i);
    const VectorPoint a1 = runs_a.to(i);
    const VectorPoint b0 = runs_b.from(j);
    const VectorPoint b1 = runs_b.to(j);
    if (vector_segments_properly_intersect(a0, a1, b0, b1, t)) return true;
    if (collinear_edges_overlap(a0, a1, b0, b1, sign_a, sign_b, t)) return true;
    note_touch(a0, a1, i, b0, touches_a);
    note_touch(b0, b1, j, a0, touches_b);
    return false;
  });
  if (edges_meet) return true;
  if (any_vertex_strictly_inside(a, runs_b) || any_vertex_strictly_inside(b, runs_a)) return true;
  if (any_edge_piece_strictly_inside(runs_a, touches_a, runs_b) ||
      any_edge_piece_strictly_inside(runs_b, touches_b, runs_a)) {
    return true;
  }

  // Coincident rings: every vertex of one on the other's boundary.
  for (const VectorPoint& p : a) {
    if (!point_on_ring_boundary(runs_b, p)) return false;
  }
  for (const VectorPoint& p : b) {
    if (!point_in_ring(runs_a, p, VectorBoundaryMode::IncludeBoundary)) return false;
  }
  return std::fabs(std::fabs(vector_clean_polygon_signed_area(a)) - std::fabs(vector_clean_polygon_signed_area(b))) <=
         t;
}

bool clean_overlap_core(const VectorPolygon& a, const VectorPolygon& b, int sign_a, int sign_b, double t,
                        bool skip_far_edge_pairs) {
  return clean_overlap_core(edge_runs(a), edge_runs(b), sign_a, sign_b, t, skip_far_edge_pairs);
}

bool edges_within_gap_core(const EdgeRuns& runs_a, const EdgeRuns& runs_b, double gap) {
  const double g = std::max(gap - kTol, 0.0);
  const double g2 = g * g;
  return visit_edge_pairs(runs_a, runs_b, g, true, [&](std::size_t i, std::size_t j) {
    const VectorPoint a0 = runs_a.from(i);
    const VectorPoint a1 = runs_a.to(i);
    const VectorPoint b0 = runs_b.from(j);
    const VectorPoint b1 = runs_b.to(j);
    return vector_segments_intersect(a0, a1, b0, b1, kTol) || vector_point_segment_distance_squared(a0, b0, b1) < g2 ||
           vector_point_segment_distance_squared(a1, b0, b1) < g2 ||
           vector_point_segment_distance_squared(b0, a0, a1) < g2 ||
           vector_point_segment_distance_squared(b1, a0, a1) < g2;
  });
}

bool metadata_allows_overlap(const VectorPolygon& a, const VectorBounds& bounds_a, const VectorPolygon& b,
                             const VectorBounds& bounds_b, double tolerance) {
  return a.size() >= 3 && b.size() >= 3 && bounds_a.valid && bounds_b.valid &&
         !boxes_apart(bounds_a, bounds_b, tolerance);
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
  if (!metadata_allows_overlap(a, bounds_a, b, bounds_b, tolerance)) return false;
  return clean_overlap_core(a, b, sign_a, sign_b, tolerance, true);
}

bool vector_clean_polygon_edges_within_gap(const VectorPolygon& a, const VectorPolygon& b, double gap) {
  if (!(gap > kTol) || a.empty() || b.empty()) return false;
  return edges_within_gap_core(edge_runs(a), edge_runs(b), gap);
}

bool vector_clean_polygons_conflict_with_metadata(const VectorPolygon& a, const VectorBounds& bounds_a,
                                                  std::int32_t sign_a, const VectorPolygon& b,
                                                  const VectorBounds& bounds_b, std::int32_t sign_b, double gap) {
  const bool test_overlap = metadata_allows_overlap(a, bounds_a, b, bounds_b, kTol);
  const bool test_gap = gap > kTol && !a.empty() && !b.empty();
  if (!test_overlap && !test_gap) return false;
  const EdgeRuns runs_a = edge_runs(a);
  const EdgeRuns runs_b = edge_runs(b);
  if (test_overlap && clean_overlap_core(runs_a, runs_b, sign_a, sign_b, kTol, true)) return true;
  return test_gap && edges_within_gap_core(runs_a, runs_b, gap);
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
