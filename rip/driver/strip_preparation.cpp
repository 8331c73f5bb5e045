#include "rip/driver/strip_preparation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/concurrency/thread_priority.h"
#include "core/foundation/logger.h"
#include "rip/common/rip_cancelled_error.h"
#include "rip/compositor/strip_compositor.h"
#include "rip/driver/occupancy_masks.h"
#include "rip/driver/stage_timing.h"
#include "rip/driver/stream_memory_plan.h"
#include "rip/driver/stream_rip.h"
#include "rip/engine/row_chunks.h"

namespace dtf {
std::uint32_t source_y_to_device_y(std::uint32_t y, std::uint32_t rows, std::uint32_t source_dpi,
                                   std::uint32_t device_dpi) {
  if (rows == 0 || source_dpi == 0 || device_dpi == 0) {
    throw std::runtime_error("StreamRip: invalid source/device Y mapping");
  }
  const float scale = static_cast<float>(source_dpi) / static_cast<float>(device_dpi);
  if (!std::isfinite(scale) || !(scale > 0.0f)) throw std::runtime_error("StreamRip: invalid source/device Y scale");
  const float height = static_cast<float>(rows) / scale;
  if (!std::isfinite(height) || static_cast<double>(height) > 4294967295.0) {
    throw std::runtime_error("StreamRip: device height exceeds uint32 limit");
  }
  const float row = static_cast<float>(y) / scale;
  if (!std::isfinite(row) || static_cast<double>(row) > 4294967295.0) {
    throw std::runtime_error("StreamRip: device strip offset exceeds uint32 limit");
  }
  const std::uint32_t device_height = std::max<std::uint32_t>(static_cast<std::uint32_t>(std::round(height)), 1u);
  return std::min(static_cast<std::uint32_t>(std::round(row)), device_height);
}

void streaming_strip_checkpoint(const StreamingStripContext& context, std::uint32_t ordinal) {
  const StreamRip& rip = *context.rip;
  if (rip.cancel_requested && rip.cancel_requested()) {
    Logger::instance().log(LogLevel::INFO, "StreamRip: cancelled.");
    throw RipCancelledError("RIP cancelled");
  }
  if (rip.progress) {
    rip.progress(ProgressInfo{static_cast<std::int32_t>(ordinal), static_cast<std::int32_t>(context.strip_count),
                              static_cast<float>(ordinal) / static_cast<float>(context.strip_count) * 95.0f,
                              "Streaming strip " + std::to_string(ordinal + 1) + "/" +
                                  std::to_string(context.strip_count)});
  }
}

PreparedStreamingStrip prepare_streaming_strip(const StreamingStripContext& c, std::uint32_t s) {
  ScopedBackgroundThreadPriority background;
  PreparedStreamingStrip p;
  p.strip_y = static_cast<std::uint32_t>(checked_mul_u64(s, c.strip_height, "streaming strip row"));
  p.strip_h = std::min(c.strip_height, c.total_rows - p.strip_y);
  const std::uint32_t device_y = source_y_to_device_y(p.strip_y, c.total_rows, c.source_dpi, c.device_y_dpi);
  const std::uint32_t device_end =
      source_y_to_device_y(p.strip_y + p.strip_h, c.total_rows, c.source_dpi, c.device_y_dpi);
  std::uint64_t start = p.strip_y;
  std::uint64_t end = std::uint64_t{p.strip_y} + p.strip_h;
  if (c.halo_rows != 0) {
    start = p.strip_y < c.halo_rows ? 0 : p.strip_y - c.halo_rows;
    end = std::min<std::uint64_t>(end + c.halo_rows, c.total_rows);
  }
  const std::uint64_t limit = std::min<std::uint64_t>(2ull * c.halo_rows + p.strip_h, c.total_rows);
  if (end - start > limit) {
    throw std::runtime_error(
        "StreamRip: streaming strip geometry expanded unexpectedly strip_idx=" + std::to_string(s) +
        " strip_y=" + std::to_string(p.strip_y) + " strip_h=" + std::to_string(p.strip_h) +
        " total_h=" + std::to_string(c.total_rows) + " process_y0=" + std::to_string(start) +
        " process_y_end=" + std::to_string(end) + " process_h=" + std::to_string(end - start) +
        " max_expected_process_h=" + std::to_string(limit) + " halo=" + std::to_string(c.halo_rows));
  }
  p.process_y0 = static_cast<std::uint32_t>(start);
  p.process_h = static_cast<std::uint32_t>(end - start);
  p.device_y = static_cast<std::int32_t>(device_y);
  p.top_halo_device_rows = static_cast<std::int32_t>(
      device_y - source_y_to_device_y(p.process_y0, c.total_rows, c.source_dpi, c.device_y_dpi));
  p.device_rows = static_cast<std::int32_t>(device_end - device_y);
  p.has_halo = p.process_y0 != p.strip_y || p.process_h != p.strip_h;
  p.process_pixels = checked_mul_u64(p.process_h, c.width, "streaming process pixel");

  const std::uint32_t ordinal = c.bottom_first ? c.strip_count - s : s + 1;
  Logger::instance().log(LogLevel::DEBUG, "StreamRip: strip ", ordinal, "/", c.strip_count, " src_y=", p.strip_y,
                         " h=", p.strip_h, p.has_halo ? " with halo" : "");

  auto clock = std::chrono::steady_clock::now();
  p.strip = c.compositor->compose_strip(p.process_y0, p.process_h);
  p.compose_ns = elapsed_ns(clock);

  const std::size_t width = c.width;
  if (c.probe_on) {
    p.core_planes.resize(c.assignments.size());
    const std::size_t planes = std::min(c.assignments.size(), p.strip.planes.size());
    for (std::size_t i = 0; i < planes; ++i) {
      std::vector<std::uint8_t>& core = p.core_planes[i];
      core.assign(width * p.strip_h, 0);
      const std::vector<std::uint8_t>& plane = p.strip.planes[i];
      for (std::uint32_t j = 0; j < p.strip_h; ++j) {
        const std::size_t row = p.strip_y + j - p.process_y0;
        if (plane.size() >= (row + 1) * width) std::memcpy(core.data() + j * width, plane.data() + row * width, width);
      }
    }
  }
  const unsigned threads = detail::row_parallel_thread_count(
      p.process_h, c.width, c.engine != nullptr ? c.engine->config().performance : RipPerformanceSettings{});
  if (c.occupancy_needed) {
    clock = std::chrono::steady_clock::now();
    p.occupancy_mask = compute_color_occupancy_mask_from_channels(p.strip.planes, p.strip.assignments, c.width,
                                                                  p.process_h, threads);
    p.occupancy_ns = elapsed_ns(clock);
  }
  if (c.device_domain_choke && c.light_protection) {
    clock = std::chrono::steady_clock::now();
    const std::uint64_t bytes = std::uint64_t{c.width} * p.process_h;
    const std::uint8_t* white_reference = nullptr;
    if (c.hybrid_white) {
      if (p.strip.white_before_adjust.size() >= bytes) {
        white_reference = p.strip.white_before_adjust.data();
      } else if (const auto* w = channel_ptr_for_assignment(p.strip.planes, p.strip.assignments,
                                                            OutputChannelAssignment::W, 4, bytes)) {
        white_reference = w->data();
      }
    }
    p.light_protection_mask = compute_adaptive_white_light_protection_mask_from_channels(
        p.strip.planes, p.strip.assignments, c.width, p.process_h, c.lightness_threshold, white_reference, threads);
    p.light_protection_ns = elapsed_ns(clock);
  }
  return p;
}

}  // namespace dtf
