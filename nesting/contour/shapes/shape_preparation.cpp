#include "nesting/contour/shapes/shape_preparation.h"

#include <chrono>
#include <cmath>

#include "nesting/contour/clipper_geometry.h"
#include "nesting/contour/shapes/preprocess_polygon_internal.h"

namespace dtf {

using contour_preprocess_detail::clean_polygon_for_preprocess;
using contour_preprocess_detail::ensure_clockwise;
using vector_nesting_detail::clean_polygon;

namespace {

constexpr double kAreaFloor = 1e-8;
constexpr double kEdgeFloor = 1e-8;

double clean_abs_area(const VectorPolygon& polygon) { return std::fabs(vector_polygon_signed_area(polygon)); }

VectorPoint midpoint(VectorPoint a, VectorPoint b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

// Every vertex and every edge midpoint of `base` (closing edge included)
// satisfies `inside`.
template <typename Inside>
bool vertices_and_midpoints(const VectorPolygon& base, Inside&& inside) {
  const std::size_t n = base.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!inside(base[i]) || !inside(midpoint(base[i], base[(i + 1) % n]))) return false;
  }
  return true;
}

bool covers_samples(const VectorPolygon& container, const VectorPolygon& base) {
  return vertices_and_midpoints(base, [&](VectorPoint p) {
    return vector_point_in_polygon(container, p, VectorBoundaryMode::IncludeBoundary);
  });
}

bool axis_aligned_edges(const VectorPolygon& polygon) {
  const std::size_t n = polygon.size();
  for (std::size_t i = 0; i < n; ++i) {
    const VectorPoint& a = polygon[i];
    const VectorPoint& b = polygon[(i + 1) % n];
    if ((std::fabs(b.x - a.x) > kEdgeFloor) == (std::fabs(b.y - a.y) > kEdgeFloor)) return false;
  }
  return true;
}

// The inflation is only used when it is a simple ring that grew and still
// holds every vertex and edge midpoint of the base.
bool inflated_polygon_is_valid_for_solver(const VectorPolygon& base, const VectorPolygon& inflated,
                                          std::size_t vertex_limit) {
  if (inflated.size() < 3 || !vector_is_simple_polygon(inflated)) return false;
  const double base_area = clean_abs_area(base);
  if (!(base_area > kAreaFloor)) return false;
  if (!(clean_abs_area(inflated) > base_area + kAreaFloor)) return false;
  if (vertex_limit != 0 && inflated.size() > vertex_limit) return false;
  return covers_samples(inflated, base);
}

// Each axis-aligned edge pushed outwards by h and neighbouring edges met
// again at their crossing: a rectilinear ring stays rectilinear with sharp
// corners. Empty when not applicable or not acceptable.
VectorPolygon rectilinear_offset(const VectorPolygon& c, double h) {
  const std::size_t n = c.size();
  if (n < 3) return {};
  const double o = vector_clean_polygon_signed_area(c);
  if (!(std::fabs(o) > kAreaFloor) || !axis_aligned_edges(c) || !vector_is_simple_polygon(c)) return {};

  struct Line {
    VectorPoint p;
    VectorPoint d;
  };
  std::vector<Line> lines(n);
  for (std::size_t i = 0; i < n; ++i) {
    const VectorPoint& p = c[i];
    const VectorPoint& q = c[(i + 1) % n];
    const double dx = q.x - p.x;
    const double dy = q.y - p.y;
    const double length = std::hypot(dx, dy);
    if (!(length > kEdgeFloor)) return {};
    const VectorPoint normal = o >= 0.0 ? VectorPoint{dy / length, -dx / length} : VectorPoint{-dy / length, dx / length};
    lines[i] = {{p.x + h * normal.x, p.y + h * normal.y}, {dx, dy}};
  }
  VectorPolygon out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Line& a = lines[(i + n - 1) % n];
    const Line& b = lines[i];
    const double denom = a.d.x * b.d.y - a.d.y * b.d.x;
    if (!(std::fabs(denom) > kEdgeFloor)) return {};
    const double t = ((b.p.x - a.p.x) * b.d.y - (b.p.y - a.p.y) * b.d.x) / denom;
    out[i] = {a.p.x + t * a.d.x, a.p.y + t * a.d.y};
    if (!std::isfinite(out[i].x) || !std::isfinite(out[i].y)) return {};
  }
  out = clean_polygon_for_preprocess(out);
  if (out.size() >= 3 && (vector_clean_polygon_signed_area(out) >= 0.0) != (o >= 0.0)) {
    out.assign(out.rbegin(), out.rend());
  }
  const bool accepted = out.size() >= 3 && out.size() <= 2 * n + 4 && axis_aligned_edges(out) &&
                        vector_is_simple_polygon(out) && clean_abs_area(out) > std::fabs(o) + kAreaFloor &&
                        covers_samples(out, c);
  return accepted ? out : VectorPolygon{};
}

// The reduced polygon grown by h: Clipper's offset when it is valid, else
// the rectilinear offset, else the polygon uninflated.
VectorPolygon inflate_component(const VectorPolygon& a, double h) {
  if (h <= kAreaFloor || a.size() < 3) return a;
  const VectorPolygon b = clean_polygon_for_preprocess(a);
  if (b.size() >= 3 && clean_abs_area(b) > kAreaFloor && vector_is_simple_polygon(b)) {
    VectorPolygon grown = ensure_clockwise(clean_polygon_for_preprocess(experimental_contour_clipper_offset_polygon(b, h)));
    if (inflated_polygon_is_valid_for_solver(b, grown, 3 * b.size() + 16)) return grown;
  }
  const VectorPolygon c = clean_polygon_for_preprocess(a);
  VectorPolygon candidate = rectilinear_offset(c, h);
  if (candidate.empty()) candidate = c;
  return ensure_clockwise(inflated_polygon_is_valid_for_solver(a, candidate, 2 * a.size() + 4) ? candidate : a);
}

