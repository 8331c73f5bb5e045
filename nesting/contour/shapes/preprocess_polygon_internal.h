#pragma once

// Polygon helpers of the contour solver's shape preparation, shared by the
// reduction, the inflation and the solver's part instances.

#include <cstddef>

#include "nesting/geometry/vector_polygon.h"

namespace dtf::contour_preprocess_detail {

// Cross products up to this magnitude (square inches) count as collinear.
inline constexpr double kCollinearCross = 1e-8;

// Drops the vertices whose cross product with their neighbours is at most
// `tolerance` in magnitude, when at least three points stay; else `clean`.
VectorPolygon drop_collinear_vertices(const VectorPolygon& clean, double tolerance);

// The nesting core's cleaning, then collinear vertices dropped (for rings
// of at least four points).
VectorPolygon clean_polygon_for_preprocess(const VectorPolygon& polygon);

// Reversed when the cleaned ring winds counter-clockwise (positive area).
VectorPolygon ensure_clockwise(const VectorPolygon& polygon);

// Ramer-Douglas-Peucker with a growing tolerance (x1.6, at most 12 rounds,
// never beyond twice the ring's span) until at most `budget` points remain;
// may still exceed the budget.
VectorPolygon fit_polygon_to_vertex_budget(const VectorPolygon& polygon, std::size_t budget, double tolerance);

// Monotone-chain hull of the finite points, counter-clockwise, start point
// not repeated; points within `tolerance` of the previous one in both
// coordinates are merged and chain turns with a cross product of at most
// `tolerance` are dropped. Empty for fewer than three distinct points.
//
// The points are sorted by exact (x, y): an order that treats near-equal x
// as equal is not a strict weak order (Clipper output is spaced exactly at
// such distances), and std::sort is undefined under it.
VectorPolygon monotone_chain_hull(VectorPolygon points, double tolerance);

// The hull at 1e-8, through clean_polygon_for_preprocess.
VectorPolygon convex_hull(const VectorPolygon& points);

}  // namespace dtf::contour_preprocess_detail
