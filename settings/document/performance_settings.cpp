#include "settings/document/performance_settings.h"

#include <algorithm>
#include <array>
#include <thread>

#include "settings/document/settings_readers.h"
#include "settings/document/settings_tokens.h"

namespace dtf {

namespace {

using json = nlohmann::json;

constexpr const char* kPrefix = "rip_performance";
constexpr std::uint32_t kMaxThreadSetting = 1024;
constexpr std::uint32_t kMaxAutotuneQty = 1000;

// Folded token -> manual; "auto" is the only other strict form.
bool is_manual_mode_token(const std::string& folded) {
  return folded == "manual" || folded == "custom" || folded == "user";
}

bool is_enabled_switch_token(const std::string& folded) {
  static constexpr std::array<std::string_view, 8> kForms = {"1",      "true",    "on",    "yes",
                                                             "enable", "enabled", "force", "forced"};
  return std::find(kForms.begin(), kForms.end(), folded) != kForms.end();
}

bool is_disabled_switch_token(const std::string& folded) {
  static constexpr std::array<std::string_view, 6> kForms = {"0", "false", "off", "no", "disable", "disabled"};
  return std::find(kForms.begin(), kForms.end(), folded) != kForms.end();
}

bool read_switch(const json& object, const char* key, RipPerformanceSwitch& out, std::string& error) {
  if (!object.contains(key)) return true;
  std::string token;
  if (!read_optional_string(object, key, token, error, kPrefix)) return false;
  if (normalize_rip_performance_switch_token(token, out)) return true;
  error = settings_member_path(kPrefix, key) + " must be auto, enabled, or disabled.";
  return false;
}

bool read_autotune_record(const json& member, RipPerformanceAutotuneRecord& record, std::string& error,
                          std::vector<std::string>* unrecognized) {
  constexpr const char* kPath = "rip_performance.autotune";
  if (!member.is_object()) {
    error = "rip_performance.autotune must be an object.";
    return false;
  }
  static constexpr const char* kKeys[] = {"generated_at", "machine", "workload", "case"};
  return reject_unknown_object_keys(member, kKeys, kPath, error, unrecognized) &&
         read_optional_string(member, "generated_at", record.generated_at, error, kPath) &&
         read_optional_string(member, "machine", record.machine, error, kPath) &&
         read_optional_string(member, "workload", record.workload, error, kPath) &&
         read_optional_string(member, "case", record.case_, error, kPath);
}

bool read_autotune_inputs(const json& member, RipPerformanceAutotuneInputs& inputs, std::string& error,
                          std::vector<std::string>* unrecognized) {
  constexpr const char* kPath = "rip_performance.autotune_inputs";
  if (!member.is_object()) {
    error = "rip_performance.autotune_inputs must be an object.";
    return false;
  }
  static constexpr const char* kKeys[] = {"workload", "folder_path", "preset", "qty"};
  if (!reject_unknown_object_keys(member, kKeys, kPath, error, unrecognized) ||
      !read_optional_string(member, "workload", inputs.workload, error, kPath) ||
      !read_optional_string(member, "folder_path", inputs.folder_path, error, kPath) ||
      !read_optional_string(member, "preset", inputs.preset, error, kPath) ||
      !read_optional_u32_range(member, "qty", inputs.qty, kMaxAutotuneQty, error, kPath)) {
    return false;
  }
  if (member.contains("workload") && !normalize_autotune_input_workload_token(inputs.workload, inputs.workload)) {
    error = "rip_performance.autotune_inputs.workload is invalid.";
    return false;
  }
  if (member.contains("preset") && !normalize_autotune_input_preset_token(inputs.preset, inputs.preset)) {
    error = "rip_performance.autotune_inputs.preset is invalid.";
    return false;
  }
  return true;
}

}  // namespace

RipPerformanceSettings normalize_rip_performance_settings(const RipPerformanceSettings& settings, std::uint32_t cores) {
  RipPerformanceSettings out = settings;
  if (cores == 0) cores = std::thread::hardware_concurrency();
  out.sheet_threads = std::min<std::uint32_t>(out.sheet_threads, 8);
  out.channel_threads = std::min<std::uint32_t>(out.channel_threads, 5);
  out.row_threads = std::min<std::uint32_t>(out.row_threads, 64);
  if (out.max_concurrent_jobs != 0) {
    // Each RIP job already spreads over several cores; more jobs than half
    // the cores only makes them compete for memory bandwidth.
    const std::uint32_t half = cores >= 4 ? cores / 2 : 1;
    out.max_concurrent_jobs = std::min({out.max_concurrent_jobs, half, std::uint32_t{8}});
  }

  const std::string workload = fold_settings_token(out.autotune_inputs.workload);
  if (workload == "custom") {
    out.autotune_inputs.workload = "custom";
  } else if (workload == "syntheticsmall") {
    out.autotune_inputs.workload = "synthetic_small";
  } else if (workload == "syntheticlarge") {
    out.autotune_inputs.workload = "synthetic_large";
  } else {
    out.autotune_inputs.workload = "synthetic_mix";
  }
  const std::string preset = fold_settings_token(out.autotune_inputs.preset);
  out.autotune_inputs.preset = preset == "quick" || preset == "full" ? preset : "smoke";
  out.autotune_inputs.qty = std::clamp<std::uint32_t>(out.autotune_inputs.qty, 1, kMaxAutotuneQty);
  return out;
}

json rip_performance_to_json(const RipPerformanceSettings& settings) {
  const RipPerformanceSettings s = normalize_rip_performance_settings(settings, 0);
  return json{
      {"mode", rip_performance_mode_to_string(s.mode)},
      {"parallel_sheets", rip_performance_switch_to_string(s.parallel_sheets)},
      {"parallel_channels", rip_performance_switch_to_string(s.parallel_channels)},
      {"parallel_rows", rip_performance_switch_to_string(s.parallel_rows)},
      {"final_dropmap_reuse", rip_performance_switch_to_string(s.final_dropmap_reuse)},
      {"sheet_threads", s.sheet_threads},
      {"channel_threads", s.channel_threads},
      {"row_threads", s.row_threads},
      {"max_concurrent_jobs", s.max_concurrent_jobs},
      {"autotune",
       {{"generated_at", s.autotune.generated_at},
        {"machine", s.autotune.machine},
        {"workload", s.autotune.workload},
        {"case", s.autotune.case_}}},
      {"autotune_inputs",
       {{"workload", s.autotune_inputs.workload},
        {"folder_path", s.autotune_inputs.folder_path},
        {"preset", s.autotune_inputs.preset},
        {"qty", s.autotune_inputs.qty}}},
  };
}

bool rip_performance_from_json_checked(const json& member, RipPerformanceSettings& settings, std::string& error,
                                       std::vector<std::string>* unrecognized) {
  if (!member.is_object()) {
    error = "rip_performance must be an object.";
    return false;
  }
  // "final_dropmap_cache_mib" was a setting once; it is accepted and
  // forgotten so that older files still load.
  static constexpr const char* kKeys[] = {
      "mode",          "parallel_sheets", "sheet_threads",       "parallel_channels",   "channel_threads",
      "parallel_rows", "row_threads",     "max_concurrent_jobs", "final_dropmap_reuse", "final_dropmap_cache_mib",
      "autotune",      "autotune_inputs"};
  if (!reject_unknown_object_keys(member, kKeys, kPrefix, error, unrecognized)) return false;

  RipPerformanceSettings copy = settings;
  if (member.contains("mode")) {
    std::string token;
    if (!read_optional_string(member, "mode", token, error, kPrefix)) return false;
    const std::string folded = fold_settings_token(token);
    if (folded == "auto") {
      copy.mode = RipPerformanceMode::auto_;
    } else if (is_manual_mode_token(folded)) {
      copy.mode = RipPerformanceMode::manual;
    } else {
      error = "rip_performance.mode must be auto or manual.";
      return false;
    }
  }
  if (!read_switch(member, "parallel_sheets", copy.parallel_sheets, error) ||
      !read_switch(member, "parallel_channels", copy.parallel_channels, error) ||
      !read_switch(member, "parallel_rows", copy.parallel_rows, error) ||
      !read_switch(member, "final_dropmap_reuse", copy.final_dropmap_reuse, error) ||
      !read_optional_u32_range(member, "sheet_threads", copy.sheet_threads, kMaxThreadSetting, error, kPrefix) ||
      !read_optional_u32_range(member, "channel_threads", copy.channel_threads, kMaxThreadSetting, error, kPrefix) ||
      !read_optional_u32_range(member, "row_threads", copy.row_threads, kMaxThreadSetting, error, kPrefix) ||
      !read_optional_u32_range(member, "max_concurrent_jobs", copy.max_concurrent_jobs, kMaxThreadSetting, error,
                               kPrefix)) {
    return false;
  }
  if (const auto it = member.find("autotune");
      it != member.end() && !read_autotune_record(*it, copy.autotune, error, unrecognized)) {
    return false;
  }
  if (const auto it = member.find("autotune_inputs");
      it != member.end() && !read_autotune_inputs(*it, copy.autotune_inputs, error, unrecognized)) {
    return false;
  }
  settings = normalize_rip_performance_settings(copy, 0);
  return true;
}

bool normalize_rip_performance_switch_token(const std::string& token, RipPerformanceSwitch& value) {
  const std::string folded = fold_settings_token(token);
  if (folded == "auto") {
    value = RipPerformanceSwitch::auto_;
  } else if (is_enabled_switch_token(folded)) {
    value = RipPerformanceSwitch::enabled;
  } else if (is_disabled_switch_token(folded)) {
    value = RipPerformanceSwitch::disabled;
  } else {
    return false;
  }
  return true;
}

RipPerformanceSwitch rip_performance_switch_from_string(const std::string& text) {
  RipPerformanceSwitch value = RipPerformanceSwitch::auto_;
  return normalize_rip_performance_switch_token(text, value) ? value : RipPerformanceSwitch::auto_;
}

const char* rip_performance_switch_to_string(RipPerformanceSwitch value) {
  switch (value) {
    case RipPerformanceSwitch::disabled:
      return "disabled";
    case RipPerformanceSwitch::enabled:
      return "enabled";
    default:
      return "auto";
  }
}

RipPerformanceMode rip_performance_mode_from_string(const std::string& text) {
  return is_manual_mode_token(fold_settings_token(text)) ? RipPerformanceMode::manual : RipPerformanceMode::auto_;
}

const char* rip_performance_mode_to_string(RipPerformanceMode mode) {
  return mode == RipPerformanceMode::manual ? "manual" : "auto";
}

}  // namespace dtf
