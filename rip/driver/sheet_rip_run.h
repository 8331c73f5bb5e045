#pragma once

// The state of one sheet run of StreamRip while it passes its phases:
// set-up (sheet_rip_setup.cpp), the working-memory plan
// (sheet_memory_plan.cpp) and the output roads with their strip loops
// (sheet_rip_loops.cpp). Internal to the RIP driver.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rip/compositor/strip_buffer.h"
#include "rip/driver/rip_performance_stats.h"
#include "rip/driver/sheet_rip_setup.h"
#include "rip/driver/stage_hash_probe.h"
#include "rip/driver/stream_rip.h"
#include "rip/driver/strip_write_stage.h"
#include "settings/colour/icc_settings.h"
#include "settings/document/rip_settings.h"

namespace dtf {

class RipCacheBudgetPool;
class StripCompositor;

class SheetRipRun {
 public:
  SheetRipRun(StreamRip& rip, const Sheet& sheet, const std::string& output_path, const StreamRipConfig& config,
              const RipSettings& settings, RipAllocationContext& context);
  ~SheetRipRun();
  SheetRipRun(const SheetRipRun&) = delete;
  SheetRipRun& operator=(const SheetRipRun&) = delete;

  void run();

 private:
  // Set-up.
  void set_up();
  void prepare_sheet();
  void validate_and_size_sheet();
  // Memory.
  void plan_working_memory();
  void reserve_working_memory(std::uint64_t demand, std::uint64_t minimum, bool preserve_repeat_cache_headroom,
                              RipWorkingMemoryObservation& observation);
  void hand_over_to_compositor();
  // Roads.
  void render();
  RipConfig make_engine_config() const;
  void export_road();
  void tavik_road(const RipConfig& engine_config);
  void print_file_road(const RipConfig& engine_config);
  void full_buffer_loop(const RipEngine& engine, HosonWriter& writer, ThreadPool* channel_pool);
  void print_locked_loop(PrintLockedDropMapPipeline& pipeline, HosonWriter& writer);
  void streaming_loop(const RipEngine& engine, HosonWriter& writer, ThreadPool* channel_pool);
  void finish(HosonWriter& writer);

  void report(std::int32_t current, std::int32_t total, float percent, std::string message) const;
  void cancel_point() const;  // "StreamRip: cancelled." and RipCancelledError
  bool profiling() const { return perf_.enabled; }

  StreamRip& rip_;
  const Sheet& input_sheet_;
  const std::string output_path_;
  const StreamRipConfig& config_;
  const RipSettings& settings_;
  RipAllocationContext& context_;
  SheetRunCallbacks callbacks_;
  StreamRipPerfStats perf_;

  // Set-up.
  PrintMode mode_;
  bool file_export_ = false;
  bool tavik_ = false;
  IccSettings icc_;  // in force
  WhiteChokeDecisions white_;
  std::vector<OutputChannelAssignment> channel_map_;
  std::vector<OutputChannelAssignment> plane_assignments_;
  CompositorConfig compositor_config_;
  Sheet sheet_;
  SheetContentPlacement placed_;
  double pad_in_ = 0.0;
  std::uint32_t source_width_ = 0;
  std::uint32_t source_height_ = 0;
  std::uint32_t device_width_ = 0;
  std::uint32_t device_height_ = 0;
  std::unique_ptr<StripCompositor> compositor_;

  // Memory plan.
  bool parallel_channels_ = false;
  bool overlap_strips_ = false;
  bool streaming_ = false;
  std::uint32_t halo_rows_ = 0;
  std::uint32_t strip_height_ = 0;
  std::uint32_t strip_count_ = 0;
  RipCacheBudgetPool* pool_ = nullptr;  // its address is the run's claim in the pool

  // Output.
  StageHashProbe probe_;
  std::string extension_;
};

}  // namespace dtf
