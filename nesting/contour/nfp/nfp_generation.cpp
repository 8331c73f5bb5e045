// Generation of one NFP, without any cache.
//
// The outer NFP is the Minkowski sum of A and the reflection of B (the
// classic no-fit-polygon construction, e.g. Bennell & Oliveira, "The
// geometry of nesting problems", EJOR 2008), taken over Clipper and moved by
// B's reference point. Only its outer boundary is kept: positions inside
// holes of the sum (B locked into a pocket of A) are given up, so every
// position the NFP offers is one B can reach from outside.

#include <cmath>
#include <limits>
#include <numbers>

#include "nesting/contour/clipper_geometry.h"
#include "nesting/contour/nfp/nfp_internal.h"

namespace dtf::contour_nfp_detail {

using vector_nesting_detail::clean_polygon;

namespace {

// Within 0.001 of the left or right side and of the bottom or top side of
// its own box, at every point: the sheet as a rectangle.
bool is_axis_aligned_rectangle(const VectorPolygon& clean) {
  if (clean.size() < 4) return false;
  const VectorBounds b = vector_polygon_bounds(clean);
  if (!b.valid) return false;
  constexpr double t = 0.001;
  for (const VectorPoint& p : clean) {
    const bool side_x = std::fabs(p.x - b.min_x) <= t || std::fabs(p.x - b.max_x) <= t;
    const bool side_y = std::fabs(p.y - b.min_y) <= t || std::fabs(p.y - b.max_y) <= t;
    if (!side_x || !side_y) return false;
  }
  return true;
}

ExperimentalContourNfpResult failed(ExperimentalContourNfpResult result, const char* error) {
  result.error = error;
  return result;
}

}  // namespace

VectorPolygon nfp_turned_outline(const VectorPolygon& points, double degrees) {
  VectorPolygon clean = clean_polygon(points);
  const double angle = (degrees * std::numbers::pi) / 180.0;
  const double s = std::sin(angle);
  const double c = std::cos(angle);
  for (VectorPoint& p : clean) {
    const double x = p.x;
    const double y = p.y;
    p.x = std::fma(-y, s, x * c);
    p.y = std::fma(y, c, x * s);
  }
  return clean;
}

VectorPolygonList nfp_inside_rectangle(const VectorPolygon& a, const VectorPolygon& b) {
  const VectorBounds ba = vector_polygon_bounds(a);
  const VectorBounds bb = vector_polygon_bounds(b);
  if (!ba.valid || !bb.valid) return {};
  if (bb.max_x - bb.min_x > (ba.max_x - ba.min_x) + 1e-9) return {};
  if (bb.max_y - bb.min_y > (ba.max_y - ba.min_y) + 1e-9) return {};
  const double x0 = b[0].x;
  const double y0 = b[0].y;
  VectorPolygon nfp{{(ba.min_x - bb.min_x) + x0, (ba.min_y - bb.min_y) + y0},
                    {(ba.max_x - bb.max_x) + x0, (ba.min_y - bb.min_y) + y0},
                    {(ba.max_x - bb.max_x) + x0, (ba.max_y - bb.max_y) + y0},
                    {(ba.min_x - bb.min_x) + x0, (ba.max_y - bb.max_y) + y0}};
  return {contour_clipper_detail::nfp_ensure_sidecar_outer_winding(std::move(nfp))};
}

ExperimentalContourNfpResult nfp_generate_uncached(const ExperimentalContourNfpRequest& request,
                                                   const std::string& raw_key, const std::string& canonical_key,
                                                   const ExperimentalContourNfpCancel& cancel) {
  ExperimentalContourNfpResult result;
  result.key = raw_key;
  result.canonical_key = canonical_key;
  if (!std::isfinite(request.Arotation) || !std::isfinite(request.Brotation)) {
    return failed(std::move(result), "invalid non-finite NFP rotation");
  }
  const VectorPolygon a = nfp_turned_outline(request.shape_a.points, nfp_normalize_rotation(request.Arotation));
  const VectorPolygon b = nfp_turned_outline(request.shape_b.points, nfp_normalize_rotation(request.Brotation));
  if (a.size() < 3 || b.size() < 3) return failed(std::move(result), "invalid NFP input polygon");

  if (request.inside) {
    if (!is_axis_aligned_rectangle(clean_polygon(a))) {
      return failed(std::move(result), "inside NFP currently supports the SVGnest rectangle-bin fast path only");
    }
    result.polygons = nfp_inside_rectangle(a, b);
  } else {
    if (request.concave_orbit) {
      return failed(std::move(result), "outside concave orbit NFP is not implemented in the native cache layer");
    }
    result.polygons = experimental_contour_clipper_minkowski_difference(a, b, cancel);
    if (result.polygons.empty()) return failed(std::move(result), "Minkowski difference returned no NFP");
    // The outer boundary of A (+) (-B) always encloses A turned about B's
    // reference point; a smaller one means the sum went wrong.
    if (std::fabs(vector_polygon_signed_area(result.polygons.front())) < std::fabs(vector_polygon_signed_area(a))) {
      result.polygons.clear();
      return failed(std::move(result), "outside NFP failed SVGnest area guard");
    }
    for (VectorPolygon& polygon : result.polygons) {
      polygon = contour_clipper_detail::nfp_ensure_sidecar_outer_winding(std::move(polygon));
    }
  }
  result.ok = !result.polygons.empty();
  if (!result.ok) result.error = "NFP generation returned no polygons";
  return result;
}

}  // namespace dtf::contour_nfp_detail

namespace dtf {

void experimental_contour_nfp_set_request(ExperimentalContourNfpRequest& request, const ExperimentalContourNfpShape& a,
                                          const ExperimentalContourNfpShape& b, double a_rotation, double b_rotation,
                                          bool inside, bool concave_orbit) {
  request.A = a.id;
  request.B = b.id;
  request.inside = inside;
  request.Arotation = a_rotation;
  request.Brotation = b_rotation;
  request.shape_a = a;
  request.shape_b = b;
  request.concave_orbit = concave_orbit;
}

ExperimentalContourNfpResult experimental_contour_nfp_generate(const ExperimentalContourNfpRequest& request) {
  const ExperimentalContourNfpKey key{request.A, request.B, request.inside, request.Arotation, request.Brotation};
  return contour_nfp_detail::nfp_generate_uncached(
      request, experimental_contour_nfp_cache_key(key),
      experimental_contour_nfp_canonical_cache_key(key, request.shape_a, request.shape_b));
}

}  // namespace dtf
