#pragma once

// Small shapes and parts for the nesting tests: axis-aligned rectangles,
// artwork shapes as the nesting engines take them, and placement-worker
// parts. Header-only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "nesting/contour/nfp/nfp_cache.h"
#include "nesting/contour/placement/placement_worker_records.h"
#include "nesting/vector/vector_nesting.h"

namespace dtf::testing {

inline VectorPolygon rect(double x, double y, double w, double h) {
  return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

// Empty rotations: the configuration's default list.
inline VectorNestingShape nesting_shape(const std::string& id, VectorPolygon contour, std::int32_t quantity = 1,
                                        std::vector<double> rotations = {}) {
  VectorNestingShape s;
  s.id = id;
  s.contour = std::move(contour);
  s.quantity = quantity;
  s.rotations = std::move(rotations);
  return s;
}

// A part of the placement worker with the cache key its outline derives.
inline ExperimentalContourPlacementWorkerPart worker_part(const VectorPolygon& outline, double rotation = 0.0,
                                                          const std::string& id = "", const std::string& source = "") {
  ExperimentalContourPlacementWorkerPart p;
  p.id = id;
  p.source = source;
  p.points = outline;
  p.rotation = rotation;
  p.cache_key = experimental_contour_nfp_shape_cache_key({id, source, "", outline});
  return p;
}

}  // namespace dtf::testing
