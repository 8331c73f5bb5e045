#include "rip/driver/stream_memory_plan.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "rip/driver/memory_observation_json.h"
#include "rip/driver/tests/driver_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::text_of_thrown;

using dtf::testing::LogCapture;

// Source 1,000 x 1,000 at 300 DPI, device 2,000 wide at 600 DPI, 5 channels.
StreamRipMemoryPlanRequest small_sheet() {
  StreamRipMemoryPlanRequest r;
  r.budget_bytes = 1ull << 40;
  r.source_width_px = 1000;
  r.source_height_px = 1000;
  r.device_width_px = 2000;
  r.source_dpi = 300;
  r.device_y_dpi = 600;
  r.requested_strip_height_px = 100;
  r.channels = 5;
  return r;
}

// Source 10,000 x 20,000 at 300 DPI, device 24,000 wide at 1,200 DPI,
// 1,024-row strips with 4 halo rows, adaptive device-domain choke, smooth
// resampling, parallel channels and overlap asked for.
StreamRipMemoryPlanRequest worked_sheet(std::uint64_t budget) {
  StreamRipMemoryPlanRequest r;
  r.budget_bytes = budget;
  r.source_width_px = 10000;
  r.source_height_px = 20000;
  r.device_width_px = 24000;
  r.source_dpi = 300;
  r.device_y_dpi = 1200;
  r.requested_strip_height_px = 1024;
  r.halo_source_rows = 4;
  r.channels = 5;
  r.device_domain_choke = true;
  r.adaptive_device_domain_choke = true;
  r.smooth_resampling = true;
  r.parallel_channels = true;
  r.overlap_strips = true;
  return r;
}

TEST(StreamMemoryPlan, SmallSheetEstimates) {
  const StreamRipMemoryPlan plan = plan_stream_rip_memory(small_sheet());
  EXPECT_EQ(plan.strip_height_px, 100u);
  EXPECT_EQ(plan.estimated_peak_bytes, 37702432u);
  EXPECT_EQ(plan.minimum_peak_bytes, 34633432u);
  EXPECT_FALSE(plan.adjusted);
  EXPECT_EQ(plan.budget_bytes, 1ull << 40);
}

TEST(StreamMemoryPlan, WorkedPlanAtFourBudgets) {
  struct Case {
    std::uint64_t budget;
    std::uint32_t strip;
    bool parallel;
    bool overlap;
    bool adjusted;
    std::uint64_t estimate;
  };
  const Case cases[] = {
      {21474836480ull, 1024, true, true, false, 19174514432ull},  // fits as asked
      {4294967296ull, 282, false, true, true, 4293434432ull},     // keeps the overlap
      {1073741824ull, 132, false, false, true, 1069994432ull},    // drops both, searches down
  };
  for (const Case& c : cases) {
    const StreamRipMemoryPlan plan = plan_stream_rip_memory(worked_sheet(c.budget));
    EXPECT_EQ(plan.strip_height_px, c.strip) << c.budget;
    EXPECT_EQ(plan.parallel_channels, c.parallel) << c.budget;
    EXPECT_EQ(plan.overlap_strips, c.overlap) << c.budget;
    EXPECT_EQ(plan.adjusted, c.adjusted) << c.budget;
    EXPECT_EQ(plan.estimated_peak_bytes, c.estimate) << c.budget;
    EXPECT_EQ(plan.minimum_peak_bytes, 115004432u);
  }
  LogCapture log;
  try {
    plan_stream_rip_memory(worked_sheet(104857600));
    FAIL() << "expected the limit error";
  } catch (const StreamRipMemoryLimitError& e) {
    EXPECT_EQ(e.minimum_peak_bytes, 115004432u);
    EXPECT_STREQ(e.what(),
                 "StreamRip streaming memory cap exceeded even at a one-row strip: estimate 109.677 MiB > cap 100 MiB");
  }
  EXPECT_TRUE(log.has("[ERROR] [diagnostics] event=rip_memory_minimum_rejected estimate_bytes=115004432 "
                      "budget_bytes=104857600"));
}

TEST(StreamMemoryPlan, OverlapNeedsSeveralStrips) {
  // One strip covers the sheet: never overlapped, even when asked.
  StreamRipMemoryPlanRequest whole = small_sheet();
  whole.requested_strip_height_px = 4000;
  whole.overlap_strips = true;
  StreamRipMemoryPlan plan = plan_stream_rip_memory(whole);
  EXPECT_EQ(plan.strip_height_px, 1000u);
  EXPECT_FALSE(plan.overlap_strips);
  EXPECT_FALSE(plan.adjusted);

  // Three strips of 1,024 rows: the overlap is dropped rather than kept
  // with shorter strips.
  StreamRipMemoryPlanRequest three = worked_sheet(4294967296ull);
  three.source_height_px = 3000;
  plan = plan_stream_rip_memory(three);
  EXPECT_FALSE(plan.overlap_strips);
  EXPECT_TRUE(plan.adjusted);
  EXPECT_LT(plan.strip_height_px, 1024u);
}

TEST(StreamMemoryPlan, OneRowLimitNamesBothSizesInMiB) {
  // One row: 32 MiB + 3 x source width + 518 x device width = 40 MiB.
  StreamRipMemoryPlanRequest r;
  r.budget_bytes = 33554432;
  r.source_width_px = 2796030;
  r.source_height_px = 10;
  r.device_width_px = 1;
  r.source_dpi = 300;
  r.device_y_dpi = 300;
  r.requested_strip_height_px = 10;
  r.channels = 1;
  EXPECT_EQ(text_of_thrown<StreamRipMemoryLimitError>([&] { plan_stream_rip_memory(r); }),
            "StreamRip streaming memory cap exceeded even at a one-row strip: estimate 40 MiB > cap 32 MiB");
  EXPECT_EQ(format_mib(1572864), "1.5 MiB");
  EXPECT_EQ(format_mib(2147483648ull), "2048 MiB");
}

