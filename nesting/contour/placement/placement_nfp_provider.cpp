// The placement worker's NFP lookups and timing trace.

#include <string>

#include "nesting/contour/placement/placement_geometry_internal.h"

namespace dtf::contour_placement_detail {

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t whole_ms(Clock::duration d) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() / 1000000);
}

// NFP errors are kept for the summary, but never more than eight.
constexpr std::size_t kMaxNfpErrorNotes = 8;

}  // namespace

void PlacementTrace::mark(const std::string& label) {
  const Clock::time_point now = Clock::now();
  const std::uint64_t total = whole_ms(now - start);
  const std::uint64_t step = whole_ms(now - last);
  last = now;
  if (callbacks.log) {
    callbacks.log("[INFO] Experimental contour placement worker: [t+" + std::to_string(total) + "ms | +" +
                  std::to_string(step) + "ms] " + label);
  }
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
