#include "nesting/contour/shapes/placement_reduction.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "nesting/contour/clipper_geometry.h"
#include "nesting/contour/shapes/preprocess_polygon_internal.h"

namespace dtf {

using contour_preprocess_detail::clean_polygon_for_preprocess;
using contour_preprocess_detail::convex_hull;
using contour_preprocess_detail::ensure_clockwise;
using contour_preprocess_detail::fit_polygon_to_vertex_budget;
using vector_nesting_detail::clean_polygon;

namespace {

double non_negative_mm_in_inches(double mm) { return experimental_contour_mm_to_inches(mm >= 0.0 ? mm : 0.0); }

std::size_t clamped_budget(const ExperimentalContourPreprocessConfig& config) {
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(config.vertex_budget, 8, 256));
}

bool same_points(const VectorPolygon& a, const VectorPolygon& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](VectorPoint p, VectorPoint q) {
           return p.x == q.x && p.y == q.y;
         });
}

// Whether any vertex of the ring turns the other way from the rest.
bool turns_both_ways(const VectorPolygon& q) {
  if (q.size() < 4) return false;
  const std::size_t n = q.size();
  int sign = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const VectorPoint& prev = q[(i + n - 1) % n];
    const VectorPoint& p = q[i];
    const VectorPoint& next = q[(i + 1) % n];
    const double c = (p.x - prev.x) * (next.y - prev.y) - (p.y - prev.y) * (next.x - prev.x);
    if (std::fabs(c) <= contour_preprocess_detail::kCollinearCross) continue;
    const int s = c > 0.0 ? 1 : -1;
    if (sign != 0 && s != sign) return true;
    sign = s;
  }
  return false;
}

bool cell_occupied(const VectorPolygon& clean, double x0, double y0, double x1, double y1, double cell) {
  const double m = 0.05 * cell;
  const VectorPoint samples[] = {{(x0 + x1) * 0.5, (y0 + y1) * 0.5},
                                 {x0 + m, y0 + m},
                                 {x1 - m, y0 + m},
                                 {x1 - m, y1 - m},
                                 {x0 + m, y1 - m}};
  for (const VectorPoint& s : samples) {
    if (vector_point_in_clean_polygon(clean, s, VectorBoundaryMode::IncludeBoundary)) return true;
  }
  // A thin part of the outline can slip between the samples; a vertex
  // inside the cell still marks it, so every vertex lies in the proxy.
  constexpr double t = kVectorCoordinateTolerance;
  return std::any_of(clean.begin(), clean.end(), [&](VectorPoint p) {
    return p.x >= x0 - t && p.x <= x1 + t && p.y >= y0 - t && p.y <= y1 + t;
  });
}

// The convex hull of the grid cells the outline occupies, fitted to the
// budget; empty when no proxy can be built.
VectorPolygon grid_proxy(const VectorPolygon& p, const ExperimentalContourPreprocessConfig& config) {
  const double cell = experimental_contour_proxy_grid_in(config);
  const VectorBounds b = vector_polygon_bounds(p);
  if (!b.valid || !(cell > 0.0)) return {};
  const double width = b.max_x - b.min_x;
  const double height = b.max_y - b.min_y;
  if (!(width > 0.0) || !(height > 0.0)) return {};
  const double cols_f = std::max(1.0, std::ceil(width / cell));
  const double rows_f = std::max(1.0, std::ceil(height / cell));
  const double cap = static_cast<double>(config.max_proxy_cells);
  if (cols_f > cap || rows_f > std::floor(cap / cols_f)) return {};
  const auto cols = static_cast<std::uint64_t>(cols_f);
  const auto rows = static_cast<std::uint64_t>(rows_f);

  const VectorPolygon clean = clean_polygon(p);
  if (clean.size() < 3) return {};
  VectorPolygon corners;
  for (std::uint64_t r = 0; r < rows; ++r) {
    const double y0 = b.min_y + static_cast<double>(r) * cell;
    const double y1 = y0 + cell;
    for (std::uint64_t c = 0; c < cols; ++c) {
      const double x0 = b.min_x + static_cast<double>(c) * cell;
      const double x1 = x0 + cell;
      if (!cell_occupied(clean, x0, y0, x1, y1, cell)) continue;
      corners.insert(corners.end(), {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    }
  }
  const VectorPolygon hull = convex_hull(corners);
  if (hull.size() < 3) return {};
  return ensure_clockwise(fit_polygon_to_vertex_budget(ensure_clockwise(hull), clamped_budget(config),
                                                       experimental_contour_simplify_tolerance_in(config)));
}

}  // namespace

const char* experimental_contour_preprocess_mode_name(ExperimentalContourPreprocessMode mode) {
  switch (mode) {
    case ExperimentalContourPreprocessMode::Original:
      return "original";
    case ExperimentalContourPreprocessMode::Simplify:
      return "simplify";
    case ExperimentalContourPreprocessMode::GridProxy:
      return "grid-proxy";
    default:
      return "auto";
  }
}

ExperimentalContourPreprocessMode experimental_contour_preprocess_mode_from_string(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "original") return ExperimentalContourPreprocessMode::Original;
  if (lower == "simplify") return ExperimentalContourPreprocessMode::Simplify;
  if (lower == "grid-proxy") return ExperimentalContourPreprocessMode::GridProxy;
  return ExperimentalContourPreprocessMode::Auto;
}

