// The placement worker: the sheet and the parts prepared, the parts placed
// sheet after sheet, the fitness summed, and the local sheets turned into
// the result records in the stacked frame.

#include "nesting/contour/worker/placement_worker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

#include "nesting/contour/clipper_geometry.h"
#include "nesting/contour/trace_line_internal.h"
#include "nesting/contour/worker/placement_worker_internal.h"
#include "nesting/vector/vector_nesting.h"

namespace dtf {

using namespace contour_placement_detail;

using contour_trace_detail::contour_whole_ms_since;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTol = kVectorCoordinateTolerance;
constexpr const char* kInvalidBin = "invalid placement worker bin polygon";
constexpr const char* kInvalidPart = "invalid placement worker part polygon";
constexpr const char* kNotPlaced = "not placed by SVGnest placement worker";

std::string part_label(std::size_t k) { return "part#" + std::to_string(k + 1); }

// The request part prepared for placement, or nothing when its outline is
// unusable.
bool prepare_work_part(const ExperimentalContourPlacementWorkerPart& in, std::size_t k,
                       const std::function<bool()>& cancel, PlacementWorkPart& w, bool& cancelled) {
  const VectorPolygon cleaned = vector_nesting_detail::clean_polygon(in.points);
  if (cleaned.size() < 3 || !(std::fabs(vector_polygon_signed_area(cleaned)) > kTol)) return false;
  w.index = k;
  w.id = in.id.empty() ? part_label(k) : in.id;
  w.source = in.source.empty() ? w.id : in.source;
  w.polygon = cleaned;
  w.components = vector_clean_polygon_list(in.components);
  if (w.components.empty()) w.components = {cleaned};
  w.rotation = vector_nesting_detail::normalize_angle(in.rotation);
  w.rotated_polygon = vector_transform_polygon_list({w.polygon}, w.rotation, 0.0, 0.0).front();
  if (in.original_boundary) {
    if (in.original_boundary->empty()) throw std::invalid_argument("Nesting: original artwork boundary is empty");
    const VectorPolygon& boundary = *in.original_boundary;
    const VectorPolygon turned = vector_transform_polygon_list({boundary}, w.rotation, 0.0, 0.0).front();
    for (std::size_t i = 0; i < boundary.size(); ++i) {
      if (i % 256 == 0 && cancel && cancel()) {
        cancelled = true;
        return false;
      }
      for (double v : {boundary[i].x, boundary[i].y, turned[i].x, turned[i].y}) {
        (void)experimental_contour_clipper_js_scale_coordinate(v);
      }
    }
    w.contour_bounds = vector_polygon_bounds(turned);
  }
  w.rotated_components = vector_transform_polygon_list(w.components, w.rotation, 0.0, 0.0);
  w.rotated_bounds = vector_polygon_bounds(w.rotated_polygon);
  w.nfp_shape = {w.id, w.source, in.cache_key, w.polygon};
  w.area = std::fabs(vector_polygon_signed_area(w.rotated_polygon));
  const VectorBounds b = vector_polygon_bounds(w.polygon);
  w.render_width = std::isfinite(in.render_width) && in.render_width > 0.0 ? in.render_width : b.max_x - b.min_x;
  w.render_height = std::isfinite(in.render_height) && in.render_height > 0.0 ? in.render_height : b.max_y - b.min_y;
  w.render_offset_x = std::isfinite(in.render_offset_x) ? in.render_offset_x : 0.0;
  w.render_offset_y = std::isfinite(in.render_offset_y) ? in.render_offset_y : 0.0;
  w.contour_fit = in.contour_fit;
  return true;
}

// At least 6 parts, and one artwork on 3 of them or repeated artworks on 6.
bool repeated_shape_mode(const std::vector<PlacementWorkPart>& parts) {
  if (parts.size() < 6) return false;
  std::map<std::string, std::uint64_t> per_source;
  for (const PlacementWorkPart& p : parts) ++per_source[p.source.empty() ? p.id : p.source];
  std::uint64_t largest = 0;
  std::uint64_t repeated = 0;
  for (const auto& [key, count] : per_source) {
    largest = std::max(largest, count);
    if (count >= 2) repeated += count;
  }
  return largest >= 3 || repeated >= 6;
}

PlacementSheetSetup sheet_setup(const ExperimentalContourPlacementWorkerBin& bin, const VectorPolygon& cleaned,
                                double bin_area, double gravity_weight) {
  PlacementSheetSetup s;
  s.bin_shape = {bin.id.empty() ? "-1" : bin.id, bin.source.empty() ? "bin" : bin.source, bin.cache_key, cleaned};
  s.bin_box = vector_polygon_bounds(cleaned);
  s.rectangle =
      cleaned.size() == 4 && std::all_of(cleaned.begin(), cleaned.end(), [&](const VectorPoint& p) {
        return (p.x == s.bin_box.min_x || p.x == s.bin_box.max_x) && (p.y == s.bin_box.min_y || p.y == s.bin_box.max_y);
      });
  s.true_width = s.bin_box.max_x - s.bin_box.min_x;
  s.width = s.true_width > kTol ? s.true_width : gravity_weight;
  s.bin_area = bin_area;
  return s;
}

std::string six_decimals(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", v);
  return text;
}

void widen(VectorBounds& box, const VectorBounds& other) {
  if (other.valid) placement_widen_envelope(box, other);
}

// The local sheets as result records, stacked along y.
void materialize(const PlacementWorkerLayout& layout, const std::vector<PlacementWorkPart>& parts,
                 ExperimentalContourPlacementWorkerResult& result, const std::function<bool()>& cancel,
                 bool& cancelled) {
  double offset = 0.0;
  for (std::size_t s = 0; s < layout.sheets.size(); ++s) {
    if (cancel && cancel()) {
      cancelled = true;
      return;
    }
    const PlacementLocalSheet& local = layout.sheets[s];
    ExperimentalContourPlacementWorkerSheet& sheet = result.sheets.emplace_back();
    sheet.index = s;
    sheet.first_placement = result.placements.size();
    sheet.placement_count = local.placements.size();
    sheet.offset_y = offset;
    sheet.used_length = local.used_length;
    sheet.local_bounds = local.polygon_envelope;
    sheet.bounds = placement_moved_bounds(local.polygon_envelope, 0.0, offset);
    sheet.local_render_bounds = local.render_envelope;
    sheet.render_bounds = placement_moved_bounds(local.render_envelope, 0.0, offset);
    for (const PlacementLocalPlacement& p : local.placements) {
      if (cancel && cancel()) {
        cancelled = true;
        return;
      }
      const PlacementWorkPart& part = parts[p.part];
      ExperimentalContourPlacementWorkerPlacement& out = result.placements.emplace_back();
      out.id = part.id;
      out.source = part.source;
      out.part_index = part.index;
      out.sheet_index = s;
      out.x = p.x;
      out.y = p.y + offset;
      out.local_x = p.x;
      out.local_y = p.y;
      out.offset_y = offset;
      out.rotation = p.rotation;
      out.local_render_bounds = p.render_bounds;
      out.render_bounds = placement_moved_bounds(p.render_bounds, 0.0, offset);
      if (out.render_bounds.valid) {
        out.left = out.render_bounds.min_x;
        out.top = out.render_bounds.min_y;
        out.width = out.render_bounds.max_x - out.render_bounds.min_x;
        out.height = out.render_bounds.max_y - out.render_bounds.min_y;
      } else {
        out.left = out.x;
        out.top = out.y;
        out.width = part.render_width;
        out.height = part.render_height;
      }
      out.points.reserve(p.polygon.size());
      for (const VectorPoint& q : p.polygon) out.points.push_back({q.x, q.y + offset});
      out.components = placement_translate_polygon_list(p.components, 0.0, offset);
      out.local_bounds = p.polygon_bounds;
      out.bounds = placement_moved_bounds(p.polygon_bounds, 0.0, offset);
      widen(result.bounds, out.bounds);
      if (!p.contour_fit) widen(result.bounds, out.render_bounds);
    }
    const double used = std::max(local.used_length, 0.0);
    result.total_length = std::max(result.total_length, offset + used);
    offset += used;
  }
}

}  // namespace

