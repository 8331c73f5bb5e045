// Scanline nesting entry points: eligibility, input checks, the flat and
// grouped modes, and the checks every finished layout passes.

#include "nesting/scanline/scanline_nesting.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <stdexcept>

#include "nesting/box/nesting_layout.h"
#include "nesting/contour/clipper_geometry.h"
#include "nesting/contour/layout_validation.h"
#include "nesting/scanline/scanline_internal.h"

namespace dtf {

namespace {

using namespace scanline_detail;

bool finite_positive(double v) { return std::isfinite(v) && v > 0.0; }

bool sheet_config_ok(const VectorNestingConfig& c) {
  return c.max_sheets >= 1 && finite_positive(c.sheet_width) && finite_positive(c.max_length) &&
         std::isfinite(c.gap) && c.gap >= 0.0;
}

bool finite_points(const VectorPolygon& polygon) {
  return std::all_of(polygon.begin(), polygon.end(),
                     [](const VectorPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// The tallest rotated render rectangle among the rotations that fit the
// sheet width; 0 when none fits.
double stacking_height(const VectorNestingShape& shape, const VectorNestingConfig& config) {
  double s = 0.0;
  for (const double rotation : rotations_for(shape, config)) {
    const VectorBounds b = rotated_rectangle_bounds(shape.render_w, shape.render_h, rotation);
    if (!b.valid || b.max_x - b.min_x > config.sheet_width + 1e-9) continue;
    s = std::max(s, b.max_y - b.min_y);
  }
  return s;
}

// Twice the signed area over the raw points.
double shoelace(const VectorPolygon& polygon) {
  double sum = 0.0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const VectorPoint& p = polygon[i];
    const VectorPoint& q = polygon[(i + 1) % polygon.size()];
    sum += p.x * q.y - q.x * p.y;
  }
  return sum;
}

void check_input(const ExperimentalContourBackendRequest& request) {
  const VectorNestingConfig& config = request.config;
  if (request.shapes.empty() || !sheet_config_ok(config)) {
    throw std::invalid_argument("Invalid scanline nesting input or sheet configuration.");
  }
  for (const double r : config.default_rotations) {
    if (!std::isfinite(r)) throw std::invalid_argument("Non-finite default rotation in scanline nesting.");
  }
  const char* const kIdentity = "Invalid source identity, quantity or print size in scanline nesting.";
  std::set<std::string> seen;
  for (const VectorNestingShape& shape : request.shapes) {
    if (shape.quantity < 1 || shape.quantity > 512) throw std::invalid_argument(kIdentity);
    if (!seen.insert(shape.id).second) throw std::invalid_argument(kIdentity);
    if (!finite_positive(shape.render_w) || !finite_positive(shape.render_h)) throw std::invalid_argument(kIdentity);
    if (!shape.holes.empty()) throw std::invalid_argument("Explicit holes require the native contour nesting strategy.");
    for (const VectorPolygon& component : source_components(shape)) {
      if (component.size() < 3) throw std::invalid_argument("Empty source geometry in scanline nesting.");
      if (!finite_points(component)) throw std::invalid_argument("Non-finite source geometry in scanline nesting.");
      const double sum = shoelace(component);
      if (!std::isfinite(sum) || std::fabs(sum) < 1e-12) {
        throw std::invalid_argument("Degenerate source geometry in scanline nesting.");
      }
    }
    for (const double r : shape.rotations) {
      if (!std::isfinite(r)) throw std::invalid_argument("Non-finite source rotation in scanline nesting.");
    }
  }
}

// The rotations by which a whole group may turn: those that bring every
// member copy to a rotation its source allows.
std::vector<double> group_rotations(const VectorSheet& sheet, const std::vector<double>& allowed) {
  std::vector<double> out;
  if (sheet.placed.empty()) return out;
  const double r0 = sheet.placed.front().rotation;
  for (const double e : allowed) {
    const double o = normalized_rotation(e - r0);
    const bool fits = std::all_of(sheet.placed.begin(), sheet.placed.end(), [&](const VectorPlacedShape& copy) {
      return allows_rotation(allowed, normalized_rotation(o + copy.rotation));
    });
    if (fits) out.push_back(o);
  }
  return out;
}

VectorNestingShape group_shape(std::size_t index, const VectorSheet& sheet, std::vector<double> rotations) {
  VectorNestingShape g;
  g.id = "scanline-group-" + std::to_string(index);
  for (const VectorPlacedShape& copy : sheet.placed) {
    for (const VectorPolygon& c : copy.components) g.components.push_back(c);
  }
  g.preview_polygons = g.components;
  g.contour = g.components.empty() ? VectorPolygon{} : g.components.front();
  for (const VectorPolygon& c : g.components) {
    for (const VectorPoint& p : c) {
      g.render_w = std::max(g.render_w, p.x);
      g.render_h = std::max(g.render_h, p.y);
    }
  }
  for (const VectorPlacedShape& copy : sheet.placed) {
    g.render_w = std::max(g.render_w, copy.x + copy.width);
    g.render_h = std::max(g.render_h, copy.y + copy.height);
  }
  g.quantity = 1;
  g.rotations = std::move(rotations);
  return g;
}

VectorNestingResult solve_grouped(const ExperimentalContourBackendRequest& request,
                                  const ExperimentalContourBackendCallbacks& callbacks, std::uint64_t& tables,
                                  std::uint64_t& queries) {
  std::map<std::string, const VectorNestingShape*> sources;
  for (const VectorNestingShape& shape : request.shapes) sources[shape.id] = &shape;

  ExperimentalContourBackendRequest grouped;
  grouped.config = request.config;
  std::vector<VectorSheet> members;
  for (const VectorNestingShape& shape : request.shapes) {
    check_cancel(callbacks);
    ExperimentalContourBackendRequest alone;
    alone.shapes = {shape};
    alone.config = request.config;
    const VectorNestingResult sub = solve_flat(alone, callbacks, true, tables, queries);
    const std::vector<double> allowed = rotations_for(shape, request.config);
    for (const VectorSheet& sheet : sub.sheets) {
      std::vector<double> rotations = group_rotations(sheet, allowed);
      if (rotations.empty()) throw std::runtime_error("No permitted rotation for a source group.");
      grouped.shapes.push_back(group_shape(members.size(), sheet, std::move(rotations)));
      members.push_back(sheet);
    }
  }
  const VectorNestingResult groups = solve_flat(grouped, callbacks, true, tables, queries);

  std::map<std::string, std::size_t> group_index;
  for (std::size_t i = 0; i < grouped.shapes.size(); ++i) group_index[grouped.shapes[i].id] = i;
  VectorNestingResult result;
  for (const VectorSheet& sheet : groups.sheets) {
    VectorSheet& out = result.sheets.emplace_back();
    for (const VectorPlacedShape& g : sheet.placed) {
      const double radians = g.rotation * std::numbers::pi / 180.0;
      const double c = std::cos(radians);
      const double s = std::sin(radians);
      for (const VectorPlacedShape& m : members.at(group_index.at(g.source_id)).placed) {
        const VectorNestingShape& source = *sources.at(m.source_id);
        const double rotation = normalized_rotation(m.rotation + g.rotation);
        const double ox = m.offset_x * c - m.offset_y * s + g.offset_x;
        const double oy = m.offset_x * s + m.offset_y * c + g.offset_y;
        const VectorBounds corner = rotated_rectangle_bounds(source.render_w, source.render_h, rotation);
        out.placed.push_back(materialize(source, m.instance_id, rotation, ox + corner.min_x, oy + corner.min_y));
        out.used_length = std::max(out.used_length, out.placed.back().y + out.placed.back().height);
      }
    }
  }
  return result;
}

// Every copy exactly once, as many as each source asked for.
void check_copies(const ExperimentalContourBackendRequest& request, const VectorNestingResult& layout) {
  std::map<std::string, std::int64_t> counts;
  std::set<std::string> identities;
  for (const VectorSheet& sheet : layout.sheets) {
    for (const VectorPlacedShape& copy : sheet.placed) {
      ++counts[copy.source_id];
      if (!identities.insert(copy.instance_id).second) {
        throw std::runtime_error("Scanline nesting duplicated a copy identity.");
      }
    }
  }
  for (const VectorNestingShape& shape : request.shapes) {
    const auto it = counts.find(shape.id);
    if ((it == counts.end() ? 0 : it->second) != shape.quantity) {
      throw std::runtime_error("Scanline nesting changed source quantity.");
    }
  }
}

}  // namespace

bool scanline_nesting_eligible(const ExperimentalContourBackendRequest& request) {
  const VectorNestingConfig& config = request.config;
  if (request.shapes.empty() || request.shapes.size() > 64 || !sheet_config_ok(config)) return false;
  double column = 0.0;
  std::int64_t copies = 0;
  for (const VectorNestingShape& shape : request.shapes) {
    if (shape.quantity < 1 || shape.quantity > 512 || !shape.holes.empty()) return false;
    if (!finite_positive(shape.render_w) || !finite_positive(shape.render_h)) return false;
    const VectorPolygonList components = source_components(shape);
    for (const VectorPolygon& c : components) {
      if (c.size() < 3 || !finite_points(c)) return false;
    }
    for (const double r : rotations_for(shape, config)) {
      if (!std::isfinite(r) || std::fabs(r / 45.0 - std::round(r / 45.0)) > 1e-9) return false;
    }
    const double s = stacking_height(shape, config);
    if (!(s > 0.0)) return false;
    if (std::max(shape.render_w, shape.render_h) + config.gap > 80.0) return false;
    column += shape.quantity * (s + config.gap + 0.1);
    copies += shape.quantity;
  }
  return column <= config.max_length && copies >= 2 && copies <= 256;
}

ExperimentalContourBackendResult calculate_scanline_nesting(const ExperimentalContourBackendRequest& request,
                                                            const ExperimentalContourBackendCallbacks& callbacks,
                                                            bool grouped) {
  ExperimentalContourBackendCallbacks cb = callbacks;
  cb.cancel = [outer = callbacks.cancel, inner = request.config.cancel] {
    if (outer && outer()) return true;
    return inner ? inner() : false;
  };
  const auto started = std::chrono::steady_clock::now();

  ExperimentalContourBackendResult result;
  result.strategy = grouped ? "scanline-coarse-fine-grouped-preview" : "scanline-coarse-fine-preview";
  check_cancel(cb);
  check_input(request);

  std::uint64_t tables = 0;
  std::uint64_t queries = 0;
  result.nesting = grouped ? solve_grouped(request, cb, tables, queries) : solve_flat(request, cb, false, tables, queries);
  VectorNestingResult& layout = result.nesting;

  check_cancel(cb);
  check_copies(request, layout);
  result.message = validate_vector_nesting_materialized_geometry(layout, request.config);
  if (result.message.empty()) {
    for (VectorSheet& sheet : layout.sheets) {
      for (VectorPlacedShape& copy : sheet.placed) {
        check_cancel(cb);
        for (const VectorPolygon& c : copy.components) {
          copy.spacing_outlines.push_back(experimental_contour_clipper_offset_polygon(c, request.config.gap / 2.0));
        }
      }
    }
  }
  result.ok = result.message.empty();
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
  result.elapsed_ms = static_cast<std::uint64_t>(elapsed.count()) / 1000000U;
  layout.elapsed_ms = result.elapsed_ms;
  layout.input_shapes = request.shapes.size();
  layout.candidate_positions = queries;
  result.diagnostics = std::string("scanline_preview=1 grouped=") + (grouped ? "1" : "0") +
                       " obstacles=" + std::to_string(tables) + " queries=" + std::to_string(queries) +
                       " elapsed=" + std::to_string(result.elapsed_ms) + "ms";
  if (cb.log) cb.log(result.ok ? "[INFO] " + result.diagnostics : "[ERROR] Scanline nesting: " + result.message);
  return result;
}

}  // namespace dtf
