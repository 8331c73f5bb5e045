#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace dtf {

// An enumerator that would be a C++ keyword carries a trailing underscore.
enum class RipPerformanceMode : std::uint32_t { auto_ = 0, manual = 1 };
enum class RipPerformanceSwitch : std::uint32_t { auto_ = 0, disabled = 1, enabled = 2 };

// The last result the autotune stored: free texts.
struct RipPerformanceAutotuneRecord {
  std::string generated_at;
  std::string machine;
  std::string workload;
  std::string case_;  // the winning case
};

// What the autotune runs on.
struct RipPerformanceAutotuneInputs {
  std::string workload = "synthetic_mix";
  std::string folder_path;  // samples of the custom workload
  std::string preset = "smoke";
  std::uint32_t qty = 1;
};

// "rip_performance" of settings.json: how the RIP spreads work over cores.
// A thread count of 0 leaves that count to the RIP. Every user applies
// normalize_rip_performance_settings with its own core count first.
struct RipPerformanceSettings {
  RipPerformanceMode mode = RipPerformanceMode::auto_;
  RipPerformanceSwitch parallel_sheets = RipPerformanceSwitch::auto_;
  std::uint32_t sheet_threads = 0;
  RipPerformanceSwitch parallel_channels = RipPerformanceSwitch::auto_;
  std::uint32_t channel_threads = 0;
  RipPerformanceSwitch parallel_rows = RipPerformanceSwitch::auto_;
  std::uint32_t row_threads = 0;
  std::uint32_t max_concurrent_jobs = 0;
  RipPerformanceSwitch final_dropmap_reuse = RipPerformanceSwitch::disabled;
  RipPerformanceAutotuneRecord autotune;
  RipPerformanceAutotuneInputs autotune_inputs;
};

// Caps the counts (sheets 8, channels 5, rows 64; concurrent jobs by half
// the cores and 8), canonicalises the autotune tokens and bounds qty to
// 1..1000. `cores` 0 means the machine's hardware concurrency.
RipPerformanceSettings normalize_rip_performance_settings(const RipPerformanceSettings& settings, std::uint32_t cores);

nlohmann::json rip_performance_to_json(const RipPerformanceSettings& settings);
// Strict reader of the "rip_performance" member; `settings` is replaced
// (normalised) only when the whole member passes.
bool rip_performance_from_json_checked(const nlohmann::json& member, RipPerformanceSettings& settings,
                                       std::string& error, std::vector<std::string>* unrecognized = nullptr);

// Strict: true and `value` set for a recognised token.
bool normalize_rip_performance_switch_token(const std::string& token, RipPerformanceSwitch& value);
// Lenient: unrecognised text gives auto.
RipPerformanceSwitch rip_performance_switch_from_string(const std::string& text);
const char* rip_performance_switch_to_string(RipPerformanceSwitch value);
RipPerformanceMode rip_performance_mode_from_string(const std::string& text);
const char* rip_performance_mode_to_string(RipPerformanceMode mode);

}  // namespace dtf
