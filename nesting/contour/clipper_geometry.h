#pragma once

// Contour geometry over Clipper (polyclipping 6). Inch polygons go onto an
// integer grid of 1e9 units per inch, bounded by 2^50 units so that every
// sum and product Clipper forms stays inside its 62-bit range. Every
// function builds its own Clipper objects, so all are safe from any thread.

#include <cstdint>
#include <functional>

#include "nesting/geometry/vector_polygon.h"

namespace dtf {

// inches -> integer units, rounding half towards positive infinity.
// Throws std::invalid_argument "Nesting: non-finite polygon coordinate" and
// std::out_of_range "Nesting: polygon coordinate exceeds the supported
// precision range".
std::int64_t experimental_contour_clipper_js_scale_coordinate(double inches);

VectorPolygonList experimental_contour_clipper_union_polygons(const VectorPolygonList& polygons);
bool experimental_contour_clipper_covers_polygon(const VectorPolygon& container, const VectorPolygon& candidate);
// Grows (positive distance) or shrinks the cleaned polygon; always one ring.
VectorPolygon experimental_contour_clipper_offset_polygon(const VectorPolygon& polygon, double distance);
// A (+) (-B) moved by B's first point: the no-fit-polygon kernel. At most one
// polygon. Outlines of many vertices take long; `cancel` is polled between
// convex pieces, and a sum it stopped is empty.
VectorPolygonList experimental_contour_clipper_minkowski_difference(const VectorPolygon& a, const VectorPolygon& b,
                                                                    const std::function<bool()>& cancel = {});

// Whether two regions (outer ring with even-odd holes) share positive area,
// decided on a grid no finer than `resolution` inches.
bool vector_polygonal_regions_overlap_standard(const VectorPolygon& outer_a, const VectorPolygonList& holes_a,
                                               const VectorPolygon& outer_b, const VectorPolygonList& holes_b,
                                               double resolution);

namespace contour_clipper_detail {

// The polygon reversed when its cleaned form winds clockwise.
VectorPolygon nfp_ensure_sidecar_outer_winding(VectorPolygon polygon);

}  // namespace contour_clipper_detail

}  // namespace dtf
