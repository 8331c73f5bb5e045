#include "rip/driver/final_dropmap_plan.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rip/driver/tests/driver_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::LogCapture;
using testing::ScopedEnv;
using testing::TempDir;
using testing::text_of_thrown;
using testing::write_file;

PlacedItem at(const std::string& path, float x, float y, float w = 2.0f, float h = 2.0f) {
  PlacedItem item;
  item.source_path = path;
  item.x_in = x;
  item.y_in = y;
  item.width_in = w;
  item.height_in = h;
  item.source_width_in = w;
  item.source_height_in = h;
  return item;
}

FinalDropMapPlanningRequest print_locked(RipPerformanceSwitch reuse) {
  FinalDropMapPlanningRequest r;
  r.screening_phase_policy = ScreeningPhasePolicy::PrintLocked;
  r.final_dropmap_reuse = reuse;
  r.print_locked_available = true;
  r.work_scale = 1;
  r.channel_count = 5;
  r.render_context_token = "fdm-render-context-v1:00000000000000000000000000000000";
  return r;
}

class FinalDropMapPlan : public ::testing::Test {
 protected:
  void SetUp() override {
    a_ = (dir_ / "a.png").string();
    b_ = (dir_ / "b.png").string();
    write_file(a_, "artwork a");
    write_file(b_, "artwork b");
  }
  TempDir dir_;
  std::string a_;
  std::string b_;
};

TEST_F(FinalDropMapPlan, GroupsRepeatedArtworkAndNamesItsReference) {
  Sheet sheet;
  sheet.items = {at(a_, 0, 0), at(a_, 3, 0), at(a_, 0, 3), at(b_, 3, 3)};
  const FinalDropMapExecutionPlan plan =
      resolve_final_dropmap_execution_plan(sheet, print_locked(RipPerformanceSwitch::auto_));
  EXPECT_TRUE(plan.planner_ran);
  EXPECT_EQ(plan.placement_count, 4u);
  EXPECT_EQ(plan.unique_keys, 2u);
  EXPECT_EQ(plan.reusable_groups, 1u);
  EXPECT_EQ(plan.reusable_placements, 2u);
  EXPECT_EQ(plan.total_work_pixels, 16u);
  EXPECT_EQ(plan.saved_work_pixels, 8u);
  EXPECT_EQ(plan.saved_channel_work, 40u);
  ASSERT_EQ(plan.placements.size(), 4u);
  const std::uint64_t references[] = {0, 0, 0, 3};
  const std::uint64_t sizes[] = {3, 3, 3, 1};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(plan.placements[i].placement_index, i);
    EXPECT_EQ(plan.placements[i].reference_index, references[i]);
    EXPECT_EQ(plan.placements[i].group_size, sizes[i]);
  }
  EXPECT_EQ(plan.placements[0].render_key, plan.placements[2].render_key);
  const std::string& key = plan.placements[0].render_key;
  const std::string tail = "|render_context=54:fdm-render-context-v1:00000000000000000000000000000000|";
  EXPECT_EQ(key.compare(key.size() - tail.size(), tail.size(), tail), 0) << key;
  EXPECT_EQ(plan.resolved_pipeline, ResolvedRipPipeline::PrintLockedHybridReuse);
  EXPECT_EQ(plan.pipeline, ResolvedRipPipeline::PrintLockedHybridReuse);
  EXPECT_EQ(plan.reason, "auto_structural_candidate");
}

