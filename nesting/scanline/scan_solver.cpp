// The scan solver: bottom-left packing of prepared rotations on the coarse
// grid with a cache of forbidden-offset tables, the search over copy
// orders, compaction of the best packings on the fine grid, and the choice
// against the rectangle alternative.

#include <algorithm>
#include <cmath>
#include <random>

#include "nesting/contour/clipper_geometry.h"
#include "nesting/scanline/scanline_internal.h"

namespace dtf::scanline_detail {

namespace {

double bounds_width(const VectorBounds& b) { return b.valid ? b.max_x - b.min_x : 0.0; }
double bounds_height(const VectorBounds& b) { return b.valid ? b.max_y - b.min_y : 0.0; }

// One placed copy as an obstacle for the copy being packed: its table and
// the rows y of the moving copy at which the table has a row.
struct ActiveTable {
  std::shared_ptr<const ScanSolver::Obstacle> table;
  std::int64_t x = 0;
  std::int64_t row_origin = 0;  // y of the table's row 0
  std::int64_t first_y = 0;
  std::int64_t last_y = 0;
};

}  // namespace

std::pair<std::int64_t, double> scan_score(const ScanLayout& layout) {
  std::int64_t sheets = 0;
  for (const Placement& p : layout.placements) sheets = std::max<std::int64_t>(sheets, p.sheet + 1);
  return {sheets, layout.total_length};
}

ScanSolver::ScanSolver(const std::vector<ScanPart>& parts, double sheet_width, double max_length,
                       std::int32_t max_sheets, CancelQuery cancel, double cell)
    : parts_(parts),
      sheet_width_(sheet_width),
      max_length_(max_length),
      max_sheets_(max_sheets),
      cancel_(std::move(cancel)),
      cell_(cell) {}

std::shared_ptr<const ScanSolver::Obstacle> ScanSolver::obstacle(std::int32_t fixed_part, std::int32_t fixed_variant,
                                                                 std::int32_t moving_part,
                                                                 std::int32_t moving_variant) {
  const Key key{fixed_part, fixed_variant, moving_part, moving_variant};
  if (const auto it = cache_.find(key); it != cache_.end()) return it->second.table;
  auto table = std::make_shared<const Obstacle>(
      forbidden_offset_table(parts_.at(static_cast<std::size_t>(fixed_part)).variants.at(static_cast<std::size_t>(fixed_variant)).mask,
                             parts_.at(static_cast<std::size_t>(moving_part)).variants.at(static_cast<std::size_t>(moving_variant)).mask,
                             cancel_));
  ++tables_built_;
  const std::uint64_t bytes = obstacle_bytes(*table);
  if (bytes > kCacheBytes) return table;
  // First in, first out; a packing still holding an evicted table keeps it
  // alive through its shared pointer.
  while (cached_bytes_ + bytes > kCacheBytes && !order_.empty()) {
    const Key oldest = order_.front();
    order_.pop_front();
    if (const auto it = cache_.find(oldest); it != cache_.end()) {
      cached_bytes_ -= it->second.bytes;
      cache_.erase(it);
    }
  }
  cache_[key] = Entry{table, bytes};
  order_.push_back(key);
  cached_bytes_ += bytes;
  return table;
}

ScanLayout ScanSolver::pack(const std::vector<std::int32_t>& order, std::int32_t forced_variant,
                            std::int32_t parity) {
  ScanLayout layout;
  std::int32_t sheet = 0;
  double sheet_length = 0.0;
  std::size_t sheet_first = 0;
  std::vector<ActiveTable> tables;
  std::vector<std::size_t> active;
  SpanList merged;

  for (std::size_t copy = 0; copy < order.size();) {
    cancelled(cancel_);
    const std::int32_t part = order[copy];
    const ScanPart& p = parts_.at(static_cast<std::size_t>(part));
    double best_cost = 1e100;
    bool chosen = false;
    Placement choice;

    for (std::size_t vi = 0; vi < p.variants.size(); ++vi) {
      const auto v = static_cast<std::int32_t>(vi);
      if (forced_variant >= 0 && v != forced_variant && layout.placements.empty()) continue;
      if (parity >= 0 && v % 2 != parity) continue;
      const ScanVariant& variant = p.variants[vi];
      const double max_x_cells = std::floor((sheet_width_ - variant.width) / cell_);
      const double max_y_cells = std::floor((max_length_ - variant.height) / cell_);
      if (!(max_x_cells >= 0.0) || !(max_y_cells >= 0.0)) continue;
      const auto max_x = static_cast<std::int64_t>(std::min(max_x_cells, 2.0e9));
      const auto max_y = static_cast<std::int64_t>(std::min(max_y_cells, 2.0e9));

      // At and beyond the y limit no placed copy can be hit.
      tables.clear();
      std::int64_t y_limit = 0;
      for (std::size_t q = sheet_first; q < layout.placements.size(); ++q) {
        const Placement& placed = layout.placements[q];
        const ScanMask& fixed = parts_[static_cast<std::size_t>(placed.part)].variants[static_cast<std::size_t>(placed.variant)].mask;
        ActiveTable t;
        t.table = obstacle(placed.part, placed.variant, part, v);
        t.x = placed.x;
        t.row_origin = static_cast<std::int64_t>(placed.y) + t.table->first_relative_row;
        t.first_y = t.row_origin;
        t.last_y = t.row_origin + static_cast<std::int64_t>(t.table->rows.size()) - 1;
        if (!t.table->rows.empty()) tables.push_back(std::move(t));
        y_limit = std::max<std::int64_t>(y_limit, static_cast<std::int64_t>(fixed.first_row) + placed.y -
                                                      variant.mask.first_row +
                                                      static_cast<std::int64_t>(fixed.rows.size()));
      }
      y_limit = std::min(std::max<std::int64_t>(y_limit, 0), max_y);
      std::sort(tables.begin(), tables.end(),
                [](const ActiveTable& a, const ActiveTable& b) { return a.first_y < b.first_y; });
      active.clear();
      std::size_t next = 0;

      for (std::int64_t y = 0;; ++y) {
        if (y % 128 == 0) cancelled(cancel_);
        ++queries_;
        while (next < tables.size() && tables[next].first_y <= y) active.push_back(next++);
        std::erase_if(active, [&](std::size_t t) { return tables[t].last_y < y; });
        merged.clear();
        for (const std::size_t t : active) {
          const ActiveTable& a = tables[t];
          for (const ScanSpan& s : a.table->rows[static_cast<std::size_t>(y - a.row_origin)]) {
            const std::int64_t first = s.first + a.x;
            const std::int64_t last = s.last + a.x;
            if (last < 0 || first > max_x) continue;
            merged.push_back({static_cast<std::int32_t>(std::max<std::int64_t>(first, -1)),
                              static_cast<std::int32_t>(std::min<std::int64_t>(last, max_x + 1))});
          }
        }
        normalize_spans(merged);
        const std::int64_t x = first_free_from_zero(merged);
        if (x <= max_x) {
          const double bx = variant.bounds.valid ? variant.bounds.min_x : 0.0;
          const double by = variant.bounds.valid ? variant.bounds.min_y : 0.0;
          const double cost = (bx + static_cast<double>(x) * cell_) + 1000.0 * (by + static_cast<double>(y) * cell_) +
                              1000000.0 * std::max(sheet_length, variant.height + static_cast<double>(y) * cell_);
          if (cost < best_cost) {
            best_cost = cost;
            chosen = true;
            choice = {part, v, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), sheet};
          }
          break;
        }
        if (y >= y_limit) break;
      }
    }

    if (chosen) {
      const ScanVariant& variant = p.variants[static_cast<std::size_t>(choice.variant)];
      const double length = std::max(sheet_length, variant.height + choice.y * cell_);
      layout.total_length += length - sheet_length;
      sheet_length = length;
      layout.placements.push_back(choice);
      ++copy;
      continue;
    }
    if (layout.placements.size() == sheet_first || sheet + 1 >= max_sheets_) throw InfeasibleScanCandidate();
    ++sheet;
    sheet_first = layout.placements.size();
    sheet_length = 0.0;
  }
  return layout;
}

