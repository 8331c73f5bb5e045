// Evaluation of one position of one rotated copy on one sheet: sheet bounds,
// the candidate record with its length, width and contact scores, the
// candidate order, and (only for a candidate that would win) the collision
// test against the copies already on the sheet.

#include <cmath>

#include "nesting/geometry/vector_polygon_internal.h"
#include "nesting/vector/vector_nesting_internal.h"

namespace dtf::vector_nesting_detail {

namespace {

constexpr double kTol = 1e-9;
constexpr double kContactTol = 1e-6;

bool rect_finite(double x0, double y0, double x1, double y1) {
  return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
}

// Boxes within m of each other on both axes.
bool boxes_near(const VectorBounds& a, const VectorBounds& b, double m) {
  return !geometry_detail::boxes_apart(a, b, m);
}

VectorBounds moved(const VectorBounds& b, double dx, double dy) {
  return {b.min_x + dx, b.min_y + dy, b.max_x + dx, b.max_y + dy, b.valid};
}

std::int32_t ring_sign(const VectorPolygon& ring) {
  return vector_area_sign(vector_clean_polygon_signed_area(ring));
}

// Interlocking and contact scores of the copy's component boxes against the
// boxes already on the sheet.
void score_contacts(const SearchContext& ctx, Candidate& c) {
  const RotationVariant& v = *ctx.variant;
  const double g = ctx.config.gap;
  // A placed copy farther than the gap from the candidate contributes
  // nothing to either score.
  const double reach = contact_reach(g);
  double overlap = 0.0;
  double contact = 0.0;
  ctx.placed_bands.visit(c.bounds, [&](std::uint32_t k) {
    const VectorBounds& extent = ctx.placed_extents[k];
    if (!extent.valid || geometry_detail::boxes_apart(extent, c.bounds, reach)) return true;
    const PlacedGeometryCache& p = ctx.placed[k];
    for (const VectorBounds& vb : v.component_bounds) {
      if (!vb.valid) continue;
      const VectorBounds cb = moved(vb, c.x, c.y);
      for (const VectorBounds& s : p.boxes) {
        if (!s.valid) continue;
        const double ox = std::min(cb.max_x, s.max_x) - std::max(cb.min_x, s.min_x);
        const double oy = std::min(cb.max_y, s.max_y) - std::max(cb.min_y, s.min_y);
        if (ox > kTol && oy > kTol) overlap += ox * oy;
        if (oy > kTol && (std::fabs(cb.min_x - (s.max_x + g)) <= kContactTol ||
                          std::fabs(cb.max_x + g - s.min_x) <= kContactTol)) {
          contact += oy;
        }
        if (ox > kTol && (std::fabs(cb.min_y - (s.max_y + g)) <= kContactTol ||
                          std::fabs(cb.max_y + g - s.min_y) <= kContactTol)) {
          contact += ox;
        }
      }
    }
    return true;
  });
  c.box_overlap = overlap;
  c.contact_length = contact;
}

void translate_into(const VectorPolygonList& from, double dx, double dy, VectorPolygonList& to) {
  to.resize(from.size());
  for (std::size_t i = 0; i < from.size(); ++i) {
    to[i].resize(from[i].size());
    for (std::size_t k = 0; k < from[i].size(); ++k) to[i][k] = {from[i][k].x + dx, from[i][k].y + dy};
  }
}

void materialise(SearchContext& ctx, const Candidate& c) {
  MovedGeometry& m = ctx.moved;
  if (m.done) return;
  const RotationVariant& v = *ctx.variant;
  translate_into(v.components, c.x, c.y, m.components);
  translate_into(v.holes, c.x, c.y, m.holes);
  m.done = true;
  ++ctx.counters.transforms;
}

bool collides(SearchContext& ctx, const Candidate& c) {
  const RotationVariant& v = *ctx.variant;
  const VectorNestingConfig& cfg = ctx.config;
  const MovedGeometry& m = ctx.moved;
  const double g = cfg.gap;
  const double margin = std::max(g, 0.0);
  ctx.poll_cancel();
  const VectorBounds& b = c.bounds;
  if (!b.valid || b.min_x < -kTol || b.min_y < -kTol || b.max_x > cfg.sheet_width + kTol ||
      b.max_y > cfg.max_length + kTol) {
    return true;
  }
  if (ctx.placed.empty()) return false;

  std::vector<VectorBounds> boxes;
  boxes.reserve(v.component_bounds.size());
  for (const VectorBounds& vb : v.component_bounds) boxes.push_back(moved(vb, c.x, c.y));

  // Copies the bands leave out lie farther than the gap along the film; they
  // count as box skips, in placement order, like the ones skipped below.
  bool conflict = false;
  std::size_t next = 0;
  ctx.placed_bands.visit(b, [&](std::uint32_t k) {
    ctx.counters.bbox_skips += k - next;
    next = k + 1;
    const PlacedGeometryCache& p = ctx.placed[k];
    ctx.poll_cancel();
    const VectorPlacedShape& placed = *p.placed;
    if (b.valid && placed.bounds.valid && geometry_detail::boxes_apart(b, placed.bounds, margin)) {
      ++ctx.counters.bbox_skips;
      return true;
    }
    if (!boxes.empty() && !p.boxes.empty()) {
      bool any_near = false;
      for (const VectorBounds& cb : boxes) {
        for (const VectorBounds& s : p.boxes) {
          any_near = any_near || (cb.valid && s.valid && boxes_near(cb, s, margin));
        }
      }
      if (!any_near) {
        ++ctx.counters.bbox_skips;
        return true;
      }
    }

    materialise(ctx, c);
    const VectorPolygonList& theirs = *p.polygons;
    for (std::size_t i = 0; i < m.components.size(); ++i) {
      for (std::size_t j = 0; j < theirs.size(); ++j) {
        ctx.poll_cancel();
        const bool have_boxes = i < boxes.size() && j < p.boxes.size();
        if (have_boxes && boxes[i].valid && p.boxes[j].valid && !boxes_near(boxes[i], p.boxes[j], margin)) continue;
        ++ctx.counters.conflict_tests;
        const bool holes_i = i == 0 && !m.holes.empty();
        const bool holes_j = j == 0 && !placed.holes.empty();
        bool pair_conflict = false;
        if (!holes_i && !holes_j) {
          const std::int32_t sign_i =
              i < v.component_area_signs.size() ? v.component_area_signs[i] : ring_sign(m.components[i]);
          const std::int32_t sign_j = j < p.signs.size() ? p.signs[j] : ring_sign(theirs[j]);
          const VectorBounds bi = i < boxes.size() ? boxes[i] : vector_polygon_bounds(m.components[i]);
          const VectorBounds bj = j < p.boxes.size() ? p.boxes[j] : vector_polygon_bounds(theirs[j]);
          pair_conflict = vector_clean_polygons_conflict_with_metadata(m.components[i], bi, sign_i, theirs[j], bj,
                                                                       sign_j, g);
        } else {
          static const VectorPolygonList kNoHoles;
          pair_conflict = vector_polygonal_regions_conflict(m.components[i], holes_i ? m.holes : kNoHoles, theirs[j],
                                                       holes_j ? placed.holes : kNoHoles, g);
        }
        if (pair_conflict) {
          ++ctx.counters.conflicts;
          conflict = true;
          return false;
        }
      }
    }
    return true;
  });
  if (!conflict) ctx.counters.bbox_skips += ctx.placed.size() - next;
  return conflict;
}

}  // namespace

bool candidate_before(const Candidate& a, const Candidate& b) {
  if (!b.found) return true;
  if (!a.found) return false;
  auto differs = [](double p, double q, double tol) { return std::fabs(p - q) > tol; };
  if (differs(a.resulting_length, b.resulting_length, 0.03)) return a.resulting_length < b.resulting_length;
  if (differs(a.resulting_width, b.resulting_width, 0.03)) return a.resulting_width < b.resulting_width;
  if (differs(a.box_overlap, b.box_overlap, 1e-7)) return a.box_overlap > b.box_overlap;
  if (differs(a.contact_length, b.contact_length, 1e-7)) return a.contact_length > b.contact_length;
  const double da = axis_deviation(a.rotation);
  const double db = axis_deviation(b.rotation);
  if (differs(da, db, 1e-7)) return da < db;
  if (differs(a.resulting_length, b.resulting_length, 1e-7)) return a.resulting_length < b.resulting_length;
  if (differs(a.resulting_width, b.resulting_width, 1e-7)) return a.resulting_width < b.resulting_width;
  if (differs(a.y, b.y, 1e-7)) return a.y < b.y;
  if (differs(a.x, b.x, 1e-7)) return a.x < b.x;
  return a.rotation < b.rotation;
}

int evaluate_position(SearchContext& ctx, double x, double y) {
  ctx.poll_cancel();
  ++ctx.counters.candidate_positions;
  const RotationVariant& v = *ctx.variant;
  const double W = ctx.config.sheet_width;
  const double M = ctx.config.max_length;
  const bool clamp_render = !v.render_box_exceeds_contour;
  auto reject = [&] {
    ++ctx.counters.bounds_rejected;
    return 0;
  };

  if (clamp_render && (v.render_width > W + kTol || v.render_height > M + kTol)) return reject();
  double rx0 = x + v.render_offset_x;
  double ry0 = y + v.render_offset_y;
  if (!rect_finite(rx0, ry0, rx0 + v.render_width, ry0 + v.render_height)) return reject();
  if (clamp_render) {
    // Pull the artwork rectangle back onto the sheet, once per axis.
    if (rx0 < -kTol) {
      x += -rx0;
    } else if (rx0 + v.render_width > W + kTol) {
      x -= rx0 + v.render_width - W;
    }
    if (ry0 < -kTol) {
      y += -ry0;
    } else if (ry0 + v.render_height > M + kTol) {
      y -= ry0 + v.render_height - M;
    }
  }
  if (!v.bounds.valid) return reject();
  const VectorBounds placed = moved(v.bounds, x, y);
  if (placed.min_x < -kTol || placed.min_y < -kTol || placed.max_x > W + kTol || placed.max_y > M + kTol) {
    return reject();
  }
  rx0 = x + v.render_offset_x;
  ry0 = y + v.render_offset_y;
  const double rx1 = rx0 + v.render_width;
  const double ry1 = ry0 + v.render_height;
  if (!rect_finite(rx0, ry0, rx1, ry1)) return reject();
  if (clamp_render && (rx0 < -kTol || ry0 < -kTol || rx1 > W + kTol || ry1 > M + kTol)) return reject();

  Candidate c;
  c.found = true;
  c.sheet_index = ctx.sheet_index;
  c.rotation = v.rotation;
  c.bounds = placed;
  c.x = placed.min_x;
  c.y = placed.min_y;
  c.render_x = rx0;
  c.render_y = ry0;
  c.render_width = v.render_width;
  c.render_height = v.render_height;
  const double used = ctx.sheet.used_length;
  if (clamp_render) {
    c.resulting_length = std::max({ry1, placed.max_y, used});
    c.resulting_width = std::max({rx1, placed.max_x, ctx.used_width});
  } else {
    c.resulting_length = std::max(placed.max_y, used);
    c.resulting_width = std::max(placed.max_x, ctx.used_width);
  }
  score_contacts(ctx, c);
  if (!candidate_before(c, ctx.best)) return 0;

  ctx.moved.done = false;
  if (collides(ctx, c)) return 0;
  materialise(ctx, c);
  c.component_bounds = translate_bounds_list(v.component_bounds, c.x, c.y);
  c.component_area_signs = v.component_area_signs;
  c.components = ctx.moved.components;
  c.holes = ctx.moved.holes;
  c.contour = c.components.empty() ? VectorPolygon{} : c.components.front();
  c.preview_polygons =
      v.preview_polygons.empty() ? c.components : translate_polygon_list(v.preview_polygons, c.x, c.y);
  const bool within_baseline = c.resulting_length <= ctx.baseline + 1e-7;
  ctx.best = std::move(c);
  return within_baseline ? 2 : 1;
}

}  // namespace dtf::vector_nesting_detail
