#include "nesting/contour/clipper_geometry.h"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "nesting/contour/clipper_path_internal.h"
#include "nesting/contour/minkowski_sum_internal.h"

namespace dtf {

namespace {

using contour_clipper_detail::to_clipper_path;
using vector_nesting_detail::clean_polygon;

constexpr double kUnitsPerInch = 1e9;
// 2^50 units: sums and differences of two coordinates, and Clipper's own
// products of them, stay inside its 62-bit coordinate range.
constexpr double kMaxUnits = 1125899906842624.0;

const char* const kNonFinite = "Nesting: non-finite polygon coordinate";

struct IntegerRectangle {
  std::int64_t min_x = 0;
  std::int64_t min_y = 0;
  std::int64_t max_x = 0;
  std::int64_t max_y = 0;
};

VectorPolygon from_clipper_path(const ClipperLib::Path& path) {
  VectorPolygon polygon;
  polygon.reserve(path.size());
  for (const ClipperLib::IntPoint& p : path) {
    polygon.push_back({static_cast<double>(p.X) / kUnitsPerInch, static_cast<double>(p.Y) / kUnitsPerInch});
  }
  return clean_polygon(polygon);
}

double clean_area(const VectorPolygon& polygon) { return vector_clean_polygon_signed_area(clean_polygon(polygon)); }

// The cleaned polygon is axis-aligned when every edge, the closing one too,
// moves along exactly one axis (by more than 1e-8 inch).
bool axis_aligned(const VectorPolygon& clean) {
  if (clean.size() < 2) return false;
  constexpr double kEdge = 1e-8;
  for (std::size_t i = 0; i < clean.size(); ++i) {
    const VectorPoint& a = clean[i];
    const VectorPoint& b = clean[(i + 1) % clean.size()];
    const bool moves_x = std::fabs(b.x - a.x) > kEdge;
    const bool moves_y = std::fabs(b.y - a.y) > kEdge;
    if (moves_x == moves_y) return false;
  }
  return true;
}

// Slab decomposition of a rectilinear path into rectangles: every pair of
// vertical edges crossing a horizontal slab bounds one cell, and cells that
// continue a cell of the slab below extend it instead of starting anew.
bool orthogonal_rectangles(const ClipperLib::Path& path, std::vector<IntegerRectangle>& out) {
  const std::size_t n = path.size();
  for (std::size_t i = 0; i < n; ++i) {
    const ClipperLib::IntPoint& a = path[i];
    const ClipperLib::IntPoint& b = path[(i + 1) % n];
    if (a.X != b.X && a.Y != b.Y) return false;
  }
  std::vector<std::int64_t> ys;
  ys.reserve(n);
  for (const ClipperLib::IntPoint& p : path) ys.push_back(p.Y);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  if (ys.size() < 2) return !out.empty();

  std::vector<std::size_t> open;  // indices into out, opened in the previous slab
  std::vector<std::int64_t> xs;
  for (std::size_t s = 0; s + 1 < ys.size(); ++s) {
    const std::int64_t low = ys[s];
    const std::int64_t high = ys[s + 1];
    xs.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const ClipperLib::IntPoint& a = path[i];
      const ClipperLib::IntPoint& b = path[(i + 1) % n];
      if (a.X != b.X || a.Y == b.Y) continue;
      if (std::min(a.Y, b.Y) <= low && std::max(a.Y, b.Y) >= high) xs.push_back(a.X);
    }
    std::sort(xs.begin(), xs.end());
    if (xs.size() % 2 != 0) return false;
    std::vector<std::size_t> opened;
    for (std::size_t k = 0; k < xs.size(); k += 2) {
      const std::int64_t x0 = xs[k];
      const std::int64_t x1 = xs[k + 1];
      if (x0 == x1) continue;
      auto continued = std::find_if(open.begin(), open.end(), [&](std::size_t r) {
        return out[r].min_x == x0 && out[r].max_x == x1 && out[r].max_y == low;
      });
      if (continued != open.end()) {
        out[*continued].max_y = high;
        opened.push_back(*continued);
      } else {
        out.push_back({x0, low, x1, high});
        opened.push_back(out.size() - 1);
      }
    }
    open = std::move(opened);
  }
  return !out.empty();
}

}  // namespace

namespace contour_clipper_detail {

ClipperLib::Path to_clipper_path(const VectorPolygon& polygon) {
  ClipperLib::Path path;
  path.reserve(polygon.size());
  for (const VectorPoint& p : polygon) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) throw std::invalid_argument(kNonFinite);
    path.emplace_back(experimental_contour_clipper_js_scale_coordinate(p.x),
                      experimental_contour_clipper_js_scale_coordinate(p.y));
  }
  if (path.size() >= 2 && path.back() == path.front()) path.pop_back();
  return path;
}

VectorPolygon nfp_ensure_sidecar_outer_winding(VectorPolygon polygon) {
  if (polygon.size() >= 3 && clean_area(polygon) < 0.0) std::reverse(polygon.begin(), polygon.end());
  return polygon;
}

}  // namespace contour_clipper_detail

