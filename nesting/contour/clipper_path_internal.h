#pragma once

// Inch polygons as Clipper paths, for the solver code that drives Clipper
// itself.

#include <clipper.hpp>

#include "nesting/geometry/vector_polygon.h"

namespace dtf::contour_clipper_detail {

// Each coordinate scaled by experimental_contour_clipper_js_scale_coordinate
// (which throws for non-finite or out-of-range values); a last point equal
// to the first is dropped, nothing else is filtered.
ClipperLib::Path to_clipper_path(const VectorPolygon& polygon);

}  // namespace dtf::contour_clipper_detail
