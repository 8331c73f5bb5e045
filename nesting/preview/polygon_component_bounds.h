#pragma once

#include <vector>

#include "nesting/geometry/vector_polygon.h"

namespace dtf {

// One bounds per polygon, in order, each over that polygon's finite points;
// an empty polygon or one without a finite point gives invalid bounds.
std::vector<VectorBounds> vector_polygon_component_bounds(const VectorPolygonList& polygons);

}  // namespace dtf
