#include <algorithm>
#include <cmath>

#include "nesting/contour/placement/row_analysis_internal.h"

namespace dtf::contour_placement_detail {

namespace {

// The row whose key is nearest to y within tol; on equal distance the later
// row wins. -1 when none is that near.
template <typename Row>
std::ptrdiff_t nearest_row(const std::vector<Row>& rows, double y, double tol) {
  std::ptrdiff_t best = -1;
  double best_distance = tol;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double d = std::fabs(y - rows[i].y);
    if (d <= best_distance) {
      best_distance = d;
      best = static_cast<std::ptrdiff_t>(i);
    }
  }
  return best;
}

// Row keys are pairwise more than the tolerance apart, so sorting by key
// alone fixes the order.
template <typename Row>
void sort_by_y(std::vector<Row>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.y < b.y; });
}

double free_width(double width, const PlacementRepeatedRow& row) {
  return std::max(width - std::max(row.max_x - row.min_x, 0.0), 0.0);
}

bool finite_extent(const PlacementRepeatedRow& row) { return std::isfinite(row.min_x) && std::isfinite(row.max_x); }

}  // namespace

double placement_row_tolerance(double t) {
  const double widened = 1.5 * t;
  return widened > 0.05 ? widened : 0.05;  // NaN gives 0.05
}

std::vector<PlacementRepeatedRow> placement_repeated_rows(const std::vector<PlacementLocalPlacement>& placements,
                                                          double row_tolerance) {
  const double tol = placement_row_tolerance(row_tolerance);
  std::vector<PlacementRepeatedRow> rows;
  for (const PlacementLocalPlacement& p : placements) {
    const VectorBounds frame = placement_instance_frame(p);
    if (!frame.valid) continue;
    const std::ptrdiff_t r = nearest_row(rows, frame.min_y, tol);
    if (r < 0) {
      rows.push_back({frame.min_y, frame.min_x, frame.max_x, 1});
      continue;
    }
    PlacementRepeatedRow& row = rows[static_cast<std::size_t>(r)];
    row.min_x = std::min(row.min_x, frame.min_x);
    row.max_x = std::max(row.max_x, frame.max_x);
    ++row.count;
  }
  sort_by_y(rows);
  return rows;
}

std::vector<PlacementRowGroup> placement_row_groups_for_sheet(const PlacementLocalSheet& sheet, double row_tolerance) {
  const double tol = placement_row_tolerance(row_tolerance);
  std::vector<PlacementRowGroup> groups;
  for (std::size_t i = 0; i < sheet.placements.size(); ++i) {
    const VectorBounds frame = placement_instance_frame(sheet.placements[i]);
    if (!frame.valid) continue;
    const std::ptrdiff_t g = nearest_row(groups, frame.min_y, tol);
    if (g < 0) {
      groups.push_back({frame.min_y, {i}});
    } else {
      groups[static_cast<std::size_t>(g)].members.push_back(i);
    }
  }
  sort_by_y(groups);
  return groups;
}

PlacementRepeatedCompactnessMetrics placement_repeated_sheet_compactness_metrics(const PlacementLocalSheet& sheet,
                                                                                 const VectorBounds& sheet_bounds,
                                                                                 double bin_area, double bin_width,
                                                                                 double row_tolerance) {
  PlacementRepeatedCompactnessMetrics m;
  const double a = bin_area;
  const double w = bin_width;
  if (!(a > 1e-9) || !(w > 1e-9) || sheet.placements.empty()) return m;

  m.empty_strip = std::max(w * std::max(sheet.used_length, 0.0) - sheet.placed_area, 0.0);
  if (sheet.polygon_envelope.valid) {
    const VectorBounds& e = sheet.polygon_envelope;
    m.envelope_empty = std::max((e.max_x - e.min_x) * (e.max_y - e.min_y) - sheet.placed_area, 0.0);
  }
  const std::vector<PlacementRepeatedRow> rows = placement_repeated_rows(sheet.placements, row_tolerance);
  if (sheet_bounds.valid) {
    for (const PlacementRepeatedRow& row : rows) {
      if (std::isfinite(row.min_x)) m.row_left_gap += std::max(row.min_x - sheet_bounds.min_x, 0.0);
    }
  }
  m.rows = rows.size();
  for (const PlacementRepeatedRow& row : rows) {
    if (finite_extent(row)) m.row_slack += free_width(w, row);
  }
  if (rows.size() >= 2 && finite_extent(rows.back())) m.sparse_last_row_slack = free_width(w, rows.back());

  // Neighbours whose boxes overlap sit in each other's concavities.
  const std::vector<PlacementLocalPlacement>& ps = sheet.placements;
  for (std::size_t i = 0; i < ps.size(); ++i) {
    const VectorBounds& bi = ps[i].polygon_bounds;
    if (!bi.valid) continue;
    for (std::size_t j = i + 1; j < ps.size(); ++j) {
      const VectorBounds& bj = ps[j].polygon_bounds;
      if (!bj.valid) continue;
      const double ow = std::min(bi.max_x, bj.max_x) - std::max(bi.min_x, bj.min_x);
      const double oh = std::min(bi.max_y, bj.max_y) - std::max(bi.min_y, bj.min_y);
      if (oh > 1e-9 && ow > 1e-9) m.interlock += ow * oh;
    }
  }

  m.adjustment = std::fma(0.015, m.empty_strip, 0.03 * m.envelope_empty) / a;
  m.adjustment += (w * m.row_left_gap * 0.02) / a;
  m.adjustment -= std::min(0.03 * m.interlock / a, 0.004);
  return m;
}

void placement_accept_repeated_template_candidate(PlacementRepeatedRowTemplateResult& best,
                                                  PlacementRepeatedRowTemplateResult candidate, double bin_width,
                                                  const VectorBounds& sheet_bounds, double bin_area,
                                                  double row_tolerance) {
  if (candidate.sheets.empty()) return;
  PlacementRepeatedRowTemplateResult& c = candidate;
  c.height = c.sheets.front().used_length;
  c.baseline_height = best.baseline_height;
  double base = 1.0;
  if (c.height > 1e-9) base = c.height / bin_width + 1.0;
  c.metrics = placement_repeated_sheet_compactness_metrics(c.sheets.front(), sheet_bounds, bin_area, bin_width,
                                                           row_tolerance);
  c.base_fitness = c.metrics.adjustment + base;
  c.fitness = 2.0 * static_cast<double>(c.unplaced.size()) + c.base_fitness;
  c.has_result = true;

  const bool replaces =
      !best.has_result || c.fitness + 1e-9 < best.fitness ||
      (std::fabs(c.fitness - best.fitness) < 1e-9 && c.height < best.height - 1e-9) ||
      (c.unplaced.size() <= best.unplaced.size() && c.metrics.rows <= best.metrics.rows + 1 &&
       c.height + std::max(0.01 * bin_width, 0.08) < best.height);
  if (!replaces) return;
  const double kept_baseline = best.baseline_height;
  best = std::move(c);
  best.baseline_height = kept_baseline;
}

}  // namespace dtf::contour_placement_detail
