#pragma once

// One sheet strip of a print-locked run: its drop maps come from the
// print-locked pipeline (not from compositing and screening), rendered
// ahead on a one-worker prefetch pool while the sheet thread writes the
// previous strip, or on demand while a live print holds its reservation.

#include <cstdint>
#include <future>
#include <vector>

#include "rip/common/drop_map.h"

namespace dtf {

class PrintLockedDropMapPipeline;
class StreamRip;
class ThreadPool;

struct PrintLockedStripResult {
  std::uint32_t device_y = 0;
  std::uint32_t device_rows = 0;
  std::uint64_t render_ns = 0;
  std::vector<DropMap> drop_maps;
};

struct PrintLockedStripContext {
  const StreamRip* rip = nullptr;
  std::uint32_t strip_count = 0;
  std::uint32_t strip_height = 0;
  std::uint32_t total_rows = 0;
  std::uint32_t source_dpi = 0;
  std::uint32_t device_y_dpi = 0;
  PrintLockedDropMapPipeline* pipeline = nullptr;
  ThreadPool* prefetch_pool = nullptr;  // null: every strip is rendered on demand
};

PrintLockedStripResult render_print_locked_strip(const PrintLockedStripContext& context, std::uint32_t index);
// Reports progress, then renders on the prefetch worker, or deferred until
// the result is asked for (no pool, or a live print holds its reservation).
std::future<PrintLockedStripResult> launch_print_locked_strip(const PrintLockedStripContext& context,
                                                              std::uint32_t index);

}  // namespace dtf