double experimental_contour_mm_to_inches(double mm) { return mm / 25.4; }

double experimental_contour_simplify_tolerance_in(const ExperimentalContourPreprocessConfig& config) {
  return non_negative_mm_in_inches(config.simplify_tolerance_mm);
}

double experimental_contour_proxy_grid_in(const ExperimentalContourPreprocessConfig& config) {
  return non_negative_mm_in_inches(config.proxy_grid_mm);
}

double experimental_contour_safety_offset_in(const ExperimentalContourPreprocessConfig& config) {
  return non_negative_mm_in_inches(config.safety_offset_mm);
}

ExperimentalContourPreprocessResult experimental_contour_reduce_placement_polygon(
    const VectorPolygon& outline, const ExperimentalContourPreprocessConfig& config) {
  ExperimentalContourPreprocessResult report;
  const VectorPolygon p = ensure_clockwise(clean_polygon_for_preprocess(outline));
  report.input_vertices = p.size();
  if (p.size() < 3) {
    report.mode_label = "invalid";
    return report;
  }
  const VectorBounds b = vector_polygon_bounds(p);
  if (b.valid) {
    const double box = std::max(b.max_x - b.min_x, 0.0) * std::max(b.max_y - b.min_y, 0.0);
    if (box > kVectorCoordinateTolerance) report.fill_ratio = std::fabs(vector_polygon_signed_area(p)) / box;
  }
  report.concave = turns_both_ways(clean_polygon_for_preprocess(p));

  // Each candidate is built at most once.
  std::optional<VectorPolygon> simplified;
  std::optional<VectorPolygon> proxy;
  auto simplified_candidate = [&]() -> const VectorPolygon& {
    if (!simplified) {
      simplified = ensure_clockwise(
          fit_polygon_to_vertex_budget(p, clamped_budget(config), experimental_contour_simplify_tolerance_in(config)));
      report.simplified_vertices = simplified->size();
    }
    return *simplified;
  };
  auto proxy_candidate = [&]() -> const VectorPolygon& {
    if (!proxy) {
      proxy = grid_proxy(p, config);
      report.proxy_vertices = proxy->size();
    }
    return *proxy;
  };

  report.mode_label = experimental_contour_preprocess_mode_name(config.mode);
  VectorPolygon candidate;
  switch (config.mode) {
    case ExperimentalContourPreprocessMode::Original:
      candidate = p;
      break;
    case ExperimentalContourPreprocessMode::Simplify:
      candidate = simplified_candidate();
      break;
    case ExperimentalContourPreprocessMode::GridProxy:
      candidate = proxy_candidate();
      if (candidate.size() < 3) {
        candidate = simplified_candidate();
        report.mode_label = "simplify";
      }
      break;
    default:
      // Small outlines are cheap as they are; a concave, sparse outline of
      // moderate size is replaced by a coarse hull whose NFPs are cheap.
      if (report.concave && p.size() >= 17 && p.size() <= 64) {
        if (report.fill_ratio <= 0.72) {
          candidate = proxy_candidate();
          if (candidate.size() >= 3) report.mode_label = "grid-proxy-auto";
        }
      } else if (p.size() <= 16) {
        candidate = p;
        report.mode_label = "original-auto";
      }
      if (candidate.size() < 3) {
        candidate = simplified_candidate();
        if (candidate.size() >= 3) report.mode_label = "simplify-auto";
      }
      if (candidate.size() < 3) {
        candidate = p;
        report.mode_label = "original-fallback";
      }
      break;
  }

  // The placement polygon must never cut into the artwork.
  if (!same_points(candidate, p) && !experimental_contour_clipper_covers_polygon(candidate, p)) {
    candidate = p;
    report.mode_label = "original-conservative";
  }
  if (candidate.size() >= 3) report.polygon = ensure_clockwise(candidate);
  report.output_vertices = report.polygon.size();
  return report;
}

}  // namespace dtf
