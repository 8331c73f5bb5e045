// The search for the best position of one copy on one sheet: anchor
// positions derived from the sheet edges and the geometry already placed
// (contact and gap distances), then a bounded scan grid, with pruning from
// the best candidate found so far.

#include <algorithm>
#include <cmath>
#include <limits>

#include "nesting/preview/polygon_component_bounds.h"
#include "nesting/vector/vector_nesting_internal.h"

namespace dtf::vector_nesting_detail {

namespace {

constexpr double kSame = 1e-7;

// An ascending set of coordinates on [0, limit], values at least 1e-7
// apart; the first value offered within 1e-7 of another wins.
class AnchorSet {
 public:
  AnchorSet(double limit, bool enabled) : limit_(limit), enabled_(enabled) {}

  void add(double v) {
    if (!enabled_ || !std::isfinite(v)) return;
    v = std::max(std::min(v, limit_), 0.0);
    if (v <= kSame) v = 0.0;
    if (std::fabs(v - limit_) <= kSame) v = limit_;
    auto it = std::lower_bound(values_.begin(), values_.end(), v - kSame);
    if (it != values_.end() && *it <= v + kSame) return;
    values_.insert(it, v);
  }
  // Offers bounded by the cap: made only while the set holds fewer values.
  bool open(std::size_t cap) const { return enabled_ && values_.size() < cap; }
  std::vector<double>& values() { return values_; }

