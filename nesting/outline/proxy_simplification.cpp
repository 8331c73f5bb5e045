// The safe simplification ladder: an outline is brought within the vertex
// budget by simplification at rising tolerances, then by tracing coarsened
// grids, then by its bounding rectangle, and every polygon it accepts is
// simple, large enough and covers every occupied cell of both the filled
// grid and the cleaned working grid.

#include <algorithm>
#include <cmath>

#include "nesting/geometry/vector_polygon_internal.h"
#include "nesting/outline/contour_extraction_internal.h"

namespace dtf::contour_extraction_detail {

namespace {

constexpr double kCollinear = 1e-10;

// The outline after collinear removal, with its box and area.
struct Measured {
  VectorPolygon polygon;
  VectorBounds box;
  double area = 0.0;
  bool finite = false;
};

Measured measure(const VectorPolygon& candidate) {
  Measured m;
  m.polygon = remove_collinear_vertices(candidate, kCollinear);
  m.box = vector_polygon_bounds(m.polygon);
  m.finite = m.box.valid;
  const VectorPolygon clean = vector_nesting_detail::clean_polygon(m.polygon);
  m.area = clean.size() >= 3 ? std::fabs(vector_clean_polygon_signed_area(clean)) : 0.0;
  return m;
}

double box_width(const VectorBounds& b) { return b.max_x - b.min_x; }
double box_height(const VectorBounds& b) { return b.max_y - b.min_y; }
double box_area(const VectorBounds& b) { return box_width(b) * box_height(b); }

bool large_enough(const Measured& m, const ContourExtractionConfig& config) {
  return m.finite && box_width(m.box) >= config.min_size_in && box_height(m.box) >= config.min_size_in &&
         m.area >= config.min_size_in * config.min_size_in;
}

std::uint64_t relaxed_budget(std::uint64_t budget) {
  return std::max(budget, std::min(2 * budget, budget + 256));
}

// Rising tolerances: the cell-derived one, 0.5, 1 and 1.5 mm, the base,
// and the base grown by half again up to the artwork's larger side.
std::vector<double> simplification_tolerances(std::uint32_t width, std::uint32_t height, double print_width,
                                              double print_height, const ContourExtractionConfig& config) {
  const double cell = std::min(print_width / std::max<std::uint32_t>(1, width),
                               print_height / std::max<std::uint32_t>(1, height));
  const double base = config.simplify_tolerance_in > 0.0 ? config.simplify_tolerance_in : 0.35 * cell;
  std::vector<double> list;
  auto add = [&](double v) {
    if (!std::isfinite(v) || !(v > 0.0)) return;
    v = std::max(v, 1e-8);
    for (const double kept : list) {
      if (std::fabs(kept - v) <= 1e-8) return;
    }
    list.push_back(v);
  };
  add(0.35 * cell);
  add(0.01968503937007874);
  add(0.03937007874015748);
  add(0.05905511811023623);
  add(base);
  const double side = std::max(print_width, print_height);
  if (base <= side) {
    double t = base;
    for (int k = 0; k < 12 && t <= side; ++k, t *= 1.5) add(t);
  }
  std::sort(list.begin(), list.end());
  return list;
}

bool covers_both(const VectorPolygon& polygon, const OccupancyGrid& filled, const OccupancyGrid& working,
                 std::uint32_t width, std::uint32_t height, double print_width, double print_height) {
  return polygon_contains_occupied_cells_of_both(polygon, filled, working, width, height, print_width, print_height);
}

// Halves a grid: a coarse cell is occupied when any of the up to four
// cells it covers is.
OccupancyGrid halve_grid(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height,
                         std::uint32_t half_width, std::uint32_t half_height) {
  OccupancyGrid out(static_cast<std::size_t>(half_width) * half_height, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      if (grid[static_cast<std::size_t>(y) * width + x]) out[static_cast<std::size_t>(y / 2) * half_width + x / 2] = 1;
    }
  }
  return out;
}

}  // namespace

