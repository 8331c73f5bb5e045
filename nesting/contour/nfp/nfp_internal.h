#pragma once

// Pieces of the NFP layer shared by its keys, its generation and its cache.

#include <string>

#include "nesting/contour/nfp/nfp_cache.h"

namespace dtf::contour_nfp_detail {

// Degrees into [0, 360), a value within 1e-9 of 360 taken as 0; a
// non-finite angle counts as 0 (generation refuses it before this).
double nfp_normalize_rotation(double degrees);

// printf "%.17g" in the C locale; "0" for either zero, "invalid" when not
// finite.
std::string nfp_format_exact_number(double value);
std::string nfp_json_escape(const std::string& text);
std::string nfp_json_key(const std::string& a, const std::string& b, bool inside, double a_rotation,
                         double b_rotation);

// `source`, or `id` when the source is empty.
const std::string& nfp_shape_source_key(const ExperimentalContourNfpShape& shape);
std::string nfp_effective_shape_key(const ExperimentalContourNfpShape& shape, const std::string& fallback);

// `cancel` may stop a long generation early; the caller asks it again
// afterwards and reports the cancellation.
ExperimentalContourNfpResult nfp_generate_uncached(const ExperimentalContourNfpRequest& request,
                                                   const std::string& raw_key, const std::string& canonical_key,
                                                   const ExperimentalContourNfpCancel& cancel = {});
// The inner NFP of B' in the axis-aligned rectangle A'; empty when B' is
// wider or taller than A' by more than 1e-9.
VectorPolygonList nfp_inside_rectangle(const VectorPolygon& a, const VectorPolygon& b);

// The points of the request's outline turned by `degrees` (normalised).
VectorPolygon nfp_turned_outline(const VectorPolygon& points, double degrees);

// Whether a stored entry answers the request (rotations already normalised).
bool nfp_entry_matches(const ExperimentalContourNfpCache::Entry& entry, const ExperimentalContourNfpRequest& request,
                       double a_rotation, double b_rotation);
ExperimentalContourNfpCache::Entry nfp_make_entry(const ExperimentalContourNfpRequest& request, double a_rotation,
                                                  double b_rotation, ExperimentalContourNfpPolygons polygons);

}  // namespace dtf::contour_nfp_detail
