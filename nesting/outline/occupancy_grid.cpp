// Occupancy grids: the lattice, the mapping of pixels onto cells,
// 4-connected labelling, island removal and square-window morphology.

#include <algorithm>
#include <deque>
#include <limits>

#include "nesting/outline/contour_extraction_internal.h"

namespace dtf::contour_extraction_detail {

double GridLattice::x(std::uint64_t lattice_x) const {
  const std::uint64_t v = std::min<std::uint64_t>(lattice_x << level, width);
  return print_width * static_cast<double>(v) / static_cast<double>(width);
}

double GridLattice::y(std::uint64_t lattice_y) const {
  const std::uint64_t v = std::min<std::uint64_t>(lattice_y << level, height);
  return print_height * static_cast<double>(v) / static_cast<double>(height);
}

// Pixel p spans [p/n, (p+1)/n) of the axis, cell i spans [i/g, (i+1)/g);
// they overlap exactly when p*g < (i+1)*n and (p+1)*g > i*n. Products stay
// below 2^64 because both factors are below 2^32.
IndexRange cells_of_pixel(std::uint64_t pixel, std::uint64_t pixels, std::uint64_t cells) {
  if (pixels == 0 || cells == 0) return {};
  const std::uint64_t first = pixel * cells / pixels;
  const std::uint64_t end = ((pixel + 1) * cells + pixels - 1) / pixels;
  return {static_cast<std::uint32_t>(std::min(first, cells)), static_cast<std::uint32_t>(std::min(end, cells))};
}

IndexRange pixels_of_cell(std::uint64_t cell, std::uint64_t pixels, std::uint64_t cells) {
  if (pixels == 0 || cells == 0) return {};
  const std::uint64_t first = cell * pixels / cells;
  const std::uint64_t end = ((cell + 1) * pixels + cells - 1) / cells;
  return {static_cast<std::uint32_t>(std::min(first, pixels)), static_cast<std::uint32_t>(std::min(end, pixels))};
}

bool grid_size_ok(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height) {
  return static_cast<std::uint64_t>(width) * height == grid.size();
}

bool grid_point_less(GridPoint a, GridPoint b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }

bool label_occupied_components(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height,
                               std::vector<std::uint32_t>& labels, std::vector<OccupiedComponent>& components,
                               std::uint64_t* occupied) {
  labels.assign(grid.size(), 0);
  components.clear();
  if (occupied) *occupied = 0;
  if (!grid_size_ok(grid, width, height)) return false;
  std::uint64_t count = 0;
  std::deque<GridPoint> queue;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * width + x;
      if (!grid[at]) continue;
      ++count;
      if (labels[at]) continue;
      if (components.size() >= std::numeric_limits<std::uint32_t>::max()) return false;
      OccupiedComponent component{static_cast<std::uint32_t>(components.size() + 1), 0};
      labels[at] = component.label;
      queue.push_back({x, y});
      auto visit = [&](std::uint32_t nx, std::uint32_t ny) {
        const std::size_t n = static_cast<std::size_t>(ny) * width + nx;
        if (!grid[n] || labels[n]) return;
        labels[n] = component.label;
        queue.push_back({nx, ny});
      };
      while (!queue.empty()) {
        const GridPoint p = queue.front();
        queue.pop_front();
        ++component.cells;
        if (p.x + 1 < width) visit(p.x + 1, p.y);
        if (p.x > 0) visit(p.x - 1, p.y);
        if (p.y + 1 < height) visit(p.x, p.y + 1);
        if (p.y > 0) visit(p.x, p.y - 1);
      }
      components.push_back(component);
    }
  }
  if (occupied) *occupied = count;
  return true;
}

OccupancyGrid remove_tiny_islands_grid(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t largest_island) {
  if (largest_island == 0 || !grid_size_ok(grid, width, height)) return grid;
  std::vector<std::uint32_t> labels;
  std::vector<OccupiedComponent> components;
  if (!label_occupied_components(grid, width, height, labels, components) || components.empty()) return grid;
  std::vector<std::uint8_t> removed(components.size() + 1, 0);
  bool any = false;
  for (const OccupiedComponent& c : components) {
    if (c.cells <= largest_island) {
      removed[c.label] = 1;
      any = true;
    }
  }
  if (!any) return grid;
  OccupancyGrid out = grid;
  bool left = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (!out[i]) continue;
    if (removed[labels[i]]) {
      out[i] = 0;
    } else {
      left = true;
    }
  }
  // Island removal never empties a grid.
  return left ? out : grid;
}

namespace {

// One pass of a (2r + 1) window along rows (`along_rows`) or columns:
// dilation keeps a cell when anything in its window is occupied; erosion
// only when the whole window lies inside the grid and is occupied.
OccupancyGrid window_pass(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height, std::uint32_t radius,
                          bool along_rows, bool dilate) {
  OccupancyGrid out(grid.size(), 0);
  const std::uint32_t lines = along_rows ? height : width;
  const std::uint32_t length = along_rows ? width : height;
  const std::int64_t r = radius;
  std::vector<std::uint32_t> prefix(static_cast<std::size_t>(length) + 1);
  for (std::uint32_t line = 0; line < lines; ++line) {
    auto at = [&](std::uint32_t k) {
      return along_rows ? static_cast<std::size_t>(line) * width + k : static_cast<std::size_t>(k) * width + line;
    };
    prefix[0] = 0;
    for (std::uint32_t k = 0; k < length; ++k) prefix[k + 1] = prefix[k] + (grid[at(k)] ? 1U : 0U);
    for (std::uint32_t k = 0; k < length; ++k) {
      const std::int64_t lo = static_cast<std::int64_t>(k) - r;
      const std::int64_t hi = static_cast<std::int64_t>(k) + r;  // inclusive
      bool set = false;
      if (dilate) {
        const std::size_t a = static_cast<std::size_t>(std::max<std::int64_t>(lo, 0));
        const std::size_t b = static_cast<std::size_t>(std::min<std::int64_t>(hi, length - 1)) + 1;
        set = prefix[b] > prefix[a];
      } else if (lo >= 0 && hi < length) {
        set = prefix[static_cast<std::size_t>(hi) + 1] - prefix[static_cast<std::size_t>(lo)] ==
              static_cast<std::uint64_t>(2 * r + 1);
      }
      out[at(k)] = set ? 1 : 0;
    }
  }
  return out;
}

// A square window is a row segment followed by a column segment, for
// dilation and erosion alike.
OccupancyGrid square_window(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height,
                            std::uint32_t radius, bool dilate) {
  if (radius == 0 || !grid_size_ok(grid, width, height)) return grid;
  return window_pass(window_pass(grid, width, height, radius, true, dilate), width, height, radius, false, dilate);
}

}  // namespace

OccupancyGrid binary_dilate_grid(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t radius) {
  return square_window(grid, width, height, radius, true);
}

OccupancyGrid binary_erode_grid(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height,
                                std::uint32_t radius) {
  return square_window(grid, width, height, radius, false);
}

OccupancyGrid binary_close_grid(const OccupancyGrid& grid, std::uint32_t width, std::uint32_t height,
                                std::uint32_t radius) {
  if (radius == 0 || !grid_size_ok(grid, width, height)) return grid;
  return binary_erode_grid(binary_dilate_grid(grid, width, height, radius), width, height, radius);
}

}  // namespace dtf::contour_extraction_detail
