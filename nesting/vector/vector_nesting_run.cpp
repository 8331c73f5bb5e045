// The vector nesting run: a greedy, deterministic best-position placer.
// Copies are taken largest first; each is tried in each rotation on every
// open sheet, the best position over all sheets wins, and a new sheet opens
// only when no open sheet has room. A placed copy never moves again.

#include <chrono>
#include <cmath>
#include <numbers>
#include <numeric>
#include <unordered_map>

#include "nesting/common/tolerance_order.h"
#include "nesting/preview/polygon_component_bounds.h"
#include "nesting/vector/vector_nesting_internal.h"

namespace dtf {

namespace vector_nesting_detail {

std::optional<RotationVariant> build_rotation_variant(const PreparedShape& shape, double degrees,
                                                      const VectorNestingConfig& config) {
  const VectorPolygonList rotated = vector_transform_polygon_list(shape.components, degrees, 0.0, 0.0);
  const VectorBounds rb = vector_bounds_union(vector_polygon_component_bounds(rotated));
  if (rotated.empty() || !rb.valid) return std::nullopt;
  const double mx = rb.min_x;
  const double my = rb.min_y;

  RotationVariant v;
  v.rotation = normalize_angle(degrees);
  v.components = translate_polygon_list(rotated, -mx, -my);
  const VectorPolygonList preview = vector_transform_polygon_list(shape.preview_polygons, degrees, 0.0, 0.0);
  v.preview_polygons = preview.empty() ? v.components : translate_polygon_list(preview, -mx, -my);
  v.holes = vector_transform_polygon_list(shape.holes, degrees, -mx, -my);
  v.component_bounds = vector_polygon_component_bounds(v.components);
  v.component_area_signs = vector_clean_polygon_component_area_signs(v.components);
  v.bounds = vector_bounds_union(v.component_bounds);
  if (!v.bounds.valid || v.bounds.max_x - v.bounds.min_x > config.sheet_width + 1e-9 ||
      v.bounds.max_y - v.bounds.min_y > config.max_length + 1e-9) {
    return std::nullopt;
  }

  // The artwork rectangle turns with the contour about the same origin.
  const double t = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(t);
  const double s = std::sin(t);
  const double W = shape.render_width;
  const double H = shape.render_height;
  VectorBounds art;
  for (const VectorPoint corner : {VectorPoint{0, 0}, VectorPoint{W, 0}, VectorPoint{W, H}, VectorPoint{0, H}}) {
    const VectorPoint p{corner.x * c - corner.y * s, corner.x * s + corner.y * c};
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    if (!art.valid) {
      art = {p.x, p.y, p.x, p.y, true};
      continue;
    }
    art.min_x = std::min(art.min_x, p.x);
    art.min_y = std::min(art.min_y, p.y);
    art.max_x = std::max(art.max_x, p.x);
    art.max_y = std::max(art.max_y, p.y);
  }
  if (!art.valid) return std::nullopt;
  const double art_w = art.max_x - art.min_x;
  const double art_h = art.max_y - art.min_y;
  const bool exceeds = art_w > (rb.max_x - rb.min_x) + 1e-9 || art_h > (rb.max_y - rb.min_y) + 1e-9 ||
                       std::fabs(art.min_x - rb.min_x) > 1e-9 || std::fabs(art.min_y - rb.min_y) > 1e-9;
  v.render_offset_x = art.min_x - mx;
  v.render_offset_y = art.min_y - my;
  v.render_width = art_w;
  v.render_height = art_h;
  v.render_box_exceeds_contour = shape.explicit_render_size && exceeds;
  return v;
}

namespace {

double box_area(const VectorBounds& b) {
  return b.valid ? (b.max_x - b.min_x) * (b.max_y - b.min_y) : 0.0;
}

// Largest net area first, then largest box, then creation order. The
// tolerances become exact ranks before sorting (see tolerance_order.h).
void order_copies(std::vector<WorkShape>& copies) {
  std::vector<double> neg_area;
  std::vector<double> neg_box;
  for (const WorkShape& w : copies) {
    neg_area.push_back(-w.shape->area);
    neg_box.push_back(-box_area(w.shape->bounds));
  }
  const std::vector<std::size_t> area_rank = nesting_detail::tolerance_ranks(neg_area, 1e-7);
  const std::vector<std::size_t> box_rank = nesting_detail::tolerance_ranks(neg_box, 1e-7, &area_rank);
  std::vector<std::size_t> order(copies.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (box_rank[a] != box_rank[b]) return box_rank[a] < box_rank[b];
    if (copies[a].sequence != copies[b].sequence) return copies[a].sequence < copies[b].sequence;
    return copies[a].instance_id < copies[b].instance_id;
  });
  std::vector<WorkShape> sorted;
  sorted.reserve(copies.size());
  for (std::size_t i : order) sorted.push_back(std::move(copies[i]));
  copies = std::move(sorted);
}

// Most axis-aligned first, then lowest, then narrowest, then smallest angle.
void order_variants(std::vector<RotationVariant>& variants) {
  std::vector<double> deviation;
  std::vector<double> height;
  std::vector<double> width;
  for (const RotationVariant& v : variants) {
    deviation.push_back(axis_deviation(v.rotation));
    height.push_back(v.bounds.valid ? v.bounds.max_y - v.bounds.min_y : 0.0);
    width.push_back(v.bounds.valid ? v.bounds.max_x - v.bounds.min_x : 0.0);
  }
  const auto r1 = nesting_detail::tolerance_ranks(deviation, 1e-7);
  const auto r2 = nesting_detail::tolerance_ranks(height, 1e-7, &r1);
  const auto r3 = nesting_detail::tolerance_ranks(width, 1e-7, &r2);
  std::vector<std::size_t> order(variants.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (r3[a] != r3[b]) return r3[a] < r3[b];
    return variants[a].rotation < variants[b].rotation;
  });
  std::vector<RotationVariant> sorted;
  sorted.reserve(variants.size());
  for (std::size_t i : order) sorted.push_back(std::move(variants[i]));
  variants = std::move(sorted);
}

VectorPlacedShape commit(const WorkShape& copy, Candidate&& c) {
  VectorPlacedShape p;
  p.instance_id = copy.instance_id;
  p.source_id = copy.shape->source_id;
  p.contour = std::move(c.contour);
  p.components = std::move(c.components);
  p.preview_polygons = c.preview_polygons.empty() ? p.components : std::move(c.preview_polygons);
  p.spacing_outlines = p.components;
  p.holes = std::move(c.holes);
  p.component_area_signs = std::move(c.component_area_signs);
  p.component_bounds = std::move(c.component_bounds);
  p.bounds = c.bounds;
  p.offset_x = c.x;
  p.offset_y = c.y;
  p.rotation = c.rotation;
  p.x = c.render_x;
  p.y = c.render_y;
  p.width = c.render_width;
  p.height = c.render_height;
  return p;
}

}  // namespace

}  // namespace vector_nesting_detail

