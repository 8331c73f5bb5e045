#include <set>

#include "direct_print/profile/profile_parsers_internal.h"

namespace dtf::direct_print {

const StartupVariantSpec* select_direct_print_startup_variant(const StartupNegotiationSpec& startup,
                                                              StartupProbeResult outcome) {
  const StartupVariantSpec* found = nullptr;
  for (const StartupVariantSpec& variant : startup.variants) {
    if (variant.probe_result != outcome) continue;
    if (found != nullptr) return nullptr;
    found = &variant;
  }
  return found;
}

namespace profile_detail {

namespace {

const std::string kStartupPath = "profile.protocol.startup";

const CommandSpec* find_command(const ProtocolSpec& spec, const std::string& name) {
  const auto it = spec.commands.find(name);
  return it == spec.commands.end() ? nullptr : &it->second;
}

void read_probe(const Json& startup, ProtocolSpec& spec) {
  const std::string path = member_path(kStartupPath, "probe");
  const Json& value = require_object(startup, "probe", kStartupPath);
  exact_keys(value, {"command", "correlation", "initial_status_watchdog", "reply_watchdog"}, {}, path);
  StartupProbeSpec& probe = spec.startup.probe;
  const std::string command_path = member_path(path, "command");
  probe.command = string_value(value.at("command"), command_path, false);
  const CommandSpec* command = find_command(spec, probe.command);
  if (command == nullptr) invalid(command_path, "references an unknown command");
  if (!command->reply_tuple) invalid(command_path, "requires an exact semantic reply tuple");
  probe.correlation = string_value(value.at("correlation"), member_path(path, "correlation"), false);
  const auto watchdog = [&](const char* key) {
    const std::string watchdog_path = member_path(path, key);
    std::string name = string_value(value.at(key), watchdog_path, false);
    if (!spec.watchdogs_ms.contains(name)) invalid(watchdog_path, "references an unknown watchdog");
    return name;
  };
  probe.initial_status_watchdog = watchdog("initial_status_watchdog");
  probe.reply_watchdog = watchdog("reply_watchdog");
}

StartupTransientBusyRetrySpec transient_busy_retry(const Json& step, const std::string& step_path,
                                                   const StartupStep& read_so_far, bool opens_window,
                                                   const ProtocolSpec& spec) {
  const std::string path = member_path(step_path, "transient_busy_retry");
  const Json& value = require_object(step, "transient_busy_retry", step_path);
  exact_keys(value, {"diagnostic_codes", "watchdog", "interval_ms"}, {}, path);
  StartupTransientBusyRetrySpec retry;

  const std::string codes_path = member_path(path, "diagnostic_codes");
  const Json& codes = value.at("diagnostic_codes");
  if (!codes.is_array() || codes.empty()) invalid(codes_path, "expected a non-empty array");
  std::set<std::uint32_t> seen;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const auto code = integer_value<std::uint32_t>(codes[k], element_path(codes_path, k), 1, 4294967295u);
    if (!seen.insert(code).second) invalid(codes_path, "contains a duplicate diagnostic code");
    if (!spec.diagnostics || !spec.diagnostics->catalog_entries.contains(code)) {
      invalid(codes_path, "references an unknown printer diagnostic code");
    }
    retry.diagnostic_codes.push_back(code);
  }

  const std::string watchdog_path = member_path(path, "watchdog");
  retry.watchdog = string_value(value.at("watchdog"), watchdog_path, false);
  const auto watchdog = spec.watchdogs_ms.find(retry.watchdog);
  if (watchdog == spec.watchdogs_ms.end()) invalid(watchdog_path, "references an unknown protocol watchdog");
  const std::string interval_path = member_path(path, "interval_ms");
  retry.interval_ms = integer_value<std::uint32_t>(value.at("interval_ms"), interval_path, 1, 4294967295u);
  if (retry.interval_ms >= watchdog->second) invalid(interval_path, "must be shorter than the retry watchdog");

