// Part instances of the SVGnest-parity run: one per copy of every prepared
// shape, carrying the outline the worker places, the NFP cache key shared
// by all copies, the artwork's render frame and boundary, and the request
// geometry that the finished layout puts back; and the genetic search's
// description of each.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "nesting/contour/clipper_geometry.h"
#include "nesting/contour/nfp/nfp_cache.h"
#include "nesting/contour/shapes/preprocess_polygon_internal.h"
#include "nesting/contour/solver/native_solver_internal.h"

namespace dtf::native_solver_detail {

namespace {

using vector_nesting_detail::clean_polygon;

constexpr double kTol = kVectorCoordinateTolerance;

bool valid_size(double v) { return std::isfinite(v) && v > 0.0; }

// Whether the render frame (0, 0)-(w, h) differs from the bounds: it starts
// before them, ends after them, or is larger.
bool frame_differs(double w, double h, const VectorBounds& b) {
  return b.min_x > kTol || b.min_y > kTol || w - b.max_x > kTol || h - b.max_y > kTol ||
         w > (b.max_x - b.min_x) + kTol || h > (b.max_y - b.min_y) + kTol;
}

const VectorNestingShape& request_shape_for(const VectorNestingShape& solver_shape,
                                            const std::vector<VectorNestingShape>& request_shapes) {
  for (const VectorNestingShape& s : request_shapes) {
    if (s.id == solver_shape.id) return s;
  }
  return solver_shape;
}

// The outline the worker places: the contour, or the hull of several
// components (a shape of several pieces is placed as one).
VectorPolygon placement_outline(const VectorPolygon& contour, const VectorPolygonList& components) {
  if (components.size() < 2) {
    VectorPolygon cleaned = clean_polygon(contour);
    if (cleaned.size() >= 3) return cleaned;
    if (components.size() == 1) return components.front();
    return {};
  }
  VectorPolygon all;
  for (const VectorPolygon& c : components) all.insert(all.end(), c.begin(), c.end());
  VectorPolygon hull = native_solver_convex_hull(all);
  if (hull.size() >= 3) return hull;
  const VectorBounds b = native_solver_list_bounds(components);
  if (!b.valid) return {};
  return {{b.min_x, b.min_y}, {b.max_x, b.min_y}, {b.max_x, b.max_y}, {b.min_x, b.max_y}};
}

VectorPolygonList preview_for(const VectorNestingShape& request_shape, const VectorPolygonList& originals) {
  VectorPolygonList preview = vector_clean_polygon_list(request_shape.preview_polygons);
  if (preview.empty()) return originals;
  const VectorBounds o = native_solver_list_bounds(originals);
  const VectorBounds p = native_solver_list_bounds(preview);
  if (!o.valid || !p.valid) return preview;
  // A preview that does not enclose the artwork would misplace it.
  constexpr double t = 1e-7;
  const bool encloses =
      o.min_x + t >= p.min_x && o.min_y + t >= p.min_y && p.max_x + t >= o.max_x && p.max_y + t >= o.max_y;
  return encloses ? preview : originals;
}

double extent(const VectorBounds& b, bool x) {
  if (!b.valid) return 0.0;
  return x ? b.max_x - b.min_x : b.max_y - b.min_y;
}

}  // namespace

VectorBounds native_solver_list_bounds(const VectorPolygonList& polygons) {
  std::vector<VectorBounds> each;
  each.reserve(polygons.size());
  for (const VectorPolygon& p : polygons) each.push_back(vector_polygon_bounds(p));
  return vector_bounds_union(each);
}

VectorPolygonList native_solver_shape_components(const VectorNestingShape& shape) {
  VectorPolygonList components = vector_clean_shape_components(shape);
  if (components.empty()) components = vector_clean_polygon_list({shape.contour});
  return components;
}

VectorPolygon native_solver_convex_hull(VectorPolygon points) {
  VectorPolygon hull = clean_polygon(contour_preprocess_detail::monotone_chain_hull(std::move(points), kTol));
  if (vector_polygon_signed_area(hull) < 0.0) std::reverse(hull.begin(), hull.end());
  return hull;
}

std::optional<std::vector<NativeSolverPartInstance>> native_solver_build_instances(
    const std::vector<VectorNestingShape>& solver_shapes, const std::vector<VectorNestingShape>& request_shapes,
    const VectorNestingConfig& settings, const std::function<bool()>& cancel) {
  auto cancel_fires = [&]() { return cancel && cancel(); };
  std::vector<NativeSolverPartInstance> instances;
  std::uint64_t source_index = 0;
  for (const VectorNestingShape& shape : solver_shapes) {
    if (shape.quantity < 1) continue;
    // Normalised so that the components start at the origin.
    const VectorPolygonList c = native_solver_shape_components(shape);
    const VectorBounds cb = native_solver_list_bounds(c);
    const double ox = cb.valid ? cb.min_x : 0.0;
    const double oy = cb.valid ? cb.min_y : 0.0;
    const VectorPolygonList components = vector_nesting_detail::translate_polygon_list(c, -ox, -oy);
    VectorPolygon contour = vector_nesting_detail::translate_polygon_list({shape.contour}, -ox, -oy).front();
    if (contour.empty() && !components.empty()) contour = components.front();

    const VectorPolygon outline = placement_outline(contour, components);
    ExperimentalContourNfpShape key_shape{shape.id, shape.id, "", outline};
    const std::string cache_key = experimental_contour_nfp_shape_cache_key(key_shape);
    VectorPolygonList placement_components = components;
    if (outline.size() >= 3 && components.size() >= 2) placement_components = {outline};

    const VectorNestingShape& request_shape = request_shape_for(shape, request_shapes);
    auto geometry = std::make_shared<NativeSolverShapeGeometry>();
    geometry->original_components = native_solver_shape_components(request_shape);
    const VectorPolygonList& originals = geometry->original_components;
    geometry->preview = preview_for(request_shape, originals);
    geometry->holes = vector_clean_polygon_list(request_shape.holes);

    // The render frame: the artwork's rectangle, at least as far as its
    // components reach.
    const VectorBounds ob = native_solver_list_bounds(originals);
    const VectorBounds outline_bounds = vector_polygon_bounds(outline);
    const double wr = request_shape.render_w;
    const double hr = request_shape.render_h;
    double w = 0.0;
    double h = 0.0;
    if (ob.valid) {
      w = std::max(valid_size(wr) ? wr : ob.max_x - ob.min_x, ob.max_x);
      h = std::max(valid_size(hr) ? hr : ob.max_y - ob.min_y, ob.max_y);
    } else {
      w = valid_size(wr) ? wr : extent(outline_bounds, true);
      h = valid_size(hr) ? hr : extent(outline_bounds, false);
    }
    bool contour_fit = valid_size(wr) && valid_size(hr) && ob.valid && frame_differs(w, h, ob);
    if (!contour_fit && cb.valid) contour_fit = frame_differs(w, h, cb);

    auto boundary = std::make_shared<VectorPolygon>();
    std::size_t point_index = 0;
    for (const VectorPolygon& polygon : originals) {
      for (const VectorPoint& p : polygon) {
        if (point_index++ % 256 == 0 && cancel_fires()) return std::nullopt;
        const VectorPoint moved{p.x - ox, p.y - oy};
        (void)experimental_contour_clipper_js_scale_coordinate(moved.x);
        (void)experimental_contour_clipper_js_scale_coordinate(moved.y);
        boundary->push_back(moved);
      }
    }

    NativeSolverPartInstance proto;
    proto.part.source = shape.id;
    proto.part.cache_key = cache_key;
    proto.part.points = outline;
    proto.part.components = std::move(placement_components);
    proto.part.original_boundary = std::move(boundary);
    proto.part.render_width = w;
    proto.part.render_height = h;
    proto.part.render_offset_x = ox;
    proto.part.render_offset_y = oy;
    proto.part.contour_fit = contour_fit;
    proto.source_index = source_index;
    proto.rotations = vector_nesting_detail::effective_rotations(shape, settings);
    proto.geometry = std::move(geometry);
    proto.offset_x = ox;
    proto.offset_y = oy;
    proto.quantity = shape.quantity;
    for (std::int32_t k = 0; k < shape.quantity; ++k) {
      if (k % 256 == 0 && cancel_fires()) return std::nullopt;
      NativeSolverPartInstance& instance = instances.emplace_back(proto);
      instance.part.id = vector_nesting_detail::instance_id(shape.id, k, shape.quantity);
      instance.copy_index = static_cast<std::uint64_t>(k);
    }
    ++source_index;
  }
  return instances;
}

std::vector<ExperimentalContourGeneticPart> native_solver_genetic_parts(
    const std::vector<NativeSolverPartInstance>& instances, const VectorNestingConfig& settings) {
  std::vector<ExperimentalContourGeneticPart> parts;
  parts.reserve(instances.size());
  for (const NativeSolverPartInstance& instance : instances) {
    ExperimentalContourGeneticPart& g = parts.emplace_back();
    const VectorPolygon& outline = instance.part.points;
    g.id = instance.part.id;
    g.source = instance.part.source;
    g.instance_index = instance.copy_index;
    g.instance_count = static_cast<std::uint64_t>(std::max(instance.quantity, 0));
    const VectorPolygon cleaned = clean_polygon(outline);
    g.area = cleaned.size() >= 3 ? std::fabs(vector_polygon_signed_area(cleaned)) : 0.0;
    const VectorBounds b = vector_polygon_bounds(outline);
    g.width = extent(b, true);
    g.height = extent(b, false);
    g.allowed_angles = !instance.rotations.empty() ? instance.rotations : settings.default_rotations;
    if (g.allowed_angles.empty()) g.allowed_angles = {0.0};
    for (const double r : g.allowed_angles) {
      const double a = vector_nesting_detail::normalize_angle(r);
      const double theta = a * std::numbers::pi / 180.0;
      const double c = std::cos(theta);
      const double s = std::sin(theta);
      VectorPolygon turned;
      turned.reserve(outline.size());
      for (const VectorPoint& p : outline) turned.push_back({p.x * c - p.y * s, p.x * s + p.y * c});
      const VectorBounds tb = vector_polygon_bounds(turned);
      g.rotation_bounds.push_back({a, extent(tb, true), extent(tb, false), tb.valid});
    }
  }
  return parts;
}

bool native_solver_simple_concave_repeated_shape(const NativeSolverPartInstance& instance) {
  if (instance.part.components.size() > 1) return false;
  const VectorPolygon outline = clean_polygon(instance.part.points);
  const std::size_t n = outline.size();
  if (n < 5 || n > 16) return false;
  const VectorBounds b = vector_polygon_bounds(outline);
  if (!b.valid) return false;
  const double box_area = (b.max_x - b.min_x) * (b.max_y - b.min_y);
  const double signed_area = vector_polygon_signed_area(outline);
  const double fill_area = std::fabs(signed_area);
  if (!(box_area > kTol) || !(fill_area > kTol)) return false;
  const double ratio = fill_area / box_area;
  if (ratio < 0.2 || ratio > 0.85) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const VectorPoint& prev = outline[(i + n - 1) % n];
    const VectorPoint& cur = outline[i];
    const VectorPoint& next = outline[(i + 1) % n];
    const double cross = (cur.x - prev.x) * (next.y - prev.y) - (cur.y - prev.y) * (next.x - prev.x);
    if (std::fabs(cross) > kTol && (signed_area > 0.0 ? cross < 0.0 : cross > 0.0)) return true;
  }
  return false;
}

}  // namespace dtf::native_solver_detail
