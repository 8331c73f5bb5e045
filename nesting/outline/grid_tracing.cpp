// Boundaries of the occupied area of a grid: loop tracing along cell
// edges, the outer boundary, the preview boundaries, the convex hull, and
// the removal of collinear vertices.

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "nesting/geometry/vector_polygon_internal.h"
#include "nesting/outline/contour_extraction_internal.h"

namespace dtf::contour_extraction_detail {

namespace {

struct BoundaryEdge {
  GridPoint start;
  GridPoint end;
  bool used = false;
};

std::uint64_t point_key(GridPoint p) { return (static_cast<std::uint64_t>(p.x) << 32) | p.y; }

// Twice the signed area in lattice units, exact.
std::int64_t twice_loop_area(const GridLoop& loop) {
  std::int64_t sum = 0;
  const std::size_t n = loop.size();
  for (std::size_t i = 0; i < n; ++i) {
    const GridPoint& p = loop[i];
    const GridPoint& q = loop[(i + 1) % n];
    sum += static_cast<std::int64_t>(p.x) * q.y - static_cast<std::int64_t>(q.x) * p.y;
  }
  return sum;
}

// How an outgoing edge continues an incoming one. With y downward and the
// occupied cells on the right of every edge, a right turn (positive cross
// product) hugs the cell the walk came along; at a point where two cells
// touch only at a corner, it keeps each cell's boundary in its own loop, as
// 4-connectivity has it. Straight on comes next, then a left turn.
int turn_rank(const BoundaryEdge& in, const BoundaryEdge& out) {
  const std::int64_t dx = static_cast<std::int64_t>(in.end.x) - in.start.x;
  const std::int64_t dy = static_cast<std::int64_t>(in.end.y) - in.start.y;
  const std::int64_t ex = static_cast<std::int64_t>(out.end.x) - out.start.x;
  const std::int64_t ey = static_cast<std::int64_t>(out.end.y) - out.start.y;
  const std::int64_t cross = dx * ey - dy * ex;
  if (cross > 0) return 0;
  if (cross == 0) return dx * ex + dy * ey > 0 ? 1 : 3;
  return 2;
}

VectorPolygon map_loop(const GridLoop& loop, const GridLattice& lattice) {
  VectorPolygon out;
  out.reserve(loop.size());
  for (const GridPoint& p : loop) out.push_back(lattice.point(p));
  return out;
}

GridLattice full_size_lattice(std::uint32_t width, std::uint32_t height, double print_width, double print_height) {
  return GridLattice{print_width, print_height, width, height, 0};
}

std::int64_t orient(GridPoint o, GridPoint a, GridPoint b) {
  return (static_cast<std::int64_t>(a.x) - o.x) * (static_cast<std::int64_t>(b.y) - o.y) -
         (static_cast<std::int64_t>(b.x) - o.x) * (static_cast<std::int64_t>(a.y) - o.y);
}

}  // namespace

bool trace_occupied_grid_loops(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height,
                               std::vector<GridLoop>& loops) {
  loops.clear();
  if (!grid_size_ok(grid, width, height)) return false;
  auto occupied = [&](std::uint32_t x, std::uint32_t y) {
    return grid[static_cast<std::size_t>(y) * width + x] != 0;
  };

  std::vector<BoundaryEdge> edges;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      if (!occupied(x, y)) continue;
      if (y == 0 || !occupied(x, y - 1)) edges.push_back({{x, y}, {x + 1, y}});
      if (x + 1 == width || !occupied(x + 1, y)) edges.push_back({{x + 1, y}, {x + 1, y + 1}});
      if (y + 1 == height || !occupied(x, y + 1)) edges.push_back({{x + 1, y + 1}, {x, y + 1}});
      if (x == 0 || !occupied(x - 1, y)) edges.push_back({{x, y + 1}, {x, y}});
    }
  }
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> by_start;
  by_start.reserve(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) by_start[point_key(edges[i].start)].push_back(i);

  for (std::size_t first = 0; first < edges.size(); ++first) {
    if (edges[first].used) continue;
    GridLoop loop;
    std::size_t current = first;
    for (;;) {
      loop.push_back(edges[current].start);
      edges[current].used = true;
      if (loop.size() > edges.size()) return false;
      const GridPoint at = edges[current].end;
      // The walk closes when, by the same turn rule, the loop's own first
      // edge is the way on; otherwise it takes the best unused edge.
      std::size_t next = edges.size();
      int best = std::numeric_limits<int>::max();
      const auto it = by_start.find(point_key(at));
      if (it != by_start.end()) {
        for (const std::size_t candidate : it->second) {
          if (edges[candidate].used && candidate != first) continue;
          const int rank = turn_rank(edges[current], edges[candidate]);
          if (rank < best) {
            best = rank;
            next = candidate;
          }
        }
      }
      if (next == edges.size()) return false;
      if (next == first) break;
      current = next;
    }
    if (loop.size() >= 3) loops.push_back(std::move(loop));
  }
  return !loops.empty();
}

VectorPolygon traced_outer_boundary_for_occupied_grid(const OccupancyGrid& grid, std::uint32_t width,
                                                      std::uint32_t height, const GridLattice& lattice) {
  std::vector<GridLoop> loops;
  if (!trace_occupied_grid_loops(grid, width, height, loops) || loops.empty()) return {};
  std::size_t best = 0;
  std::int64_t best_area = -1;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    const std::int64_t area = std::llabs(twice_loop_area(loops[i]));
    if (area > best_area) {
      best_area = area;
      best = i;
    }
  }
  if (loops[best].size() < 3) return {};
  VectorPolygon polygon = remove_collinear_vertices(map_loop(loops[best], lattice), 1e-10);
  if (polygon.size() < 3 || !vector_is_simple_polygon(polygon)) return {};
  return polygon;
}

