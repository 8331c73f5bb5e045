#include "rip/driver/final_dropmap_plan.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "rip/compositor/output_env_override.h"
#include "rip/driver/render_keys.h"
#include "rip/driver/saturating_math.h"

namespace dtf {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr double kTwoTo64 = 18446744073709551616.0;

std::uint64_t add(std::uint64_t a, std::uint64_t b) { return saturating_add_u64(a, b); }
std::uint64_t mul(std::uint64_t a, std::uint64_t b) { return saturating_mul_u64(a, b); }

// Source pixels a placement costs to screen: its placed size at the work
// scale, ceiled per side.
std::uint64_t work_pixels(const PlacedItem& item, std::uint32_t work_scale) {
  const double width = item.width_in;
  const double height = item.height_in;
  if (!std::isfinite(width) || !std::isfinite(height) || width <= 0.0 || height <= 0.0) return 0;
  const double scale = std::max<std::uint32_t>(1, work_scale);
  const double w = std::ceil(width * scale);
  const double h = std::ceil(height * scale);
  if (w >= kTwoTo64 || h >= kTwoTo64) return kMax;
  return mul(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h));
}

struct GroupStats {
  std::uint64_t count = 0;
  std::uint64_t work = 0;  // of the last placement added
  std::uint64_t first_index = 0;
};

}  // namespace

const char* resolved_rip_pipeline_to_string(ResolvedRipPipeline pipeline) {
  switch (pipeline) {
    case ResolvedRipPipeline::PrintLockedReferenceNoReuse: return "PrintLockedReferenceNoReuse";
    case ResolvedRipPipeline::PrintLockedHybridReuse: return "PrintLockedHybridReuse";
    default: return "LegacyFullSheet";
  }
}

bool final_dropmap_force_legacy_from_environment() {
  constexpr const char* kName = "KELMORIN_FORCE_LEGACY_SHEET_PIPELINE";
  if (output_env_override_truthy_value(std::getenv(kName))) log_output_env_override_ignored_once(kName);
  return false;
}

FinalDropMapExecutionPlan resolve_final_dropmap_execution_plan(const Sheet& sheet,
                                                               const FinalDropMapPlanningRequest& request) {
  FinalDropMapExecutionPlan plan;
  if (request.force_legacy) {
    plan.forced_legacy = true;
    plan.reason = "forced_legacy";
    return plan;
  }
  if (!request.automatic && request.screening_phase_policy == ScreeningPhasePolicy::SheetLockedLegacy) {
    plan.reason = "screening_phase_legacy";
    return plan;
  }
  if (request.render_context_token.empty()) {
    throw std::invalid_argument("Final DropMap planner requires a resolved render context token");
  }
  const auto checkpoint = [&request] {
    if (request.checkpoint) request.checkpoint();
  };

  checkpoint();
  plan.planner_ran = true;
  plan.placement_count = sheet.items.size();

  // Each distinct file is examined once per planning run, however often it
  // is placed.
  std::unordered_map<std::string, std::string> identities;
  std::map<std::string, GroupStats> groups;  // ordered byte-wise by key
  std::vector<std::string> keys;
  keys.reserve(sheet.items.size());
  std::string context_field;
  render_keys_detail::append_text(context_field, "render_context", request.render_context_token);

  for (std::size_t i = 0; i < sheet.items.size(); ++i) {
    checkpoint();
    const PlacedItem& item = sheet.items[i];
    const std::uint64_t work = work_pixels(item, request.work_scale);
    plan.total_work_pixels = add(plan.total_work_pixels, work);

    const std::string path = render_keys_detail::normalize_source_path(item.source_path);
    auto identity = identities.find(path);
    if (identity == identities.end()) {
      identity = identities.emplace(path, render_keys_detail::source_file_identity(path)).first;
    }
    std::string key = render_keys_detail::make_structural_render_key(item, identity->second) + context_field;
    GroupStats& group = groups.try_emplace(key, GroupStats{0, 0, i}).first->second;
    ++group.count;
    group.work = work;
    keys.push_back(std::move(key));
    checkpoint();
  }

  plan.unique_keys = groups.size();
  for (const auto& [key, group] : groups) {
    if (group.count < 2) continue;
    ++plan.reusable_groups;
    plan.reusable_placements = add(plan.reusable_placements, group.count - 1);
    plan.saved_work_pixels = add(plan.saved_work_pixels, mul(group.count - 1, group.work));
  }
  plan.saved_channel_work = mul(plan.saved_work_pixels, std::max<std::uint32_t>(1, request.channel_count));

  plan.placements.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto group = groups.find(keys[i]);
    if (group == groups.end()) throw std::logic_error("Final DropMap planner lost a structural render group");
    plan.placements.push_back({i, group->second.first_index, group->second.count, keys[i]});
  }

  if (request.automatic) {
    // Reuse wins when it saves at least half of the sheet's screening work
    // (ties favour reuse).
    const std::uint64_t half = plan.total_work_pixels / 2 + (plan.total_work_pixels & 1);
    if (plan.reusable_groups == 0 || half == 0 || plan.saved_work_pixels < half) {
      plan.resolved_pipeline = ResolvedRipPipeline::LegacyFullSheet;
      plan.reason = "automatic_sheet_work_dominates";
    } else {
      plan.resolved_pipeline = ResolvedRipPipeline::PrintLockedHybridReuse;
      plan.reason = "automatic_repeat_work_dominates";
    }
  } else if (request.final_dropmap_reuse == RipPerformanceSwitch::disabled) {
    plan.resolved_pipeline = ResolvedRipPipeline::PrintLockedReferenceNoReuse;
    plan.reason = "reuse_disabled";
  } else if (plan.reusable_groups == 0) {
    plan.resolved_pipeline = ResolvedRipPipeline::PrintLockedReferenceNoReuse;
    plan.reason = "no_reusable_groups";
  } else if (request.final_dropmap_reuse == RipPerformanceSwitch::enabled) {
    plan.resolved_pipeline = ResolvedRipPipeline::PrintLockedHybridReuse;
    plan.reason = "reuse_enabled_structural_candidate";
  } else if (plan.reusable_placements >= 2) {
    // A single duplicate does not prove that reuse pays for its set-up.
    plan.resolved_pipeline = ResolvedRipPipeline::PrintLockedHybridReuse;
    plan.reason = "auto_structural_candidate";
  } else {
    plan.resolved_pipeline = ResolvedRipPipeline::PrintLockedReferenceNoReuse;
    plan.reason = "auto_benefit_not_proven";
  }
  plan.pipeline = request.print_locked_available ? plan.resolved_pipeline : ResolvedRipPipeline::LegacyFullSheet;
  checkpoint();
  return plan;
}

}  // namespace dtf
