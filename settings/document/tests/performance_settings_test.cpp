#include "settings/document/performance_settings.h"

#include <gtest/gtest.h>

namespace dtf {
namespace {

using json = nlohmann::json;

// Reads {"rip_performance": <member>}'s member; returns the error or "".
std::string read(const char* member_text, RipPerformanceSettings& settings,
                 std::vector<std::string>* unrecognized = nullptr) {
  std::string error;
  if (rip_performance_from_json_checked(json::parse(member_text), settings, error, unrecognized)) return "";
  return error.empty() ? "<no message>" : error;
}

TEST(PerformanceSettings, EmptyObjectKeepsDefaults) {
  RipPerformanceSettings settings;
  EXPECT_EQ(read("{}", settings), "");
  EXPECT_EQ(settings.mode, RipPerformanceMode::auto_);
  EXPECT_EQ(settings.final_dropmap_reuse, RipPerformanceSwitch::disabled);
  EXPECT_EQ(settings.autotune_inputs.workload, "synthetic_mix");
  EXPECT_EQ(settings.autotune_inputs.preset, "smoke");
  EXPECT_EQ(settings.autotune_inputs.qty, 1u);
}

TEST(PerformanceSettings, ModeAndSwitchTokens) {
  struct Case {
    const char* member;
    const char* error;
  };
  const Case cases[] = {
      {R"({"mode": "Manual"})", ""},
      {R"({"mode": "USER"})", ""},
      {R"({"mode": "fast"})", "rip_performance.mode must be auto or manual."},
      {R"({"mode": 1})", "rip_performance.mode must be a string."},
      {R"({"parallel_rows": "maybe"})", "rip_performance.parallel_rows must be auto, enabled, or disabled."},
      {R"({"final_dropmap_reuse": "yes!"})", "rip_performance.final_dropmap_reuse must be auto, enabled, or disabled."},
      {R"({"sheet_threads": -1})", "rip_performance.sheet_threads must be non-negative."},
      {R"({"sheet_threads": 1025})", "rip_performance.sheet_threads exceeds maximum 1024."},
      {R"({"autotune": []})", "rip_performance.autotune must be an object."},
      {R"({"autotune": {"note": "x"}})", "rip_performance.autotune.note is not a recognized setting."},
      {R"({"autotune_inputs": 3})", "rip_performance.autotune_inputs must be an object."},
      {R"({"autotune_inputs": {"workload": "nightly"}})", "rip_performance.autotune_inputs.workload is invalid."},
      {R"({"autotune_inputs": {"preset": ""}})", "rip_performance.autotune_inputs.preset is invalid."},
      {R"({"autotune_inputs": {"qty": 1001}})", "rip_performance.autotune_inputs.qty exceeds maximum 1000."},
      {R"({"final_dropmap_cache_mib": 512})", ""},
  };
  for (const auto& c : cases) {
    RipPerformanceSettings settings;
    settings.row_threads = 3;
    EXPECT_EQ(read(c.member, settings), c.error) << c.member;
    if (*c.error != '\0') {
      EXPECT_EQ(settings.row_threads, 3u) << "a failed read changes nothing";
    }
  }

  RipPerformanceSettings settings;
  ASSERT_EQ(read(R"({"parallel_rows": "force", "parallel_sheets": "off", "parallel_channels": " En-abled",
                     "mode": "custom"})",
                 settings),
            "");
  EXPECT_EQ(settings.mode, RipPerformanceMode::manual);
  EXPECT_EQ(settings.parallel_rows, RipPerformanceSwitch::enabled);
  EXPECT_EQ(settings.parallel_sheets, RipPerformanceSwitch::disabled);
  EXPECT_EQ(settings.parallel_channels, RipPerformanceSwitch::enabled);
  EXPECT_EQ(rip_performance_switch_from_string("maybe"), RipPerformanceSwitch::auto_);
  EXPECT_EQ(rip_performance_mode_from_string("fast"), RipPerformanceMode::auto_);
  EXPECT_STREQ(rip_performance_switch_to_string(static_cast<RipPerformanceSwitch>(9)), "auto");
}

TEST(PerformanceSettings, ReaderNormalisesWhatPassed) {
  RipPerformanceSettings settings;
  ASSERT_EQ(read(R"({"sheet_threads": 1024, "channel_threads": 9, "row_threads": 100,
                     "autotune_inputs": {"workload": "Synthetic-Small", "preset": "QUICK", "qty": 0}})",
                 settings),
            "");
  EXPECT_EQ(settings.sheet_threads, 8u);
  EXPECT_EQ(settings.channel_threads, 5u);
  EXPECT_EQ(settings.row_threads, 64u);
  EXPECT_EQ(settings.autotune_inputs.workload, "synthetic_small");
  EXPECT_EQ(settings.autotune_inputs.preset, "quick");
  EXPECT_EQ(settings.autotune_inputs.qty, 1u);
}

TEST(PerformanceSettings, ConcurrentJobsFollowTheCores) {
  RipPerformanceSettings settings;
  settings.max_concurrent_jobs = 6;
  EXPECT_EQ(normalize_rip_performance_settings(settings, 4).max_concurrent_jobs, 2u);
  EXPECT_EQ(normalize_rip_performance_settings(settings, 3).max_concurrent_jobs, 1u);
  EXPECT_EQ(normalize_rip_performance_settings(settings, 16).max_concurrent_jobs, 6u);
  settings.max_concurrent_jobs = 20;
  EXPECT_EQ(normalize_rip_performance_settings(settings, 64).max_concurrent_jobs, 8u);
  settings.max_concurrent_jobs = 0;
  EXPECT_EQ(normalize_rip_performance_settings(settings, 64).max_concurrent_jobs, 0u);
  settings.autotune_inputs.qty = 5000;
  EXPECT_EQ(normalize_rip_performance_settings(settings, 4).autotune_inputs.qty, 1000u);
}

TEST(PerformanceSettings, WriterCanonicalisesAndReadsBack) {
  RipPerformanceSettings settings;
  settings.mode = RipPerformanceMode::manual;
  settings.parallel_channels = RipPerformanceSwitch::enabled;
  settings.autotune_inputs.preset = "Quick";
  settings.autotune_inputs.workload = "";
  settings.autotune.case_ = "c4";
  const json written = rip_performance_to_json(settings);
  EXPECT_EQ(written["autotune_inputs"]["preset"], "quick");
  EXPECT_EQ(written["autotune_inputs"]["workload"], "synthetic_mix");
  EXPECT_EQ(written["mode"], "manual");
  EXPECT_EQ(written["final_dropmap_reuse"], "disabled");
  EXPECT_TRUE(written["sheet_threads"].is_number_unsigned());
  EXPECT_EQ(written["autotune"]["case"], "c4");
  EXPECT_EQ(written["autotune"]["machine"], "");

  RipPerformanceSettings back;
  std::string error;
  ASSERT_TRUE(rip_performance_from_json_checked(written, back, error)) << error;
  EXPECT_EQ(back.mode, RipPerformanceMode::manual);
  EXPECT_EQ(back.parallel_channels, RipPerformanceSwitch::enabled);
  EXPECT_EQ(back.autotune.case_, "c4");
  EXPECT_EQ(back.autotune_inputs.preset, "quick");
}

}  // namespace
}  // namespace dtf
