#pragma once

// The placement worker: one candidate of the contour solver (an ordered list
// of part instances, each with its rotation) turned into a layout on as many
// sheets as needed, with no-fit polygons in the manner of the SVGnest
// placement method, a row treatment for layouts of many identical shapes,
// and a fitness (lower is better): 1 per opened sheet, the used length
// divided by the sheet area (by the sheet width for identical shapes), 2
// per unplaced part, plus the orientation penalties.

#include "nesting/contour/nfp/nfp_cache.h"
#include "nesting/contour/placement/placement_worker_records.h"

namespace dtf {

// Re-entrant: many calls may share one NFP cache. log, progress and cancel
// are called on the calling thread. Geometry that cannot be represented,
// and an original boundary that is present but empty, throw.
ExperimentalContourPlacementWorkerResult experimental_contour_evaluate_placement_worker(
    const ExperimentalContourPlacementWorkerRequest& request, ExperimentalContourNfpCache& cache,
    const ExperimentalContourPlacementWorkerCallbacks& callbacks);
// The same with a private NFP cache that lives for the call.
ExperimentalContourPlacementWorkerResult experimental_contour_evaluate_placement_worker(
    const ExperimentalContourPlacementWorkerRequest& request,
    const ExperimentalContourPlacementWorkerCallbacks& callbacks);

// 0 for the quarter turns; otherwise 0.01 plus 1e-4 per degree away from
// the nearest quarter turn (45 degrees: 0.0145). Angles are compared in
// micro-degrees.
double experimental_contour_placement_worker_default_orientation_penalty(double rotation);

}  // namespace dtf
