#pragma once

#include <string>
#include <vector>

#include "nesting/vector/vector_nesting.h"

namespace dtf {

// Re-checks a finished polygon layout before any caller accepts it: the
// sheet count, that all artwork lies on the sheet, and the spacing between
// every two artworks of a sheet. Empty when acceptable, else one sentence.
// Geometry that cannot be represented throws (see clipper_geometry.h).
std::string validate_vector_nesting_materialized_geometry(const VectorNestingResult& layout,
                                                          const VectorNestingConfig& config);

// Every placed shape turned only by an angle its shape allows (within a
// micro-degree): the shape's own rotations, else `default_rotations`. The
// shape is found by the placed shape's source identifier. Empty when
// acceptable, else one sentence.
std::string validate_vector_nesting_rotations(const VectorNestingResult& layout,
                                              const std::vector<VectorNestingShape>& shapes,
                                              const std::vector<double>& default_rotations);

// Distance in inches between two regions (outer ring with holes): 0 when
// they overlap or their boundaries meet, +infinity when an outer ring is
// empty after cleaning.
double vector_polygonal_region_distance(const VectorPolygon& outer_a, const VectorPolygonList& holes_a,
                                        const VectorPolygon& outer_b, const VectorPolygonList& holes_b);

}  // namespace dtf
