#pragma once

// Print-locked screening of one nested sheet: every placement (artwork or
// annotation label) is composed and screened in its own local grid, with a
// screening mask phase that follows from its render key, not from its
// position. Placements with equal keys therefore produce identical drop
// maps, so repeated artwork is screened once and copied to every copy's
// position: through a byte-budgeted cache, a packed spool in memory or a
// spool on disk, within a budget negotiated with the process-wide pool.
//
// Life: construct, prepare() once, render_sheet_strip() for consecutive
// strips from the top, stats(), destroy. One thread at a time; the strip
// rendering may run on a prefetch worker while the owner writes the
// previous strip.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "rip/annotations/sheet_annotations.h"
#include "rip/common/drop_map.h"
#include "rip/compositor/strip_buffer.h"
#include "rip/driver/dropmap_spool.h"
#include "rip/driver/final_dropmap_cache.h"
#include "rip/driver/final_dropmap_plan.h"
#include "rip/driver/memory_budget_pool.h"
#include "rip/driver/print_locked_geometry.h"
#include "rip/engine/rip_engine.h"

namespace dtf {

class StripCompositor;
class ThreadPool;

struct PrintLockedDropMapPipelineConfig {
  std::uint32_t source_dpi = 0;
  std::uint32_t device_x_dpi = 0;
  std::uint32_t device_y_dpi = 0;
  std::uint32_t block_source_rows = 0;  // rows of one block of a local grid
  std::uint32_t local_pad_px = 0;       // padding on every side of a local grid
  std::uint32_t halo_source_rows = 0;   // composed above and below a block
  std::uint32_t sheet_device_width = 0;
  std::uint32_t sheet_device_height = 0;
  std::vector<OutputChannelAssignment> channels;  // one per output channel
  bool color_occupancy = false;
  bool device_domain_choke = false;
  bool adaptive_light_protection = false;  // only together with the device-domain choke
  float light_protection_percent = 85.0f;
  bool reuse_enabled = false;
  bool automatic_cache_budget = false;  // negotiated with the process pool
  // Empty: the system is read. When set, every budget refresh runs
  // without the 250 ms throttle.
  std::function<SystemMemorySnapshot()> memory_snapshot_provider;
  std::uint64_t cache_budget_bytes = 0;  // fixed, or the last grant in automatic mode
  std::string spool_directory;
  ThreadPool* channel_pool = nullptr;  // not owned; may be null
  // Throws to cancel; called before every unit of work, also on workers.
  std::function<void()> check_cancelled;
};

struct PrintLockedDropMapPipelineStats {
  std::uint64_t reference_block_builds = 0;
  std::uint64_t canonical_group_builds = 0;
  std::uint64_t spooled_group_builds = 0;
  std::uint64_t packed_memory_group_builds = 0;
  std::uint64_t packed_memory_bytes = 0;
  std::uint64_t spool_bytes = 0;
  std::uint64_t spool_read_bytes = 0;
  std::uint64_t spool_read_ns = 0;
  std::uint64_t spool_checksum_ns = 0;
  std::uint64_t spool_decode_ns = 0;
  std::uint64_t cache_demand_bytes = 0;
  std::uint64_t cache_current_budget_bytes = 0;
  std::uint64_t cache_budget_bytes = 0;  // the largest grant so far
  std::uint64_t cache_budget_changes = 0;
  std::uint64_t cache_pressure_spills = 0;
  std::uint64_t reused_placements = 0;
  std::uint64_t reused_images = 0;
  std::uint64_t reused_annotations = 0;
  std::uint64_t overlap_groups = 0;
  std::uint64_t grouped_sources = 0;
  std::uint64_t screened_source_pixels = 0;
  std::uint64_t scatter_bytes = 0;
  std::uint64_t reference_peak_bytes = 0;
  std::uint64_t assembler_peak_bytes = 0;
  std::uint64_t prepare_ns = 0;
  std::uint64_t screen_work_ns = 0;
  std::uint64_t finish_ns = 0;
  std::uint64_t assembler_init_ns = 0;
  std::uint64_t scatter_ns = 0;
  FinalDropMapCache::Stats cache;
};

class PrintLockedDropMapPipeline {
 public:
  struct PlacementRuntime {
    std::uint64_t placement_index = 0;  // artwork: the sheet item index
    std::uint64_t group_leader = 0;
    std::uint64_t group_size = 1;
    std::string render_key;
    std::int64_t device_x = 0;  // the local grid's top-left on the device sheet
    std::int64_t device_y = 0;
    std::uint32_t local_width = 0;  // source pixels
    std::uint32_t local_height = 0;
    std::uint32_t device_width = 0;
    std::uint32_t device_height = 0;
    RipEngine::MaskPhase mask_phase;
    std::vector<BlockGeometry> blocks;
    bool uses_cached_bundle = false;
    std::int64_t annotation_index = -1;  // -1: artwork
    std::int64_t source_x = 0;           // the local grid's top-left on the sheet, source pixels
    std::int64_t source_y = 0;
    bool absorbed = false;                       // drawn by another runtime's connected block
    std::vector<std::uint64_t> connected_members;  // a connected block's members, sorted
  };