// The union of a shape's components replaces them only when every ring is
// usable and together they still hold every vertex and edge midpoint of
// every component.
VectorPolygonList merged_components(const VectorPolygonList& list) {
  const VectorPolygonList united = experimental_contour_clipper_union_polygons(list);
  if (united.empty()) return list;
  VectorPolygonList rings;
  rings.reserve(united.size());
  for (const VectorPolygon& ring : united) {
    VectorPolygon r = ensure_clockwise(clean_polygon_for_preprocess(ring));
    if (r.size() < 3 || !vector_is_simple_polygon(r) || !(clean_abs_area(r) > kAreaFloor)) return list;
    rings.push_back(std::move(r));
  }
  for (const VectorPolygon& polygon : list) {
    const bool covered = vertices_and_midpoints(polygon, [&](VectorPoint p) {
      return std::any_of(rings.begin(), rings.end(), [&](const VectorPolygon& ring) {
        return vector_point_in_clean_polygon(clean_polygon(ring), p, VectorBoundaryMode::IncludeBoundary);
      });
    });
    if (!covered) return list;
  }
  return rings;
}

std::uint64_t elapsed_ms_since(std::chrono::steady_clock::time_point start) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count() /
      1000000);
}

std::size_t mode_index(ExperimentalContourPreprocessMode mode) {
  const auto value = static_cast<std::int32_t>(mode);
  return value >= 1 && value <= 3 ? static_cast<std::size_t>(value) : 0;
}

bool label_has(const std::string& label, const char* word) { return label.find(word) != std::string::npos; }

}  // namespace

double experimental_contour_solver_inflation_gap_in(double gap, const ExperimentalContourPreprocessConfig&) {
  return (gap > 0.0 ? gap : 0.0) * 0.5;
}

std::vector<VectorNestingShape> experimental_contour_prepare_shapes(
    const std::vector<VectorNestingShape>& shapes, double gap_in, const ExperimentalContourPreprocessConfig& config,
    const std::vector<double>& rotations, ExperimentalContourPreprocessDiagnostics* diagnostics) {
  const auto start = std::chrono::steady_clock::now();
  ExperimentalContourPreprocessDiagnostics d;
  d.config = config;
  d.requested_rotations = rotations.empty() ? std::vector<double>{0.0} : rotations;
  d.rotation_limit = std::max<std::uint64_t>(config.rotation_limit, 1);
  d.selected_rotations = experimental_contour_select_rotations(rotations, config.rotation_limit);
  const double h = experimental_contour_solver_inflation_gap_in(gap_in, config);
  d.inflation = h;
  d.input_shapes = shapes.size();
  const bool grid_proxy_mode = config.mode == ExperimentalContourPreprocessMode::GridProxy;

  std::vector<VectorNestingShape> out;
  out.reserve(shapes.size());
  for (const VectorNestingShape& shape : shapes) {
    const bool has_list = !shape.components.empty();
    const VectorPolygonList contour_only = has_list ? VectorPolygonList{} : VectorPolygonList{shape.contour};
    const VectorPolygonList& sources = has_list ? shape.components : contour_only;
    VectorPolygonList prepared;
    bool invalid = false;
    for (const VectorPolygon& polygon : sources) {
      const ExperimentalContourPreprocessResult r = experimental_contour_reduce_placement_polygon(polygon, config);
      ++d.components;
      ExperimentalContourPreprocessItemDiagnostics item;
      item.shape_id = shape.id;
      item.mode_label = r.mode_label;
      item.concave = r.concave;
      item.fill_ratio = r.fill_ratio;
      item.input_vertices = r.input_vertices;
      item.simplified_vertices = r.simplified_vertices;
      item.proxy_vertices = r.proxy_vertices;
      item.output_vertices = r.output_vertices;
      item.inflation = h;
      if (r.polygon.size() < 3) {
        item.component_kind = "invalid-component";
        item.final_vertices = r.output_vertices;
        d.items.push_back(std::move(item));
        invalid = true;
        continue;
      }
      VectorPolygon f = inflate_component(clean_polygon_for_preprocess(r.polygon), h);
      if (f.size() < 3) f = r.polygon;

      d.input_vertices += r.input_vertices;
      d.simplified_vertices += r.simplified_vertices;
      d.proxy_vertices += r.proxy_vertices;
      d.output_vertices += r.output_vertices;
      d.final_vertices += f.size();
      if (label_has(r.mode_label, "simplify")) ++d.simplified_components;
      if (label_has(r.mode_label, "grid-proxy")) ++d.proxy_components;
      if (grid_proxy_mode && !label_has(r.mode_label, "grid-proxy")) ++d.proxy_fallbacks;
      ++d.mode_counts[mode_index(config.mode)];
      item.component_kind = has_list ? "multi-component" : "single-component";
      item.final_vertices = f.size();
      d.items.push_back(std::move(item));
      prepared.push_back(std::move(f));
    }
    if (invalid || prepared.empty()) {
      ++d.dropped_shapes;
      continue;
    }
    if (prepared.size() >= 2) prepared = merged_components(prepared);
    VectorNestingShape& s = out.emplace_back(shape);
    s.contour = prepared.front();
    s.components = std::move(prepared);
    s.rotations = experimental_contour_shape_rotations(shape.rotations, d.selected_rotations, d.rotation_limit);
  }
  d.output_shapes = out.size();
  d.elapsed_ms = elapsed_ms_since(start);
  if (diagnostics != nullptr) *diagnostics = std::move(d);
  return out;
}

}  // namespace dtf
