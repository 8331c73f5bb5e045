// Whether a polygon covers every occupied cell of a grid, exactly.
//
// A closed cell lies inside a simple polygon exactly when no part of the
// polygon's boundary enters the cell's open interior and one interior point
// (the centre) is inside: the open cell is connected, so a boundary that
// stays out of it leaves it wholly inside or wholly outside. This is the
// clipping test (the cell minus the polygon is empty) without clipping, and
// unlike sampling a few points per cell it also catches an edge that cuts a
// sliver off a cell's side between the sample points.
//
// The polygon is swept once down the grid: per row band, the x ranges where
// the boundary passes through the band's interior and the crossings of the
// band's centre line are collected and sorted, and the row's cells are then
// checked in one walk. The cost is the polygon's edges per band they touch
// plus one step per cell, instead of every edge for every cell.
//
// Boundary within 1e-9 inch of a cell's border does not count as entering
// it, so an outline that runs along cell borders covers the cells it
// encloses despite rounding.

#include <algorithm>
#include <cmath>

#include "nesting/outline/contour_extraction_internal.h"

namespace dtf::contour_extraction_detail {

namespace {

constexpr double kTolerance = kVectorCoordinateTolerance;

struct Interval {
  double lo = 0.0;
  double hi = 0.0;
};

struct SweepEdge {
  VectorPoint a;
  VectorPoint b;
  double y_lo = 0.0;
  double y_hi = 0.0;
};

double x_at(const SweepEdge& e, double y) { return e.a.x + (y - e.a.y) * (e.b.x - e.a.x) / (e.b.y - e.a.y); }

// The interior of [from, to] less the tolerance; a range narrower than
// twice the tolerance shrinks to its middle.
Interval inner(double from, double to) {
  if (to - from > 2.0 * kTolerance) return {from + kTolerance, to - kTolerance};
  const double mid = 0.5 * (from + to);
  return {mid, mid};
}

class RowSweep {
 public:
  RowSweep(const VectorPolygon& clean, const std::vector<double>& xs, const std::vector<double>& ys)
      : xs_(xs), ys_(ys) {
    const std::size_t n = clean.size();
    edges_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const VectorPoint a = clean[i];
      const VectorPoint b = clean[(i + 1) % n];
      edges_.push_back({a, b, std::min(a.y, b.y), std::max(a.y, b.y)});
    }
    std::sort(edges_.begin(), edges_.end(), [](const SweepEdge& l, const SweepEdge& r) { return l.y_lo < r.y_lo; });
  }

  // Rows must be visited in increasing order. Collects the row's blocked
  // x ranges and centre-line crossings when `needed`; always advances the
  // sweep.
  void advance_to(std::size_t row, bool needed) {
    const Interval band = inner(ys_[row], ys_[row + 1]);
    while (next_ < edges_.size() && edges_[next_].y_lo <= band.hi) active_.push_back(next_++);
    std::erase_if(active_, [&](std::size_t e) { return edges_[e].y_hi < band.lo; });
    blocked_.clear();
    crossings_.clear();
    if (!needed) return;
    const double centre = 0.5 * (ys_[row] + ys_[row + 1]);
    for (const std::size_t index : active_) {
      const SweepEdge& e = edges_[index];
      if (e.y_lo > band.hi) continue;
      if (e.a.y == e.b.y) {
        blocked_.push_back({std::min(e.a.x, e.b.x), std::max(e.a.x, e.b.x)});
      } else {
        const double xa = x_at(e, std::max(e.y_lo, band.lo));
        const double xb = x_at(e, std::min(e.y_hi, band.hi));
        blocked_.push_back({std::min(xa, xb), std::max(xa, xb)});
        if ((e.a.y > centre) != (e.b.y > centre)) crossings_.push_back(x_at(e, centre));
      }
    }
    std::sort(blocked_.begin(), blocked_.end(), [](const Interval& l, const Interval& r) { return l.lo < r.lo; });
    std::size_t merged = 0;
    for (const Interval& iv : blocked_) {
      if (merged > 0 && iv.lo <= blocked_[merged - 1].hi) {
        blocked_[merged - 1].hi = std::max(blocked_[merged - 1].hi, iv.hi);
      } else {
        blocked_[merged++] = iv;
      }
    }
    blocked_.resize(merged);
    std::sort(crossings_.begin(), crossings_.end());
  }