TEST_F(FinalDropMapPlan, DecisionTable) {
  struct Case {
    const char* what;
    std::vector<PlacedItem> items;
    bool automatic;
    RipPerformanceSwitch reuse;
    bool available;
    ResolvedRipPipeline resolved;
    ResolvedRipPipeline pipeline;
    const char* reason;
  };
  using P = ResolvedRipPipeline;
  const auto on = RipPerformanceSwitch::enabled;
  const auto off = RipPerformanceSwitch::disabled;
  const auto aut = RipPerformanceSwitch::auto_;
  // Work with scale 1: a 5 x 5 inch placement is 25 pixels, 1 x 1 is 1.
  const std::vector<Case> cases = {
      {"one duplicate, auto", {at(a_, 0, 0), at(a_, 3, 0)}, false, aut, true, P::PrintLockedReferenceNoReuse,
       P::PrintLockedReferenceNoReuse, "auto_benefit_not_proven"},
      {"one duplicate, enabled", {at(a_, 0, 0), at(a_, 3, 0)}, false, on, true, P::PrintLockedHybridReuse,
       P::PrintLockedHybridReuse, "reuse_enabled_structural_candidate"},
      {"disabled", {at(a_, 0, 0), at(a_, 3, 0)}, false, off, true, P::PrintLockedReferenceNoReuse,
       P::PrintLockedReferenceNoReuse, "reuse_disabled"},
      {"all distinct, enabled", {at(a_, 0, 0), at(b_, 3, 0)}, false, on, true, P::PrintLockedReferenceNoReuse,
       P::PrintLockedReferenceNoReuse, "no_reusable_groups"},
      {"empty sheet", {}, false, aut, true, P::PrintLockedReferenceNoReuse, P::PrintLockedReferenceNoReuse,
       "no_reusable_groups"},
      {"print-locked unavailable", {at(a_, 0, 0), at(a_, 3, 0), at(a_, 6, 0)}, false, aut, false,
       P::PrintLockedHybridReuse, P::LegacyFullSheet, "auto_structural_candidate"},
      // Automatic: 25 saved of 51 (half rounds up to 26) is not enough ...
      {"automatic, below half", {at(a_, 0, 0, 5, 5), at(a_, 6, 0, 5, 5), at(b_, 0, 6, 1, 1)}, true, aut, true,
       P::LegacyFullSheet, P::LegacyFullSheet, "automatic_sheet_work_dominates"},
      // ... 25 of 50 is: ties favour reuse.
      {"automatic, exactly half", {at(a_, 0, 0, 5, 5), at(a_, 6, 0, 5, 5), at(b_, 0, 6, 0, 1)}, true, aut, true,
       P::PrintLockedHybridReuse, P::PrintLockedHybridReuse, "automatic_repeat_work_dominates"},
      {"automatic, nothing repeated", {at(a_, 0, 0), at(b_, 3, 0)}, true, aut, true, P::LegacyFullSheet,
       P::LegacyFullSheet, "automatic_sheet_work_dominates"},
  };
  for (const Case& c : cases) {
    Sheet sheet;
    sheet.items = c.items;
    FinalDropMapPlanningRequest request = print_locked(c.reuse);
    request.automatic = c.automatic;
    request.print_locked_available = c.available;
    const FinalDropMapExecutionPlan plan = resolve_final_dropmap_execution_plan(sheet, request);
    EXPECT_EQ(plan.resolved_pipeline, c.resolved) << c.what;
    EXPECT_EQ(plan.pipeline, c.pipeline) << c.what;
    EXPECT_EQ(plan.reason, c.reason) << c.what;
    EXPECT_TRUE(plan.planner_ran) << c.what;
    EXPECT_EQ(plan.placements.size(), c.items.size()) << c.what;
  }
}

TEST_F(FinalDropMapPlan, DegenerateSizesAddNoWorkButAreGrouped) {
  const float inf = std::numeric_limits<float>::infinity();
  Sheet sheet;
  sheet.items = {at(a_, 0, 0, 0, 2), at(a_, 3, 0, 0, 2), at(b_, 0, 3, inf, 2), at(b_, 0, 6, 2.5f, 1.2f)};
  FinalDropMapPlanningRequest request = print_locked(RipPerformanceSwitch::auto_);
  request.work_scale = 0;  // counts as 1
  request.channel_count = 0;
  const FinalDropMapExecutionPlan plan = resolve_final_dropmap_execution_plan(sheet, request);
  EXPECT_EQ(plan.total_work_pixels, 6u);  // ceil(2.5) x ceil(1.2)
  EXPECT_EQ(plan.reusable_groups, 1u);
  EXPECT_EQ(plan.saved_work_pixels, 0u);
  EXPECT_EQ(plan.placements[1].reference_index, 0u);

  // Work saturates instead of wrapping.
  sheet.items = {at(a_, 0, 0, 1e30f, 1e30f), at(a_, 0, 0, 1e30f, 1e30f)};
  const FinalDropMapExecutionPlan huge = resolve_final_dropmap_execution_plan(sheet, request);
  EXPECT_EQ(huge.total_work_pixels, UINT64_MAX);
  EXPECT_EQ(huge.saved_work_pixels, UINT64_MAX);
  EXPECT_EQ(huge.saved_channel_work, UINT64_MAX);
}

