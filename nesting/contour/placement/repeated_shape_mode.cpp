// Layouts of many copies of one artwork: finished sheets have their
// incomplete rows pulled left, and after the normal layout a row-template
// layout (copies in regular rows, or in the slots of the densest row the
// normal layout found) competes with it.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "nesting/contour/placement/repeated_shape_mode_internal.h"
#include "nesting/contour/placement/row_template_internal.h"
#include "nesting/contour/trace_line_internal.h"

namespace dtf::contour_placement_detail {

using contour_trace_detail::contour_whole_ms_since;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTol = kVectorCoordinateTolerance;
constexpr double kMinimumMove = 0.002;
constexpr std::size_t kMaxNotes = 8;

bool inside_box(const VectorBounds& box, const VectorBounds& sheet) {
  return box.valid && box.min_x >= sheet.min_x - kTol && box.min_y >= sheet.min_y - kTol &&
         box.max_x <= sheet.max_x + kTol && box.max_y <= sheet.max_y + kTol;
}

double scan_step(double w, double h) { return std::clamp(std::max(w, h) / 48.0, 0.01, 0.12); }

// ---------------------------------------------------------------------------
// Row left-compaction.

// The member at (x, y): its frame on the sheet and no closer than the
// spacing to any other placement.
bool member_fits(const PlacementLocalSheet& sheet, std::size_t member, const PlacementWorkPart& part,
                 const VectorBounds& bin, double spacing, double x, double y) {
  if (!inside_box(placement_part_frame(part, x, y), bin)) return false;
  const VectorPolygonList components = placement_translate_polygon_list(part.rotated_components, x, y);
  VectorPolygon moved;
  moved.reserve(part.rotated_polygon.size());
  for (const VectorPoint& q : part.rotated_polygon) moved.push_back({q.x + x, q.y + y});
  const VectorBounds box = vector_polygon_bounds(moved);
  for (std::size_t i = 0; i < sheet.placements.size(); ++i) {
    if (i == member) continue;
    const PlacementLocalPlacement& other = sheet.placements[i];
    if (placement_components_conflict_with_gap(other.components, other.polygon_bounds, components, box, spacing)) {
      return false;
    }
  }
  return true;
}

// Moves one member of an incomplete row as far left as it fits between
// `limit` and its place; true when it moved.
bool compact_member(PlacementLocalSheet& sheet, std::size_t member, const std::vector<PlacementWorkPart>& parts,
                    const VectorBounds& bin, double spacing, double cursor) {
  const PlacementLocalPlacement& placement = sheet.placements[member];
  const VectorBounds frame = placement_instance_frame(placement);
  const double l0 = frame.min_x;
  const double top = frame.min_y;
  if (placement.part >= parts.size()) return false;
  const PlacementWorkPart& part = parts[placement.part];
  const VectorBounds origin = placement_origin_frame(part);
  if (!origin.valid) return false;
  const double w = origin.max_x - origin.min_x;
  const double h = origin.max_y - origin.min_y;
  const double limit = std::max(cursor, bin.min_x);
  const double end = std::min(l0, bin.max_x - w);
  if (end < limit - kTol) return false;

  auto fits_at = [&](double left, double& x, double& y) {
    VectorBounds render;
    return placement_row_template_position_for_left(part, left, top, x, y, render) &&
           member_fits(sheet, member, part, bin, spacing, x, y);
  };
  const double step = scan_step(w, h);
  bool blocked_seen = false;
  double blocked = 0.0;
  bool found = false;
  double fit_left = 0.0;
  double fx = 0.0;
  double fy = 0.0;
  for (std::uint64_t i = 0;; ++i) {
    const double left = limit + static_cast<double>(i) * step;
    if (!(left <= end + kTol)) break;
    double x = 0.0;
    double y = 0.0;
    VectorBounds render;
    if (!placement_row_template_position_for_left(part, left, top, x, y, render)) continue;
    if (!member_fits(sheet, member, part, bin, spacing, x, y)) {
      blocked_seen = true;
      blocked = left;
      continue;
    }
    found = true;
    fit_left = left;
    fx = x;
    fy = y;
    break;
  }
  if (!found || !(fit_left < l0 - kMinimumMove)) return false;
  if (blocked_seen && fit_left - blocked > kMinimumMove) {
    double lo = blocked;
    for (int k = 0; k < 10; ++k) {
      const double mid = (lo + fit_left) * 0.5;
      double x = 0.0;
      double y = 0.0;
      if (fits_at(mid, x, y)) {
        fit_left = mid;
        fx = x;
        fy = y;
      } else {
        lo = mid;
      }
    }
  }
  sheet.placements[member] = placement_make_local_placement(part, placement.part, fx, fy);
  return true;
}

// ---------------------------------------------------------------------------
// Row-template trial.

// Sequential rows: each part at the leftmost spot of the current row, a new
// row below when the current one is full.
struct RowCursor {
  double top = 0.0;
  double height = 0.0;
  std::uint64_t in_row = 0;
  std::uint64_t closed_rows = 0;
  std::uint64_t capacity = 0;
};

// False when cancelled.
bool place_in_rows(PlacementLocalSheet& sheet, const std::vector<PlacementWorkPart>& parts,
                   const std::vector<std::uint64_t>& indices, const VectorBounds& bin, double s, RowCursor& row,
                   std::vector<std::uint64_t>& unplaced, const std::function<bool()>& cancel) {
  for (const std::uint64_t k : indices) {
    if (cancel && cancel()) return false;
    const PlacementWorkPart& part = parts[k];
    double x = 0.0;
    double y = 0.0;
    VectorBounds render;
    bool found = placement_row_template_find_position(sheet, part, bin, row.top, x, y, render);
    if (!found && row.in_row > 0) {
      row.top += std::max(row.height, 0.0) + s;
      row.capacity = std::max(row.capacity, row.in_row);
      ++row.closed_rows;
      row.height = 0.0;
      row.in_row = 0;
      found = placement_row_template_find_position(sheet, part, bin, row.top, x, y, render);
    }
    if (!found) {
      unplaced.push_back(k);
      row.in_row = 0;
      continue;
    }
    PlacementLocalPlacement placed = placement_make_local_placement(part, k, x, y);
    const VectorBounds frame = placement_instance_frame(placed);
    row.height = std::max(row.height, frame.valid ? frame.max_y - frame.min_y : part.render_height);
    placement_add_to_sheet(sheet, std::move(placed), part.area);
    ++row.in_row;
  }
  return true;
}

double largest_frame_bottom(const PlacementLocalSheet& sheet) {
  double used = 0.0;
  for (const PlacementLocalPlacement& p : sheet.placements) {
    const VectorBounds frame = placement_instance_frame(p);
    if (frame.valid) used = std::max(used, frame.max_y);
  }
  return used;
}

// Compacts the rows up, measures the length and hands the layout over.
void finish_template_candidate(PlacementRepeatedRowTemplateResult& best, PlacementLocalSheet sheet,
                               std::vector<std::uint64_t> unplaced, std::uint64_t capacity, std::uint64_t rows,
                               const std::vector<PlacementWorkPart>& parts, const PlacementSheetSetup& setup,
                               double spacing) {
  placement_compact_repeated_template_rows_up(sheet, parts, setup.bin_box);
  sheet.used_length = largest_frame_bottom(sheet);
  PlacementRepeatedRowTemplateResult candidate;
  candidate.sheets.push_back(std::move(sheet));
  candidate.unplaced = std::move(unplaced);
  candidate.capacity = capacity;
  candidate.template_rows = rows;
  placement_accept_repeated_template_candidate(best, std::move(candidate), setup.true_width, setup.bin_box,
                                               setup.bin_area, spacing);
}

struct RowPattern {
  std::vector<PlacementRepeatedRowPatternSlot> slots;
  double width = 0.0;
  double height = 0.0;
};

// The normal layout's row with the most members (the narrowest among
// equals), as slots relative to the row's corner.
bool learn_row_pattern(const std::vector<PlacementLocalSheet>& sheets, double spacing, RowPattern& pattern) {
  bool have = false;
  std::size_t best_count = 0;
  VectorBounds best_union;
  std::vector<std::pair<const PlacementLocalPlacement*, VectorBounds>> best_members;
  for (const PlacementLocalSheet& sheet : sheets) {
    for (const PlacementRowGroup& group : placement_row_groups_for_sheet(sheet, spacing)) {
      if (group.members.size() < 2) continue;
      std::vector<std::pair<const PlacementLocalPlacement*, VectorBounds>> members;
      VectorBounds all;
      for (const std::uint64_t m : group.members) {
        if (m >= sheet.placements.size()) continue;
        const VectorBounds frame = placement_instance_frame(sheet.placements[m]);
        if (!frame.valid) continue;
        members.emplace_back(&sheet.placements[m], frame);
        placement_widen_envelope(all, frame);
      }
      if (members.size() < 2) continue;
      const double width = all.max_x - all.min_x;
      const bool better = !have || members.size() > best_count ||
                          (members.size() == best_count && width < (best_union.max_x - best_union.min_x) - kTol);
      if (!better) continue;
      have = true;
      best_count = members.size();
      best_union = all;
      best_members = std::move(members);
    }
  }
  if (!have || !(best_union.max_y - best_union.min_y > 0.0)) return false;
  std::stable_sort(best_members.begin(), best_members.end(),
                   [](const auto& a, const auto& b) { return a.second.min_x < b.second.min_x; });
  pattern.width = best_union.max_x - best_union.min_x;
  pattern.height = best_union.max_y - best_union.min_y;
  for (const auto& [placed, frame] : best_members) {
    pattern.slots.push_back({frame.min_x - best_union.min_x, frame.min_y - best_union.min_y, frame.max_x - frame.min_x,
                             frame.max_y - frame.min_y, placed->rotation});
  }
  return pattern.slots.size() >= 2;
}

// An odd row alternating between r and r + 180 gets a half-turned twin, so
// that a second row can interlock with the first.
bool half_turn_phase(const RowPattern& pattern, const std::vector<PlacementWorkPart>& parts,
                     std::vector<PlacementRepeatedRowPatternSlot>& phase) {
  const std::size_t n = pattern.slots.size();
  if (n < 3 || n % 2 == 0 || !(pattern.width > kTol) || !(pattern.height > kTol)) return false;
  const double r = pattern.slots.front().rotation;
  for (std::size_t k = 0; k < n; ++k) {
    if (!placement_same_turn(pattern.slots[k].rotation, r + 180.0 * static_cast<double>(k % 2))) return false;
  }
  for (const PlacementRepeatedRowPatternSlot& slot : pattern.slots) {
    if (!(slot.width > kTol) || !(slot.height > kTol)) return false;
    const double turned = std::fmod(slot.rotation + 180.0, 360.0);
    const bool available = std::any_of(parts.begin(), parts.end(), [&](const PlacementWorkPart& part) {
      return placement_same_turn(part.rotation, turned);
    });
    if (!available) return false;
  }
  for (const PlacementRepeatedRowPatternSlot& slot : pattern.slots) {
    PlacementRepeatedRowPatternSlot t = slot;
    t.dx = pattern.width - slot.dx - slot.width;
    t.dy = pattern.height - slot.dy - slot.height;
    t.rotation = std::fmod(slot.rotation + 180.0, 360.0);
    if (std::fabs(t.dx) <= kTol) t.dx = 0.0;
    if (std::fabs(t.dy) <= kTol) t.dy = 0.0;
    phase.push_back(t);
  }
  std::stable_sort(phase.begin(), phase.end(), [](const auto& a, const auto& b) {
    if (a.dx != b.dx) return a.dx < b.dx;
    return a.dy < b.dy;
  });
  return true;
}

std::vector<std::uint64_t> unused_parts(const std::vector<bool>& used) {
  std::vector<std::uint64_t> out;
  for (std::size_t k = 0; k < used.size(); ++k) {
    if (!used[k]) out.push_back(k);
  }
  return out;
}

// Only copies of one outline make rows of one pitch.
bool template_applies(const std::vector<PlacementWorkPart>& parts, const PlacementSheetSetup& setup) {
  if (parts.size() < 6 || !(setup.true_width > kTol) || !(setup.bin_area > kTol) || !setup.bin_box.valid) return false;
  auto source_key = [](const PlacementWorkPart& p) -> const std::string& { return p.source.empty() ? p.id : p.source; };
  const PlacementWorkPart& first = parts.front();
  for (const PlacementWorkPart& p : parts) {
    if (source_key(p) != source_key(first) || p.polygon.size() != first.polygon.size()) return false;
    for (std::size_t i = 0; i < p.polygon.size(); ++i) {
      if (p.polygon[i].x != first.polygon[i].x || p.polygon[i].y != first.polygon[i].y) return false;
    }
  }
  return true;
}

}  // namespace

