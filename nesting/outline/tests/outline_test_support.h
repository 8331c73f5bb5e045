#pragma once

// Grids drawn as text and an exact check of polygon coverage through
// Clipper, shared by the outline tests.

#include <clipper.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "nesting/outline/contour_extraction_internal.h"

namespace dtf::outline_test {

struct TextGrid {
  contour_extraction_detail::OccupancyGrid cells;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Rows of '#' (occupied) and '.' (empty), top row first.
inline TextGrid grid_from_rows(const std::vector<std::string>& rows) {
  TextGrid g;
  g.height = static_cast<std::uint32_t>(rows.size());
  g.width = rows.empty() ? 0 : static_cast<std::uint32_t>(rows.front().size());
  for (const std::string& row : rows) {
    for (const char c : row) g.cells.push_back(c == '#' ? 1 : 0);
  }
  return g;
}

inline std::vector<std::string> rows_of(const contour_extraction_detail::OccupancyGrid& cells, std::uint32_t width,
                                        std::uint32_t height) {
  std::vector<std::string> rows;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::string row;
    for (std::uint32_t x = 0; x < width; ++x) row += cells[static_cast<std::size_t>(y) * width + x] ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// Units per inch of the Clipper check: fine enough that rounding shifts a
// vertex by a millionth of an inch.
inline constexpr double kClipperScale = 1048576.0;

inline ClipperLib::Path clipper_path(const VectorPolygon& polygon, double scale = kClipperScale) {
  ClipperLib::Path path;
  for (const VectorPoint& p : polygon) {
    path.emplace_back(static_cast<ClipperLib::cInt>(std::llround(p.x * scale)),
                      static_cast<ClipperLib::cInt>(std::llround(p.y * scale)));
  }
  return path;
}

inline ClipperLib::Path clipper_rectangle(double x0, double y0, double x1, double y1, double scale = kClipperScale) {
  return clipper_path({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, scale);
}

// Area in square inches of the rectangles that the polygon leaves
// uncovered: (union of rectangles) minus the polygon, by Clipper.
inline double uncovered_area(const std::vector<ClipperLib::Path>& rectangles, const VectorPolygon& polygon,
                             double scale = kClipperScale) {
  ClipperLib::Clipper clipper;
  clipper.AddPaths(rectangles, ClipperLib::ptSubject, true);
  clipper.AddPath(clipper_path(polygon, scale), ClipperLib::ptClip, true);
  ClipperLib::Paths rest;
  clipper.Execute(ClipperLib::ctDifference, rest, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  double area = 0.0;
  for (const ClipperLib::Path& p : rest) area += std::fabs(ClipperLib::Area(p));
  return area / (scale * scale);
}

}  // namespace dtf::outline_test
