#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/types/sheet.h"
#include "settings/document/performance_settings.h"
#include "settings/document/settings_enums.h"

namespace dtf {

// How a sheet's final drop maps are produced. The names are also the texts.
enum class ResolvedRipPipeline : std::uint8_t {
  LegacyFullSheet = 0,              // the sheet-wide pipeline
  PrintLockedReferenceNoReuse = 1,  // every placement screened in its own grid
  PrintLockedHybridReuse = 2,       // identical placements screened once
};

const char* resolved_rip_pipeline_to_string(ResolvedRipPipeline pipeline);

struct FinalDropMapPlanningRequest {
  ScreeningPhasePolicy screening_phase_policy = ScreeningPhasePolicy::SheetLockedLegacy;
  RipPerformanceSwitch final_dropmap_reuse = RipPerformanceSwitch::auto_;
  bool annotations_requested = false;  // not read by the planner
  // Choose between the legacy and the reuse pipeline by expected work.
  bool automatic = false;
  bool force_legacy = false;
  bool print_locked_available = false;
  std::uint32_t work_scale = 0;     // pixels per inch of the work estimate; 0 and 1 count as 1
  std::uint32_t channel_count = 0;  // 0 and 1 count as 1
  std::string render_context_token;
  // Called at fixed points; throws to abort planning (cancellation).
  std::function<void()> checkpoint;
};

struct FinalDropMapPlacementPlan {
  std::uint64_t placement_index = 0;
  std::uint64_t reference_index = 0;  // first placement on the sheet with the same group key
  std::uint64_t group_size = 0;
  std::string render_key;  // the group key
};

struct FinalDropMapExecutionPlan {
  ResolvedRipPipeline pipeline = ResolvedRipPipeline::LegacyFullSheet;
  // The decision before print_locked_available was applied.
  ResolvedRipPipeline resolved_pipeline = ResolvedRipPipeline::LegacyFullSheet;
  bool planner_ran = false;
  bool forced_legacy = false;
  // Counters saturate at 2^64 - 1.
  std::uint64_t placement_count = 0;
  std::uint64_t unique_keys = 0;
  std::uint64_t reusable_groups = 0;
  std::uint64_t reusable_placements = 0;
  std::uint64_t total_work_pixels = 0;
  std::uint64_t saved_work_pixels = 0;
  std::uint64_t saved_channel_work = 0;
  std::vector<FinalDropMapPlacementPlan> placements;  // sheet order
  std::string reason;
};

// Groups the sheet's placements by render key and chooses the pipeline,
// with a fixed reason word. Reads only file metadata and sampled content
// signatures, once per distinct source path.
FinalDropMapExecutionPlan resolve_final_dropmap_execution_plan(const Sheet& sheet,
                                                               const FinalDropMapPlanningRequest& request);

// The legacy pipeline can no longer be forced from the environment: a true
// "KELMORIN_FORCE_LEGACY_SHEET_PIPELINE" is reported once and ignored.
// Always false.
bool final_dropmap_force_legacy_from_environment();

}  // namespace dtf
