#pragma once

// One part's attempt on a sheet under construction: the no-fit polygons,
// the candidate positions and the choice among them.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "nesting/contour/placement/placement_geometry_internal.h"
#include "nesting/contour/placement/repeated_shape_mode_internal.h"

namespace dtf::contour_placement_detail {

// The union of the cleaned pair NFPs against a sheet's first `placements`
// placements, for one outline at one rotation. Copies of one artwork are
// tried again and again on the same sheet; each try adds only the NFPs of
// the parts placed since, instead of uniting them all anew.
struct PlacementPairUnion {
  const PlacementWorkPart* outline = nullptr;  // its outline and rotation
  std::size_t placements = 0;
  ClipperLib::Paths united;
};

// The unions of the sheet under construction; emptied for every sheet.
struct PlacementPairUnionCache {
  std::unordered_map<std::string, std::vector<PlacementPairUnion>> by_outline;
};

struct PlacementAttemptContext {
  const std::vector<PlacementWorkPart>& parts;
  const PlacementSheetSetup& sheet;
  const ExperimentalContourPlacementWorkerConfig& config;
  bool repeated = false;
  PlacementNfpProvider& nfp;
  ExperimentalContourPlacementWorkerDiagnostics& diagnostics;
  const std::function<bool()>& cancel;
  PlacementPairUnionCache* unions = nullptr;  // null: every try unites anew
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