void placement_repeated_row_left_compaction(PlacementLocalSheet& sheet, const std::vector<PlacementWorkPart>& parts,
                                            const VectorBounds& bin_box, double spacing,
                                            ExperimentalContourPlacementWorkerDiagnostics& d) {
  const Clock::time_point start = Clock::now();
  d.repeated_row_compaction_measured = true;
  std::uint64_t moves = 0;
  if (sheet.placements.size() >= 2 && bin_box.valid) {
    const std::vector<PlacementRowGroup> groups = placement_row_groups_for_sheet(sheet, spacing);
    std::size_t largest = 0;
    for (const PlacementRowGroup& g : groups) largest = std::max(largest, g.members.size());
    for (const PlacementRowGroup& group : groups) {
      // Only incomplete rows move.
      if (group.members.size() < 2 || group.members.size() >= largest) continue;
      std::vector<std::uint64_t> members = group.members;
      std::stable_sort(members.begin(), members.end(), [&](std::uint64_t a, std::uint64_t b) {
        return placement_instance_frame(sheet.placements[a]).min_x <
               placement_instance_frame(sheet.placements[b]).min_x;
      });
      double cursor = bin_box.min_x;
      for (const std::uint64_t m : members) {
        if (!placement_instance_frame(sheet.placements[m]).valid) continue;
        if (compact_member(sheet, m, parts, bin_box, spacing, cursor)) ++moves;
        cursor = std::max(cursor, placement_instance_frame(sheet.placements[m]).min_x);
      }
    }
    if (moves > 0) placement_recompute_local_sheet(sheet, parts);
  }
  d.repeated_row_compaction_moves += moves;
  d.repeated_row_compaction_ms += contour_whole_ms_since(start);
  if (moves > 0 && d.notes.size() < kMaxNotes) {
    d.notes.push_back("Repeated row left-compaction moved " + std::to_string(moves) + " placement(s).");
  }
}