TEST(StreamMemoryPlan, ZeroGeometryIsRefusedBeforeAnyEstimate) {
  for (int field = 0; field < 7; ++field) {
    StreamRipMemoryPlanRequest r = small_sheet();
    std::uint32_t* fields[] = {&r.source_width_px,  &r.source_height_px,          &r.device_width_px, &r.source_dpi,
                               &r.device_y_dpi,     &r.requested_strip_height_px, &r.channels};
    *fields[field] = 0;
    EXPECT_EQ(text_of_thrown<std::invalid_argument>([&] { plan_stream_rip_memory(r); }),
              "StreamRip memory plan: invalid zero geometry or channel count")
        << field;
  }
}

TEST(StreamMemoryPlan, SizeArithmeticIsChecked) {
  EXPECT_EQ(checked_mul_u64(0, UINT64_MAX, "x"), 0u);
  EXPECT_EQ(text_of_thrown<std::runtime_error>([] { checked_mul_u64(1ull << 32, 1ull << 32, "strip plane"); }),
            "StreamRip: strip plane size overflow");
  EXPECT_EQ(checked_add_u64(UINT64_MAX - 1, 1, "x"), UINT64_MAX);
  EXPECT_EQ(text_of_thrown<std::runtime_error>([] { checked_add_u64(UINT64_MAX, 1, "row"); }),
            "StreamRip: row size overflow");

  StreamRipMemoryPlanRequest huge = small_sheet();
  huge.source_width_px = 4000000000u;
  huge.source_height_px = 4000000000u;
  huge.requested_strip_height_px = 4000000000u;
  EXPECT_EQ(text_of_thrown<std::runtime_error>([&] { plan_stream_rip_memory(huge); }),
            "StreamRip: streaming source planes size overflow");
}

TEST(StreamMemoryPlan, DiagnosticsCarryTheObservation) {
  RipWorkingMemoryObservation observation;
  observation.snapshot.physical_total_bytes = 8ull << 30;
  observation.budget_bytes = 104857600;
  observation.blocked_by_other_working = true;
  const StreamRipMemoryPlanRequest request = worked_sheet(104857600);
  LogCapture log;
  try {
    plan_stream_rip_memory_with_diagnostics(request, observation, StreamRipMemorySheetIdentity{3, 17});
    FAIL() << "expected the planning error";
  } catch (const StreamRipMemoryPlanningError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("StreamRip streaming memory cap exceeded", 0), 0u);
    EXPECT_EQ(e.minimum_peak_bytes, 115004432u);
    EXPECT_EQ(e.request.source_width_px, 10000u);
    EXPECT_EQ(e.observation.budget_bytes, 104857600u);
    ASSERT_TRUE(e.sheet.has_value());
    EXPECT_EQ(e.sheet->sheet_index, 3u);
    EXPECT_EQ(e.sheet->placed_item_count, 17u);
  }
  const std::string line = "event=rip_memory_budget phase=rejected " +
                           format_rip_working_memory_observation(observation) +
                           " reason=StreamRip streaming memory cap exceeded";
  EXPECT_TRUE(log.has(line)) << log.text();

  // Success passes through untouched; other errors are not wrapped.
  EXPECT_EQ(plan_stream_rip_memory_with_diagnostics(small_sheet(), observation, std::nullopt).strip_height_px, 100u);
  StreamRipMemoryPlanRequest zero = small_sheet();
  zero.channels = 0;
  EXPECT_THROW(plan_stream_rip_memory_with_diagnostics(zero, observation, std::nullopt), std::invalid_argument);
}

TEST(RipWorkingMemoryObservationJson, EveryFieldInOrder) {
  RipWorkingMemoryObservation o;
  o.snapshot.physical_total_bytes = 17179869184ull;
  o.snapshot.allocation_available_bytes = UINT64_MAX;
  o.snapshot.observation_source = "linux_proc_meminfo_status";
  o.ceiling.headroom_bytes = 536870912;
  o.ceiling.pressure_branch = true;
  o.budget_bytes = 42;
  o.live_print = true;
  const nlohmann::ordered_json j = rip_working_memory_observation_json(o);
  EXPECT_EQ(j.size(), 50u);
  EXPECT_EQ(j.begin().key(), "schema");
  EXPECT_EQ(j["schema"], "zuvra.rip.memory_budget.v1");
  EXPECT_EQ(std::next(j.begin()).key(), "observation_source");
  EXPECT_EQ((--j.end()).key(), "budget_bytes");
  EXPECT_EQ(j["allocation_available_bytes"].get<std::uint64_t>(), UINT64_MAX);
  EXPECT_EQ(j["headroom_bytes"], 536870912u);
  EXPECT_EQ(j["pressure_branch"], true);
  EXPECT_EQ(j["live_print"], true);
  const std::string text = format_rip_working_memory_observation(o);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.rfind("{\"schema\":\"zuvra.rip.memory_budget.v1\",\"observation_source\":", 0), 0u);
  EXPECT_NE(text.find("\"allocation_available_bytes\":18446744073709551615"), std::string::npos);
}

}  // namespace
}  // namespace dtf