VectorPolygon traced_outer_boundary_for_occupied_grid(const OccupancyGrid& grid, std::uint32_t width,
                                                      std::uint32_t height, double print_width,
                                                      double print_height) {
  return traced_outer_boundary_for_occupied_grid(grid, width, height,
                                                 full_size_lattice(width, height, print_width, print_height));
}

VectorPolygonList traced_preview_boundaries_for_occupied_grid(const OccupancyGrid& grid, std::uint32_t width,
                                                              std::uint32_t height, double print_width,
                                                              double print_height) {
  std::vector<GridLoop> loops;
  if (!trace_occupied_grid_loops(grid, width, height, loops)) return {};
  const GridLattice lattice = full_size_lattice(width, height, print_width, print_height);
  VectorPolygonList out;
  for (const GridLoop& loop : loops) {
    if (twice_loop_area(loop) <= 0) continue;  // holes
    VectorPolygon polygon = remove_collinear_vertices(map_loop(loop, lattice), 0.0);
    const bool finite = std::any_of(polygon.begin(), polygon.end(), geometry_detail::finite);
    if (polygon.size() <= 2 || !finite) return {};
    out.push_back(std::move(polygon));
  }
  std::vector<double> areas;
  areas.reserve(out.size());
  for (const VectorPolygon& p : out) areas.push_back(std::fabs(vector_polygon_signed_area(p)));
  std::vector<std::size_t> order(out.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return areas[a] > areas[b]; });
  VectorPolygonList sorted;
  sorted.reserve(out.size());
  for (const std::size_t i : order) sorted.push_back(std::move(out[i]));
  return sorted;
}

VectorPolygon convex_hull_for_occupied_grid(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height,
                                            const GridLattice& lattice) {
  if (!grid_size_ok(grid, width, height)) return {};
  // Only the leftmost and rightmost cell corner on each lattice row can be
  // a hull vertex; every other corner lies between them.
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> left(static_cast<std::size_t>(height) + 1, kNone);
  std::vector<std::uint32_t> right(static_cast<std::size_t>(height) + 1, 0);
  bool any = false;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint32_t first = kNone;
    std::uint32_t last = 0;
    for (std::uint32_t x = 0; x < width; ++x) {
      if (!grid[static_cast<std::size_t>(y) * width + x]) continue;
      if (first == kNone) first = x;
      last = x;
    }
    if (first == kNone) continue;
    any = true;
    for (const std::uint32_t row : {y, y + 1}) {
      left[row] = std::min(left[row], first);
      right[row] = std::max(right[row], last + 1);
    }
  }
  if (!any) return {};
  std::vector<GridPoint> points;
  for (std::uint32_t row = 0; row <= height; ++row) {
    if (left[row] == kNone) continue;
    points.push_back({left[row], row});
    points.push_back({right[row], row});
  }
  std::sort(points.begin(), points.end(), grid_point_less);
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() <= 2) return {};

  // Andrew's monotone chain; points on hull edges are dropped.
  std::vector<GridPoint> hull(2 * points.size());
  std::size_t k = 0;
  for (const GridPoint& p : points) {
    while (k >= 2 && orient(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  const std::size_t lower = k + 1;
  for (std::size_t i = points.size() - 1; i-- > 0;) {
    while (k >= lower && orient(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  if (hull.size() < 3) return {};
  VectorPolygon polygon = remove_collinear_vertices(map_loop(hull, lattice), 1e-10);
  if (polygon.size() < 3) return {};
  return polygon;
}

VectorPolygon convex_hull_for_occupied_grid(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height,
                                            double print_width, double print_height) {
  return convex_hull_for_occupied_grid(grid, width, height,
                                       full_size_lattice(width, height, print_width, print_height));
}

VectorPolygon remove_collinear_vertices(const VectorPolygon& polygon, double tolerance) {
  const double t = tolerance;
  const double t2 = t * t;
  auto close = [&](VectorPoint a, VectorPoint b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy <= t2;
  };
  VectorPolygon kept;
  kept.reserve(polygon.size());
  for (const VectorPoint& p : polygon) {
    if (!geometry_detail::finite(p)) continue;
    if (!kept.empty() && close(p, kept.back())) continue;
    kept.push_back(p);
  }
  if (kept.size() > 1 && close(kept.back(), kept.front())) kept.pop_back();

  // The tolerance bounds the raw cross product, not a distance.
  while (kept.size() >= 3) {
    const std::size_t n = kept.size();
    VectorPolygon next;
    next.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const VectorPoint a = kept[(i + n - 1) % n];
      const VectorPoint v = kept[i];
      const VectorPoint b = kept[(i + 1) % n];
      const bool collinear = std::fabs(geometry_detail::orient(a, v, b)) <= t;
      const bool between = v.x >= std::min(a.x, b.x) - t && v.x <= std::max(a.x, b.x) + t &&
                           v.y >= std::min(a.y, b.y) - t && v.y <= std::max(a.y, b.y) + t;
      if (!(collinear && between)) next.push_back(v);
    }
    if (next.size() == n) break;
    kept = std::move(next);
  }
  return kept;
}

}  // namespace dtf::contour_extraction_detail
