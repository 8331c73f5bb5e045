#pragma once

// Self-profiling of a sheet run (KELMORIN_PROFILE): pixel and strip counts,
// the time of every stage, and the counters of the compositor, the
// print-file writer and the final drop-map pipeline, emitted at the end of
// the run as one DEBUG line and, with KELMORIN_PROFILE_JSONL, one JSON line
// appended to a file. It never changes the output.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "rip/board_file/hoson_writer.h"
#include "rip/compositor/strip_compositor.h"
#include "rip/driver/final_dropmap_plan.h"
#include "rip/driver/print_locked_pipeline.h"

namespace dtf {

struct StreamRipPerfStats {
  bool enabled = false;
  std::chrono::steady_clock::time_point start{};
  bool streaming = false;
  bool parallel_channels = false;
  bool overlap_strips = false;
  std::uint32_t source_strip_height_px = 0;
  std::uint64_t working_memory_peak_bytes = 0;
  std::uint64_t working_memory_budget_bytes = 0;
  std::uint32_t src_width_px = 0;
  std::uint32_t src_height_px = 0;
  std::uint32_t dev_width_px = 0;
  std::uint32_t dev_height_px = 0;
  std::uint32_t strip_count = 0;
  std::uint64_t source_strip_pixels = 0;
  std::uint64_t device_channel_pixels = 0;
  std::uint64_t total_ns = 0;
  std::uint64_t setup_ns = 0;
  std::uint64_t compose_ns = 0;
  std::uint64_t occupancy_ns = 0;
  std::uint64_t light_protection_ns = 0;
  std::uint64_t choke_context_ns = 0;
  std::uint64_t full_buffer_copy_ns = 0;
  ResolvedRipPipeline rip_pipeline = ResolvedRipPipeline::LegacyFullSheet;
  ResolvedRipPipeline final_dropmap_resolved_pipeline = ResolvedRipPipeline::LegacyFullSheet;
  bool final_dropmap_planner_ran = false;
  bool final_dropmap_forced_legacy = false;
  // The planner's counters and time, the pipeline's preparation plus strip
  // rendering time, and the pipeline's own statistics.
  std::uint64_t final_dropmap_planner_ns = 0;
  std::uint64_t final_dropmap_planner_items = 0;
  std::uint64_t final_dropmap_unique_render_keys = 0;
  std::uint64_t final_dropmap_reusable_groups = 0;
  std::uint64_t final_dropmap_reusable_placements = 0;
  std::uint64_t final_dropmap_estimated_rip_source_pixels = 0;
  std::uint64_t final_dropmap_estimated_avoided_source_pixels = 0;
  std::uint64_t final_dropmap_estimated_copy_bytes = 0;
  std::uint64_t final_dropmap_active_ns = 0;
  PrintLockedDropMapPipelineStats final_dropmap;
  std::string final_dropmap_decision_reason = "screening_phase_legacy";
  std::vector<std::uint64_t> rip_channel_ns;
  std::uint64_t writer_ns = 0;
  std::uint64_t finalize_ns = 0;
  StripCompositorProfileStats compositor;
  HosonWriterProfileStats writer;

  // The planner's counters of a sheet's execution plan.
  void take_plan(const FinalDropMapExecutionPlan& plan, std::uint64_t planner_ns);
};

// "1", "on", "yes" and "true" in any case.
bool stream_rip_profile_enabled_from_env();
// Fixed notation with exactly 3 decimals.
std::string format_ms(double milliseconds);

std::string stream_rip_profile_log_line(const StreamRipPerfStats& stats, const std::string& output_path);
std::string stream_rip_profile_json_line(const StreamRipPerfStats& stats, const std::string& output_path);
// The DEBUG line, then the JSON line when KELMORIN_PROFILE_JSONL names a
// file; file problems are logged, never thrown.
void emit_stream_rip_profile(const StreamRipPerfStats& stats, const std::string& output_path);

}  // namespace dtf