  PrintLockedDropMapPipeline(PrintLockedDropMapPipelineConfig config, const Sheet& sheet,
                             const FinalDropMapExecutionPlan& plan, const StripCompositor& compositor,
                             const RipEngine& engine);
  ~PrintLockedDropMapPipeline();
  PrintLockedDropMapPipeline(const PrintLockedDropMapPipeline&) = delete;
  PrintLockedDropMapPipeline& operator=(const PrintLockedDropMapPipeline&) = delete;

  void prepare();
  // One map per channel, sheet_device_width x rows; strips follow each
  // other without gaps from row 0.
  std::vector<DropMap> render_sheet_strip(std::uint32_t first_row, std::uint32_t rows);
  PrintLockedDropMapPipelineStats stats() const;

  const std::vector<PlacementRuntime>& runtimes() const { return runtimes_; }
  bool has_device_overlaps() const { return has_device_overlaps_; }
  const PrintLockedDropMapPipelineConfig& config() const { return config_; }

 private:
  // One block composed with its halo rows, its masks and choke context,
  // ready to be screened channel by channel.
  struct PreparedBlock {
    const PlacementRuntime* runtime = nullptr;
    BlockGeometry geometry;
    std::uint32_t window_first_row = 0;
    std::uint32_t window_rows = 0;
    std::uint32_t device_crop_rows = 0;  // device rows of the upper halo
    StripBuffer strip;
    std::vector<std::uint8_t> occupancy_mask;
    RipEngine::DeviceDomainChokeContext choke_context;
    bool has_choke_context = false;
    std::vector<std::uint8_t> zero_plane;  // stands in for planes the strip lacks
  };
  struct PendingReferenceBlock;

  // Plan (print_locked_plan.cpp).
  void build_runtime_plan();
  void set_device_geometry(PlacementRuntime& runtime, std::uint32_t sheet_source_width,
                           std::uint32_t sheet_source_height, const char* zero_rows_message) const;
  std::uint32_t sheet_source_width() const;
  // Overlaps (print_locked_overlap.cpp).
  void validate_non_overlapping_geometry();
  const std::vector<InkSpanRow>& ink_spans(const PlacementRuntime& runtime,
                                           std::map<std::uint64_t, std::vector<InkSpanRow>>& memo) const;
  // Blocks (print_locked_blocks.cpp).
  StripBuffer compose_placement_strip(const PlacementRuntime& runtime, std::uint32_t first_row,
                                      std::uint32_t rows) const;
  std::unique_ptr<PreparedBlock> prepare_block(const PlacementRuntime& runtime, const BlockGeometry& block);
  DropMap render_prepared_channel(const PreparedBlock& block, std::size_t channel,
                                  RipEngine::ProcessScratch& scratch) const;
  FinalDropMapBundle finish_prepared_block(PreparedBlock& block, std::vector<DropMap> maps, bool canonical);
  FinalDropMapBundle render_block(const PlacementRuntime& runtime, const BlockGeometry& block, bool canonical);
  FinalDropMapBundle render_full_bundle(const PlacementRuntime& runtime);
  bool screen_in_parallel() const;
  // Groups and budget (print_locked_groups.cpp).
  void select_and_build_reusable_groups();
  void account_cache_memory();
  void refresh_cache_budget();
  std::uint64_t cache_memory_in_use() const;
  SystemMemorySnapshot memory_snapshot() const;
  void mark_cached_runtimes();
  void count_reuse(const PlacementRuntime& leader);

  void check_cancelled() const {
    if (config_.check_cancelled) config_.check_cancelled();
  }
  const PlacementRuntime& runtime_at(std::uint64_t index) const;

  PrintLockedDropMapPipelineConfig config_;
  const Sheet& sheet_;
  const FinalDropMapExecutionPlan& plan_;
  const StripCompositor& compositor_;
  const RipEngine& engine_;
  std::vector<PlacementRuntime> runtimes_;
  std::vector<SheetAnnotationLabel> annotation_labels_;
  bool has_device_overlaps_ = false;
  RipCacheBudgetPool* pool_;  // its address is this pipeline's claim in the pool
  std::chrono::steady_clock::time_point next_budget_refresh_{};
  std::unique_ptr<FinalDropMapCache> cache_;
  std::unordered_map<std::uint64_t, std::shared_ptr<const FinalDropMapBundle>> canonical_bundles_;
  std::unordered_map<std::uint64_t, std::unique_ptr<FinalDropMapSpool>> group_spools_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, FinalDropMapBundle> reference_blocks_;
  std::uint64_t reference_bytes_ = 0;
  std::uint32_t next_output_row_ = 0;
  PrintLockedDropMapPipelineStats stats_;
  std::uint64_t cache_memory_peak_bytes_ = 0;
  mutable std::atomic<std::uint64_t> screen_work_ns_{0};
  bool prepared_ = false;
};

}  // namespace dtf
