#pragma once

// Layouts of many copies of one artwork: finished sheets have their
// incomplete rows pulled left, and after the normal layout a row-template
// layout competes with it (copies in regular rows, or in the slots of the
// densest row the normal layout found).

#include <cstdint>
#include <functional>
#include <vector>

#include "nesting/contour/placement/placement_geometry_internal.h"
#include "nesting/contour/placement/row_analysis_internal.h"

namespace dtf::contour_placement_detail {

// What one worker call knows about its sheet.
struct PlacementSheetSetup {
  ExperimentalContourNfpShape bin_shape;  // the cleaned outline, as the NFP layer sees it
  VectorBounds bin_box;
  bool rectangle = false;
  double true_width = 0.0;  // the bin box's width
  double width = 0.0;       // W: the true width, or the gravity weight when that is not above 1e-9
  double bin_area = 0.0;
};

// Pulls the members of every incomplete row of a finished sheet leftwards
// as far as they fit with the spacing; recomputes the sheet when anything
// moved.
void placement_repeated_row_left_compaction(PlacementLocalSheet& sheet, const std::vector<PlacementWorkPart>& parts,
                                            const VectorBounds& bin_box, double spacing,
                                            ExperimentalContourPlacementWorkerDiagnostics& diagnostics);

// The worker's layout while it is being built.
struct PlacementWorkerLayout {
  std::vector<PlacementLocalSheet> sheets;
  std::vector<std::uint64_t> order;  // work parts not placed (yet)
  double accumulator = 0.0;          // 1 per sheet, lengths, adjustments
};

// The best row-template layout of the work parts (no result when the parts
// are not copies of one outline); `baseline_height` is the normal layout's
// summed used length. The trial lays every part out again for each row
// pitch, so `cancel` is polled for every part; `cancelled` tells that it
// stopped.
PlacementRepeatedRowTemplateResult placement_build_repeated_row_template(
    const std::vector<PlacementLocalSheet>& normal_sheets, const std::vector<PlacementWorkPart>& parts,
    const PlacementSheetSetup& sheet, double spacing, double baseline_height, const std::function<bool()>& cancel,
    bool& cancelled);

// The row-template trial and the choice between it and the normal layout,
// which it replaces when chosen. False when cancelled.
bool placement_repeated_template_trial(PlacementWorkerLayout& layout, const std::vector<PlacementWorkPart>& parts,
                                       const PlacementSheetSetup& sheet, double spacing,
                                       ExperimentalContourPlacementWorkerDiagnostics& diagnostics,
                                       const std::function<bool()>& cancel);

}  // namespace dtf::contour_placement_detail
