// Run-length scan masks: rasterising polygons onto square cells, the
// column-major transpose, forbidden offsets between two masks, and the
// prepared rotation of a shape.
//
// A mask marks every cell whose row band an edge passes through, plus the
// interior at the band's centre line (even-odd, per polygon), so it covers
// the closed polygon: two masks without a common cell hold polygons that do
// not touch. Grown by half the gap, non-overlapping masks keep the shapes
// at least the gap apart.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "nesting/contour/clipper_geometry.h"
#include "nesting/scanline/scanline_internal.h"

namespace dtf::scanline_detail {

namespace {

const char* const kTooLarge = "Scanline nesting geometry exceeds the preview resource profile.";

std::int32_t cell_of(double v, double cell) { return static_cast<std::int32_t>(std::floor(v / cell)); }

// Cells of `a` that `b` does not cover; both normalized.
SpanList difference(const SpanList& a, const SpanList& b) {
  SpanList out;
  std::size_t j = 0;
  for (const ScanSpan& s : a) {
    std::int64_t from = s.first;
    while (j < b.size() && b[j].last < from) ++j;
    std::size_t k = j;
    while (from <= s.last) {
      if (k >= b.size() || b[k].first > s.last) {
        out.push_back({static_cast<std::int32_t>(from), s.last});
        break;
      }
      if (b[k].first > from) out.push_back({static_cast<std::int32_t>(from), b[k].first - 1});
      from = static_cast<std::int64_t>(b[k].last) + 1;
      ++k;
    }
  }
  return out;
}

}  // namespace

void normalize_spans(SpanList& spans) {
  if (spans.size() < 2) return;
  std::sort(spans.begin(), spans.end(),
            [](const ScanSpan& a, const ScanSpan& b) { return a.first != b.first ? a.first < b.first : a.last < b.last; });
  std::size_t n = 0;
  for (const ScanSpan& s : spans) {
    if (n > 0 && static_cast<std::int64_t>(s.first) <= static_cast<std::int64_t>(spans[n - 1].last) + 1) {
      spans[n - 1].last = std::max(spans[n - 1].last, s.last);
    } else {
      spans[n++] = s;
    }
  }
  spans.resize(n);
}

void insert_span(SpanList& spans, ScanSpan span) {
  // The first span that overlaps or touches the new one, or the place to
  // put it; most insertions while building a table land inside a span
  // already there.
  const auto touches_or_after = std::lower_bound(
      spans.begin(), spans.end(), span,
      [](const ScanSpan& s, const ScanSpan& v) { return static_cast<std::int64_t>(s.last) + 1 < v.first; });
  if (touches_or_after == spans.end() || static_cast<std::int64_t>(touches_or_after->first) > static_cast<std::int64_t>(span.last) + 1) {
    spans.insert(touches_or_after, span);
    return;
  }
  ScanSpan& merged = *touches_or_after;
  merged.first = std::min(merged.first, span.first);
  std::int32_t last = std::max(merged.last, span.last);
  auto next = touches_or_after + 1;
  while (next != spans.end() && static_cast<std::int64_t>(next->first) <= static_cast<std::int64_t>(last) + 1) {
    last = std::max(last, next->last);
    ++next;
  }
  merged.last = last;
  spans.erase(touches_or_after + 1, next);
}

std::int64_t first_free_from_zero(const SpanList& normalized) {
  std::int64_t x = 0;
  for (const ScanSpan& s : normalized) {
    if (s.first > x) break;
    x = std::max<std::int64_t>(x, static_cast<std::int64_t>(s.last) + 1);
  }
  return x;
}

ScanMask raster_mask(const VectorPolygonList& polygons, double cell, const CancelQuery& cancel) {
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = min_x;
  double max_x = -min_x;
  double max_y = -min_x;
  bool any = false;
  for (const VectorPolygon& polygon : polygons) {
    for (const VectorPoint& p : polygon) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) throw std::runtime_error(kTooLarge);
      any = true;
      min_x = std::min(min_x, p.x);
      min_y = std::min(min_y, p.y);
      max_x = std::max(max_x, p.x);
      max_y = std::max(max_y, p.y);
    }
  }
  if (!any || !std::isfinite(min_x) || !std::isfinite(min_y) || !std::isfinite(max_x) || !std::isfinite(max_y) ||
      !(cell > 0.0) || (max_x - min_x) / cell > 20000.0 || (max_y - min_y) / cell > 20000.0 ||
      std::max(std::fabs(min_x), std::fabs(min_y)) / cell > 10000000.0) {
    throw std::runtime_error(kTooLarge);
  }

  ScanMask mask;
  mask.first_row = cell_of(min_y, cell);
  const auto last_row = static_cast<std::int32_t>(std::ceil(max_y / cell));
  mask.rows.resize(static_cast<std::size_t>(std::max(0, last_row - mask.first_row)));
  std::vector<double> crossings;
  for (std::size_t k = 0; k < mask.rows.size(); ++k) {
    if (k % 64 == 0) cancelled(cancel);
    const double g = cell * (mask.first_row + static_cast<double>(k));
    const double t = g + cell;
    const double centre = 0.5 * (g + t);
    SpanList& row = mask.rows[k];
    for (const VectorPolygon& polygon : polygons) {
      crossings.clear();
      const std::size_t n = polygon.size();
      for (std::size_t i = 0; i < n; ++i) {
        const VectorPoint a = polygon[i];
        const VectorPoint b = polygon[(i + 1) % n];
        if ((a.y > centre) != (b.y > centre)) crossings.push_back(a.x + (centre - a.y) * (b.x - a.x) / (b.y - a.y));
        if (std::max(a.y, b.y) < g || std::min(a.y, b.y) > t) continue;
        if (a.y == b.y) {
          row.push_back({cell_of(std::min(a.x, b.x), cell), cell_of(std::max(a.x, b.x), cell)});
          continue;
        }
        auto x_at = [&](double y) {
          const double s = std::clamp((y - a.y) / (b.y - a.y), 0.0, 1.0);
          return a.x + s * (b.x - a.x);
        };
        const double xg = x_at(g);
        const double xt = x_at(t);
        row.push_back({cell_of(std::min(xg, xt), cell), cell_of(std::max(xg, xt), cell)});
      }
      if (crossings.size() % 2 != 0) throw std::runtime_error("Scanline parity failure");
      std::sort(crossings.begin(), crossings.end());
      for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
        row.push_back({cell_of(crossings[i], cell), cell_of(crossings[i + 1], cell)});
      }
    }
    normalize_spans(row);
  }
  return mask;
}