double experimental_contour_placement_worker_default_orientation_penalty(double rotation) {
  double a = std::round(vector_nesting_detail::normalize_angle(rotation) * 1e6) / 1e6;
  if (std::fabs(a - 360.0) < 1e-9) a = 0.0;
  if (a == 0.0 || a == 90.0 || a == 180.0 || a == 270.0) return 0.0;
  const double r = std::fmod(a, 90.0);
  return 0.01 + 1e-4 * std::min(r, 90.0 - r);
}

ExperimentalContourPlacementWorkerResult experimental_contour_evaluate_placement_worker(
    const ExperimentalContourPlacementWorkerRequest& request, ExperimentalContourNfpCache& cache,
    const ExperimentalContourPlacementWorkerCallbacks& callbacks) {
  const Clock::time_point start = Clock::now();
  ExperimentalContourPlacementWorkerResult result;
  ExperimentalContourPlacementWorkerDiagnostics& d = result.diagnostics;
  PlacementTrace trace(callbacks, start);
  std::uint64_t nfp_ns = 0;
  const std::function<bool()>& cancel = callbacks.cancel;
  auto cancel_fires = [&]() { return cancel && cancel(); };
  auto cancelled_result = [&]() {
    result.ok = false;
    result.message.clear();
    d.cancelled = true;
    d.nfp_ms = nfp_ns / 1000000;
    d.elapsed_ms = contour_whole_ms_since(start);
    return std::move(result);
  };

  const std::size_t n = request.parts.size();
  trace.mark("starting ordered placement evaluation for " + std::to_string(n) + " part(s).");
  d.input_parts = n;
  if (cancel_fires()) return cancelled_result();

  // The sheet.
  const VectorPolygon bin_clean = vector_nesting_detail::clean_polygon(request.bin.points);
  const double bin_area = std::fabs(vector_polygon_signed_area(bin_clean));
  if (bin_clean.size() < 3 || !(bin_area > kTol)) {
    result.message = kInvalidBin;
    result.bin_area = bin_area;
    for (std::size_t k = 0; k < n; ++k) {
      const ExperimentalContourPlacementWorkerPart& part = request.parts[k];
      result.unplaced.push_back(
          {part.id.empty() ? part_label(k) : part.id, part.source.empty() ? part.id : part.source, k, kInvalidBin});
    }
    d.invalid_parts = n;
    d.unplaced = n;
    d.elapsed_ms = contour_whole_ms_since(start);
    return result;
  }
  result.bin_area = bin_area;
  const PlacementSheetSetup setup = sheet_setup(request.bin, bin_clean, bin_area, request.config.gravity_weight);

  // The parts.
  std::vector<PlacementWorkPart> parts;
  parts.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    if (cancel_fires()) return cancelled_result();
    const ExperimentalContourPlacementWorkerPart& in = request.parts[k];
    PlacementWorkPart w;
    bool cancelled = false;
    if (prepare_work_part(in, k, cancel, w, cancelled)) {
      parts.push_back(std::move(w));
      continue;
    }
    if (cancelled) return cancelled_result();
    result.unplaced.push_back(
        {in.id.empty() ? part_label(k) : in.id, in.source.empty() ? in.id : in.source, k, kInvalidPart});
    ++d.invalid_parts;
  }
  d.valid_parts = parts.size();
  const bool repeated = repeated_shape_mode(parts);
  if (repeated) d.notes.push_back("Repeated placement compactness scoring enabled.");
  const double divisor = repeated && setup.true_width > kTol ? setup.true_width : bin_area;

  trace.mark("requesting placement NFP pairs on demand for " + std::to_string(parts.size()) + " part(s).");
  PlacementNfpProvider provider(cache, callbacks, d, nfp_ns, request.config.concave_orbit);
  PlacementPairUnionCache unions;
  const PlacementAttemptContext context{parts, setup, request.config, repeated, provider, d, cancel, &unions};
  PlacementWorkerLayout layout;
  layout.order.resize(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) layout.order[i] = i;

  const Clock::time_point placement_start = Clock::now();
  while (!layout.order.empty()) {
    if (cancel_fires()) return cancelled_result();
    ++d.placement_passes;
    layout.accumulator += 1.0;  // every opened sheet costs 1
    PlacementLocalSheet sheet;
    unions.by_outline.clear();
    std::vector<bool> placed_here(parts.size(), false);
    bool any = false;
    for (const std::uint64_t k : layout.order) {
      if (cancel_fires()) return cancelled_result();
      ++d.attempts;
      switch (placement_try_place_part(context, sheet, k)) {
        case PlacementAttemptOutcome::Placed:
          placed_here[k] = true;
          any = true;
          break;
        case PlacementAttemptOutcome::Cancelled:
          return cancelled_result();
        case PlacementAttemptOutcome::Failed:
          break;
      }
    }
    if (!any) break;
    sheet.used_length = 0.0;
    if (sheet.polygon_envelope.valid) {
      for (const PlacementLocalPlacement& p : sheet.placements) {
        const VectorBounds frame = placement_instance_frame(p);
        if (frame.valid) sheet.used_length = std::max(sheet.used_length, frame.max_y);
      }
    }
    if (cancel_fires()) return cancelled_result();
    if (repeated && request.config.repeated_row_compaction) {
      placement_repeated_row_left_compaction(sheet, parts, setup.bin_box, request.config.spacing, d);
      if (cancel_fires()) return cancelled_result();
    }
    if (sheet.used_length > kTol) layout.accumulator += sheet.used_length / divisor;
    if (repeated) {
      const PlacementRepeatedCompactnessMetrics m = placement_repeated_sheet_compactness_metrics(
          sheet, setup.bin_box, bin_area, setup.width, request.config.spacing);
      d.repeated_adjustment += m.adjustment;
      d.repeated_empty_strip += m.empty_strip;
      d.repeated_envelope_empty += m.envelope_empty;
      d.repeated_row_left_gap += m.row_left_gap;
      d.repeated_rows += m.rows;
      d.repeated_row_slack += m.row_slack;
      d.repeated_sparse_last_row_slack += m.sparse_last_row_slack;
      d.repeated_interlock += m.interlock;
      layout.accumulator += m.adjustment;
    }
    layout.sheets.push_back(std::move(sheet));
    std::erase_if(layout.order, [&](std::uint64_t k) { return placed_here[k]; });
  }
  result.base_fitness = layout.accumulator + 2.0 * static_cast<double>(layout.order.size());
  if (repeated && request.config.repeated_row_template) {
    if (!placement_repeated_template_trial(layout, parts, setup, request.config.spacing, d, cancel)) {
      return cancelled_result();
    }
    result.base_fitness = layout.accumulator + 2.0 * static_cast<double>(layout.order.size());
  }
  d.placement_ms = contour_whole_ms_since(placement_start);

  if (request.config.orientation_penalty_enabled) {
    for (const PlacementWorkPart& part : parts) {
      result.orientation_penalty +=
          request.config.orientation_penalty
              ? request.config.orientation_penalty(part.rotation)
              : experimental_contour_placement_worker_default_orientation_penalty(part.rotation);
    }
  }
  result.fitness = result.base_fitness + result.orientation_penalty;

  const Clock::time_point materialize_start = Clock::now();
  bool cancelled = false;
  materialize(layout, parts, result, cancel, cancelled);
  if (cancelled) return cancelled_result();
  for (const std::uint64_t k : layout.order) {
    result.unplaced.push_back({parts[k].id, parts[k].source, parts[k].index, kNotPlaced});
  }
  d.sheets = result.sheets.size();
  d.placed = result.placements.size();
  d.unplaced = result.unplaced.size();
  d.materialize_ms = contour_whole_ms_since(materialize_start);
  d.nfp_ms = nfp_ns / 1000000;
  d.elapsed_ms = contour_whole_ms_since(start);
  trace.mark("NFP pass complete: " + experimental_contour_nfp_diagnostics_summary(d.nfp) + ".");
  trace.mark("placement finished: sheets=" + std::to_string(d.sheets) + ", placed=" + std::to_string(d.placed) +
             ", unplaced=" + std::to_string(d.unplaced) + ", fitness=" + six_decimals(result.fitness) + ".");
  result.ok = true;
  return result;
}

ExperimentalContourPlacementWorkerResult experimental_contour_evaluate_placement_worker(
    const ExperimentalContourPlacementWorkerRequest& request,
    const ExperimentalContourPlacementWorkerCallbacks& callbacks) {
  ExperimentalContourNfpCache cache;
  return experimental_contour_evaluate_placement_worker(request, cache, callbacks);
}

}  // namespace dtf