TEST_F(FinalDropMapPlan, EarlyAnswersAndFailures) {
  Sheet sheet;
  sheet.items = {at(a_, 0, 0), at(a_, 3, 0)};
  FinalDropMapPlanningRequest forced = print_locked(RipPerformanceSwitch::enabled);
  forced.force_legacy = true;
  forced.render_context_token.clear();
  FinalDropMapExecutionPlan plan = resolve_final_dropmap_execution_plan(sheet, forced);
  EXPECT_TRUE(plan.forced_legacy);
  EXPECT_FALSE(plan.planner_ran);
  EXPECT_EQ(plan.reason, "forced_legacy");
  EXPECT_EQ(plan.pipeline, ResolvedRipPipeline::LegacyFullSheet);
  EXPECT_TRUE(plan.placements.empty());

  FinalDropMapPlanningRequest legacy = print_locked(RipPerformanceSwitch::enabled);
  legacy.screening_phase_policy = ScreeningPhasePolicy::SheetLockedLegacy;
  legacy.render_context_token.clear();
  plan = resolve_final_dropmap_execution_plan(sheet, legacy);
  EXPECT_EQ(plan.reason, "screening_phase_legacy");
  EXPECT_EQ(plan.placement_count, 0u);

  legacy.automatic = true;  // automatic plans whatever the policy, and needs a token
  EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { resolve_final_dropmap_execution_plan(sheet, legacy); }),
            "Final DropMap planner requires a resolved render context token");

  FinalDropMapPlanningRequest cancelled = print_locked(RipPerformanceSwitch::auto_);
  int calls = 0;
  cancelled.checkpoint = [&calls] {
    if (++calls == 3) throw std::runtime_error("RIP cancelled");
  };
  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { resolve_final_dropmap_execution_plan(sheet, cancelled); }),
            "RIP cancelled");
  calls = -100;
  resolve_final_dropmap_execution_plan(sheet, cancelled);
  EXPECT_EQ(calls, -100 + 1 + 2 * 2 + 1);  // start, twice per placement, end
}

TEST(FinalDropMapPipeline, NamesAndEnvironmentOverride) {
  EXPECT_STREQ(resolved_rip_pipeline_to_string(ResolvedRipPipeline::LegacyFullSheet), "LegacyFullSheet");
  EXPECT_STREQ(resolved_rip_pipeline_to_string(ResolvedRipPipeline::PrintLockedReferenceNoReuse),
               "PrintLockedReferenceNoReuse");
  EXPECT_STREQ(resolved_rip_pipeline_to_string(ResolvedRipPipeline::PrintLockedHybridReuse), "PrintLockedHybridReuse");
  EXPECT_STREQ(resolved_rip_pipeline_to_string(static_cast<ResolvedRipPipeline>(7)), "LegacyFullSheet");

  LogCapture log;
  {
    ScopedEnv off("KELMORIN_FORCE_LEGACY_SHEET_PIPELINE", "0");
    EXPECT_FALSE(final_dropmap_force_legacy_from_environment());
  }
  EXPECT_EQ(log.count("KELMORIN_FORCE_LEGACY_SHEET_PIPELINE"), 0u);
  ScopedEnv on("KELMORIN_FORCE_LEGACY_SHEET_PIPELINE", "1");
  EXPECT_FALSE(final_dropmap_force_legacy_from_environment());
  EXPECT_FALSE(final_dropmap_force_legacy_from_environment());
  EXPECT_LE(log.count("RIP output env override ignored in production/release: KELMORIN_FORCE_LEGACY_SHEET_PIPELINE"),
            1u);
}

}  // namespace
}  // namespace dtf
