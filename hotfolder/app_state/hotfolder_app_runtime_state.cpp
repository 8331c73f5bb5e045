#include "hotfolder/app_state/hotfolder_app_runtime_state.h"

#include <unordered_map>
#include <utility>

namespace dtf {

void HotFolderHistoryBuffer::append(HotFolderEvent event) {
  if (capacity_ == 0) return;
  while (events_.size() >= capacity_) events_.pop_front();
  events_.push_back(std::move(event));
}

}  // namespace dtf

namespace dtf::gui {

std::string HotFolderAppRuntimeState::intent_key(const HotFolderAutoRipIntent& intent) {
  return (intent.kind == HotFolderAutoRipIntent::kNest ? "N:" : "F:") + intent.id;
}

void HotFolderAppRuntimeState::erase_intent_key(const HotFolderAutoRipIntent& intent) {
  intent_keys.erase(intent_key(intent));
}

void HotFolderAppRuntimeState::reindex_intent_keys() {
  intent_keys.clear();
  for (const HotFolderAutoRipIntent& intent : pending_intents) intent_keys.insert(intent_key(intent));
}

void HotFolderAppRuntimeState::retire_auto_rip_intents(const std::vector<HotFolderAutoRipIntent>& sent) {
  std::unordered_map<std::string, const HotFolderAutoRipIntent*> by_key;
  for (const HotFolderAutoRipIntent& intent : sent) by_key.emplace(intent_key(intent), &intent);
  for (auto it = pending_intents.begin(); it != pending_intents.end();) {
    const std::string key = intent_key(*it);
    auto match = by_key.find(key);
    if (match != by_key.end() && match->second->created_at_unix_seconds == it->created_at_unix_seconds &&
        match->second->source == it->source) {
      intent_keys.erase(key);
      it = pending_intents.erase(it);
    } else {
      ++it;
    }
  }
}

void HotFolderAppRuntimeState::clear_transient_state() {
  pending_intents.clear();
  intent_keys.clear();
  deferred_file_removals.clear();
  deferred_archive_removals.clear();
  unresolved_intents.clear();
  recent_outputs.clear();
}

void HotFolderAppRuntimeState::append_history_event(HotFolderEvent event, std::int64_t now_unix_seconds) {
  if (event.unix_seconds <= 0) event.unix_seconds = now_unix_seconds;
  history.append(std::move(event));
}

void HotFolderAppRuntimeState::record_telemetry_event(HotFolderService* service, HotFolderTelemetryEvent event,
                                                      std::uint64_t count) {
  if (count == 0) return;
  const auto index = static_cast<std::int32_t>(event);
  if (index >= 0 && static_cast<std::size_t>(index) < telemetry_counters.size()) {
    telemetry_counters[static_cast<std::size_t>(index)] += count;
  }
  if (service != nullptr) service->record_telemetry_event(event, count);
}

void HotFolderAppRuntimeState::reset_telemetry(HotFolderService* service) {
  telemetry_counters.fill(0);
  if (service != nullptr) service->reset_telemetry_counters();
}

void HotFolderAppRuntimeState::reset_perf_stats(HotFolderService* service) {
  scan_stats.fill(0);
  dropped_by_limits_total = 0;
  if (service != nullptr) service->reset_perf_stats();
}

HotFolderRuntimeState HotFolderAppRuntimeState::snapshot_for_persist(std::int64_t now_unix_seconds,
                                                                     const HotFolderService* service) const {
  HotFolderRuntimeState state;
  state.saved_at_unix_seconds = now_unix_seconds;
  state.telemetry_counters = telemetry_counters;
  state.scan_stats = scan_stats;
  state.path_available = path_available;
  state.last_warning_or_error = last_warning_or_error;
  state.dropped_by_limits_total = dropped_by_limits_total;
  if (service != nullptr) {
    const HotFolderServiceDiagnostics diagnostics = service->diagnostics_snapshot();
    state.telemetry_counters = diagnostics.telemetry_counters;
    state.scan_stats = diagnostics.scan_stats;
    state.path_available = diagnostics.path_available;
    state.last_warning_or_error = diagnostics.last_warning_or_error;
  }
  for (const HotFolderAutoRipIntent& intent : pending_intents) {
    state.pending_intents.push_back({intent.kind == HotFolderAutoRipIntent::kNest ? HotFolderRuntimeIntentKind::nest
                                                                                  : HotFolderRuntimeIntentKind::loose_file,
                                     intent.id, intent.source, intent.created_at_unix_seconds});
  }
  state.pending_intents.insert(state.pending_intents.end(), unresolved_intents.begin(), unresolved_intents.end());
  // The maps keep no creation time: every save stamps its own.
  for (const auto& [file_id, source] : deferred_file_removals) {
    state.deferred_file_removals.push_back({file_id, source, now_unix_seconds});
  }
  for (const auto& [fingerprint, source] : deferred_archive_removals) {
    state.deferred_archive_removals.push_back({fingerprint, source, now_unix_seconds});
  }
  state.recent_resolved_outputs.assign(recent_outputs.begin(), recent_outputs.end());
  return state;
}

void HotFolderAppRuntimeState::restore_recent_outputs(const std::vector<HotFolderRecentResolvedOutput>& outputs) {
  recent_outputs.clear();
  for (const HotFolderRecentResolvedOutput& output : outputs) {
    if (output.output_path.empty()) continue;
    recent_outputs.push_back(output);
    while (recent_outputs.size() > kRecentOutputCapacity) recent_outputs.pop_front();
  }
}

}  // namespace dtf::gui