  if (read_so_far.command != "soft_open" || read_so_far.wait_reply || !opens_window) {
    invalid(path,
            "is allowed only on the non-reply SoftOpen startup step that opens the live-configuration observation "
            "window");
  }
  return retry;
}

StartupStep startup_step(const Json& value, const std::string& path, std::set<std::string>& correlations,
                         const ProtocolSpec& spec) {
  exact_keys(value, {"command", "wait_reply"},
             {"correlation", "reuse_correlation", "fingerprint_source", "opens_config_read_observation_window",
              "transient_busy_retry"},
             path);
  StartupStep step;
  const std::string command_path = member_path(path, "command");
  step.command = string_value(value.at("command"), command_path, false);
  const CommandSpec* command = find_command(spec, step.command);
  if (command == nullptr) invalid(command_path, "references an unknown command");
  if (has_key(value, "correlation")) {
    step.correlation = string_value(value.at("correlation"), member_path(path, "correlation"), false);
  }
  if (has_key(value, "reuse_correlation")) {
    step.reuse_correlation = string_value(value.at("reuse_correlation"), member_path(path, "reuse_correlation"), false);
    if (step.correlation) invalid(path, "cannot set correlation and reuse_correlation together");
  }
  step.wait_reply = boolean_value(value.at("wait_reply"), member_path(path, "wait_reply"));
  if (step.wait_reply && !command->reply_tuple) invalid(command_path, "wait_reply requires an exact semantic reply tuple");
  if (has_key(value, "fingerprint_source")) {
    const std::string fingerprint_path = member_path(path, "fingerprint_source");
    step.fingerprint_source = boolean_value(value.at("fingerprint_source"), fingerprint_path);
    if (step.fingerprint_source && !step.wait_reply) invalid(fingerprint_path, "requires wait_reply=true");
  }
  if (has_key(value, "opens_config_read_observation_window")) {
    step.opens_config_read_observation_window = boolean_value(
        value.at("opens_config_read_observation_window"), member_path(path, "opens_config_read_observation_window"));
    if (step.opens_config_read_observation_window && step.fingerprint_source) {
      invalid(path, "fingerprint_source cannot also open its observation window");
    }
  }
  if (has_key(value, "transient_busy_retry")) {
    step.transient_busy_retry =
        transient_busy_retry(value, path, step, step.opens_config_read_observation_window, spec);
  }
  if (step.correlation && !correlations.insert(*step.correlation).second) {
    invalid(member_path(path, "correlation"), "duplicates a startup correlation");
  }
  if (step.reuse_correlation && !correlations.contains(*step.reuse_correlation)) {
    invalid(member_path(path, "reuse_correlation"), "references a correlation not declared earlier in this variant");
  }
  return step;
}

StartupVariantSpec startup_variant(const Json& value, const std::string& path, std::set<std::string>& ids,
                                   std::set<StartupProbeResult>& outcomes, const ProtocolSpec& spec) {
  exact_keys(value, {"id", "probe_result", "steps", "terminal_reply_correlation", "terminal_reply_tuple"}, {}, path);
  StartupVariantSpec variant;
  const std::string id_path = member_path(path, "id");
  variant.id = string_value(value.at("id"), id_path, false);
  if (!ids.insert(variant.id).second) invalid(id_path, "duplicates a startup variant id");

  const std::string result_path = member_path(path, "probe_result");
  const std::string result = string_value(value.at("probe_result"), result_path, false);
  if (result == "reply_observed") {
    variant.probe_result = StartupProbeResult::reply_observed;
  } else if (result == "reply_deferred") {
    variant.probe_result = StartupProbeResult::reply_deferred;
  } else {
    invalid(result_path, "expected reply_observed or reply_deferred");
  }
  if (!outcomes.insert(variant.probe_result).second) invalid(result_path, "duplicates a startup probe outcome");

  const std::string steps_path = member_path(path, "steps");
  const Json& steps = value.at("steps");
  if (!steps.is_array() || steps.empty()) invalid(steps_path, "expected a non-empty array");
  // Correlations are declared per variant; the probe's does not count.
  std::set<std::string> correlations;
  std::size_t fingerprint_steps = 0;
  std::size_t window_steps = 0;
  std::size_t fingerprint_index = 0;
  std::size_t window_index = 0;
  for (std::size_t j = 0; j < steps.size(); ++j) {
    StartupStep step = startup_step(steps[j], element_path(steps_path, j), correlations, spec);
    if (step.fingerprint_source) ++fingerprint_steps, fingerprint_index = j;
    if (step.opens_config_read_observation_window) ++window_steps, window_index = j;
    variant.steps.push_back(std::move(step));
  }
  if (fingerprint_steps != 1) invalid(steps_path, "must contain exactly one fingerprint_source step");
  if (window_steps != 1 || window_index >= fingerprint_index) {
    invalid(steps_path, "must open exactly one config-read observation window before the fingerprint_source step");
  }

  const std::string correlation_path = member_path(path, "terminal_reply_correlation");
  variant.terminal_reply_correlation = string_value(value.at("terminal_reply_correlation"), correlation_path, false);
  if (!correlations.contains(variant.terminal_reply_correlation)) {
    invalid(correlation_path, "references a correlation not declared by this variant");
  }
  variant.terminal_reply_tuple = tuple_value(value.at("terminal_reply_tuple"), member_path(path, "terminal_reply_tuple"));
  return variant;
}

}  // namespace

void read_startup_section(const Json& protocol, const DirectPrintProfile& profile, ProtocolSpec& spec) {
  const Json& startup = require_object(protocol, "startup", "profile.protocol");
  exact_keys(startup, {"probe", "variants", "config_read_admission"}, {}, kStartupPath);
  read_probe(startup, spec);
  // The routes come first, so a profile whose routes and variants are both
  // wrong reports the routes.
  read_config_read_admission(startup, profile, spec);

  const std::string variants_path = member_path(kStartupPath, "variants");
  const Json& variants = startup.at("variants");
  if (!variants.is_array() || variants.empty()) invalid(variants_path, "expected a non-empty array");
  std::set<std::string> ids;
  std::set<StartupProbeResult> outcomes;
  for (std::size_t i = 0; i < variants.size(); ++i) {
    spec.startup.variants.push_back(startup_variant(variants[i], element_path(variants_path, i), ids, outcomes, spec));
  }
  if (outcomes.size() != 2) invalid(variants_path, "must define exactly one branch for each probe outcome");
  for (const StartupVariantSpec& variant : spec.startup.variants) spec.startup_variant_ids.push_back(variant.id);
}

}  // namespace profile_detail

}  // namespace dtf::direct_print
