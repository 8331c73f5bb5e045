#include "rip/driver/print_locked_strip_task.h"

#include <chrono>
#include <stdexcept>
#include <string>

#include "core/concurrency/thread_pool.h"
#include "core/foundation/logger.h"
#include "rip/driver/print_locked_pipeline.h"
#include "rip/driver/rip_hardware_profile.h"
#include "rip/driver/stage_timing.h"
#include "rip/driver/stream_rip.h"
#include "rip/driver/strip_preparation.h"

namespace dtf {

PrintLockedStripResult render_print_locked_strip(const PrintLockedStripContext& c, std::uint32_t i) {
  if (c.rip->cancel_requested && c.rip->cancel_requested()) {
    Logger::instance().log(LogLevel::INFO, "StreamRip: cancelled.");
    throw RipCancelledError("RIP cancelled");
  }
  const std::uint64_t start = std::uint64_t{i} * c.strip_height;
  const std::uint32_t rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(c.total_rows - start, c.strip_height));
  const std::uint32_t y0 = source_y_to_device_y(static_cast<std::uint32_t>(start), c.total_rows, c.source_dpi,
                                                c.device_y_dpi);
  const std::uint32_t y1 = source_y_to_device_y(static_cast<std::uint32_t>(start + rows), c.total_rows, c.source_dpi,
                                                c.device_y_dpi);
  if (y0 >= y1) throw std::runtime_error("Final DropMap pipeline: source strip maps to zero device rows");
  const auto clock = std::chrono::steady_clock::now();
  PrintLockedStripResult result;
  result.device_y = y0;
  result.device_rows = y1 - y0;
  result.drop_maps = c.pipeline->render_sheet_strip(y0, y1 - y0);
  result.render_ns = elapsed_ns(clock);
  return result;
}

std::future<PrintLockedStripResult> launch_print_locked_strip(const PrintLockedStripContext& c, std::uint32_t i) {
  if (c.rip->progress) {
    c.rip->progress(ProgressInfo{static_cast<std::int32_t>(i), static_cast<std::int32_t>(c.strip_count),
                                 static_cast<float>(i) / static_cast<float>(c.strip_count) * 95.0f,
                                 "Streaming print-locked strip " + std::to_string(i + 1) + "/" +
                                     std::to_string(c.strip_count)});
  }
  if (c.prefetch_pool == nullptr || rip_live_print_resource_reservation_active()) {
    return std::async(std::launch::deferred, [&c, i] { return render_print_locked_strip(c, i); });
  }
  return c.prefetch_pool->submit([&c, i] { return render_print_locked_strip(c, i); });
}

}  // namespace dtf