using contour_clipper_detail::nfp_ensure_sidecar_outer_winding;

std::int64_t experimental_contour_clipper_js_scale_coordinate(double inches) {
  if (!std::isfinite(inches)) throw std::invalid_argument(kNonFinite);
  const double v = inches * kUnitsPerInch;
  if (!std::isfinite(v) || std::fabs(v) > kMaxUnits) {
    throw std::out_of_range("Nesting: polygon coordinate exceeds the supported precision range");
  }
  const double f = std::floor(v);
  return static_cast<std::int64_t>(v - f >= 0.5 ? f + 1.0 : f);
}

VectorPolygonList experimental_contour_clipper_union_polygons(const VectorPolygonList& polygons) {
  ClipperLib::Paths paths;
  for (const VectorPolygon& polygon : polygons) {
    ClipperLib::Path path = to_clipper_path(polygon);
    if (path.size() >= 3) paths.push_back(std::move(path));
  }
  if (paths.empty()) return {};
  ClipperLib::Clipper clipper;
  clipper.AddPaths(paths, ClipperLib::ptSubject, true);
  ClipperLib::Paths solution;
  if (!clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero)) return {};
  ClipperLib::CleanPolygons(solution, 100000.0);  // 1e-4 inch
  VectorPolygonList out;
  for (const ClipperLib::Path& path : solution) {
    VectorPolygon polygon = from_clipper_path(path);
    if (polygon.size() >= 3 && std::fabs(clean_area(polygon)) > kVectorCoordinateTolerance) {
      out.push_back(std::move(polygon));
    }
  }
  return out;
}

bool experimental_contour_clipper_covers_polygon(const VectorPolygon& container, const VectorPolygon& candidate) {
  if (container.size() < 3 || candidate.size() < 3) return false;
  ClipperLib::Clipper clipper;
  if (!clipper.AddPath(to_clipper_path(candidate), ClipperLib::ptSubject, true)) return false;
  if (!clipper.AddPath(to_clipper_path(container), ClipperLib::ptClip, true)) return false;
  ClipperLib::Paths difference;
  if (!clipper.Execute(ClipperLib::ctDifference, difference, ClipperLib::pftNonZero, ClipperLib::pftNonZero)) {
    return false;
  }
  return difference.empty();
}

VectorPolygon experimental_contour_clipper_offset_polygon(const VectorPolygon& polygon, double distance) {
  if (!std::isfinite(distance) || std::fabs(distance * kUnitsPerInch) > kMaxUnits) {
    throw std::out_of_range("Nesting: contour spacing exceeds the supported precision range");
  }
  const VectorPolygon clean = clean_polygon(polygon);
  if (std::fabs(distance) <= kVectorCoordinateTolerance) return clean;
  const ClipperLib::Path path = to_clipper_path(clean);
  if (path.size() < 3) return clean;

  // Mitred joins keep rectangles rectangles; square joins bound the growth
  // at sharp corners of everything else (a mitre there could reach far).
  ClipperLib::ClipperOffset offset(2.0, 3e8);
  offset.AddPath(path, axis_aligned(clean) ? ClipperLib::jtMiter : ClipperLib::jtSquare,
                 ClipperLib::etClosedPolygon);
  ClipperLib::Paths solution;
  offset.Execute(solution, distance * kUnitsPerInch);
  if (solution.empty()) return clean;

  VectorPolygon best;
  double best_area = -1.0;
  for (const ClipperLib::Path& p : solution) {
    VectorPolygon candidate = nfp_ensure_sidecar_outer_winding(from_clipper_path(p));
    if (candidate.size() < 3) continue;
    const double area = std::fabs(clean_area(candidate));
    if (area > best_area) {
      best_area = area;
      best = std::move(candidate);
    }
  }
  if (best.size() < 3) return clean;
  best = clean_polygon(best);
  if (best.size() >= 4) {
    // A point goes only when it lies within one grid unit of the line from
    // the last point kept to the next one. Judged one at a time against what
    // is kept, a run of almost collinear points along a finely sampled curve
    // cannot all go at once and leave a chord inside the grown outline.
    auto on_line = [](const VectorPoint& a, const VectorPoint& p, const VectorPoint& b) {
      const double cross = (p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x);
      return std::fabs(cross) <= 1e-9 * std::hypot(b.x - a.x, b.y - a.y);
    };
    VectorPolygon filtered;
    const std::size_t n = best.size();
    for (std::size_t i = 0; i < n; ++i) {
      const VectorPoint& prev = filtered.empty() ? best[n - 1] : filtered.back();
      if (!on_line(prev, best[i], best[(i + 1) % n])) filtered.push_back(best[i]);
    }
    if (filtered.size() >= 3 && on_line(filtered.back(), filtered.front(), filtered[1])) {
      filtered.erase(filtered.begin());
    }
    if (filtered.size() >= 3) best = std::move(filtered);
  }
  best = nfp_ensure_sidecar_outer_winding(std::move(best));
  return best.size() >= 3 ? best : clean;
}

