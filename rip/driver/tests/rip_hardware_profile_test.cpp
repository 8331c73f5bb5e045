#include "rip/driver/rip_hardware_profile.h"

#include <gtest/gtest.h>

namespace dtf {
namespace {

RipPerformanceSettings manual() {
  RipPerformanceSettings s;
  s.mode = RipPerformanceMode::manual;
  return s;
}

TEST(RipHardwareProfile, LivePrintReservesCores) {
  struct Case {
    std::uint32_t cores, rip, reserved;
  };
  for (const Case c : {Case{4, 3, 1}, Case{8, 6, 2}, Case{10, 7, 3}, Case{16, 12, 4}, Case{24, 18, 6}, Case{32, 26, 6},
                       Case{0, 1, 1}, Case{1, 1, 0}}) {
    const RipHardwareProfile p = make_rip_hardware_profile_for_live_print(c.cores);
    EXPECT_EQ(p.rip_cores, c.rip) << c.cores;
    EXPECT_EQ(p.reserved_cores, c.reserved) << c.cores;
    EXPECT_EQ(p.logical_cores, c.cores == 0 ? 2u : c.cores);
  }
  const RipHardwareProfile none = make_rip_hardware_profile(0);
  EXPECT_EQ(none.rip_cores, 2u);
  EXPECT_EQ(none.reserved_cores, 0u);

  EXPECT_FALSE(rip_live_print_resource_reservation_active());
  EXPECT_EQ(detect_rip_hardware_profile().reserved_cores, 0u);
  {
    ScopedRipLivePrintResourceReservation outer;
    ScopedRipLivePrintResourceReservation inner;
    EXPECT_TRUE(rip_live_print_resource_reservation_active());
    const RipHardwareProfile p = detect_rip_hardware_profile();
    EXPECT_EQ(p.rip_cores + p.reserved_cores, p.logical_cores == 1 ? 1u : p.logical_cores);
  }
  EXPECT_FALSE(rip_live_print_resource_reservation_active());
}

TEST(RipHardwareProfile, SheetThreads) {
  const RipResourceEnv none;
  EXPECT_EQ(rip_sheet_thread_cap(5, make_rip_hardware_profile(12), none), 2u);
  EXPECT_EQ(rip_sheet_thread_cap(5, make_rip_hardware_profile(24), none), 4u);
  EXPECT_EQ(rip_sheet_thread_cap(5, make_rip_hardware_profile(5), none), 1u);
  EXPECT_EQ(rip_sheet_thread_cap(1, make_rip_hardware_profile(24), none), 1u);
  EXPECT_EQ(rip_sheet_thread_cap(5, make_rip_hardware_profile_for_live_print(24), none), 1u);
  RipResourceEnv env;
  env.sheet_threads = "16";
  EXPECT_EQ(rip_sheet_thread_cap(20, make_rip_hardware_profile(4), env), 8u);
  EXPECT_EQ(rip_sheet_thread_cap(3, make_rip_hardware_profile(4), env), 3u);
  for (const char* ignored : {"0", "letters", ""}) {
    env.sheet_threads = ignored;
    EXPECT_EQ(rip_sheet_thread_cap(5, make_rip_hardware_profile(12), env), 2u) << ignored;
  }
  env.sheet_threads = nullptr;
  for (const char* unrecognised : {"Auto", "enabled"}) {
    env.parallel_sheets = unrecognised;
    EXPECT_EQ(rip_sheet_thread_cap(5, make_rip_hardware_profile(12), env), 2u) << unrecognised;
  }
  env.parallel_sheets = "OFF";
  EXPECT_EQ(rip_sheet_thread_cap(5, make_rip_hardware_profile(12), env), 1u);
  RipPerformanceSettings s = manual();
  s.sheet_threads = 3;
  EXPECT_EQ(rip_sheet_thread_cap(5, make_rip_hardware_profile(4), none, s), 3u);
  s.parallel_sheets = RipPerformanceSwitch::disabled;
  EXPECT_EQ(rip_sheet_thread_cap(5, make_rip_hardware_profile(24), none, s), 1u);
}

TEST(RipHardwareProfile, ChannelThreadsAndParallelChannels) {
  const RipResourceEnv none;
  EXPECT_EQ(rip_channel_thread_cap(make_rip_hardware_profile(1)), 2u);
  EXPECT_EQ(rip_channel_thread_cap(make_rip_hardware_profile(16)), 5u);
  EXPECT_EQ(rip_channel_thread_cap(make_rip_hardware_profile_for_live_print(16)), 1u);
  RipPerformanceSettings s = manual();
  s.channel_threads = 3;
  EXPECT_EQ(rip_channel_thread_cap(make_rip_hardware_profile(16), s), 3u);

  const auto profile = make_rip_hardware_profile(8);
  EXPECT_TRUE(rip_parallel_channels_enabled(true, 2000000, 1000000, profile, none));
  EXPECT_FALSE(rip_parallel_channels_enabled(true, 999999, 1000000, profile, none));
  EXPECT_FALSE(rip_parallel_channels_enabled(false, 2000000, 1000000, profile, none));
  s.parallel_channels = RipPerformanceSwitch::enabled;
  EXPECT_TRUE(rip_parallel_channels_enabled(false, 0, 1000000, profile, none, s));
  s.parallel_channels = RipPerformanceSwitch::disabled;
  EXPECT_FALSE(rip_parallel_channels_enabled(true, 2000000, 1000000, profile, none, s));
  // The environment decides outright, even during a live print.
  RipResourceEnv env;
  env.parallel_channels = "true";
  const auto live = make_rip_hardware_profile_for_live_print(8);
  EXPECT_TRUE(rip_parallel_channels_enabled(false, 0, 1000000, live, env));
  EXPECT_EQ(rip_channel_thread_cap(live), 1u);
}

TEST(RipHardwareProfile, RowThreads) {
  const RipResourceEnv none;
  const auto eight = make_rip_hardware_profile(8);
  EXPECT_EQ(rip_row_thread_cap(1000, 4000, eight, none), 8u);
  EXPECT_EQ(rip_row_thread_cap(100, 2000, eight, none), 1u);
  EXPECT_EQ(rip_row_thread_cap(63, 100000, eight, none), 1u);
  EXPECT_EQ(rip_row_thread_cap(1, 100000, eight, none), 1u);
  EXPECT_EQ(rip_row_thread_cap(1000, 0, eight, none), 1u);
  // Few rows of a large plane: the heuristic allows one thread per 16 rows,
  // but at least one per 64 Ki pixels up to the cores.
  EXPECT_EQ(rip_row_thread_cap(100, 40000, eight, none), 8u);
  RipResourceEnv env;
  env.parallel_rows = "no";
  EXPECT_EQ(rip_row_thread_cap(1000, 4000, eight, env), 1u);
  env.parallel_rows = "force";
  EXPECT_EQ(rip_row_thread_cap(10, 10, eight, env), 8u);  // forced: no heuristic
  env.row_threads = "3";
  EXPECT_EQ(rip_row_thread_cap(10, 10, eight, env), 3u);
  RipPerformanceSettings s = manual();
  s.row_threads = 7;
  EXPECT_EQ(rip_row_thread_cap(5, 10, eight, none, s), 5u);
  EXPECT_EQ(rip_row_thread_cap(500, 10, eight, none, s), 7u);
  EXPECT_EQ(rip_row_thread_cap(500, 10, make_rip_hardware_profile_for_live_print(8), none, s), 6u);
  s.row_threads = 0;
  s.parallel_rows = RipPerformanceSwitch::disabled;
  EXPECT_EQ(rip_row_thread_cap(1000, 4000, eight, none, s), 1u);
  // Large work uses every core up to 64.
  EXPECT_EQ(rip_row_thread_cap(20000, 10000, make_rip_hardware_profile(96), none), 64u);
}

TEST(RipHardwareProfile, JobWeightsAndConcurrentJobs) {
  const RipResourceEnv none;
  const auto eight = make_rip_hardware_profile(8);
  EXPECT_DOUBLE_EQ(estimate_rip_job_weight(true, 3, 50000000).weight, 3.45);
  EXPECT_EQ(rip_max_concurrent_jobs(eight, estimate_rip_job_weight(false, 1, 1000000), none), 2u);
  EXPECT_EQ(rip_max_concurrent_jobs(eight, estimate_rip_job_weight(true, 1, 50000000), none), 2u);
  EXPECT_EQ(rip_max_concurrent_jobs(eight, estimate_rip_job_weight(true, 4, 50000000), none), 1u);
  EXPECT_EQ(rip_max_concurrent_jobs(make_rip_hardware_profile(16), estimate_rip_job_weight(true, 4, 50000000), none), 2u);
  EXPECT_EQ(rip_max_concurrent_jobs(eight, estimate_rip_job_weight(false, 1, 120000000), none), 1u);
  EXPECT_EQ(rip_max_concurrent_jobs(make_rip_hardware_profile(3), estimate_rip_job_weight(false, 1, 10), none), 1u);
  RipResourceEnv env;
  env.max_concurrent_jobs = "99";
  EXPECT_EQ(rip_max_concurrent_jobs(eight, estimate_rip_job_weight(false, 1, 10), env), 4u);
  const RipJobWeightEstimate e = estimate_rip_job_weight(false, 0, 5);
  EXPECT_EQ(e.sheet_count, 1u);
  EXPECT_TRUE(e.single_file);

  const RipResourceCaps caps =
      calculate_rip_resource_caps(eight, estimate_rip_job_weight(true, 5, 20000000), 1000, 4000, true, 1000000, none);
  EXPECT_EQ(caps.sheet_threads, 1u);
  EXPECT_EQ(caps.channel_threads, 5u);
  EXPECT_EQ(caps.row_threads, 8u);
  EXPECT_EQ(caps.total_threads, caps.max_concurrent_jobs * caps.sheet_threads * 8u);
}

}  // namespace
}  // namespace dtf