bool simplify_proxy_polygon_candidate_safely(const VectorPolygon& candidate, const OccupancyGrid& filled,
                                             const OccupancyGrid& working, std::uint32_t width,
                                             std::uint32_t height, double print_width, double print_height,
                                             const ContourExtractionConfig& config, VectorPolygon& out) {
  const Measured p = measure(candidate);
  if (p.polygon.size() < 3 || !vector_is_simple_polygon(p.polygon) || !large_enough(p, config) ||
      !covers_both(p.polygon, filled, working, width, height, print_width, print_height)) {
    return false;
  }
  if (p.polygon.size() <= config.max_vertices) {
    out = p.polygon;
    return true;
  }
  VectorPolygon reserve;
  for (const double tolerance : simplification_tolerances(width, height, print_width, print_height, config)) {
    const VectorPolygon s = remove_collinear_vertices(vector_simplify_rdp(p.polygon, tolerance, true), kCollinear);
    if (s.size() < 3 || !vector_is_simple_polygon(s) ||
        !covers_both(s, filled, working, width, height, print_width, print_height)) {
      continue;
    }
    if (s.size() <= config.max_vertices) {
      out = s;
      return true;
    }
    if (reserve.empty() && s.size() <= relaxed_budget(config.max_vertices)) reserve = s;
  }
  if (reserve.empty()) return false;
  out = std::move(reserve);
  return true;
}

bool try_coarsened_proxy_polygon_safely(const OccupancyGrid& filled, const OccupancyGrid& working,
                                        std::uint32_t width, std::uint32_t height, double print_width,
                                        double print_height, const ContourExtractionConfig& config,
                                        VectorPolygon& out) {
  if (!grid_size_ok(working, width, height)) return false;
  OccupancyGrid grid = working;
  std::uint32_t w = width;
  std::uint32_t h = height;
  for (std::uint32_t level = 1; level <= 4; ++level) {
    const std::uint32_t nw = (w + 1) / 2;
    const std::uint32_t nh = (h + 1) / 2;
    if (nw == w && nh == h) return false;
    grid = halve_grid(grid, w, h, nw, nh);
    w = nw;
    h = nh;
    const GridLattice lattice{print_width, print_height, width, height, level};
    VectorPolygon candidate = traced_outer_boundary_for_occupied_grid(grid, w, h, lattice);
    if (candidate.size() < 3 || !covers_both(candidate, filled, working, width, height, print_width, print_height)) {
      candidate = convex_hull_for_occupied_grid(grid, w, h, lattice);
    }
    if (simplify_proxy_polygon_candidate_safely(candidate, filled, working, width, height, print_width,
                                                print_height, config, out)) {
      return true;
    }
    if (std::max(w, h) < 25) return false;
  }
  return false;
}

bool conservative_bounds_proxy_polygon(const VectorPolygon& candidate, const OccupancyGrid& filled,
                                       const OccupancyGrid& working, std::uint32_t width, std::uint32_t height,
                                       double print_width, double print_height,
                                       const ContourExtractionConfig& config, VectorPolygon& out) {
  const Measured p = measure(candidate);
  if (p.polygon.size() < 3 || !vector_is_simple_polygon(p.polygon) || !large_enough(p, config) ||
      !covers_both(p.polygon, filled, working, width, height, print_width, print_height)) {
    return false;
  }
  if (config.max_vertices < 4) return false;
  if (config.max_vertices != 4) {
    const double area = box_area(p.box);
    if (!(p.area > 0.0) || !(area > 0.0) || area > 1.35 * p.area) return false;
  }
  const VectorPolygon rectangle = remove_collinear_vertices({{p.box.min_x, p.box.min_y},
                                                             {p.box.max_x, p.box.min_y},
                                                             {p.box.max_x, p.box.max_y},
                                                             {p.box.min_x, p.box.max_y}},
                                                            kCollinear);
  if (rectangle.size() > config.max_vertices || !vector_is_simple_polygon(rectangle) ||
      !covers_both(rectangle, filled, working, width, height, print_width, print_height)) {
    return false;
  }
  out = rectangle;
  return true;
}

bool simplify_proxy_polygon_safely(const VectorPolygon& candidate, const OccupancyGrid& filled,
                                   const OccupancyGrid& working, std::uint32_t width, std::uint32_t height,
                                   double print_width, double print_height, const ContourExtractionConfig& config,
                                   VectorPolygon& out) {
  if (simplify_proxy_polygon_candidate_safely(candidate, filled, working, width, height, print_width, print_height,
                                              config, out)) {
    return true;
  }
  // A large, ragged outline that fills less than two thirds of its box is
  // worth tracing again on coarser grids before falling back to the box.
  const Measured p = measure(candidate);
  const std::uint64_t many = std::max(2 * config.max_vertices, config.max_vertices + 128);
  const double area = box_area(p.box);
  if (p.finite && p.polygon.size() > many && p.area > 0.0 && area > 0.0 && area > 1.5 * p.area &&
      try_coarsened_proxy_polygon_safely(filled, working, width, height, print_width, print_height, config, out)) {
    return true;
  }
  return conservative_bounds_proxy_polygon(candidate, filled, working, width, height, print_width, print_height,
                                           config, out);
}

}  // namespace dtf::contour_extraction_detail
