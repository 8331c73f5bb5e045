#pragma once

// Row analysis of a placement sheet: how its placements fall into rows, the
// compactness metrics that score layouts of many identical shapes, and the
// rule by which a row-template candidate replaces the best one so far.
//
// Every grouping widens the caller's row tolerance t to max(1.5 t, 0.05)
// inches and keys a placement on the top (min y) of its frame.

#include <cstdint>
#include <limits>
#include <vector>

#include "nesting/contour/placement/placement_geometry_internal.h"

namespace dtf::contour_placement_detail {

// One row as the metrics measure it.
struct PlacementRepeatedRow {
  double y = 0.0;  // the first member's frame top; later members do not move it
  double min_x = 0.0;
  double max_x = 0.0;
  std::uint64_t count = 0;
};

// One row as a member list.
struct PlacementRowGroup {
  double y = 0.0;
  std::vector<std::uint64_t> members;  // positions in the sheet's placements, in sheet order
};

struct PlacementRepeatedCompactnessMetrics {
  double adjustment = 0.0;      // the fitness adjustment
  double empty_strip = 0.0;     // used strip not covered by parts
  double envelope_empty = 0.0;  // polygon envelope not covered by parts
  double row_left_gap = 0.0;    // sum of the rows' distances from the left edge
  std::uint64_t rows = 0;
  double row_slack = 0.0;              // sum of the width each row leaves free
  double sparse_last_row_slack = 0.0;  // the last row's free width, with two rows or more
  double interlock = 0.0;              // overlap area of the placements' polygon boxes, pairwise
};

// One row-template candidate, and the best one the template builder keeps.
struct PlacementRepeatedRowTemplateResult {
  bool has_result = false;
  std::vector<PlacementLocalSheet> sheets;  // only the first is scored
  std::vector<std::uint64_t> unplaced;      // work-part indices
  double base_fitness = std::numeric_limits<double>::infinity();
  double fitness = std::numeric_limits<double>::infinity();
  PlacementRepeatedCompactnessMetrics metrics;
  std::uint64_t capacity = 0;
  std::uint64_t template_rows = 0;
  double height = 0.0;
  double baseline_height = 0.0;  // the normal layout's summed used length
};

double placement_row_tolerance(double t);

// Rows sorted by y.
std::vector<PlacementRepeatedRow> placement_repeated_rows(const std::vector<PlacementLocalPlacement>& placements,
                                                          double row_tolerance);
std::vector<PlacementRowGroup> placement_row_groups_for_sheet(const PlacementLocalSheet& sheet, double row_tolerance);

PlacementRepeatedCompactnessMetrics placement_repeated_sheet_compactness_metrics(const PlacementLocalSheet& sheet,
                                                                                 const VectorBounds& sheet_bounds,
                                                                                 double bin_area, double bin_width,
                                                                                 double row_tolerance);

// Scores the candidate (height, metrics, fitness) and lets it replace
// `best` when it is better, or as good and shorter, or much shorter without
// leaving more parts out or adding more than one row. A candidate without
// sheets changes nothing.
void placement_accept_repeated_template_candidate(PlacementRepeatedRowTemplateResult& best,
                                                  PlacementRepeatedRowTemplateResult candidate, double bin_width,
                                                  const VectorBounds& sheet_bounds, double bin_area,
                                                  double row_tolerance);

}  // namespace dtf::contour_placement_detail
