#pragma once

// The pieces of scanline nesting: run-length scan masks and forbidden-offset
// tables (scan_mask.cpp), the packing solver and compaction
// (scan_solver.cpp), and materialisation, the rectangle alternative and the
// small shared helpers (scanline_materialize.cpp).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "nesting/box/nesting_layout.h"
#include "nesting/contour/contour_backend.h"

namespace dtf::scanline_detail {

using CancelQuery = std::function<bool()>;

// Coarse cell for packing and fine cell for compaction, inches.
inline constexpr double kCoarseCell = 0.04;
inline constexpr double kFineCell = 0.01;

// An inclusive run of cells in one row.
struct ScanSpan {
  std::int32_t first = 0;
  std::int32_t last = 0;
  friend bool operator==(const ScanSpan&, const ScanSpan&) = default;
};

// Sorted by first cell, disjoint and not touching.
using SpanList = std::vector<ScanSpan>;

// Sorts and merges spans that overlap or touch.
void normalize_spans(SpanList& spans);
// Inserts one span, merging it with every span it overlaps or touches.
void insert_span(SpanList& spans, ScanSpan span);
// The smallest value from 0 that no span covers.
std::int64_t first_free_from_zero(const SpanList& normalized);

// Rows of cells in absolute cell coordinates of the mask's own frame.
struct ScanMask {
  std::int32_t first_row = 0;
  std::vector<SpanList> rows;

  bool empty() const { return rows.empty(); }
};

ScanMask raster_mask(const VectorPolygonList& polygons, double cell, const CancelQuery& cancel);
ScanMask transpose_mask(const ScanMask& mask);
// Offsets along the rows at which `moving`, shifted `row_offset` rows,
// overlaps `fixed`.
SpanList obstacle_slice(const ScanMask& fixed, const ScanMask& moving, std::int32_t row_offset);

// One prepared rotation of a shape.
struct ScanVariant {
  VectorPolygonList polygons;  // rotated, the rotated render rectangle's minimum corner at the origin
  ScanMask mask;               // of the polygons grown by half the gap, at the coarse cell
  VectorBounds bounds;
  double rotation = 0.0;
  double width = 0.0;  // of the rotated render rectangle
  double height = 0.0;
};

ScanVariant make_variant(VectorPolygonList polygons, double render_width, double render_height, double rotation,
                         double gap, double cell, const CancelQuery& cancel);

struct ScanPart {
  std::vector<ScanVariant> variants;
  double area = 0.0;
  std::int32_t quantity = 0;
};

struct Placement {
  std::int32_t part = 0;
  std::int32_t variant = 0;
  std::int32_t x = 0;  // cells
  std::int32_t y = 0;
  std::int32_t sheet = 0;
};

struct ScanLayout {
  std::vector<Placement> placements;  // in packing order
  double total_length = 0.0;
};

// (sheet count, total length).
std::pair<std::int64_t, double> scan_score(const ScanLayout& layout);

class InfeasibleScanCandidate : public std::runtime_error {
 public:
  InfeasibleScanCandidate() : std::runtime_error("No feasible scanline candidate within the sheet limit") {}
};

class ScanSolver {
 public:
  // Row r of the table holds the x offsets (moving minus fixed) at which
  // the moving mask, placed r + first_relative_row rows below the fixed
  // one, overlaps it.
  struct Obstacle {
    std::int32_t first_relative_row = 0;
    std::vector<SpanList> rows;
  };
  struct Entry {
    std::shared_ptr<const Obstacle> table;
    std::uint64_t bytes = 0;
  };
  using Key = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>;

  static constexpr std::uint64_t kCacheBytes = 67108864;

  ScanSolver(const std::vector<ScanPart>& parts, double sheet_width, double max_length, std::int32_t max_sheets,
             CancelQuery cancel, double cell = kCoarseCell);

  // Throws InfeasibleScanCandidate when a copy fits on no sheet.
  ScanLayout pack(const std::vector<std::int32_t>& order, std::int32_t forced_variant, std::int32_t parity);
  std::shared_ptr<const Obstacle> obstacle(std::int32_t fixed_part, std::int32_t fixed_variant,
                                           std::int32_t moving_part, std::int32_t moving_variant);

  std::uint64_t tables_built() const { return tables_built_; }
  std::uint64_t queries() const { return queries_; }
  std::uint64_t cached_bytes() const { return cached_bytes_; }

 private:
  const std::vector<ScanPart>& parts_;
  double sheet_width_;
  double max_length_;
  std::int32_t max_sheets_;
  CancelQuery cancel_;
  double cell_;
  std::map<Key, Entry> cache_;
  std::deque<Key> order_;
  std::uint64_t cached_bytes_ = 0;
  std::uint64_t tables_built_ = 0;
  std::uint64_t queries_ = 0;
};

// The table of every offset at which `moving` overlaps `fixed`.
ScanSolver::Obstacle forbidden_offset_table(const ScanMask& fixed, const ScanMask& moving, const CancelQuery& cancel);
// Rough bytes held by a table (row and span slots).
std::uint64_t obstacle_bytes(const ScanSolver::Obstacle& table);

void refine_scan_layout(ScanLayout& layout, const std::vector<ScanPart>& parts, double gap, double coarse_cell,
                        double fine_cell, const CancelQuery& cancel);

VectorNestingResult solve_flat(const ExperimentalContourBackendRequest& request,
                               const ExperimentalContourBackendCallbacks& callbacks, bool thorough,
                               std::uint64_t& tables_built, std::uint64_t& queries);

// ---------------------------------------------------------------------------
// Materialisation, the rectangle alternative and helpers.

VectorPlacedShape materialize(const VectorNestingShape& shape, const std::string& identity, double rotation,
                              double x, double y);
VectorNestingResult rectangle_candidate(const ExperimentalContourBackendRequest& request,
                                        const ExperimentalContourBackendCallbacks& callbacks);
// (sheet count, sum of sheet lengths).
std::pair<std::size_t, double> layout_score(const VectorNestingResult& layout);
// Whether `candidate` beats `held`: fewer sheets, or as many and a strictly
// smaller total length; an empty layout loses to any other.
bool layout_beats(const VectorNestingResult& candidate, const VectorNestingResult& held);
VectorPolygonList source_components(const VectorNestingShape& shape);
// Over the finite points of all polygons; invalid when there are none.
VectorBounds all_bounds(const VectorPolygonList& polygons);
std::vector<double> rotations_for(const VectorNestingShape& shape, const VectorNestingConfig& config);
double normalized_rotation(double angle);
bool allows_rotation(const std::vector<double>& rotations, double angle);
// Bounds of the render rectangle (0,0)-(w,h) turned by the angle about the
// origin, over its finite corners.
VectorBounds rotated_rectangle_bounds(double width, double height, double angle);
void cancelled(const CancelQuery& cancel);
void check_cancel(const ExperimentalContourBackendCallbacks& callbacks);

}  // namespace dtf::scanline_detail
