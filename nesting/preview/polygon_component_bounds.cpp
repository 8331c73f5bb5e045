#include "nesting/preview/polygon_component_bounds.h"

namespace dtf {

std::vector<VectorBounds> vector_polygon_component_bounds(const VectorPolygonList& polygons) {
  std::vector<VectorBounds> bounds;
  bounds.reserve(polygons.size());
  for (const VectorPolygon& polygon : polygons) bounds.push_back(vector_polygon_bounds(polygon));
  return bounds;
}

}  // namespace dtf
