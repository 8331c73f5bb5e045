#pragma once

// Row placement without NFPs, for sheets of many identical shapes: a part
// goes by the top-left corner of its frame to the leftmost spot of a row
// where it fits, or into the slot of a learned row pattern; afterwards whole
// rows are pulled up into any room left above them.
//
// The sheet bounds' min y is the sheet's top edge; y grows down the sheet,
// so a row rises by a negative shift.

#include <cstdint>
#include <vector>

#include "nesting/contour/placement/placement_geometry_internal.h"

namespace dtf::contour_placement_detail {

// One slot of a learned row pattern.
struct PlacementRepeatedRowPatternSlot {
  double dx = 0.0;  // frame min x from the row's (the sheet's) left edge
  double dy = 0.0;  // frame min y from the row's top
  double width = 0.0;
  double height = 0.0;
  double rotation = 0.0;  // of the copy that occupied the slot
};

// Two rotations within 0.01 degree of each other, a full turn apart
// included.
bool placement_same_turn(double a, double b);

// The part's frame at (0, 0) by which the row operations position it:
// the contour box with contour_fit, else the render frame. Invalid when the
// render frame at (0, 0) is invalid (the part cannot be positioned), or
// with contour_fit, when the contour box is.
VectorBounds placement_origin_frame(const PlacementWorkPart& part);

// The translation that puts the frame's top-left corner at (left, top), and
// the render frame there.
bool placement_row_template_position_for_left(const PlacementWorkPart& part, double left, double top, double& x,
                                              double& y, VectorBounds& render_frame);
// The part's frame inside the sheet bounds and no overlap with a placed
// instance (the spacing is built into the outlines, so the gap is 0).
bool placement_row_template_can_place(const PlacementLocalSheet& sheet, const PlacementWorkPart& part,
                                      const VectorBounds& sheet_bounds, double x, double y);
// The leftmost fitting position in the row whose top is `top`: a scan in
// steps of 1/48 of the part's larger side (0.01 to 0.12 inch), the first
// fitting left refined by 10 bisection steps towards the last blocked one.
bool placement_row_template_find_position(const PlacementLocalSheet& sheet, const PlacementWorkPart& part,
                                          const VectorBounds& sheet_bounds, double top, double& x, double& y,
                                          VectorBounds& render_frame);
// Places one unused part into the slot, parts turned like the slot first;
// marks it used.
bool placement_try_place_pattern_slot(PlacementLocalSheet& sheet, const std::vector<PlacementWorkPart>& parts,
                                      std::vector<bool>& used, const PlacementRepeatedRowPatternSlot& slot,
                                      double top, const VectorBounds& sheet_bounds);
// Whether the moving placements, together, can move by (0, dy) and stay on
// the sheet without overlapping a fixed one.
bool placement_row_can_shift_vertically(const PlacementLocalSheet& sheet, const std::vector<std::uint64_t>& moving,
                                        const std::vector<std::uint64_t>& fixed, const VectorBounds& sheet_bounds,
                                        double dy);
// Raises every row below the top one as far as it can go (in steps of 1/32
// of its room, 0.01 to 0.1 inch, refined by 16 bisection steps); rows that
// could rise no more than 0.002 inch stay.
void placement_compact_repeated_template_rows_up(PlacementLocalSheet& sheet,
                                                 const std::vector<PlacementWorkPart>& parts,
                                                 const VectorBounds& sheet_bounds);

}  // namespace dtf::contour_placement_detail