void refine_scan_layout(ScanLayout& layout, const std::vector<ScanPart>& parts, double gap, double coarse_cell,
                        double fine_cell, const CancelQuery& cancel) {
  struct Fine {
    ScanMask mask;
    ScanMask transposed;
  };
  std::map<std::pair<std::int32_t, std::int32_t>, Fine> fine;
  const double factor = coarse_cell / fine_cell;
  for (Placement& p : layout.placements) {
    cancelled(cancel);
    p.x = static_cast<std::int32_t>(std::round(p.x * factor));
    p.y = static_cast<std::int32_t>(std::round(p.y * factor));
    const std::pair<std::int32_t, std::int32_t> key{p.part, p.variant};
    if (fine.count(key)) continue;
    const ScanVariant& v = parts.at(static_cast<std::size_t>(p.part)).variants.at(static_cast<std::size_t>(p.variant));
    VectorPolygonList grown;
    for (const VectorPolygon& polygon : v.polygons) {
      grown.push_back(experimental_contour_clipper_offset_polygon(polygon, gap / 2.0 + 0.000001));
    }
    Fine f;
    f.mask = raster_mask(grown, fine_cell, cancel);
    f.transposed = transpose_mask(f.mask);
    fine.emplace(key, std::move(f));
  }
  auto fine_of = [&](const Placement& p) -> const Fine& { return fine.at({p.part, p.variant}); };

  // Each pass moves a copy to the first free coordinate from 0 along one
  // axis, so a copy can jump into any gap before it, not only slide.
  SpanList merged;
  auto pass = [&](bool along_y) {
    bool changed = false;
    for (std::size_t i = 0; i < layout.placements.size(); ++i) {
      cancelled(cancel);
      Placement& moving = layout.placements[i];
      merged.clear();
      for (std::size_t j = 0; j < layout.placements.size(); ++j) {
        const Placement& fixed = layout.placements[j];
        if (j == i || fixed.sheet != moving.sheet) continue;
        const SpanList slice =
            along_y ? obstacle_slice(fine_of(fixed).transposed, fine_of(moving).transposed, moving.x - fixed.x)
                    : obstacle_slice(fine_of(fixed).mask, fine_of(moving).mask, moving.y - fixed.y);
        const std::int32_t shift = along_y ? fixed.y : fixed.x;
        for (const ScanSpan& s : slice) merged.push_back({s.first + shift, s.last + shift});
      }
      normalize_spans(merged);
      const std::int64_t free = first_free_from_zero(merged);
      std::int32_t& coordinate = along_y ? moving.y : moving.x;
      if (free < coordinate) {
        coordinate = static_cast<std::int32_t>(free);
        changed = true;
      }
    }
    return changed;
  };
  for (int round = 0; round < 4; ++round) {
    const bool moved_y = pass(true);
    const bool moved_x = pass(false);
    if (!moved_y && !moved_x) break;
  }

  std::map<std::int32_t, double> lengths;
  for (const Placement& p : layout.placements) {
    const ScanVariant& v = parts[static_cast<std::size_t>(p.part)].variants[static_cast<std::size_t>(p.variant)];
    double& length = lengths[p.sheet];
    length = std::max(length, v.height + p.y * fine_cell);
  }
  layout.total_length = 0.0;
  for (const auto& [sheet, length] : lengths) layout.total_length += length;
}

