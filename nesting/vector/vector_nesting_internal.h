#pragma once

// Working records of one vector nesting run, shared by the run, the sheet
// search and the candidate evaluation. Not part of the interface.

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "nesting/vector/vector_nesting.h"

namespace dtf::vector_nesting_detail {

// What a run needs of one source shape, prepared once and shared by all of
// its copies.
struct PreparedShape {
  std::string source_id;
  VectorPolygonList components;  // cleaned
  VectorPolygonList preview_polygons;
  VectorPolygonList holes;
  std::vector<double> rotations;  // effective rotations
  double area = 0.0;              // net area
  VectorBounds bounds;
  double render_width = 0.0;
  double render_height = 0.0;
  bool explicit_render_size = false;
  bool placeable = false;
};

PreparedShape prepare_shape(const VectorNestingShape& shape, const VectorNestingConfig& config);

// One valid copy waiting for placement.
struct WorkShape {
  std::string instance_id;
  std::uint64_t sequence = 0;
  std::shared_ptr<const PreparedShape> shape;
};

// One rotation of the copy being placed, moved so that its components start
// at the origin.
struct RotationVariant {
  double rotation = 0.0;
  VectorPolygonList components;
  VectorPolygonList preview_polygons;
  VectorPolygonList holes;
  std::vector<VectorBounds> component_bounds;
  std::vector<std::int32_t> component_area_signs;
  VectorBounds bounds;
  double render_offset_x = 0.0;
  double render_offset_y = 0.0;
  double render_width = 0.0;
  double render_height = 0.0;
  bool render_box_exceeds_contour = false;
};

// Builds the variant of `shape` for angle `degrees`; none when the rotation
// is rejected (empty, unmeasurable, or larger than the sheet).
std::optional<RotationVariant> build_rotation_variant(const PreparedShape& shape, double degrees,
                                                      const VectorNestingConfig& config);

// One evaluated placement of one variant on one sheet.
struct Candidate {
  bool found = false;
  std::uint64_t sheet_index = 0;
  VectorPolygon contour;
  VectorPolygonList components;
  VectorPolygonList preview_polygons;
  VectorPolygonList holes;
  std::vector<VectorBounds> component_bounds;
  std::vector<std::int32_t> component_area_signs;
  VectorBounds bounds;
  double x = 0.0;
  double y = 0.0;
  double rotation = 0.0;
  double resulting_length = 0.0;
  double render_x = 0.0;
  double render_y = 0.0;
  double render_width = 0.0;
  double render_height = 0.0;
  double resulting_width = 0.0;
  double box_overlap = 0.0;
  double contact_length = 0.0;
};

// Whether a comes strictly before b: shortest sheet, then narrowest (both
// within 0.03), then interlocking and contact, axis alignment, exact length
// and width, lowest then leftmost, smallest rotation.
bool candidate_before(const Candidate& a, const Candidate& b);

// Collision geometry of one copy already on the sheet.
struct PlacedGeometryCache {
  const VectorPlacedShape* placed = nullptr;
  const VectorPolygonList* polygons = nullptr;  // components, or the contour alone
  VectorPolygonList contour_only;
  std::vector<VectorBounds> boxes;
  std::vector<std::int32_t> signs;
  VectorBounds extent;  // union of the valid boxes
};

// How far from a placed copy a position can still touch it at the gap (the
// contact test allows 1e-6, and 1e-9 more absorbs rounding).
inline double contact_reach(double gap) { return std::max(gap, 0.0) + 1e-6 + 1e-9; }

// The placed copies of a sheet bucketed by bands along the film, so that a
// position only looks at copies whose extent (grown by the reach) meets its
// own rows. Visits indices in ascending order.
class PlacedBands {
 public:
  void build(const std::vector<VectorBounds>& extents, double reach);

  // Calls f(k) for every candidate index k in ascending order until f
  // answers false.
  template <typename F>
  void visit(const VectorBounds& b, F&& f) const {
    if (bands_.empty()) return;
    const double lo_f = std::floor((b.min_y - origin_) / height_);
    const double hi_f = std::floor((b.max_y - origin_) / height_);
    if (!(hi_f >= 0.0) || !(lo_f < static_cast<double>(bands_.size()))) {
      if (std::isfinite(lo_f) && std::isfinite(hi_f)) return;  // beyond every copy
      for (std::uint32_t k = 0; k < count_; ++k) {
        if (!f(k)) return;
      }
      return;
    }
    const std::size_t lo = lo_f < 0.0 ? 0 : static_cast<std::size_t>(lo_f);
    const std::size_t hi = std::min(static_cast<std::size_t>(hi_f), bands_.size() - 1);
    const std::vector<std::uint32_t>* list = &bands_[lo];
    if (lo != hi) {
      scratch_.clear();
      for (std::size_t band = lo; band <= hi; ++band) {
        scratch_.insert(scratch_.end(), bands_[band].begin(), bands_[band].end());
      }
      std::sort(scratch_.begin(), scratch_.end());
      scratch_.erase(std::unique(scratch_.begin(), scratch_.end()), scratch_.end());
      list = &scratch_;
    }
    for (std::uint32_t k : *list) {
      if (!f(k)) return;
    }
  }

 private:
  double origin_ = 0.0;
  double height_ = 1.0;
  std::uint32_t count_ = 0;
  std::vector<std::vector<std::uint32_t>> bands_;
  mutable std::vector<std::uint32_t> scratch_;
};

// The variant's geometry moved to the position under test; buffers are
// reused from one evaluation to the next.
struct MovedGeometry {
  bool done = false;
  VectorPolygonList components;
  VectorPolygonList holes;
};

// Thrown inside a run when the cancel callback answers true; the run turns it
// into a result with `cancelled` set.
struct RunCancelled {};

// State of one sheet search, read and updated by the candidate evaluation.
struct SearchContext {
  const VectorNestingConfig& config;
  const VectorSheet& sheet;
  std::uint64_t sheet_index = 0;
  VectorNestingResult& counters;
  std::vector<PlacedGeometryCache> placed;
  // placed[i].extent, kept apart so the per-position scan over the sheet
  // walks a dense array.
  std::vector<VectorBounds> placed_extents;
  PlacedBands placed_bands;
  double used_width = 0.0;  // U
  const RotationVariant* variant = nullptr;
  double baseline = 0.0;  // B
  Candidate best;
  MovedGeometry moved;

  // Fills placed_extents and placed_bands from placed.
  void index_placed() {
    placed_extents.clear();
    for (const PlacedGeometryCache& c : placed) placed_extents.push_back(c.extent);
    placed_bands.build(placed_extents, contact_reach(config.gap));
  }

  void poll_cancel() const {
    if (config.cancel && config.cancel()) throw RunCancelled{};
  }
};

// 0: no change; 1: a new best; 2: a new best no longer than the baseline.
int evaluate_position(SearchContext& ctx, double x, double y);

// The best position of the copy on the sheet over all its variants, or none.
Candidate search_sheet(const VectorNestingConfig& config, const VectorSheet& sheet, std::uint64_t sheet_index,
                       const std::vector<RotationVariant>& variants, VectorNestingResult& counters);

}  // namespace dtf::vector_nesting_detail
