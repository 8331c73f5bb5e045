#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "nesting/contour/placement/row_analysis_internal.h"
#include "nesting/contour/placement/row_template_internal.h"

namespace dtf::contour_placement_detail {

namespace {

constexpr double kTol = kVectorCoordinateTolerance;
// Moves of at most this much are not worth making.
constexpr double kMinimumMove = 0.002;

bool within_sheet(const VectorBounds& box, const VectorBounds& sheet) {
  return box.min_x >= sheet.min_x - kTol && box.min_y >= sheet.min_y - kTol && box.max_x <= sheet.max_x + kTol &&
         box.max_y <= sheet.max_y + kTol;
}

bool valid_position(const PlacementLocalSheet& sheet, std::uint64_t position) {
  return position < sheet.placements.size();
}

void move_bounds_y(VectorBounds& box, double dy) {
  if (!box.valid) return;
  box.min_y += dy;
  box.max_y += dy;
}

void move_placement_y(PlacementLocalPlacement& p, double dy) {
  p.y += dy;
  for (VectorPoint& q : p.polygon) q.y += dy;
  for (VectorPolygon& c : p.components) {
    for (VectorPoint& q : c) q.y += dy;
  }
  move_bounds_y(p.polygon_bounds, dy);
  move_bounds_y(p.contour_bounds, dy);
  move_bounds_y(p.render_bounds, dy);
}

// How far the group can rise (a negative shift, 0 when it stays): climbing
// in whole steps while the shift test holds, then bisecting between the
// last good and the first blocked trial.
double group_rise(const PlacementLocalSheet& sheet, const std::vector<std::uint64_t>& members,
                  const std::vector<std::uint64_t>& fixed, const VectorBounds& bounds, double room) {
  const double step = std::max(std::min(room * -0.03125, 0.1), 0.01);
  if (room - kTol > -step) return 0.0;  // not even one whole step of room
  double best = 0.0;
  double trial = -step;
  for (;;) {
    const double s = std::max(trial, room);
    if (placement_row_can_shift_vertically(sheet, members, fixed, bounds, s)) {
      best = s;
      trial -= step;
      if (s > room + kTol && trial >= room - kTol) continue;
      break;
    }
    if (best < -kMinimumMove) {
      double good = best;
      double bad = s;
      for (int i = 0; i < 16; ++i) {
        const double mid = (good + bad) * 0.5;
        if (placement_row_can_shift_vertically(sheet, members, fixed, bounds, mid)) {
          good = mid;
        } else {
          bad = mid;
        }
      }
      best = good;
    }
    break;
  }
  return best;
}

}  // namespace

bool placement_same_turn(double a, double b) {
  auto turn_of = [](double degrees) {
    double r = std::fmod(degrees, 360.0);
    if (r < 0.0) r += 360.0;
    return r;
  };
  const double d = std::fabs(turn_of(a) - turn_of(b));
  return d < 0.01 || std::fabs(d - 360.0) < 0.01;
}

VectorBounds placement_origin_frame(const PlacementWorkPart& part) {
  const VectorBounds render = placement_render_bounds_for_part(part, 0.0, 0.0);
  if (!render.valid) return {};
  if (!part.contour_fit) return render;
  return placement_contour_bounds_for_part(part, 0.0, 0.0);
}

bool placement_row_template_position_for_left(const PlacementWorkPart& part, double left, double top, double& x,
                                              double& y, VectorBounds& render_frame) {
  const VectorBounds origin = placement_origin_frame(part);
  if (!origin.valid) return false;
  x = left - origin.min_x;
  y = top - origin.min_y;
  render_frame = placement_render_bounds_for_part(part, x, y);
  return render_frame.valid;
}

bool placement_row_template_can_place(const PlacementLocalSheet& sheet, const PlacementWorkPart& part,
                                      const VectorBounds& sheet_bounds, double x, double y) {
  const VectorBounds frame = placement_part_frame(part, x, y);
  if (!frame.valid || !sheet_bounds.valid || !within_sheet(frame, sheet_bounds)) return false;
  if (part.rotated_polygon.empty()) return false;
  const VectorBounds box = placement_moved_bounds(part.rotated_bounds.valid ? part.rotated_bounds
                                                                            : vector_polygon_bounds(part.rotated_polygon),
                                                  x, y);
  if (!box.valid) return false;
  // The candidate's outline is moved only once some placed box comes near.
  std::optional<VectorPolygonList> components;
  for (const PlacementLocalPlacement& placed : sheet.placements) {
    const VectorBounds& other = placed.polygon_bounds;
    if (!other.valid || other.max_x < box.min_x || box.max_x < other.min_x || other.max_y < box.min_y ||
        box.max_y < other.min_y) {
      continue;
    }
    if (!components) components = placement_translate_polygon_list(part.rotated_components, x, y);
    if (placement_components_conflict_with_gap(placed.components, other, *components, box, 0.0)) return false;
  }
  return true;
}

bool placement_row_template_find_position(const PlacementLocalSheet& sheet, const PlacementWorkPart& part,
                                          const VectorBounds& sheet_bounds, double top, double& x, double& y,
                                          VectorBounds& render_frame) {
  const VectorBounds origin = placement_origin_frame(part);
  if (!origin.valid) return false;
  const double w = origin.max_x - origin.min_x;
  const double h = origin.max_y - origin.min_y;
  const double width_limit = sheet_bounds.valid ? (sheet_bounds.max_x - sheet_bounds.min_x) + kTol : kTol;
  const double height_limit = sheet_bounds.valid ? (sheet_bounds.max_y - sheet_bounds.min_y) + kTol : kTol;
  if (w > width_limit || h > height_limit) return false;
  if (sheet_bounds.max_x - w < sheet_bounds.min_x - kTol) return false;

  auto fits_at = [&](double left, double& fx, double& fy, VectorBounds& frame) {
    return placement_row_template_position_for_left(part, left, top, fx, fy, frame) &&
           placement_row_template_can_place(sheet, part, sheet_bounds, fx, fy);
  };
  const double step = std::max(std::min(std::max(w, h) / 48.0, 0.12), 0.01);
  const double last_left = sheet_bounds.max_x - w + kTol;
  bool blocked_seen = false;
  double blocked = 0.0;
  for (std::uint64_t i = 0;; ++i) {
    const double left = sheet_bounds.min_x + static_cast<double>(i) * step;
    if (!(left <= last_left)) return false;
    double fx = 0.0;
    double fy = 0.0;
    VectorBounds frame;
    // A left where the part cannot be positioned at all is no obstacle.
    if (!placement_row_template_position_for_left(part, left, top, fx, fy, frame)) continue;
    if (!placement_row_template_can_place(sheet, part, sheet_bounds, fx, fy)) {
      blocked_seen = true;
      blocked = left;
      continue;
    }
    x = fx;
    y = fy;
    render_frame = frame;
    if (blocked_seen && left - blocked > kMinimumMove) {
      double lo = blocked;
      double hi = left;
      for (int k = 0; k < 10; ++k) {
        const double mid = (lo + hi) * 0.5;
        if (fits_at(mid, fx, fy, frame)) {
          hi = mid;
          x = fx;
          y = fy;
          render_frame = frame;
        } else {
          lo = mid;
        }
      }
    }
    return true;
  }
}

bool placement_try_place_pattern_slot(PlacementLocalSheet& sheet, const std::vector<PlacementWorkPart>& parts,
                                      std::vector<bool>& used, const PlacementRepeatedRowPatternSlot& slot,
                                      double top, const VectorBounds& sheet_bounds) {
  // Copies already turned like the slot first, the others after them.
  std::vector<std::size_t> order;
  order.reserve(parts.size());
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t k = 0; k < parts.size() && k < used.size(); ++k) {
      if (!used[k] && placement_same_turn(parts[k].rotation, slot.rotation) == (pass == 0)) order.push_back(k);
    }
  }
  for (const std::size_t k : order) {
    if (used[k]) continue;
    const PlacementWorkPart& part = parts[k];
    const VectorBounds origin = placement_origin_frame(part);
    if (!origin.valid) continue;
    const double x = (sheet_bounds.min_x + slot.dx) - origin.min_x;
    const double y = (top + slot.dy) - origin.min_y;
    if (!placement_render_bounds_for_part(part, x, y).valid) continue;
    if (!placement_row_template_can_place(sheet, part, sheet_bounds, x, y)) continue;
    placement_add_to_sheet(sheet, placement_make_local_placement(part, k, x, y), part.area);
    used[k] = true;
    return true;
  }
  return false;
}

