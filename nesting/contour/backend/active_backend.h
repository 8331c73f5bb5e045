#pragma once

// The contour solver's entry for the rest of the program (the nesting
// preview's contour mode): the native solver with shape preparation and
// the SVGnest-parity strategy, whose layout is accepted only after the
// materialised geometry is checked again (sheet limit, artwork on the
// sheet, spacing between artworks, allowed rotations).

#include "nesting/contour/contour_backend.h"

namespace dtf {

// Never throws once the solver request is being built: an exception becomes
// a failed result and a "[WARN] " line. The callbacks may be called from
// the solver's fitness threads.
ExperimentalContourBackendResult calculate_experimental_contour_nesting_with_active_backend(
    const ExperimentalContourBackendRequest& request, const ExperimentalContourBackendCallbacks& callbacks);

}  // namespace dtf
