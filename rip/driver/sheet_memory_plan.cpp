#include "rip/driver/sheet_memory_plan.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "rip/driver/stream_memory_plan.h"

namespace dtf {
namespace {

constexpr double kU32Max = 4294967295.0;

}  // namespace

std::uint32_t streaming_choke_halo_source_rows(std::uint32_t source_dpi, const PrintMode& mode,
                                               float white_choke_amount_px_at_300dpi, std::uint32_t min_width_dots,
                                               bool enabled) {
  // NaN fails the comparison and so counts as no amount.
  if (source_dpi == 0 || mode.y_dpi == 0 || !enabled || !(white_choke_amount_px_at_300dpi > 0.0f)) return 0;
  const double y_dpi = mode.y_dpi;
  const double reach = std::ceil(white_choke_amount_px_at_300dpi / 300.0 * y_dpi + 1.0);
  const double h = std::ceil((reach + std::max<std::uint32_t>(min_width_dots, 1) + 4.0) * source_dpi / y_dpi) + 1.0;
  if (!std::isfinite(h) || h > kU32Max) throw std::runtime_error("StreamRip: adaptive choke halo exceeds uint32 limit");
  return std::max<std::uint32_t>(static_cast<std::uint32_t>(h), 1u);
}

std::uint32_t streaming_resampling_halo_source_rows(std::uint32_t source_dpi, std::uint32_t device_y_dpi,
                                                    bool both_resampling_hard) {
  if (source_dpi != 0 && device_y_dpi % source_dpi == 0) return both_resampling_hard ? 0 : 1;
  if (both_resampling_hard) return 1;
  const double h = std::ceil(static_cast<double>(source_dpi) / device_y_dpi) + 2.0;
  if (!std::isfinite(h) || h > kU32Max) throw std::runtime_error("StreamRip: resampling halo exceeds uint32 limit");
  return std::max<std::uint32_t>(static_cast<std::uint32_t>(h), 1u);
}

std::uint64_t estimate_full_buffer_memory_bytes(const FullBufferMemoryRequest& r) {
  const std::uint64_t s = checked_mul_u64(r.source_width, r.source_height, "full-buffer source pixel");
  const std::uint64_t d = checked_mul_u64(r.device_width, r.device_height, "full-buffer device pixel");
  const std::uint64_t g = std::max<std::uint32_t>(r.planes, 1);
  const std::uint64_t extra = !r.occupancy_needed ? 1 : (r.light_protection ? 3 : 2);
  const std::uint64_t base = checked_add_u64(checked_mul_u64(s, g + extra, "full-buffer source buffer"),
                                             checked_mul_u64(d, g, "full-buffer device dropmap"),
                                             "full-buffer memory estimate");
  const std::uint64_t density_contexts = r.both_resampling_hard ? 0 : (r.parallel_channels ? g : 1);
  const std::uint64_t g_parallel = r.parallel_channels ? g : 1;
  std::uint64_t scratch =
      checked_mul_u64(checked_mul_u64(r.source_height, r.device_width, "full-buffer horizontal density"),
                      density_contexts, "full-buffer horizontal density contexts");
  if (r.occupancy_needed) {
    scratch = checked_add_u64(scratch, checked_mul_u64(d, g_parallel, "full-buffer density-device contexts"),
                              "full-buffer scratch estimate");
  }
  scratch = checked_add_u64(scratch, checked_mul_u64(r.device_width, g_parallel, "full-buffer density-row contexts"),
                            "full-buffer scratch estimate");
  return checked_add_u64(base, checked_mul_u64(scratch, 4, "full-buffer scratch byte"), "full-buffer memory estimate");
}

void check_full_buffer_memory(const FullBufferMemoryRequest& request) {
  const std::uint64_t estimate = estimate_full_buffer_memory_bytes(request);
  if (estimate > kFullBufferMemoryCapBytes) {
    throw std::runtime_error("StreamRip full-buffer memory cap exceeded: estimate " + format_mib(estimate) +
                             " > cap " + format_mib(kFullBufferMemoryCapBytes));
  }
}

}  // namespace dtf
