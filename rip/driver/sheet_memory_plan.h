#pragma once

// How much of a sheet may be in flight at once: the halo rows a streaming
// strip composes around itself, the working memory a streaming run
// reserves in the process-wide pool before it plans its strip height, and
// the fixed cap of the full-buffer road.

#include <cstdint>

#include "rip/driver/memory_snapshot.h"
#include "settings/print_modes/print_mode_catalogue.h"

namespace dtf {

// Source rows above and below a strip that the device-domain choke reaches
// into; 0 without choke. std::runtime_error "StreamRip: adaptive choke halo
// exceeds uint32 limit" past 2^32 - 1.
std::uint32_t streaming_choke_halo_source_rows(std::uint32_t source_dpi, const PrintMode& mode,
                                               float white_choke_amount_px_at_300dpi, std::uint32_t min_width_dots,
                                               bool enabled);
// Source rows the device-row resampling reads beyond a strip: 0 or 1 for a
// whole Y scale factor, more for a fractional one.
std::uint32_t streaming_resampling_halo_source_rows(std::uint32_t source_dpi, std::uint32_t device_y_dpi,
                                                    bool both_resampling_hard);

// Everything the full-buffer road keeps for a whole sheet.
struct FullBufferMemoryRequest {
  std::uint32_t source_width = 0;
  std::uint32_t source_height = 0;
  std::uint32_t device_width = 0;
  std::uint32_t device_height = 0;
  std::uint32_t planes = 0;
  bool occupancy_needed = false;
  bool light_protection = false;
  bool parallel_channels = false;
  bool both_resampling_hard = false;
};

inline constexpr std::uint64_t kFullBufferMemoryCapBytes = 2147483648ull;  // 2 GiB

std::uint64_t estimate_full_buffer_memory_bytes(const FullBufferMemoryRequest& request);
// std::runtime_error "StreamRip full-buffer memory cap exceeded: estimate
// <MiB> > cap 2048 MiB" above 2 GiB.
void check_full_buffer_memory(const FullBufferMemoryRequest& request);

namespace detail {
// Where sheet runs read the memory snapshot of their working-memory
// reservation; tests point it at a snapshot of their own.
extern SystemMemorySnapshot (*sheet_rip_memory_snapshot)();
}  // namespace detail

}  // namespace dtf