// Runs of each column, found from the cells that change between one row
// and the next, so the cost follows the outline rather than the area.
ScanMask transpose_mask(const ScanMask& mask) {
  std::int32_t min_cell = std::numeric_limits<std::int32_t>::max();
  std::int32_t max_cell = std::numeric_limits<std::int32_t>::min();
  for (const SpanList& row : mask.rows) {
    if (row.empty()) continue;
    min_cell = std::min(min_cell, row.front().first);
    max_cell = std::max(max_cell, row.back().last);
  }
  ScanMask out;
  if (min_cell > max_cell) return out;
  out.first_row = min_cell;
  out.rows.resize(static_cast<std::size_t>(static_cast<std::int64_t>(max_cell) - min_cell + 1));
  std::vector<std::int32_t> open(out.rows.size(), 0);
  const SpanList none;
  const SpanList* previous = &none;
  auto close = [&](const SpanList& ended, std::int32_t last_row) {
    for (const ScanSpan& s : ended) {
      for (std::int32_t c = s.first; c <= s.last; ++c) {
        const auto column = static_cast<std::size_t>(c - min_cell);
        out.rows[column].push_back({open[column], last_row});
      }
    }
  };
  for (std::size_t k = 0; k < mask.rows.size(); ++k) {
    const std::int32_t row = mask.first_row + static_cast<std::int32_t>(k);
    const SpanList& current = mask.rows[k];
    for (const ScanSpan& s : difference(current, *previous)) {
      for (std::int32_t c = s.first; c <= s.last; ++c) open[static_cast<std::size_t>(c - min_cell)] = row;
    }
    close(difference(*previous, current), row - 1);
    previous = &current;
  }
  close(*previous, mask.first_row + static_cast<std::int32_t>(mask.rows.size()) - 1);
  return out;
}