PlacementRepeatedRowTemplateResult placement_build_repeated_row_template(
    const std::vector<PlacementLocalSheet>& normal_sheets, const std::vector<PlacementWorkPart>& parts,
    const PlacementSheetSetup& setup, double spacing, double baseline_height, const std::function<bool()>& cancel,
    bool& cancelled) {
  cancelled = false;
  auto fires = [&]() { return cancelled = cancelled || (cancel && cancel()); };
  PlacementRepeatedRowTemplateResult best;
  best.baseline_height = baseline_height;
  if (!template_applies(parts, setup)) return best;
  const VectorBounds& bin = setup.bin_box;
  const double s = std::max(spacing, 0.0);
  const std::uint64_t v = parts.size();

  // Sequential rows.
  {
    PlacementLocalSheet sheet;
    RowCursor row;
    row.top = bin.min_y;
    std::vector<std::uint64_t> all(v);
    for (std::uint64_t k = 0; k < v; ++k) all[k] = k;
    std::vector<std::uint64_t> unplaced;
    if (!place_in_rows(sheet, parts, all, bin, s, row, unplaced, cancel)) {
      cancelled = true;
      return best;
    }
    if (!sheet.placements.empty()) {
      const std::uint64_t rows = row.closed_rows + (row.in_row > 0 ? 1 : 0);
      finish_template_candidate(best, std::move(sheet), std::move(unplaced), std::max(row.capacity, row.in_row), rows,
                                parts, setup, spacing);
    }
  }

  RowPattern pattern;
  if (!learn_row_pattern(normal_sheets, spacing, pattern)) return best;
  std::vector<PlacementRepeatedRowPatternSlot> phase;
  const bool has_phase = half_turn_phase(pattern, parts, phase);
  const std::uint64_t slot_count = pattern.slots.size();
  const double p0 = pattern.height + s;
  const double p_last = p0 + std::max(3.0 * s, 0.35 * pattern.height) + kTol;
  const double p_step = std::clamp(pattern.height / 24.0, 0.01, 0.1);
  std::vector<double> pitches;
  for (std::uint64_t i = 0;; ++i) {
    const double p = p0 + static_cast<double>(i) * p_step;
    if (!(p <= p_last)) break;
    pitches.push_back(p);
  }

  // The pattern row, then sequential rows below it.
  for (const double p : pitches) {
    if (fires()) return best;
    PlacementLocalSheet sheet;
    std::vector<bool> used(v, false);
    std::uint64_t placed = 0;
    for (const PlacementRepeatedRowPatternSlot& slot : pattern.slots) {
      if (placed >= v) break;
      if (placement_try_place_pattern_slot(sheet, parts, used, slot, bin.min_y, bin)) ++placed;
    }
    if (placed < 2 || (v >= slot_count && placed != slot_count)) continue;
    RowCursor row;
    row.top = bin.min_y + p;
    row.closed_rows = 1;  // the pattern row
    std::vector<std::uint64_t> unplaced;
    if (!place_in_rows(sheet, parts, unused_parts(used), bin, s, row, unplaced, cancel)) {
      cancelled = true;
      return best;
    }
    const std::uint64_t rows = row.closed_rows + (row.in_row > 0 ? 1 : 0);
    finish_template_candidate(best, std::move(sheet), std::move(unplaced), slot_count, rows, parts, setup, spacing);
  }

  // Pattern rows all the way down, half-turned on every other row when the
  // pattern has a twin.
  for (const double p : pitches) {
    PlacementLocalSheet sheet;
    std::vector<bool> used(v, false);
    std::uint64_t placed = 0;
    std::uint64_t rows = 0;
    for (std::uint64_t r = 0; placed < v; ++r) {
      if (fires()) return best;
      const std::vector<PlacementRepeatedRowPatternSlot>& slots = has_phase && r % 2 == 1 ? phase : pattern.slots;
      const double top = bin.min_y + static_cast<double>(r) * p;
      std::uint64_t in_row = 0;
      for (const PlacementRepeatedRowPatternSlot& slot : slots) {
        if (placed >= v) break;
        if (placement_try_place_pattern_slot(sheet, parts, used, slot, top, bin)) {
          ++placed;
          ++in_row;
        }
      }
      if (in_row == 0) break;
      ++rows;
    }
    if (placed == 0) continue;
    finish_template_candidate(best, std::move(sheet), unused_parts(used), slot_count, rows, parts, setup, spacing);
  }
  return best;
}

