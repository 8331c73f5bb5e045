#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "rip/driver/memory_budget_pool.h"

namespace dtf {

// The geometry of one sheet as the streaming memory plan sees it.
struct StreamRipMemoryPlanRequest {
  std::uint64_t budget_bytes = 0;
  std::uint32_t source_width_px = 0;
  std::uint32_t source_height_px = 0;
  std::uint32_t device_width_px = 0;
  std::uint32_t source_dpi = 0;
  std::uint32_t device_y_dpi = 0;
  std::uint32_t requested_strip_height_px = 0;  // source rows
  std::uint32_t halo_source_rows = 0;           // above and below a strip
  std::uint32_t channels = 0;                   // screened output channels
  bool device_domain_choke = false;
  bool adaptive_device_domain_choke = false;
  bool smooth_resampling = false;
  bool parallel_channels = false;
  bool overlap_strips = false;
};

struct StreamRipMemoryPlan {
  std::uint32_t strip_height_px = 0;  // source rows
  bool parallel_channels = false;
  bool overlap_strips = false;
  // Parallel channels or strip overlap had to be given up.
  bool adjusted = false;
  std::uint64_t estimated_peak_bytes = 0;
  std::uint64_t budget_bytes = 0;
  // One row, no parallel channels, no overlap: the least a sheet can need.
  std::uint64_t minimum_peak_bytes = 0;
};

// Not even a one-row strip fits the budget.
class StreamRipMemoryLimitError : public std::runtime_error {
 public:
  StreamRipMemoryLimitError(const std::string& text, std::uint64_t minimum_peak_bytes)
      : std::runtime_error(text), minimum_peak_bytes(minimum_peak_bytes) {}
  std::uint64_t minimum_peak_bytes;
};

struct StreamRipMemorySheetIdentity {
  std::uint64_t sheet_index = 0;
  std::uint64_t placed_item_count = 0;
};

// The limit error with everything a failure report needs.
class StreamRipMemoryPlanningError : public std::runtime_error {
 public:
  StreamRipMemoryPlanningError(const std::string& text, const RipWorkingMemoryObservation& observation,
                               const StreamRipMemoryPlanRequest& request, std::uint64_t minimum_peak_bytes,
                               std::optional<StreamRipMemorySheetIdentity> sheet)
      : std::runtime_error(text), observation(observation), request(request), minimum_peak_bytes(minimum_peak_bytes),
        sheet(sheet) {}
  RipWorkingMemoryObservation observation;
  StreamRipMemoryPlanRequest request;
  std::uint64_t minimum_peak_bytes;
  std::optional<StreamRipMemorySheetIdentity> sheet;
};

// Overflow-checked sizes of the streaming RIP: std::runtime_error
// "StreamRip: <label> size overflow" when the result does not fit.
std::uint64_t checked_mul_u64(std::uint64_t a, std::uint64_t b, std::string_view label);
std::uint64_t checked_add_u64(std::uint64_t a, std::uint64_t b, std::string_view label);

// The tallest strip, and whether channels run in parallel and strips
// overlap, that fit the request's budget. Throws std::invalid_argument for
// zero geometry and StreamRipMemoryLimitError when one row does not fit.
StreamRipMemoryPlan plan_stream_rip_memory(const StreamRipMemoryPlanRequest& request);

// The same; a limit error is logged with the observation in force and
// leaves as StreamRipMemoryPlanningError.
StreamRipMemoryPlan plan_stream_rip_memory_with_diagnostics(const StreamRipMemoryPlanRequest& request,
                                                            const RipWorkingMemoryObservation& observation,
                                                            std::optional<StreamRipMemorySheetIdentity> sheet);

// The observation as compact one-line JSON.
std::string format_rip_working_memory_observation(const RipWorkingMemoryObservation& observation);

// bytes / 2^20 in the stream's default notation, then " MiB".
std::string format_mib(std::uint64_t bytes);

}  // namespace dtf