bool placement_row_can_shift_vertically(const PlacementLocalSheet& sheet, const std::vector<std::uint64_t>& moving,
                                        const std::vector<std::uint64_t>& fixed, const VectorBounds& sheet_bounds,
                                        double dy) {
  if (!sheet_bounds.valid) return false;
  for (const std::uint64_t m : moving) {
    if (!valid_position(sheet, m)) return false;
    const PlacementLocalPlacement& p = sheet.placements[m];
    const VectorBounds frame = placement_instance_frame(p);
    if (!frame.valid || !within_sheet(placement_moved_bounds(frame, 0.0, dy), sheet_bounds)) return false;
    if (!p.polygon_bounds.valid) return false;
    const VectorBounds box = placement_moved_bounds(p.polygon_bounds, 0.0, dy);
    const VectorPolygonList components = placement_translate_polygon_list(p.components, 0.0, dy);
    for (const std::uint64_t f : fixed) {
      if (!valid_position(sheet, f)) return false;
      const PlacementLocalPlacement& other = sheet.placements[f];
      if (placement_components_conflict_with_gap(other.components, other.polygon_bounds, components, box, 0.0)) {
        return false;
      }
    }
  }
  return true;
}

void placement_compact_repeated_template_rows_up(PlacementLocalSheet& sheet,
                                                 const std::vector<PlacementWorkPart>& parts,
                                                 const VectorBounds& sheet_bounds) {
  if (sheet.placements.size() < 2 || !sheet_bounds.valid) return;
  const std::vector<PlacementRowGroup> groups = placement_row_groups_for_sheet(sheet, 0.0);
  if (groups.size() <= 1) return;

  std::vector<std::uint64_t> fixed;
  std::uint64_t moved = 0;
  bool first = true;
  for (const PlacementRowGroup& group : groups) {
    if (group.members.empty()) continue;
    auto fix_members = [&]() { fixed.insert(fixed.end(), group.members.begin(), group.members.end()); };
    if (first) {
      // The top row stays where it is.
      first = false;
      fix_members();
      continue;
    }
    double top = std::numeric_limits<double>::infinity();
    for (const std::uint64_t m : group.members) {
      if (!valid_position(sheet, m)) continue;
      const VectorBounds frame = placement_instance_frame(sheet.placements[m]);
      if (frame.valid) top = std::min(top, frame.min_y);
    }
    if (!std::isfinite(top)) {
      fix_members();
      continue;
    }
    const double room = sheet_bounds.min_y - top;
    if (room >= -kMinimumMove) {
      fix_members();
      continue;
    }
    const double best = group_rise(sheet, group.members, fixed, sheet_bounds, room);
    if (best < -kMinimumMove) {
      for (const std::uint64_t m : group.members) move_placement_y(sheet.placements[m], best);
      ++moved;
    }
    fix_members();
  }
  if (moved > 0) placement_recompute_local_sheet(sheet, parts);
}

}  // namespace dtf::contour_placement_detail