 private:
  double limit_;
  bool enabled_;
  std::vector<double> values_;
};

struct Budgets {
  std::uint64_t anchors;
  std::size_t cap;
};

Budgets anchor_budgets(std::uint64_t m) {
  if (m == 0) return {0, 0};
  if (m <= 64) return {64, 64};
  if (m < 4096) return {m, static_cast<std::size_t>(std::min<std::uint64_t>(m, 512))};
  return {4096, 512};
}

std::vector<PlacedGeometryCache> placed_geometry(const VectorSheet& sheet) {
  std::vector<PlacedGeometryCache> out(sheet.placed.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    PlacedGeometryCache& c = out[i];
    const VectorPlacedShape& p = sheet.placed[i];
    c.placed = &p;
    if (p.components.empty() && !p.contour.empty()) c.contour_only.push_back(p.contour);
    c.polygons = p.components.empty() ? &c.contour_only : &p.components;
    c.boxes = !p.component_bounds.empty() ? p.component_bounds : vector_polygon_component_bounds(*c.polygons);
    c.signs = !p.component_area_signs.empty() ? p.component_area_signs
                                              : vector_clean_polygon_component_area_signs(*c.polygons);
    c.extent = vector_bounds_union(c.boxes);
  }
  return out;
}

bool tight(const SearchContext& ctx) {
  const Candidate& best = ctx.best;
  if (!best.found || !(best.resulting_length <= ctx.baseline + kSame)) return false;
  const VectorNestingConfig& cfg = ctx.config;
  const double rw = ctx.variant->render_width;
  const double w0 = ctx.used_width <= 1e-9 ? rw : ctx.used_width + cfg.gap + rw;
  return best.resulting_width <= std::min(w0, cfg.sheet_width) + std::max({cfg.gap, cfg.placement_step, 0.05});
}

void build_anchor_sets(SearchContext& ctx, const RotationVariant& v, AnchorSet& xs, AnchorSet& ys, std::size_t cap) {
  const double gap = ctx.config.gap;
  const double vw = v.bounds.valid ? v.bounds.max_x - v.bounds.min_x : 0.0;
  const double vh = v.bounds.valid ? v.bounds.max_y - v.bounds.min_y : 0.0;
  const double rox = v.render_offset_x;
  const double roy = v.render_offset_y;
  const double rw = v.render_width;
  const double rh = v.render_height;
  const VectorSheet& sheet = ctx.sheet;

  xs.add(0.0);
  xs.add(ctx.config.sheet_width - vw);
  ys.add(0.0);
  ys.add(ctx.config.max_length - vh);
  ys.add(sheet.used_length);
  ys.add(sheet.used_length + gap);

  for (const PlacedGeometryCache& pc : ctx.placed) {
    const VectorPlacedShape& p = *pc.placed;
    xs.add(p.bounds.max_x + gap);
    xs.add(p.bounds.min_x - vw - gap);
    ys.add(p.bounds.max_y + gap);
    ys.add(p.bounds.min_y - vh - gap);
    if (p.width > 1e-9 && p.height > 1e-9 && rw > 1e-9 && rh > 1e-9) {
      xs.add(p.x + p.width + gap - rox);
      xs.add(p.x - rw - gap - rox);
      xs.add(p.x - rox);
      xs.add(p.x + p.width - rw - rox);
      ys.add(p.y + p.height + gap - roy);
      ys.add(p.y - rh - gap - roy);
      ys.add(p.y - roy);
      ys.add(p.y + p.height - rh - roy);
    }
    for (const VectorBounds& s : pc.boxes) {
      if (!s.valid) continue;
      ctx.poll_cancel();
      for (const VectorBounds& c : v.component_bounds) {
        if (!c.valid) continue;
        if (xs.open(cap)) xs.add(s.max_x + gap - c.min_x);
        if (xs.open(cap)) xs.add(s.min_x - gap - c.max_x);
        if (xs.open(cap)) xs.add(s.min_x - c.min_x);
        if (xs.open(cap)) xs.add(s.max_x - c.max_x);
        if (ys.open(cap)) ys.add(s.max_y + gap - c.min_y);
        if (ys.open(cap)) ys.add(s.min_y - gap - c.max_y);
        if (ys.open(cap)) ys.add(s.min_y - c.min_y);
        if (ys.open(cap)) ys.add(s.max_y - c.max_y);
      }
    }
    for (const VectorPolygon& polygon : *pc.polygons) {
      ctx.poll_cancel();
      // Once both sets are full no vertex pair can add anything.
      if (!xs.open(cap) && !ys.open(cap)) break;
      for (const VectorPoint& q : polygon) {
        for (const VectorPolygon& component : v.components) {
          for (const VectorPoint& r : component) {
            if (xs.open(cap)) xs.add(q.x - r.x);
            if (xs.open(cap)) xs.add(q.x + gap - r.x);
            if (xs.open(cap)) xs.add(q.x - gap - r.x);
            if (ys.open(cap)) ys.add(q.y - r.y);
            if (ys.open(cap)) ys.add(q.y + gap - r.y);
            if (ys.open(cap)) ys.add(q.y - gap - r.y);
          }
        }
      }
    }
  }
  sort_unique_positions(xs.values(), kSame);
  sort_unique_positions(ys.values(), kSame);
}

}  // namespace

void PlacedBands::build(const std::vector<VectorBounds>& extents, double reach) {
  bands_.clear();
  count_ = static_cast<std::uint32_t>(extents.size());
  double lo = 0.0;
  double hi = 0.0;
  bool any = false;
  for (const VectorBounds& e : extents) {
    if (!e.valid) continue;
    lo = any ? std::min(lo, e.min_y - reach) : e.min_y - reach;
    hi = any ? std::max(hi, e.max_y + reach) : e.max_y + reach;
    any = true;
  }
  if (!std::isfinite(lo) || !std::isfinite(hi)) any = false;
  const std::size_t count =
      any ? std::clamp<std::size_t>(static_cast<std::size_t>(2.0 * std::sqrt(static_cast<double>(extents.size()))), 1,
                                    512)
          : 1;
  origin_ = lo;
  height_ = hi > lo ? (hi - lo) / static_cast<double>(count) : 1.0;
  bands_.assign(count, {});
  for (std::uint32_t k = 0; k < extents.size(); ++k) {
    const VectorBounds& e = extents[k];
    std::size_t first = 0;
    std::size_t last = count - 1;
    // A copy without a usable extent may be anywhere: every band holds it.
    if (any && e.valid) {
      first = static_cast<std::size_t>(std::max(0.0, std::floor((e.min_y - reach - origin_) / height_)));
      last = std::min(count - 1,
                      static_cast<std::size_t>(std::max(0.0, std::floor((e.max_y + reach - origin_) / height_))));
    }
    for (std::size_t band = first; band <= last; ++band) bands_[band].push_back(k);
  }
  if (!any) {
    // Nothing measurable: one band spanning everything.
    origin_ = -std::numeric_limits<double>::infinity();
    height_ = std::numeric_limits<double>::infinity();
  }
}

std::uint64_t grid_count(std::uint64_t max_candidates, std::size_t variant_count) {
  const auto n = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(std::max<std::uint64_t>(max_candidates, 1)) /
                                                      static_cast<double>(std::max<std::size_t>(variant_count, 1))));
  return n <= 2 ? 2 : n;
}

std::vector<double> scan_positions(double limit, double step, std::uint64_t count) {
  std::vector<double> out;
  if (limit < -1e-9 || !(step > 0.0) || count == 0) return out;
  if (limit <= 1e-9) return {0.0};
  if (static_cast<double>(count) < std::floor(limit / step) + 2.0) {
    step = limit / static_cast<double>(count - 1);
  }
  double p = 0.0;
  do {
    out.push_back(std::min(p, limit));
    if (out.size() >= count) break;
    p += step;
  } while (p <= limit + 1e-9);
  if (std::fabs(out.back() - limit) > kSame) out.push_back(limit);
  return out;
}

void sort_unique_positions(std::vector<double>& positions, double tolerance) {
  std::sort(positions.begin(), positions.end());
  std::vector<double> kept;
  kept.reserve(positions.size());
  for (double v : positions) {
    if (kept.empty() || v - kept.back() > tolerance) kept.push_back(v);
  }
  positions = std::move(kept);
}