VectorPolygonList experimental_contour_clipper_minkowski_difference(const VectorPolygon& a, const VectorPolygon& b,
                                                                    const std::function<bool()>& cancel) {
  const ClipperLib::Path path_a = to_clipper_path(a);
  ClipperLib::Path neg_b = to_clipper_path(b);
  if (path_a.size() < 3 || neg_b.size() < 3) return {};
  for (ClipperLib::IntPoint& p : neg_b) {
    p.X = -p.X;
    p.Y = -p.Y;
  }

  ClipperLib::Paths solution;
  std::vector<IntegerRectangle> rects_a;
  std::vector<IntegerRectangle> rects_b;
  if (orthogonal_rectangles(path_a, rects_a) && orthogonal_rectangles(neg_b, rects_b)) {
    // The sum of two axis-aligned rectangles is a rectangle, so the sum of
    // two rectilinear polygons is the union of the pairwise cell sums.
    ClipperLib::Clipper clipper;
    for (const IntegerRectangle& ra : rects_a) {
      for (const IntegerRectangle& rb : rects_b) {
        const ClipperLib::Path cell{{ra.min_x + rb.min_x, ra.min_y + rb.min_y},
                                    {ra.max_x + rb.max_x, ra.min_y + rb.min_y},
                                    {ra.max_x + rb.max_x, ra.max_y + rb.max_y},
                                    {ra.min_x + rb.min_x, ra.max_y + rb.max_y}};
        clipper.AddPath(cell, ClipperLib::ptSubject, true);
      }
    }
    if (!clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero)) {
      throw std::runtime_error("Nesting: orthogonal Minkowski union could not be computed");
    }
  } else {
    contour_clipper_detail::minkowski_sum(path_a, neg_b, solution, cancel);
  }
  if (solution.empty()) return {};

  VectorPolygon best;
  double best_area = -std::numeric_limits<double>::infinity();
  for (const ClipperLib::Path& p : solution) {
    VectorPolygon candidate = from_clipper_path(p);
    if (candidate.size() < 3) continue;
    const double area = clean_area(candidate);
    if (area > best_area) {
      best_area = area;
      best = std::move(candidate);
    }
  }
  if (best.size() < 3) return {};
  const VectorPoint shift = b.front();
  for (VectorPoint& p : best) {
    p.x += shift.x;
    p.y += shift.y;
  }
  return {std::move(best)};
}

bool vector_polygonal_regions_overlap_standard(const VectorPolygon& outer_a, const VectorPolygonList& holes_a,
                                               const VectorPolygon& outer_b, const VectorPolygonList& holes_b,
                                               double resolution) {
  const VectorBounds ba = vector_polygon_bounds(outer_a);
  const VectorBounds bb = vector_polygon_bounds(outer_b);
  if (!ba.valid || !bb.valid) return false;
  const double min_x = std::min(ba.min_x, bb.min_x);
  const double min_y = std::min(ba.min_y, bb.min_y);
  const double extent = std::max(std::max(ba.max_x, bb.max_x) - min_x, std::max(ba.max_y, bb.max_y) - min_y);
  if (!std::isfinite(extent) || !(extent > 0.0)) {
    throw std::invalid_argument("Nesting: invalid polygon intersection extent");
  }
  // One unit is never finer than the resolution, and the common extent
  // never leaves the 2^50 range.
  const double scale = std::min(kMaxUnits / extent, 1.0 / std::max(resolution, 1e-9));

  auto convert = [&](const VectorPolygon& polygon, ClipperLib::Paths& into) {
    ClipperLib::Path path;
    path.reserve(polygon.size());
    for (const VectorPoint& p : polygon) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) throw std::invalid_argument(kNonFinite);
      // Hole rings do not take part in the extent; one that strays far
      // outside its outer ring must not leave the grid's range.
      const double x = (p.x - min_x) * scale;
      const double y = (p.y - min_y) * scale;
      if (!(std::fabs(x) <= kMaxUnits) || !(std::fabs(y) <= kMaxUnits)) {
        throw std::out_of_range("Nesting: polygon coordinate exceeds the supported precision range");
      }
      path.emplace_back(std::llround(x), std::llround(y));
    }
    if (path.size() >= 3) into.push_back(std::move(path));
  };
  ClipperLib::Paths subject;
  ClipperLib::Paths clip;
  convert(outer_a, subject);
  for (const VectorPolygon& hole : holes_a) convert(hole, subject);
  convert(outer_b, clip);
  for (const VectorPolygon& hole : holes_b) convert(hole, clip);

  ClipperLib::Clipper clipper;
  clipper.AddPaths(subject, ClipperLib::ptSubject, true);
  clipper.AddPaths(clip, ClipperLib::ptClip, true);
  ClipperLib::Paths intersection;
  if (!clipper.Execute(ClipperLib::ctIntersection, intersection, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd)) {
    throw std::runtime_error("Nesting: polygon intersection could not be computed");
  }
  for (const ClipperLib::Path& path : intersection) {
    if (path.size() >= 3 && std::fabs(ClipperLib::Area(path)) >= 0.5) return true;
  }
  return false;
}

}  // namespace dtf
