#pragma once

// Vector nesting: deterministic greedy placement of polygon shapes on film
// sheets of fixed width and bounded length, and the records every polygon
// nesting path (vector, scanline, contour solver) exchanges.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nesting/geometry/vector_polygon.h"

namespace dtf {

struct VectorNestingShape {
  std::string id;
  VectorPolygon contour;
  VectorPolygonList components;
  VectorPolygonList preview_polygons;
  VectorPolygonList holes;  // only for a shape of exactly one component
  double render_w = 0.0;    // 0 or not finite: not given
  double render_h = 0.0;
  std::int32_t quantity = 1;
  std::vector<double> rotations;  // empty: the configuration's default list
};

struct VectorNestingConfig {
  double sheet_width = 23.0;
  double max_length = 120.0;
  double gap = 0.5;
  double placement_step = 0.25;
  std::int32_t max_sheets = 40;
  std::vector<double> default_rotations{0.0, 90.0};
  std::uint64_t max_candidates = 10000;
  std::function<bool()> cancel;
  // Paths that draw random orders (scanline nesting and the box nesting it
  // compares against) seed them from this when set, so that a request can
  // be repeated exactly; unset, each keeps its own default.
  std::optional<std::uint32_t> random_seed;
};

struct VectorPlacedShape {
  std::string instance_id;
  std::string source_id;
  VectorPolygon contour;
  VectorPolygonList components;
  VectorPolygonList preview_polygons;
  VectorPolygonList spacing_outlines;
  VectorPolygonList holes;
  std::vector<std::int32_t> component_area_signs;
  VectorBounds bounds;
  double offset_x = 0.0;
  double offset_y = 0.0;
  double rotation = 0.0;
  // The rotated artwork rectangle on the sheet.
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  std::vector<VectorBounds> component_bounds;
};

struct VectorSheet {
  std::vector<VectorPlacedShape> placed;
  double used_length = 0.0;
};

struct VectorUnplacedShape {
  std::string instance_id;
  std::string source_id;
  std::string reason;
};

// The counters of a nesting run, with its cancelled flag: a block of its
// own so that reports can copy it whole.
struct VectorNestingCounters {
  std::uint64_t input_shapes = 0;
  std::uint64_t instances = 0;
  std::uint64_t sheet_searches = 0;
  std::uint64_t rotations = 0;
  std::uint64_t rejected_rotations = 0;
  std::uint64_t skipped_rotations = 0;
  std::uint64_t anchors = 0;
  std::uint64_t grid = 0;
  std::uint64_t candidate_positions = 0;
  std::uint64_t bounds_rejected = 0;
  std::uint64_t transforms = 0;
  std::uint64_t bbox_skips = 0;
  std::uint64_t conflict_tests = 0;
  std::uint64_t conflicts = 0;
  std::uint64_t placed = 0;
  std::uint64_t grid_skips = 0;
  std::uint64_t elapsed_ms = 0;
  bool cancelled = false;
};

struct VectorNestingResult : VectorNestingCounters {
  std::vector<VectorSheet> sheets;
  std::vector<VectorUnplacedShape> unplaced;
};

inline constexpr const char* kVectorReasonInvalidConfig = "invalid vector nesting sheet constraints";
inline constexpr const char* kVectorReasonInvalidShape = "invalid or non-simple polygon contour";
inline constexpr const char* kVectorReasonTooLarge = "polygon bounds exceed sheet constraints";
inline constexpr const char* kVectorReasonNoPlacement = "no collision-free placement found";
inline constexpr const char* kVectorReasonSheetLimit = "sheet count limit reached";

class VectorNesting {
 public:
  explicit VectorNesting(VectorNestingConfig config) : config_(std::move(config)) {}

  // Never throws for bad input: every refusal is an unplaced entry.
  VectorNestingResult calculate(const std::vector<VectorNestingShape>& shapes) const;

  const VectorNestingConfig& config() const { return config_; }

 private:
  VectorNestingConfig config_;
};

namespace vector_nesting_detail {

std::string instance_id(const std::string& shape_id, std::int32_t copy_index, std::int32_t quantity);
std::vector<double> effective_rotations(const VectorNestingShape& shape, const VectorNestingConfig& config);

// The angle brought into [0, 360); not finite becomes 0.
double normalize_angle(double degrees);
// Distance of an angle from the nearest multiple of 90 degrees.
double axis_deviation(double degrees);
bool config_is_valid(const VectorNestingConfig& config);

// Rows and columns of the scan grid per axis, so that rows x columns x
// variants stays near the candidate budget; at least 2.
std::uint64_t grid_count(std::uint64_t max_candidates, std::size_t variant_count);
std::vector<double> scan_positions(double limit, double step, std::uint64_t count);
void sort_unique_positions(std::vector<double>& positions, double tolerance);

}  // namespace vector_nesting_detail

}  // namespace dtf
