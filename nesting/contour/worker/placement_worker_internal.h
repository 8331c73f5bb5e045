#pragma once

// One part's attempt on a sheet under construction: the no-fit polygons,
// the candidate positions and the choice among them.

#include <cstdint>
#include <functional>
#include <vector>

#include "nesting/contour/placement/placement_geometry_internal.h"
#include "nesting/contour/placement/repeated_shape_mode_internal.h"

namespace dtf::contour_placement_detail {

struct PlacementAttemptContext {
  const std::vector<PlacementWorkPart>& parts;
  const PlacementSheetSetup& sheet;
  const ExperimentalContourPlacementWorkerConfig& config;
  bool repeated = false;
  PlacementNfpProvider& nfp;
  ExperimentalContourPlacementWorkerDiagnostics& diagnostics;
  const std::function<bool()>& cancel;
};

enum class PlacementAttemptOutcome { Placed, Failed, Cancelled };

// Tries to put parts[part] onto the sheet: the inner NFP against the sheet
// less the outer NFPs against every placed part, the sheet's first part
// nearest the leading edge and then leftmost, every later one by the
// lexicographic key (compactness score in repeated-shape mode, length,
// width, weighted height, y, x). A placed part is appended to the sheet.
PlacementAttemptOutcome placement_try_place_part(const PlacementAttemptContext& context, PlacementLocalSheet& sheet,
                                                 std::uint64_t part);

}  // namespace dtf::contour_placement_detail