Candidate search_sheet(const VectorNestingConfig& config, const VectorSheet& sheet, std::uint64_t sheet_index,
                       const std::vector<RotationVariant>& variants, VectorNestingResult& counters) {
  SearchContext ctx{config, sheet, sheet_index, counters, {}, {}, {}, 0.0, nullptr, 0.0, {}};
  ctx.poll_cancel();
  ++counters.sheet_searches;
  const std::uint64_t m = config.max_candidates;
  const std::uint64_t n = grid_count(m, variants.size());
  for (const VectorPlacedShape& p : sheet.placed) {
    if (p.bounds.valid) ctx.used_width = std::max(ctx.used_width, p.bounds.max_x);
  }
  ctx.placed = placed_geometry(sheet);
  ctx.index_placed();
  const Budgets budgets = anchor_budgets(m);

  for (const RotationVariant& v : variants) {
    ctx.poll_cancel();
    ctx.variant = &v;
    const double o = axis_deviation(v.rotation);
    const double vw = v.bounds.valid ? v.bounds.max_x - v.bounds.min_x : 0.0;
    const double vh = v.bounds.valid ? v.bounds.max_y - v.bounds.min_y : 0.0;
    const double fw = config.sheet_width - vw;
    const double fl = config.max_length - vh;
    const double B = std::max(sheet.used_length, vh);
    ctx.baseline = B;
    double u = 0.0;
    double ly = fl;
    if (ctx.best.found) {
      const Candidate& best = ctx.best;
      u = axis_deviation(best.rotation);
      const double target = best.resulting_length - (o > u + kSame ? 0.03 + kSame : 0.0);
      const bool hopeless = (o > u + kSame && std::fabs(B - best.resulting_length) <= kSame) ||
                            target < B - kSame ||
                            (sheet.placed.empty() && best.resulting_length <= B + kSame && best.x <= kSame &&
                             best.y <= kSame && best.rotation <= v.rotation + kSame);
      if (hopeless) {
        ++counters.skipped_rotations;
        continue;
      }
      ly = std::min(target - vh, fl);
      if (ly < -1e-9) {
        ++counters.skipped_rotations;
        continue;
      }
    }

    // Stops a phase once rows at length L cannot beat the best any more.
    auto beyond_best = [&](double L) {
      if (!ctx.best.found) return false;
      const double rl = ctx.best.resulting_length;
      return (o >= u - kSame && L > rl + kSame) || (std::fabs(L - rl) <= kSame && o > u + kSame);
    };

    AnchorSet xs(fw <= kSame ? 0.0 : fw, std::isfinite(fw) && fw >= -1e-9);
    AnchorSet ys(fl <= kSame ? 0.0 : fl, std::isfinite(fl) && fl >= -1e-9);
    build_anchor_sets(ctx, v, xs, ys, budgets.cap);

    bool hit = false;
    bool hit_tight = false;
    std::uint64_t k = 0;
    for (double y : ys.values()) {
      ctx.poll_cancel();
      if (y > ly + 1e-9) break;
      if (beyond_best(std::max(sheet.used_length, y + vh))) break;
      bool budget_spent = false;
      for (double x : xs.values()) {
        ctx.poll_cancel();
        if (++k > budgets.anchors) {
          budget_spent = true;
          break;
        }
        ++counters.anchors;
        const int r = evaluate_position(ctx, x, y);
        hit = hit || r >= 1;
        hit_tight = hit_tight || r == 2;
      }
      if (budget_spent) break;
    }

    if (hit_tight || (ctx.best.found && ctx.best.resulting_length <= B + kSame &&
                      ctx.best.rotation <= v.rotation + kSame)) {
      if (tight(ctx)) {
        ++counters.grid_skips;
        continue;
      }
    }

    double row_limit = sheet.placed.empty() ? 0.0 : std::min(std::max(sheet.used_length + config.gap, 0.0), fl);
    if (hit && ctx.best.found && ctx.best.y < row_limit) row_limit = ctx.best.y;
    const std::vector<double> rows = scan_positions(row_limit, config.placement_step, n);
    const std::vector<double> cols = scan_positions(fw, config.placement_step, n);
    const bool same = std::fabs(o - u) <= kSame;
    k = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const double y = rows[r];
      ctx.poll_cancel();
      if (y > ly + 1e-9) break;
      const double L = std::max(sheet.used_length, y + vh);
      if (beyond_best(L)) break;
      if (ctx.best.found && std::fabs(L - ctx.best.resulting_length) <= kSame && same &&
          y > ctx.best.y + kSame) {
        break;
      }
      ++k;
      bool row_hit = false;
      bool ran_through = !cols.empty();
      for (double x : cols) {
        ctx.poll_cancel();
        if (k > m || (same && ctx.best.found && std::fabs(ctx.best.resulting_length - L) <= kSame &&
                      std::fabs(ctx.best.y - y) <= kSame && ctx.best.x < x - kSame)) {
          ran_through = false;
          break;
        }
        ++counters.grid;
        row_hit = evaluate_position(ctx, x, y) >= 1 || row_hit;
        ++k;
      }
      if (ran_through) --k;
      if (k > m) break;
      if (row_hit && (r + 1 == rows.size() || tight(ctx))) break;
    }
  }
  return ctx.best;
}

}  // namespace dtf::vector_nesting_detail