bool placement_repeated_template_trial(PlacementWorkerLayout& layout, const std::vector<PlacementWorkPart>& parts,
                                       const PlacementSheetSetup& setup, double spacing,
                                       ExperimentalContourPlacementWorkerDiagnostics& d,
                                       const std::function<bool()>& cancel) {
  if (cancel && cancel()) return false;
  const Clock::time_point start = Clock::now();
  double baseline_height = 0.0;
  for (const PlacementLocalSheet& sheet : layout.sheets) baseline_height += sheet.used_length;
  bool cancelled = false;
  const PlacementRepeatedRowTemplateResult t =
      placement_build_repeated_row_template(layout.sheets, parts, setup, spacing, baseline_height, cancel, cancelled);
  if (cancelled) return false;

  // The normal layout as the baseline.
  const double b_fitness = layout.accumulator + 2.0 * static_cast<double>(layout.order.size());
  const std::uint64_t b_unplaced = layout.order.size();
  const double b_ragged =
      d.repeated_row_left_gap + 0.18 * d.repeated_row_slack + 0.45 * d.repeated_sparse_last_row_slack;
  const std::uint64_t b_rows = d.repeated_rows;
  const double b_left_gap = d.repeated_row_left_gap;

  d.repeated_template_measured = t.has_result;
  d.repeated_template_ms = contour_whole_ms_since(start);
  d.repeated_template_fitness = t.has_result ? t.fitness : std::numeric_limits<double>::infinity();
  d.repeated_baseline_fitness = b_fitness;
  d.repeated_template_capacity = t.capacity;
  d.repeated_template_rows = t.template_rows;
  d.repeated_template_height = t.height;
  d.repeated_baseline_height = t.baseline_height;
  if (cancel && cancel()) return false;
  if (!t.has_result) return true;

  const double w = setup.true_width;
  const double aj = std::max(0.035 * w, 0.5);
  const auto n = static_cast<double>(parts.size());
  const PlacementRepeatedCompactnessMetrics& m = t.metrics;
  const double t_ragged = m.row_left_gap + 0.18 * m.row_slack + 0.45 * m.sparse_last_row_slack;
  const std::uint64_t t_unplaced = t.unplaced.size();
  const bool comparable = t_unplaced <= b_unplaced;
  const bool fitness_pref = t.fitness + 1e-9 < b_fitness && comparable;
  const bool stable_pref = comparable && (b_ragged > t_ragged + aj || b_left_gap > m.row_left_gap + 0.25) &&
                           t.fitness <= b_fitness + std::max(0.015 * static_cast<double>(b_unplaced), 0.18);
  const bool density_pref = comparable && m.rows <= b_rows + 1 && t_ragged + 0.55 * aj < b_ragged;
  const std::uint64_t expected_rows = t.capacity != 0 ? (parts.size() + t.capacity - 1) / t.capacity : m.rows;
  const bool rows_fit = t.capacity >= 2 && m.rows <= expected_rows + 1 && (b_rows == 0 || m.rows <= b_rows);
  const bool dense_pref =
      rows_fit && comparable && t.fitness <= b_fitness + std::max(0.01 * n, 0.3) && t_ragged <= b_ragged + 0.65 * aj;
  const bool capacity_pref = comparable && t.capacity >= 2 && m.rows <= expected_rows + 1 &&
                             t.height <= t.baseline_height + std::max(0.025 * w, 0.25) &&
                             (m.rows + 1 < b_rows || t_ragged <= b_ragged + 0.85 * aj) &&
                             t.fitness <= b_fitness + std::max(0.02 * n, 0.5);
  const bool height_pref = comparable && t.height + std::max(0.015 * w, 0.12) < t.baseline_height;

  if (!(fitness_pref || stable_pref || density_pref || dense_pref || capacity_pref || height_pref)) {
    d.notes.push_back("Repeated row-template placement measured but baseline selected.");
    return true;
  }
  if (d.notes.size() < kMaxNotes) {
    if (stable_pref && !fitness_pref) {
      d.notes.push_back("Repeated row-template selected by stable-row preference.");
    } else if (density_pref && !fitness_pref && !stable_pref) {
      d.notes.push_back("Repeated row-template selected by row-density preference.");
    } else if (dense_pref && !fitness_pref && !stable_pref && !density_pref) {
      d.notes.push_back("Repeated row-template selected by dense repeated-row preference.");
    } else if (capacity_pref && !fitness_pref && !stable_pref && !density_pref && !dense_pref) {
      d.notes.push_back("Repeated row-template selected by expected-row capacity.");
    } else if (height_pref && !fitness_pref && !stable_pref && !density_pref && !dense_pref && !capacity_pref) {
      d.notes.push_back("Repeated row-template selected by height improvement.");
    }
  }
  d.notes.push_back("Repeated row-template placement selected.");
  layout.sheets = t.sheets;
  layout.order = t.unplaced;
  layout.accumulator = t.base_fitness;
  d.repeated_template_selected = true;
  d.repeated_adjustment = m.adjustment;
  d.repeated_empty_strip = m.empty_strip;
  d.repeated_envelope_empty = m.envelope_empty;
  d.repeated_row_left_gap = m.row_left_gap;
  d.repeated_rows = m.rows;
  d.repeated_row_slack = m.row_slack;
  d.repeated_sparse_last_row_slack = m.sparse_last_row_slack;
  d.repeated_interlock = m.interlock;
  return true;
}

}  // namespace dtf::contour_placement_detail
