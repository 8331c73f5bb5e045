// One part's attempt on a sheet: where its reference point may go (the
// inner NFP against the sheet less the outer NFPs against the placed parts,
// as in SVGnest) and which of the candidate vertices is chosen.

#include <algorithm>
#include <cmath>
#include <limits>

#include "nesting/contour/clipper_geometry.h"
#include "nesting/contour/placement/row_template_internal.h"
#include "nesting/contour/worker/placement_worker_internal.h"

namespace dtf::contour_placement_detail {

namespace {

constexpr double kTol = kVectorCoordinateTolerance;
constexpr double kClipperScale = 1e9;
// Clipper's cleaning distance and the area below which a path is a sliver,
// in square units.
constexpr double kCleanDistance = 1.415;
constexpr double kSliverArea = 0.5;

bool cancel_fires(const PlacementAttemptContext& c) { return c.cancel && c.cancel(); }

void check_coordinate(double v) { (void)experimental_contour_clipper_js_scale_coordinate(v); }

VectorPolygon from_clipper_path(const ClipperLib::Path& path) {
  VectorPolygon out;
  out.reserve(path.size());
  for (const ClipperLib::IntPoint& p : path) {
    out.push_back({static_cast<double>(p.X) / kClipperScale, static_cast<double>(p.Y) / kClipperScale});
  }
  return out;
}

// The inner NFP against a rectangular sheet from the part's box at (0, 0);
// empty when the box is invalid or larger than the sheet.
VectorPolygonList rectangle_bin_nfp(const PlacementWorkPart& part, const VectorBounds& bin, const VectorBounds& box) {
  if (!box.valid || box.max_x - box.min_x > (bin.max_x - bin.min_x) + kTol ||
      box.max_y - box.min_y > (bin.max_y - bin.min_y) + kTol) {
    return {};
  }
  const VectorPoint r = part.rotated_polygon.front();
  const double x0 = r.x + (bin.min_x - box.min_x);
  const double x1 = r.x + (bin.max_x - box.max_x);
  const double y0 = r.y + (bin.min_y - box.min_y);
  const double y1 = r.y + (bin.max_y - box.max_y);
  for (double v : {x0, x1, y0, y1}) check_coordinate(v);
  return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
}

struct SegmentRegion {
  bool vertical = false;
  double fixed = 0.0;
  double start = 0.0;
  double end = 0.0;
};

// A bin NFP of one polygon whose finite points span no width (or no
// height): the part is exactly as wide (or as long) as the sheet.
bool segment_region_of(const VectorPolygonList& bin_nfp, SegmentRegion& s) {
  if (bin_nfp.size() != 1) return false;
  const VectorBounds b = vector_polygon_bounds(bin_nfp.front());
  if (!b.valid) return false;
  if (b.max_x - b.min_x <= kTol) {
    s = {true, b.min_x, b.min_y, b.max_y};
    return true;
  }
  if (b.max_y - b.min_y <= kTol) {
    s = {false, b.min_y, b.min_x, b.max_x};
    return true;
  }
  return false;
}

// The segment's start and every crossing of a pair-NFP edge with it, as one
// degenerate polygon; no Clipper. False when cancelled.
bool segment_candidates(const PlacementAttemptContext& c, const SegmentRegion& s, const VectorPolygonList& pairs,
                        VectorPolygonList& region) {
  std::vector<double> params{s.start};
  auto add = [&](double run) {
    if (run >= s.start && run <= s.end) params.push_back(run);
  };
  std::uint64_t edges = 0;
  for (const VectorPolygon& polygon : pairs) {
    const std::size_t n = polygon.size();
    for (std::size_t j = 0; j < n; ++j) {
      if (edges++ % 256 == 0 && cancel_fires(c)) return false;
      const VectorPoint& a = polygon[j];
      const VectorPoint& b = polygon[(j + 1) % n];
      for (double v : {a.x, a.y, b.x, b.y}) check_coordinate(v);
      const double fa = s.vertical ? a.x : a.y;
      const double fb = s.vertical ? b.x : b.y;
      const double ra = s.vertical ? a.y : a.x;
      const double rb = s.vertical ? b.y : b.x;
      if (fa == fb && std::fabs(fa - s.fixed) <= kTol) {
        add(ra);
        add(rb);
        continue;
      }
      const double t = (s.fixed - fa) / (fb - fa);
      if (t >= 0.0 && t <= 1.0) add(ra + t * (rb - ra));
    }
  }
  std::sort(params.begin(), params.end());
  params.erase(std::unique(params.begin(), params.end()), params.end());
  VectorPolygon points;
  for (double p : params) points.push_back(s.vertical ? VectorPoint{s.fixed, p} : VectorPoint{p, s.fixed});
  while (points.size() < 3) points.push_back(points.back());
  region = {std::move(points)};
  return true;
}

ClipperLib::Paths bin_paths_of(const VectorPolygonList& bin_nfp) {
  ClipperLib::Paths paths;
  for (const VectorPolygon& p : bin_nfp) {
    ClipperLib::Path path = placement_to_clipper_path(p);
    if (path.size() >= 3) paths.push_back(std::move(path));
  }
  return paths;
}

// A pair NFP moved to its placed part, unless it is a sliver.
void add_pair_path(const VectorPolygon& polygon, const PlacementLocalPlacement& placed, ClipperLib::Paths& out) {
  VectorPolygon moved;
  moved.reserve(polygon.size());
  for (const VectorPoint& q : polygon) moved.push_back({q.x + placed.x, q.y + placed.y});
  ClipperLib::Path path = placement_to_clipper_path(moved);
  if (path.size() < 3) return;
  ClipperLib::CleanPolygon(path, kCleanDistance);
  if (path.size() >= 3 && std::fabs(ClipperLib::Area(path)) >= kSliverArea) out.push_back(std::move(path));
}

// Clipper's union keeps holes as rings of opposite orientation, so under
// the non-zero rule a union fed back in with more paths is their union.
bool unite(const ClipperLib::Paths& united, const ClipperLib::Paths& more, ClipperLib::Paths& out) {
  ClipperLib::Clipper clipper;
  clipper.AddPaths(united, ClipperLib::ptSubject, true);
  clipper.AddPaths(more, ClipperLib::ptSubject, true);
  return clipper.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
}

// The bin NFP less the united pair NFPs; the bin NFP itself when no pair
// path was kept, nothing when Clipper fails.
VectorPolygonList general_region(const VectorPolygonList& bin_nfp, const ClipperLib::Paths& united, bool united_ok) {
  const ClipperLib::Paths bin_paths = bin_paths_of(bin_nfp);
  if (bin_paths.empty() || !united_ok) return {};
  if (united.empty()) return bin_nfp;
  ClipperLib::Paths difference;
  ClipperLib::Clipper difference_clipper;
  difference_clipper.AddPaths(united, ClipperLib::ptClip, true);
  difference_clipper.AddPaths(bin_paths, ClipperLib::ptSubject, true);
  if (!difference_clipper.Execute(ClipperLib::ctDifference, difference, ClipperLib::pftNonZero,
                                  ClipperLib::pftNonZero)) {
    return {};
  }
  ClipperLib::CleanPolygons(difference, kCleanDistance);
  VectorPolygonList region;
  for (const ClipperLib::Path& path : difference) {
    if (path.size() < 3 || std::fabs(ClipperLib::Area(path)) < kSliverArea) continue;
    VectorPolygon polygon = vector_nesting_detail::clean_polygon(from_clipper_path(path));
    if (polygon.size() >= 3) region.push_back(std::move(polygon));
  }
  return region;
}

bool same_outline(const PlacementWorkPart& a, const PlacementWorkPart& b) {
  if (a.rotation != b.rotation || a.polygon.size() != b.polygon.size()) return false;
  for (std::size_t i = 0; i < a.polygon.size(); ++i) {
    if (a.polygon[i].x != b.polygon[i].x || a.polygon[i].y != b.polygon[i].y) return false;
  }
  return true;
}

// The union kept for this part's outline and rotation on this sheet, or a
// fresh one that the caller owns.
PlacementPairUnion& pair_union_for(const PlacementAttemptContext& c, const PlacementWorkPart& part,
                                   PlacementPairUnion& fresh) {
  if (c.unions == nullptr || part.nfp_shape.cache_key.empty()) return fresh;
  std::vector<PlacementPairUnion>& list =
      c.unions->by_outline[part.nfp_shape.cache_key + "|" + std::to_string(part.rotation)];
  for (PlacementPairUnion& u : list) {
    if (same_outline(*u.outline, part)) return u;
  }
  PlacementPairUnion& added = list.emplace_back();
  added.outline = &part;
  return added;
}

enum class PairOutcome { Ready, Missing, Cancelled };

// Brings the union up to the sheet's placements: the NFPs of the parts
// placed since it was last brought up, in placement order. A missing NFP
// leaves the union as it was.
PairOutcome update_pair_union(const PlacementAttemptContext& c, const PlacementLocalSheet& sheet,
                              const PlacementWorkPart& part, PlacementPairUnion& u, bool& united_ok) {
  united_ok = true;
  ClipperLib::Paths more;
  for (std::size_t i = u.placements; i < sheet.placements.size(); ++i) {
    const PlacementLocalPlacement& placed = sheet.placements[i];
    const PlacementWorkPart& other = c.parts[placed.part];
    const ExperimentalContourNfpPolygons nfp =
        c.nfp.get(other.nfp_shape, part.nfp_shape, placed.rotation, part.rotation, false);
    if (c.nfp.cancelled) return PairOutcome::Cancelled;
    if (!nfp || nfp->empty()) {
      ++c.diagnostics.pair_nfp_missing;
      return PairOutcome::Missing;
    }
    for (const VectorPolygon& polygon : *nfp) add_pair_path(polygon, placed, more);
  }
  if (!more.empty()) {
    ClipperLib::Paths united;
    united_ok = unite(u.united, more, united);
    if (!united_ok) return PairOutcome::Ready;
    u.united = std::move(united);
  }
  u.placements = sheet.placements.size();
  return PairOutcome::Ready;
}

// The union of two boxes; either alone when the other is invalid.
VectorBounds joined(VectorBounds a, const VectorBounds& b) {
  placement_widen_envelope(a, b);
  return a;
}

// The lexicographic key of a candidate position.
struct CandidateKey {
  double score = 0.0;  // compactness, repeated-shape mode only
  double length = 0.0;
  double width = 0.0;
  double compound = 0.0;
  double dx = 0.0;
  double dy = 0.0;
};

// Each step decides only when the two values differ by at least 1e-9; the
// smaller wins. Equal on every step: the smaller x.
bool replaces(const CandidateKey& a, const CandidateKey& best, bool repeated) {
  auto differ = [](double x, double y) { return std::fabs(x - y) >= kTol; };
  if (repeated && differ(a.score, best.score)) return a.score < best.score;
  if (differ(a.length, best.length)) return a.length < best.length;
  if (differ(a.width, best.width)) return a.width < best.width;
  if (differ(a.compound, best.compound)) return a.compound < best.compound;
  if (differ(a.dy, best.dy)) return a.dy < best.dy;
  return a.dx < best.dx;
}

// What the compactness score needs of the sheet, gathered once per attempt.
struct SheetFrames {
  std::vector<VectorBounds> frames;  // valid frames of the placed instances
};

double compactness_score(const PlacementAttemptContext& c, const PlacementLocalSheet& sheet, const SheetFrames& frames,
                         const PlacementWorkPart& part, const VectorBounds& p, const VectorBounds& u, double length,
                         double width) {
  const double w = c.sheet.width;
  const double s = c.config.spacing;
  const double a = sheet.placed_area + part.area;
  const double area_u = (u.max_x - u.min_x) * (u.max_y - u.min_y);
  double rowdist = std::numeric_limits<double>::infinity();
  double misalign = 0.0;
  for (const VectorBounds& e : frames.frames) {
    if (std::isfinite(e.min_y)) rowdist = std::min(rowdist, std::fabs(p.min_y - e.min_y));
    if (std::isfinite(e.max_y + s)) rowdist = std::min(rowdist, std::fabs(p.min_y - (e.max_y + s)));
    if (e.min_y + kTol < p.min_y && p.min_y < e.max_y - kTol) {
      misalign = std::max(misalign, std::min(p.min_y - e.min_y, e.max_y - p.min_y));
    }
  }
  if (!std::isfinite(rowdist)) rowdist = 0.0;
  double overlap = 0.0;
  for (const PlacementLocalPlacement& placed : sheet.placements) {
    const VectorBounds& b = placed.polygon_bounds;
    if (!b.valid) continue;
    const double ow = std::min(b.max_x, u.max_x) - std::max(b.min_x, u.min_x);
    const double oh = std::min(b.max_y, u.max_y) - std::max(b.min_y, u.min_y);
    if (ow > kTol && oh > kTol) overlap += ow * oh;
  }
  const double wl = w * length;
  return wl + 1.5 * std::max(wl - a, 0.0) + 0.5 * std::max(area_u - a, 0.0) + 4.0 * w * rowdist + 10.0 * w * misalign +
         0.05 * w * std::max(p.min_x - c.sheet.bin_box.min_x, 0.0) +
         0.02 * w * std::max(p.min_y - c.sheet.bin_box.min_y, 0.0) + 0.01 * width - 0.25 * overlap;
}

// The sheet's first part: nearest the leading edge, then leftmost. False
// when no vertex was accepted.
bool place_first(const PlacementAttemptContext& c, const PlacementWorkPart& part, const VectorPolygonList& bin_nfp,
                 double& best_x, double& best_y, bool& cancelled) {
  const VectorPoint r = part.rotated_polygon.front();
  bool found = false;
  for (const VectorPolygon& polygon : bin_nfp) {
    for (const VectorPoint& v : polygon) {
      if (cancel_fires(c)) {
        cancelled = true;
        return false;
      }
      ++c.diagnostics.first_vertices;
      double dx = v.x - r.x;
      double dy = v.y - r.y;
      VectorBounds frame;
      if (!placement_prepare_candidate_render_frame(bin_nfp, part, c.sheet.bin_box, dx, dy, frame, c.diagnostics)) {
        continue;
      }
      const bool better =
          !found || (std::fabs(dy - best_y) >= kTol && dy < best_y) || (std::fabs(dy - best_y) < kTol && dx < best_x);
      if (better) {
        found = true;
        best_x = dx;
        best_y = dy;
      }
    }
  }
  return found;
}

enum class SearchOutcome { Found, Nothing, Cancelled };

// Every vertex of the region in order; the first accepted one is the best
// until a later accepted one replaces it by the key. A vertex that could
// not replace the best changes nothing whether it is accepted or not, so
// the costly tests (reference point inside the region, overlap with the
// placed parts) run only for vertices that would win: the choice is the
// same as testing every vertex.
SearchOutcome search_region(const PlacementAttemptContext& c, const PlacementLocalSheet& sheet,
                            const PlacementWorkPart& part, const VectorPolygonList& region, double& best_x,
                            double& best_y) {
  const VectorPoint r = part.rotated_polygon.front();
  SheetFrames frames;
  if (c.repeated) {
    for (const PlacementLocalPlacement& placed : sheet.placements) {
      const VectorBounds e = placement_instance_frame(placed);
      if (e.valid) frames.frames.push_back(e);
    }
  }
  bool found = false;
  CandidateKey best;
  for (const VectorPolygon& polygon : region) {
    if (cancel_fires(c)) return SearchOutcome::Cancelled;
    for (const VectorPoint& v : polygon) {
      if (cancel_fires(c)) return SearchOutcome::Cancelled;
      ++c.diagnostics.candidate_vertices;
      double dx = v.x - r.x;
      double dy = v.y - r.y;
      VectorBounds f;
      if (!placement_snap_candidate_render_frame(part, c.sheet.bin_box, dx, dy, f)) {
        ++c.diagnostics.render_frame_rejects;
        continue;
      }
      const VectorBounds b = placement_moved_bounds(part.rotated_bounds, dx, dy);
      const VectorBounds u = joined(b, sheet.polygon_envelope);
      if (!u.valid) continue;
      const VectorBounds contour = placement_contour_bounds_for_part(part, dx, dy);
      const VectorBounds p = part.contour_fit ? contour : (f.valid ? f : contour);
      if (!p.valid) continue;
      const VectorBounds e = joined(p, u);
      CandidateKey key;
      key.width = e.max_x - e.min_x;
      const double height = e.max_y - e.min_y;
      key.length = std::max(e.max_y, 0.0);
      key.compound = key.width + c.config.gravity_weight * height;
      key.dx = dx;
      key.dy = dy;
      if (c.repeated) key.score = compactness_score(c, sheet, frames, part, p, u, key.length, key.width);
      if (found && !replaces(key, best, c.repeated)) continue;

      if (!placement_reference_point_allowed(region, part, dx, dy)) {
        ++c.diagnostics.render_frame_rejects;
        continue;
      }
      if (!placement_row_template_can_place(sheet, part, c.sheet.bin_box, dx, dy)) continue;
      found = true;
      best = key;
    }
  }
  if (!found) return SearchOutcome::Nothing;
  best_x = best.dx;
  best_y = best.dy;
  return SearchOutcome::Found;
}

}  // namespace

PlacementAttemptOutcome placement_try_place_part(const PlacementAttemptContext& c, PlacementLocalSheet& sheet,
                                                 std::uint64_t part_index) {
  const PlacementWorkPart& part = c.parts[part_index];
  ExperimentalContourPlacementWorkerDiagnostics& d = c.diagnostics;
  auto place = [&](double x, double y) {
    placement_add_to_sheet(sheet, placement_make_local_placement(part, part_index, x, y), part.area);
    return PlacementAttemptOutcome::Placed;
  };

  // The inner NFP against the sheet.
  ExperimentalContourNfpPolygons shared_bin_nfp;
  VectorPolygonList own_bin_nfp;
  const VectorPolygonList* bin_nfp = &own_bin_nfp;
  const bool shortcut = c.sheet.rectangle && !(part.contour_fit && !part.contour_bounds.valid);
  if (shortcut) {
    const VectorBounds box = part.contour_fit ? placement_contour_bounds_for_part(part, 0.0, 0.0)
                                              : placement_render_bounds_for_part(part, 0.0, 0.0);
    own_bin_nfp = rectangle_bin_nfp(part, c.sheet.bin_box, box);
  } else {
    shared_bin_nfp = c.nfp.get(c.sheet.bin_shape, part.nfp_shape, 0.0, part.rotation, true);
    if (c.nfp.cancelled) return PlacementAttemptOutcome::Cancelled;
    if (shared_bin_nfp) bin_nfp = shared_bin_nfp.get();
  }
  if (bin_nfp->empty()) {
    ++d.bin_nfp_missing;
    return PlacementAttemptOutcome::Failed;
  }

  if (sheet.placements.empty()) {
    double x = 0.0;
    double y = 0.0;
    bool cancelled = false;
    if (place_first(c, part, *bin_nfp, x, y, cancelled)) return place(x, y);
    if (cancelled) return PlacementAttemptOutcome::Cancelled;
  }

  VectorPolygonList region;
  SegmentRegion segment;
  if (segment_region_of(*bin_nfp, segment)) {
    // The outer NFPs against every placed part, moved to where it lies.
    VectorPolygonList pairs;
    for (const PlacementLocalPlacement& placed : sheet.placements) {
      const PlacementWorkPart& other = c.parts[placed.part];
      const ExperimentalContourNfpPolygons nfp =
          c.nfp.get(other.nfp_shape, part.nfp_shape, placed.rotation, part.rotation, false);
      if (c.nfp.cancelled) return PlacementAttemptOutcome::Cancelled;
      if (!nfp || nfp->empty()) {
        ++d.pair_nfp_missing;
        return PlacementAttemptOutcome::Failed;
      }
      for (const VectorPolygon& polygon : *nfp) {
        VectorPolygon& moved = pairs.emplace_back();
        moved.reserve(polygon.size());
        for (const VectorPoint& q : polygon) moved.push_back({q.x + placed.x, q.y + placed.y});
      }
    }
    if (!segment_candidates(c, segment, pairs, region)) return PlacementAttemptOutcome::Cancelled;
  } else {
    PlacementPairUnion fresh;
    PlacementPairUnion& pair_union = pair_union_for(c, part, fresh);
    bool united_ok = true;
    switch (update_pair_union(c, sheet, part, pair_union, united_ok)) {
      case PairOutcome::Cancelled:
        return PlacementAttemptOutcome::Cancelled;
      case PairOutcome::Missing:
        return PlacementAttemptOutcome::Failed;
      case PairOutcome::Ready:
        break;
    }
    region = general_region(*bin_nfp, pair_union.united, united_ok);
  }
  if (region.empty()) {
    ++d.final_nfp_empty;
    return PlacementAttemptOutcome::Failed;
  }
  double x = 0.0;
  double y = 0.0;
  switch (search_region(c, sheet, part, region, x, y)) {
    case SearchOutcome::Found:
      return place(x, y);
    case SearchOutcome::Cancelled:
      return PlacementAttemptOutcome::Cancelled;
    case SearchOutcome::Nothing:
      break;
  }
  return PlacementAttemptOutcome::Failed;
}

}  // namespace dtf::contour_placement_detail