SpanList obstacle_slice(const ScanMask& fixed, const ScanMask& moving, std::int32_t row_offset) {
  SpanList out;
  // Row i of `fixed` meets row i + shift of `moving`; only the rows where
  // both exist are visited.
  const std::int64_t shift = static_cast<std::int64_t>(fixed.first_row) - row_offset - moving.first_row;
  const std::int64_t from = std::max<std::int64_t>(0, -shift);
  const std::int64_t to = std::min<std::int64_t>(static_cast<std::int64_t>(fixed.rows.size()),
                                                 static_cast<std::int64_t>(moving.rows.size()) - shift);
  for (std::int64_t i = from; i < to; ++i) {
    for (const ScanSpan& a : fixed.rows[static_cast<std::size_t>(i)]) {
      for (const ScanSpan& b : moving.rows[static_cast<std::size_t>(i + shift)]) out.push_back({a.first - b.last, a.last - b.first});
    }
  }
  normalize_spans(out);
  return out;
}

ScanSolver::Obstacle forbidden_offset_table(const ScanMask& fixed, const ScanMask& moving, const CancelQuery& cancel) {
  ScanSolver::Obstacle table;
  const auto nf = static_cast<std::int32_t>(fixed.rows.size());
  const auto nv = static_cast<std::int32_t>(moving.rows.size());
  if (nf == 0 || nv == 0) return table;
  table.first_relative_row = fixed.first_row - moving.first_row - nv + 1;
  table.rows.resize(static_cast<std::size_t>(nf + nv - 1));
  for (std::int32_t i = 0; i < nf; ++i) {
    if (i % 32 == 0) cancelled(cancel);
    for (const ScanSpan& a : fixed.rows[static_cast<std::size_t>(i)]) {
      for (std::int32_t j = 0; j < nv; ++j) {
        SpanList& row = table.rows[static_cast<std::size_t>(i - j + nv - 1)];
        for (const ScanSpan& b : moving.rows[static_cast<std::size_t>(j)]) insert_span(row, {a.first - b.last, a.last - b.first});
      }
    }
  }
  return table;
}

std::uint64_t obstacle_bytes(const ScanSolver::Obstacle& table) {
  std::uint64_t bytes = 32 + 24 * static_cast<std::uint64_t>(table.rows.capacity());
  for (const SpanList& row : table.rows) bytes += 8 * static_cast<std::uint64_t>(row.capacity());
  return bytes;
}

ScanVariant make_variant(VectorPolygonList polygons, double render_width, double render_height, double rotation,
                         double gap, double cell, const CancelQuery& cancel) {
  // Quarter turns come out exact.
  auto snap = [](double v) {
    const double whole = std::round(v);
    return std::fabs(v - whole) <= 1e-12 ? whole : v;
  };
  const double radians = rotation * std::numbers::pi / 180.0;
  const double c = snap(std::cos(radians));
  const double s = snap(std::sin(radians));
  const VectorPoint corners[] = {{0, 0}, {render_width, 0}, {render_width, render_height}, {0, render_height}};
  double mx = std::numeric_limits<double>::infinity();
  double my = mx;
  double hx = -mx;
  double hy = -mx;
  for (const VectorPoint& p : corners) {
    const double x = p.x * c - p.y * s;
    const double y = p.x * s + p.y * c;
    mx = std::min(mx, x);
    my = std::min(my, y);
    hx = std::max(hx, x);
    hy = std::max(hy, y);
  }
  ScanVariant v;
  v.rotation = rotation;
  v.width = hx - mx;
  v.height = hy - my;
  for (VectorPolygon& polygon : polygons) {
    for (VectorPoint& p : polygon) p = {p.x * c - p.y * s - mx, p.x * s + p.y * c - my};
  }
  v.bounds = all_bounds(polygons);
  VectorPolygonList grown;
  grown.reserve(polygons.size());
  for (const VectorPolygon& polygon : polygons) {
    grown.push_back(experimental_contour_clipper_offset_polygon(polygon, gap / 2.0 + 0.000001));
  }
  v.mask = raster_mask(grown, cell, cancel);
  v.polygons = std::move(polygons);
  return v;
}

}  // namespace dtf::scanline_detail