namespace {

std::vector<ScanPart> prepare_parts(const ExperimentalContourBackendRequest& request, const CancelQuery& cancel) {
  std::vector<ScanPart> parts;
  parts.reserve(request.shapes.size());
  for (const VectorNestingShape& shape : request.shapes) {
    cancelled(cancel);
    ScanPart part;
    part.quantity = shape.quantity;
    const VectorPolygonList components = source_components(shape);
    for (const VectorPolygon& c : components) {
      const VectorPolygon clean = vector_nesting_detail::clean_polygon(c);
      if (clean.size() >= 3) part.area += std::fabs(vector_clean_polygon_signed_area(clean));
    }
    for (const double rotation : rotations_for(shape, request.config)) {
      part.variants.push_back(make_variant(components, shape.render_w, shape.render_h, rotation, request.config.gap,
                                           kCoarseCell, cancel));
    }
    parts.push_back(std::move(part));
  }
  return parts;
}

// The best packings, at most four, ordered by sheet count then total length;
// a packing that scores exactly like a kept one adds nothing.
class KeptLayouts {
 public:
  void offer(ScanLayout layout) {
    const auto score = scan_score(layout);
    for (const ScanLayout& k : kept_) {
      if (scan_score(k) == score) return;
    }
    kept_.push_back(std::move(layout));
    std::stable_sort(kept_.begin(), kept_.end(),
                     [](const ScanLayout& a, const ScanLayout& b) { return scan_score(a) < scan_score(b); });
    if (kept_.size() > 4) kept_.resize(4);
  }
  std::vector<ScanLayout>& layouts() { return kept_; }

