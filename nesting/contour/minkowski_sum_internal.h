#pragma once

// Minkowski sums of two simple integer polygons over Clipper, for the
// no-fit-polygon kernel. Every variant gives the same set; they differ in
// cost and in how well Clipper's union is conditioned.

#include <clipper.hpp>

#include <functional>
#include <vector>

namespace dtf::contour_clipper_detail {

// A (+) B, holes included, as Clipper's union returns it (outer rings
// positive). The convex-piece sum when both outlines decompose, else the
// edge-parallelogram sum.
// A cancel that fires between two convex pieces leaves `solution` empty.
void minkowski_sum(const ClipperLib::Path& a, const ClipperLib::Path& b, ClipperLib::Paths& solution,
                   const std::function<bool()>& cancel = {});

// The union of the parallelograms every edge of B sweeps along every edge
// of A (the quads ClipperLib::MinkowskiSum builds), together with A moved by
// B's first point and B moved by A's first point.
void minkowski_sum_by_edge_parallelograms(const ClipperLib::Path& a, const ClipperLib::Path& b,
                                          ClipperLib::Paths& solution);

// Both outlines cut into convex pieces, the pieces summed pairwise in
// linear time and united, piece of A by piece of A. False when an outline
// could not be cut (not simple after rounding, say); `solution` is then
// unspecified.
bool minkowski_sum_by_convex_pieces(const ClipperLib::Path& a, const ClipperLib::Path& b, ClipperLib::Paths& solution,
                                    const std::function<bool()>& cancel = {});

// The convex pieces of a simple polygon (ear clipping, then merging
// triangles across diagonals while the result stays convex, after Hertel and
// Mehlhorn), counter-clockwise. False when no decomposition was found.
bool convex_pieces(const ClipperLib::Path& polygon, std::vector<ClipperLib::Path>& pieces);

}  // namespace dtf::contour_clipper_detail
