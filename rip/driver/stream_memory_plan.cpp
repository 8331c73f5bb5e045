#include "rip/driver/stream_memory_plan.h"

#include <limits>
#include <sstream>

#include "core/foundation/logger.h"
#include "rip/driver/memory_observation_json.h"

namespace dtf {
namespace {

constexpr std::uint64_t kFixedOverheadBytes = 33554432;  // 32 MiB of buffers every run holds
constexpr std::uint64_t kRowScratchBytesPerPixel = 8;
constexpr std::uint64_t kRowScratchWorkers = 64;

[[noreturn]] void throw_overflow(std::string_view label) {
  throw std::runtime_error("StreamRip: " + std::string(label) + " size overflow");
}

// Peak working memory of streaming strips of `h` source rows: the composed
// source planes, the screened drop maps, the resampling and choke contexts
// and the writer's staging, doubled when two strips are in flight.
std::uint64_t estimate_peak(const StreamRipMemoryPlanRequest& r, std::uint64_t h, bool per_channel,
                            bool double_buffer) {
  const std::uint64_t halo = checked_mul_u64(2, r.halo_source_rows, "streaming halo row");
  const std::uint64_t rows = std::min<std::uint64_t>(checked_add_u64(h, halo, "streaming process row"),
                                                     r.source_height_px);
  const std::uint64_t scaled = checked_mul_u64(rows, r.device_y_dpi, "streaming device row");
  const std::uint64_t device_rows =
      checked_add_u64(checked_add_u64(scaled, r.source_dpi - 1ull, "streaming device row rounding") / r.source_dpi, 2,
                      "streaming device row guard");
  const std::uint64_t source_px = checked_mul_u64(r.source_width_px, rows, "streaming source pixel");
  const std::uint64_t device_px = checked_mul_u64(r.device_width_px, device_rows, "streaming device pixel");
  const std::uint64_t t = double_buffer ? 2 : 1;
  const std::uint64_t c = per_channel ? r.channels : 1;
  const std::uint64_t planes = std::uint64_t{r.channels} + 2 + (r.device_domain_choke ? 1 : 0) +
                               (r.adaptive_device_domain_choke ? 1 : 0);

  std::uint64_t e = kFixedOverheadBytes;
  const auto add = [&e](std::uint64_t bytes) { e = checked_add_u64(e, bytes, "streaming peak estimate"); };
  add(checked_mul_u64(checked_mul_u64(source_px, planes, "streaming source planes"), t, "streaming live source sets"));
  add(checked_mul_u64(checked_mul_u64(device_px, r.channels, "streaming drop maps"), t, "streaming live drop maps"));
  if (r.smooth_resampling) {
    const std::uint64_t density = checked_mul_u64(rows, r.device_width_px, "streaming horizontal density");
    const std::uint64_t bytes = checked_mul_u64(density, 4, "streaming horizontal density bytes");
    add(checked_mul_u64(checked_mul_u64(bytes, c, "streaming horizontal density contexts"), t,
                        "streaming live horizontal density"));
  }
  if (r.device_domain_choke) {
    const std::uint64_t bytes = checked_mul_u64(device_px, 4, "streaming device density bytes");
    add(checked_mul_u64(checked_mul_u64(bytes, c, "streaming device density contexts"), t,
                        "streaming live device density"));
    const std::uint64_t context = checked_mul_u64(device_px, r.adaptive_device_domain_choke ? 64 : 16,
                                                  "streaming choke context");
    add(checked_mul_u64(context, t, "streaming live choke context"));
  }
  const std::uint64_t scratch = checked_mul_u64(r.device_width_px, kRowScratchBytesPerPixel, "streaming row scratch bytes");
  const std::uint64_t workers = checked_mul_u64(scratch, kRowScratchWorkers, "streaming row scratch workers");
  add(checked_mul_u64(checked_mul_u64(workers, c, "streaming row scratch contexts"), t, "streaming live row scratch"));
  add(checked_mul_u64(device_px, t, "streaming writer staging"));
  return e;
}

// The largest h in [low, high] whose estimate fits; the estimate grows with
// h, and E(low) is known to fit.
std::uint32_t largest_fitting(const StreamRipMemoryPlanRequest& r, std::uint32_t low, std::uint32_t high,
                              bool double_buffer) {
  while (low < high) {
    const std::uint32_t mid = low + (high - low + 1) / 2;
    if (estimate_peak(r, mid, false, double_buffer) > r.budget_bytes) {
      high = mid - 1;
    } else {
      low = mid;
    }
  }
  return low;
}

}  // namespace

std::uint64_t checked_mul_u64(std::uint64_t a, std::uint64_t b, std::string_view label) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) throw_overflow(label);
  return a * b;
}