VectorNestingResult VectorNesting::calculate(const std::vector<VectorNestingShape>& shapes) const {
  using namespace vector_nesting_detail;
  const auto start = std::chrono::steady_clock::now();
  const VectorNestingConfig& cfg = config_;
  VectorNestingResult result;
  result.input_shapes = shapes.size();
  auto poll = [&] {
    if (cfg.cancel && cfg.cancel()) throw RunCancelled{};
  };
  auto finish = [&](bool cancelled) {
    result.cancelled = cancelled;
    result.elapsed_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count() /
        1000000);
    return std::move(result);
  };

  try {
    poll();
    const bool valid_config = config_is_valid(cfg);
    std::vector<WorkShape> copies;
    std::uint64_t sequence = 0;
    for (const VectorNestingShape& shape : shapes) {
      poll();
      if (shape.quantity <= 0) continue;
      auto prepared = std::make_shared<const PreparedShape>(prepare_shape(shape, cfg));
      for (std::int32_t i = 0; i < shape.quantity; ++i) {
        poll();
        const std::string id = instance_id(shape.id, i, shape.quantity);
        if (!valid_config) {
          result.unplaced.push_back({id, shape.id, kVectorReasonInvalidConfig});
        } else if (!prepared->placeable) {
          result.unplaced.push_back({id, shape.id, kVectorReasonInvalidShape});
        } else {
          copies.push_back({id, sequence++, prepared});
          ++result.instances;
        }
      }
    }
    order_copies(copies);

    // Variants depend only on the shape, so copies of one shape share them;
    // the counters still count per copy.
    std::unordered_map<const PreparedShape*, std::pair<std::vector<RotationVariant>, std::uint64_t>> variant_cache;
    for (const WorkShape& copy : copies) {
      poll();
      auto cached = variant_cache.find(copy.shape.get());
      if (cached == variant_cache.end()) {
        std::vector<RotationVariant> variants;
        std::uint64_t rejected = 0;
        for (double angle : copy.shape->rotations) {
          poll();
          std::optional<RotationVariant> v = build_rotation_variant(*copy.shape, angle, cfg);
          if (v) {
            variants.push_back(std::move(*v));
          } else {
            ++rejected;
          }
        }
        order_variants(variants);
        cached = variant_cache.emplace(copy.shape.get(), std::make_pair(std::move(variants), rejected)).first;
      } else {
        for (std::size_t i = 0; i < copy.shape->rotations.size(); ++i) poll();
      }
      const std::vector<RotationVariant>& variants = cached->second.first;
      result.rejected_rotations += cached->second.second;
      result.rotations += variants.size();

      Candidate best;
      for (std::size_t s = 0; s < result.sheets.size(); ++s) {
        Candidate found = search_sheet(cfg, result.sheets[s], s, variants, result);
        poll();
        if (found.found && candidate_before(found, best)) best = std::move(found);
      }
      const bool at_limit = static_cast<std::int64_t>(result.sheets.size()) >= cfg.max_sheets;
      if (!best.found && !at_limit) {
        result.sheets.emplace_back();
        const std::size_t s = result.sheets.size() - 1;
        best = search_sheet(cfg, result.sheets[s], s, variants, result);
        poll();
        if (!best.found) result.sheets.pop_back();
      }
      if (!best.found) {
        const char* reason = variants.empty() ? kVectorReasonTooLarge
                             : static_cast<std::int64_t>(result.sheets.size()) >= cfg.max_sheets
                                 ? kVectorReasonSheetLimit
                                 : kVectorReasonNoPlacement;
        result.unplaced.push_back({copy.instance_id, copy.shape->source_id, reason});
        continue;
      }
      VectorSheet& sheet = result.sheets[best.sheet_index];
      sheet.used_length = std::max(sheet.used_length, best.resulting_length);
      sheet.placed.push_back(commit(copy, std::move(best)));
    }
  } catch (const RunCancelled&) {
    return finish(true);
  }
  for (const VectorSheet& sheet : result.sheets) result.placed += sheet.placed.size();
  return finish(false);
}

}  // namespace dtf
