#include "rip/driver/strip_write_stage.h"

#include <algorithm>
#include <chrono>

#include "rip/board_file/hoson_writer.h"
#include "rip/common/rip_cancelled_error.h"
#include "rip/driver/rip_performance_stats.h"
#include "rip/driver/stage_hash_probe.h"
#include "rip/driver/stage_timing.h"
#include "rip/driver/stream_rip.h"

namespace dtf {

void write_streaming_strip_result(const StreamingStripResult& r, StripWriteTargets& t) {
  if (t.probe != nullptr) {
    for (std::size_t i = 0; i < r.core_planes.size(); ++i) {
      t.probe->canvas.update(i, r.core_planes[i].data(), r.core_planes[i].size());
    }
    for (std::size_t i = 0; i < r.drop_maps.size(); ++i) {
      t.probe->final.update(i, r.drop_maps[i].data.data(), r.drop_maps[i].data.size());
    }
  }
  StreamRipPerfStats* s = t.stats;
  if (s != nullptr) {
    ++s->strip_count;
    s->source_strip_pixels += r.process_pixels;
    s->device_channel_pixels += r.device_pixels;
    s->compose_ns += r.compose_ns;
    s->occupancy_ns += r.occupancy_ns;
    s->light_protection_ns += r.light_protection_ns;
    s->choke_context_ns += r.choke_context_ns;
    if (s->rip_channel_ns.size() < r.channel_rip_ns.size()) s->rip_channel_ns.resize(r.channel_rip_ns.size(), 0);
    for (std::size_t i = 0; i < r.channel_rip_ns.size(); ++i) s->rip_channel_ns[i] += r.channel_rip_ns[i];
  }
  const auto start = std::chrono::steady_clock::now();
  try {
    t.writer->write_dropmaps_strip(r.drop_maps, r.device_y);
  } catch (...) {
    if (s != nullptr) s->writer_ns += elapsed_ns(start);  // a failed write still took its time
    throw;
  }
  if (s != nullptr) s->writer_ns += elapsed_ns(start);
  if (!r.drop_maps.empty()) t.rows_written += static_cast<std::int32_t>(r.drop_maps.front().height);
}

void SheetRunCallbacks::forward_status_text(const std::string& text) const {
  if (rip_.progress) rip_.progress(ProgressInfo{0, 0, 0.0f, text});
}

bool SheetRunCallbacks::check_export_cancel() const {
  if (rip_.cancel_requested && rip_.cancel_requested()) throw RipCancelledError("File export cancelled");
  return false;
}

void SheetRunCallbacks::report_save_progress(std::uint32_t done, std::uint32_t total) const {
  if (!rip_.progress) return;
  const float percent = total == 0 ? 0.0f : static_cast<float>(done) * 100.0f / static_cast<float>(total);
  rip_.progress(ProgressInfo{static_cast<std::int32_t>(std::min<std::uint32_t>(done, 2147483647u)),
                             static_cast<std::int32_t>(std::min<std::uint32_t>(total, 2147483647u)), percent,
                             "Saving file"});
}

bool SheetRunCallbacks::check_tavik_cancel() const {
  if (rip_.cancel_requested && rip_.cancel_requested()) throw RipCancelledError("Tavik RIP cancelled");
  return false;
}

void SheetRunCallbacks::report_tavik_prn_progress(std::uint64_t done, std::uint64_t total) const {
  if (!rip_.progress) return;
  const float percent = total == 0 ? 0.0f : static_cast<float>(done) * 100.0f / static_cast<float>(total);
  rip_.progress(ProgressInfo{0, 0, percent, "Generating Tavik PRN"});
}

void SheetRunCallbacks::check_rip_cancel() const {
  if (rip_.cancel_requested && rip_.cancel_requested()) throw RipCancelledError("RIP cancelled");
}

}  // namespace dtf