std::uint64_t checked_add_u64(std::uint64_t a, std::uint64_t b, std::string_view label) {
  if (a > std::numeric_limits<std::uint64_t>::max() - b) throw_overflow(label);
  return a + b;
}

std::string format_mib(std::uint64_t bytes) {
  std::ostringstream out;
  out << static_cast<double>(bytes) / 1048576.0 << " MiB";
  return out.str();
}

std::string format_rip_working_memory_observation(const RipWorkingMemoryObservation& observation) {
  return rip_working_memory_observation_json(observation).dump();
}

StreamRipMemoryPlan plan_stream_rip_memory(const StreamRipMemoryPlanRequest& r) {
  if (r.source_width_px == 0 || r.source_height_px == 0 || r.device_width_px == 0 || r.source_dpi == 0 ||
      r.device_y_dpi == 0 || r.requested_strip_height_px == 0 || r.channels == 0) {
    throw std::invalid_argument("StreamRip memory plan: invalid zero geometry or channel count");
  }
  const std::uint32_t height = std::min(r.source_height_px, r.requested_strip_height_px);
  // One strip has nothing to overlap with.
  const bool overlap = r.overlap_strips && r.requested_strip_height_px < r.source_height_px;

  StreamRipMemoryPlan plan;
  plan.strip_height_px = height;
  plan.parallel_channels = r.parallel_channels;
  plan.overlap_strips = overlap;
  plan.budget_bytes = r.budget_bytes;
  plan.estimated_peak_bytes = estimate_peak(r, height, r.parallel_channels, overlap);
  plan.minimum_peak_bytes = estimate_peak(r, 1, false, false);
  if (plan.estimated_peak_bytes <= r.budget_bytes) return plan;

  if (overlap) {
    // Overlap pays off only over several strips, and only when the strips
    // stay tall enough to amortise their halo rows.
    const std::uint64_t floor_rows = std::max<std::uint64_t>((height + 3ull) / 4, 8ull * r.halo_source_rows);
    const std::uint64_t strips = (std::uint64_t{r.source_height_px} + height - 1) / height;
    if (strips >= 4 && floor_rows <= height &&
        estimate_peak(r, floor_rows, false, true) <= r.budget_bytes) {
      plan.strip_height_px = largest_fitting(r, static_cast<std::uint32_t>(floor_rows), height, true);
      plan.parallel_channels = false;
      plan.adjusted = true;
      plan.estimated_peak_bytes = estimate_peak(r, plan.strip_height_px, false, true);
      return plan;
    }
    plan.overlap_strips = false;
    plan.adjusted = true;
    plan.estimated_peak_bytes = estimate_peak(r, height, plan.parallel_channels, false);
    if (plan.estimated_peak_bytes <= r.budget_bytes) return plan;
  }
  if (plan.parallel_channels) {
    plan.parallel_channels = false;
    plan.adjusted = true;
    plan.estimated_peak_bytes = estimate_peak(r, height, false, false);
    if (plan.estimated_peak_bytes <= r.budget_bytes) return plan;
  }
  if (plan.minimum_peak_bytes > r.budget_bytes) {
    Logger::instance().log(LogCategory::diagnostics, LogLevel::ERROR,
                           "event=rip_memory_minimum_rejected estimate_bytes=", plan.minimum_peak_bytes,
                           " budget_bytes=", r.budget_bytes);
    throw StreamRipMemoryLimitError("StreamRip streaming memory cap exceeded even at a one-row strip: estimate " +
                                        format_mib(plan.minimum_peak_bytes) + " > cap " + format_mib(r.budget_bytes),
                                    plan.minimum_peak_bytes);
  }
  plan.strip_height_px = largest_fitting(r, 1, height, false);
  plan.estimated_peak_bytes = estimate_peak(r, plan.strip_height_px, false, false);
  return plan;
}

StreamRipMemoryPlan plan_stream_rip_memory_with_diagnostics(const StreamRipMemoryPlanRequest& request,
                                                            const RipWorkingMemoryObservation& observation,
                                                            std::optional<StreamRipMemorySheetIdentity> sheet) {
  try {
    return plan_stream_rip_memory(request);
  } catch (const StreamRipMemoryLimitError& error) {
    Logger::instance().log(LogCategory::diagnostics, LogLevel::ERROR, "event=rip_memory_budget phase=rejected ",
                           format_rip_working_memory_observation(observation), " reason=", error.what());
    throw StreamRipMemoryPlanningError(error.what(), observation, request, error.minimum_peak_bytes, sheet);
  }
}

}  // namespace dtf
