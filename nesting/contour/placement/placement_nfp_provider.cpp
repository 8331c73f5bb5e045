// The placement worker's NFP lookups and timing trace.

#include <string>

#include "nesting/contour/placement/placement_geometry_internal.h"
#include "nesting/contour/trace_line_internal.h"

namespace dtf::contour_placement_detail {

namespace {

using Clock = std::chrono::steady_clock;

// NFP errors are kept for the summary, but never more than eight.
constexpr std::size_t kMaxNfpErrorNotes = 8;

}  // namespace

void PlacementTrace::mark(const std::string& label) {
  const std::string line =
      contour_trace_detail::contour_trace_line("Experimental contour placement worker", start, last, label);
  if (callbacks.log) callbacks.log(line);
  if (callbacks.progress) callbacks.progress();
}

ExperimentalContourNfpPolygons PlacementNfpProvider::get(const ExperimentalContourNfpShape& a,
                                                         const ExperimentalContourNfpShape& b, double rotation_a,
                                                         double rotation_b, bool inside) {
  if (cancelled) return nullptr;
  if (callbacks.cancel && callbacks.cancel()) {
    cancelled = true;
    return nullptr;
  }
  const Clock::time_point begin = Clock::now();
  experimental_contour_nfp_set_request(request_, a, b, rotation_a, rotation_b, inside, concave_orbit);
  ExperimentalContourNfpSharedResult found =
      experimental_contour_nfp_get_cached(cache, request_, diagnostics.nfp, callbacks.cancel);
  nfp_ns += static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - begin).count());
  cancelled = found.cancelled;
  if (found.ok) return std::move(found.polygons);
  if (found.cancelled) return nullptr;
  if (!found.error.empty() && diagnostics.notes.size() < kMaxNfpErrorNotes) {
    diagnostics.notes.push_back(std::move(found.error));
  }
  return nullptr;
}

}  // namespace dtf::contour_placement_detail