  // Whether every occupied cell of this row of `grid` lies inside.
  bool covers_row(const std::uint8_t* row, std::size_t width) const {
    std::size_t b = 0;
    std::size_t c = 0;
    for (std::size_t i = 0; i < width; ++i) {
      if (!row[i]) continue;
      const Interval cell = inner(xs_[i], xs_[i + 1]);
      while (b < blocked_.size() && blocked_[b].hi < cell.lo) ++b;
      if (b < blocked_.size() && blocked_[b].lo <= cell.hi) return false;
      const double centre = 0.5 * (xs_[i] + xs_[i + 1]);
      while (c < crossings_.size() && crossings_[c] < centre) ++c;
      if (c % 2 == 0) return false;
    }
    return true;
  }

 private:
  const std::vector<double>& xs_;
  const std::vector<double>& ys_;
  std::vector<SweepEdge> edges_;
  std::size_t next_ = 0;
  std::vector<std::size_t> active_;
  std::vector<Interval> blocked_;
  std::vector<double> crossings_;
};

bool any_occupied(const OccupancyGrid& grid) {
  return std::any_of(grid.begin(), grid.end(), [](std::uint8_t v) { return v != 0; });
}

bool row_occupied(const OccupancyGrid& grid, std::size_t row, std::size_t width) {
  const auto first = grid.begin() + static_cast<std::ptrdiff_t>(row * width);
  return std::any_of(first, first + static_cast<std::ptrdiff_t>(width), [](std::uint8_t v) { return v != 0; });
}

bool contains_cells(const VectorPolygon& polygon, const std::vector<const OccupancyGrid*>& grids, std::uint32_t width,
                    std::uint32_t height, double print_width, double print_height) {
  if (polygon.size() < 3 || height == 0 || width == 0) return false;
  for (const OccupancyGrid* grid : grids) {
    if (!grid_size_ok(*grid, width, height) || !any_occupied(*grid)) return false;
  }
  const VectorPolygon clean = vector_nesting_detail::clean_polygon(polygon);
  if (clean.size() < 3) return false;

  const GridLattice lattice{print_width, print_height, width, height, 0};
  std::vector<double> xs(static_cast<std::size_t>(width) + 1);
  std::vector<double> ys(static_cast<std::size_t>(height) + 1);
  for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = lattice.x(i);
  for (std::size_t j = 0; j < ys.size(); ++j) ys[j] = lattice.y(j);

  RowSweep sweep(clean, xs, ys);
  for (std::size_t row = 0; row < height; ++row) {
    bool needed = false;
    for (const OccupancyGrid* grid : grids) needed = needed || row_occupied(*grid, row, width);
    sweep.advance_to(row, needed);
    if (!needed) continue;
    for (const OccupancyGrid* grid : grids) {
      if (!sweep.covers_row(grid->data() + row * width, width)) return false;
    }
  }
  return true;
}

}  // namespace

bool polygon_contains_occupied_cells(const VectorPolygon& polygon, const OccupancyGrid& grid, std::uint32_t width,
                                     std::uint32_t height, double print_width, double print_height) {
  return contains_cells(polygon, {&grid}, width, height, print_width, print_height);
}

bool polygon_contains_occupied_cells_of_both(const VectorPolygon& polygon, const OccupancyGrid& first,
                                             const OccupancyGrid& second, std::uint32_t width, std::uint32_t height,
                                             double print_width, double print_height) {
  return contains_cells(polygon, {&first, &second}, width, height, print_width, print_height);
}

}  // namespace dtf::contour_extraction_detail
