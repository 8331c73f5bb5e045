#pragma once

// Plane geometry under every polygon-based nesting path: cleaning, measuring,
// moving, simplifying and comparing closed rings in inches. Every function is
// free of state and safe to call from any thread.
//
// Two tolerances are fixed: 1e-9 for coordinates, cross products and areas,
// and 1e-18 for squared segment lengths below which a segment is one point.

#include <cstdint>
#include <vector>

namespace dtf {

struct VectorPoint {
  double x = 0.0;
  double y = 0.0;
};

// Bounds over finite points only; bounds of nothing finite are all zero and
// invalid, and stay so through every operation.
struct VectorBounds {
  double min_x = 0.0;
  double min_y = 0.0;
  double max_x = 0.0;
  double max_y = 0.0;
  bool valid = false;
};

// A closed ring; the first point is not repeated at the end.
using VectorPolygon = std::vector<VectorPoint>;
using VectorPolygonList = std::vector<VectorPolygon>;

enum class VectorBoundaryMode : std::int32_t { ExcludeBoundary = 0, IncludeBoundary = 1 };

struct VectorNestingShape;

inline constexpr double kVectorCoordinateTolerance = 1e-9;
inline constexpr double kVectorSquaredLengthTolerance = 1e-18;

namespace vector_nesting_detail {

VectorPolygonList translate_polygon_list(const VectorPolygonList& polygons, double dx, double dy);
std::vector<VectorBounds> translate_bounds_list(const std::vector<VectorBounds>& bounds, double dx, double dy);
VectorPolygon clean_polygon(const VectorPolygon& polygon);
VectorPolygon rdp_open(const VectorPolygon& points, double tolerance);
void rdp_open_recursive(const VectorPolygon& points, std::size_t first, std::size_t last, double tolerance,
                        std::vector<std::uint8_t>& keep);

}  // namespace vector_nesting_detail

VectorBounds vector_polygon_bounds(const VectorPolygon& polygon);
// The union of a list of bounds, over its valid entries only.
VectorBounds vector_bounds_union(const std::vector<VectorBounds>& bounds);
VectorPolygonList vector_transform_polygon_list(const VectorPolygonList& polygons, double angle_degrees, double dx,
                                                double dy);
// Every point turned by the angle (degrees, counter-clockwise) about the
// pivot.
VectorPolygon vector_rotate_polygon(const VectorPolygon& polygon, double angle_degrees, VectorPoint pivot);

VectorPolygonList vector_clean_polygon_list(const VectorPolygonList& polygons);
VectorPolygonList vector_clean_shape_components(const VectorNestingShape& shape);

double vector_polygon_signed_area(const VectorPolygon& polygon);
double vector_clean_polygon_signed_area(const VectorPolygon& clean);
// +1 above 1e-9, -1 below -1e-9, else 0.
std::int32_t vector_area_sign(double signed_area);
std::vector<std::int32_t> vector_clean_polygon_component_area_signs(const VectorPolygonList& clean_polygons);

bool vector_point_in_polygon(const VectorPolygon& polygon, VectorPoint point, VectorBoundaryMode mode);
bool vector_point_in_clean_polygon(const VectorPolygon& clean, VectorPoint point, VectorBoundaryMode mode);

bool vector_segments_intersect(VectorPoint a, VectorPoint b, VectorPoint c, VectorPoint d, double tolerance);
bool vector_segments_properly_intersect(VectorPoint a, VectorPoint b, VectorPoint c, VectorPoint d,
                                        double tolerance);
// Distance from p to segment a-b; a segment of squared length <= 1e-18 is a.
double vector_point_segment_distance_squared(VectorPoint p, VectorPoint a, VectorPoint b);

bool vector_is_simple_polygon(const VectorPolygon& polygon);
VectorPolygon vector_simplify_rdp(const VectorPolygon& polygon, double tolerance, bool closed);

bool vector_polygons_overlap(const VectorPolygon& a, const VectorPolygon& b, double tolerance);
bool vector_clean_polygons_overlap(const VectorPolygon& a, const VectorPolygon& b, double tolerance);
bool vector_clean_polygons_overlap_with_metadata(const VectorPolygon& a, const VectorBounds& bounds_a,
                                                 std::int32_t sign_a, const VectorPolygon& b,
                                                 const VectorBounds& bounds_b, std::int32_t sign_b,
                                                 double tolerance);
bool vector_clean_polygon_edges_within_gap(const VectorPolygon& a, const VectorPolygon& b, double gap);
// The placement test of one pair of rings, doing the work both share once:
// the metadata overlap test at 1e-9 or, when the gap exceeds 1e-9, edges
// within the gap.
bool vector_clean_polygons_conflict_with_metadata(const VectorPolygon& a, const VectorBounds& bounds_a,
                                                  std::int32_t sign_a, const VectorPolygon& b,
                                                  const VectorBounds& bounds_b, std::int32_t sign_b, double gap);

bool vector_polygonal_region_is_valid(const VectorPolygon& outer, const VectorPolygonList& holes);
VectorPolygonList vector_polygonal_region_boundaries(const VectorPolygon& outer, const VectorPolygonList& holes);
bool vector_polygonal_regions_overlap(const VectorPolygon& outer_a, const VectorPolygonList& holes_a,
                                      const VectorPolygon& outer_b, const VectorPolygonList& holes_b,
                                      double tolerance);
bool vector_polygonal_regions_conflict(const VectorPolygon& outer_a, const VectorPolygonList& holes_a,
                                       const VectorPolygon& outer_b, const VectorPolygonList& holes_b, double gap);

}  // namespace dtf