 private:
  std::vector<ScanLayout> kept_;
};

VectorNestingResult materialize_layout(const ScanLayout& layout, const std::vector<ScanPart>& parts,
                                       const ExperimentalContourBackendRequest& request) {
  VectorNestingResult result;
  std::vector<std::int32_t> copies(parts.size(), 0);
  for (const Placement& p : layout.placements) {
    const auto part = static_cast<std::size_t>(p.part);
    const VectorNestingShape& shape = request.shapes.at(part);
    const ScanVariant& v = parts.at(part).variants.at(static_cast<std::size_t>(p.variant));
    const std::string identity = vector_nesting_detail::instance_id(shape.id, copies[part]++, shape.quantity);
    if (result.sheets.size() <= static_cast<std::size_t>(p.sheet)) result.sheets.resize(static_cast<std::size_t>(p.sheet) + 1);
    VectorSheet& sheet = result.sheets[static_cast<std::size_t>(p.sheet)];
    sheet.placed.push_back(materialize(shape, identity, v.rotation, p.x * kFineCell, p.y * kFineCell));
    sheet.used_length = std::max(sheet.used_length, sheet.placed.back().y + sheet.placed.back().height);
  }
  return result;
}

}  // namespace

VectorNestingResult solve_flat(const ExperimentalContourBackendRequest& request,
                               const ExperimentalContourBackendCallbacks& callbacks, bool thorough,
                               std::uint64_t& tables_built, std::uint64_t& queries) {
  const CancelQuery& cancel = callbacks.cancel;
  cancelled(cancel);
  const std::vector<ScanPart> parts = prepare_parts(request, cancel);
  const VectorNestingConfig& config = request.config;
  ScanSolver solver(parts, config.sheet_width, config.max_length, config.max_sheets, cancel);

  std::vector<std::int32_t> order;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    for (std::int32_t q = 0; q < parts[i].quantity; ++q) order.push_back(static_cast<std::int32_t>(i));
  }
  const bool single = request.shapes.size() == 1;
  const int attempts = single ? 1 : (thorough ? 48 : 12);
  std::mt19937 generator(config.random_seed.value_or(42U));

  KeptLayouts kept;
  auto try_pack = [&](std::int32_t forced, std::int32_t parity) {
    try {
      kept.offer(solver.pack(order, forced, parity));
    } catch (const InfeasibleScanCandidate&) {
    }
  };
  auto first_bounds = [&](std::int32_t part) {
    const ScanPart& p = parts[static_cast<std::size_t>(part)];
    return p.variants.empty() ? VectorBounds{} : p.variants.front().bounds;
  };
  using Key = std::function<double(std::int32_t)>;
  const Key keys[] = {
      [&](std::int32_t part) { return parts[static_cast<std::size_t>(part)].area; },
      [&](std::int32_t part) { return bounds_width(first_bounds(part)) * bounds_height(first_bounds(part)); },
      [&](std::int32_t part) { return std::max(bounds_width(first_bounds(part)), bounds_height(first_bounds(part))); },
      [&](std::int32_t part) { return bounds_height(first_bounds(part)); },
  };
  const std::size_t n = order.size();
  for (int k = 0; k < attempts; ++k) {
    cancelled(cancel);
    if (k < 4) {
      const Key& key = keys[k];
      std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) { return key(a) > key(b); });
    } else if (n > 0) {
      const std::uint32_t a = generator();
      const std::uint32_t b = generator();
      const std::uint32_t c = generator();
      const std::uint32_t d = generator();
      std::swap(order[a % n], order[b % n]);
      std::swap(order[c % n], order[d % n]);
    }
    try_pack(-1, -1);
    if (k == 0 && !order.empty()) {
      const std::size_t variants = parts[static_cast<std::size_t>(order.front())].variants.size();
      for (std::size_t v = 0; v < variants; ++v) {
        cancelled(cancel);
        try_pack(static_cast<std::int32_t>(v), -1);
      }
    }
  }
  // A single shape with four rotations may tile best with every copy in one
  // pair of opposite rotations.
  if (single && request.shapes.front().quantity >= 2 && parts.front().variants.size() == 4) {
    cancelled(cancel);
    try_pack(-1, 0);
    cancelled(cancel);
    try_pack(-1, 1);
  }

  VectorNestingResult best = rectangle_candidate(request, callbacks);
  for (ScanLayout& layout : kept.layouts()) {
    cancelled(cancel);
    refine_scan_layout(layout, parts, config.gap, kCoarseCell, kFineCell, cancel);
    VectorNestingResult candidate = materialize_layout(layout, parts, request);
    if (best.sheets.empty() || layout_beats(candidate, best)) best = std::move(candidate);
  }
  tables_built += solver.tables_built();
  queries += solver.queries();
  if (best.sheets.empty()) {
    throw std::runtime_error("Scanline nesting could not place all copies within the configured sheets.");
  }
  return best;
}

}  // namespace dtf::scanline_detail
