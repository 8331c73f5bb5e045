#include "hotfolder/app_state/hotfolder_app_runtime_state.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dtf::gui {
namespace {

SourceIdentitySnapshot source_of(const std::string& path) {
  SourceIdentitySnapshot source;
  source.source_backed = true;
  source.normalized_path = path;
  source.size_bytes = 1000;
  source.last_write_unix_seconds = 1700000000;
  source.fingerprint = path + "|1000|1700000000";
  source.content_signature = "0123456789abcdef";
  source.native_source_version = "v1";
  return source;
}

HotFolderAutoRipIntent intent(std::int32_t kind, std::string id, std::int64_t created = 100) {
  return {kind, std::move(id), source_of("/hot/a.png"), created};
}

void queue(HotFolderAppRuntimeState& state, const HotFolderAutoRipIntent& i) {
  state.pending_intents.push_back(i);
  state.intent_keys.insert(HotFolderAppRuntimeState::intent_key(i));
}

// A stand-in service that records what reaches it.
class RecordingService : public HotFolderService {
 public:
  void record_telemetry_event(HotFolderTelemetryEvent event, std::uint64_t count) override {
    events.emplace_back(static_cast<int>(event), count);
  }
  void reset_telemetry_counters() override { ++telemetry_resets; }
  void reset_perf_stats() override { ++perf_resets; }
  HotFolderServiceDiagnostics diagnostics_snapshot() const override { return diagnostics; }

  std::vector<std::pair<int, std::uint64_t>> events;
  int telemetry_resets = 0;
  int perf_resets = 0;
  HotFolderServiceDiagnostics diagnostics;
};

TEST(HotFolderIntentKeys, NestAndLooseFileOfOneIdDiffer) {
  EXPECT_EQ(HotFolderAppRuntimeState::intent_key(intent(1, "nest:4")), "N:nest:4");
  EXPECT_EQ(HotFolderAppRuntimeState::intent_key(intent(0, "nest:4")), "F:nest:4");
  EXPECT_EQ(HotFolderAppRuntimeState::intent_key(intent(7, "file:2")), "F:file:2");

  HotFolderAppRuntimeState state;
  queue(state, intent(1, "nest:4"));
  queue(state, intent(0, "file:2"));
  state.intent_keys.clear();
  state.reindex_intent_keys();
  EXPECT_EQ(state.intent_keys, (std::set<std::string>{"F:file:2", "N:nest:4"}));
  state.erase_intent_key(intent(1, "nest:4"));
  EXPECT_EQ(state.pending_intents.size(), 2u);  // the intent itself stays queued
  EXPECT_EQ(state.intent_keys, std::set<std::string>{"F:file:2"});
}

// Only the very intent that was sent is retired; one re-queued for the
// same row with a newer source, or a different time, stays.
TEST(HotFolderIntentRetiring, MatchesKeyTimeAndWholeSource) {
  HotFolderAppRuntimeState state;
  queue(state, intent(0, "file:1"));
  queue(state, intent(0, "file:2"));
  queue(state, intent(1, "nest:3"));

  HotFolderAutoRipIntent newer_source = intent(0, "file:1");
  newer_source.source.native_source_version = "v2";
  HotFolderAutoRipIntent other_time = intent(0, "file:2", 101);
  state.retire_auto_rip_intents({newer_source, other_time, intent(1, "nest:3"), intent(1, "nest:3")});
  ASSERT_EQ(state.pending_intents.size(), 2u);
  EXPECT_EQ(state.pending_intents[0].id, "file:1");
  EXPECT_EQ(state.pending_intents[1].id, "file:2");
  EXPECT_EQ(state.intent_keys, (std::set<std::string>{"F:file:1", "F:file:2"}));

  for (auto change : {&SourceIdentitySnapshot::normalized_path, &SourceIdentitySnapshot::fingerprint,
                      &SourceIdentitySnapshot::content_signature}) {
    HotFolderAutoRipIntent changed = intent(0, "file:1");
    changed.source.*change += "x";
    state.retire_auto_rip_intents({changed});
    EXPECT_EQ(state.pending_intents.size(), 2u);
  }
  state.retire_auto_rip_intents({intent(0, "file:1")});
  EXPECT_EQ(state.pending_intents.size(), 1u);
}

TEST(HotFolderRecentOutputs, KeepTheNewestFortyThatNameAFile) {
  HotFolderAppRuntimeState state;
  std::vector<HotFolderRecentResolvedOutput> outputs;
  for (int i = 0; i < 50; ++i) outputs.push_back({i, "src" + std::to_string(i), "/out/" + std::to_string(i), false});
  outputs.insert(outputs.begin() + 45, HotFolderRecentResolvedOutput{99, "none", "", false});
  state.restore_recent_outputs(outputs);
  ASSERT_EQ(state.recent_outputs.size(), 40u);
  EXPECT_EQ(state.recent_outputs.front().output_path, "/out/10");
  EXPECT_EQ(state.recent_outputs.back().output_path, "/out/49");
}

TEST(HotFolderTelemetry, CountsForwardsAndIgnoresZero) {
  HotFolderAppRuntimeState state;
  RecordingService service;
  state.record_telemetry_event(&service, HotFolderTelemetryEvent::deferred, 0);
  EXPECT_EQ(state.telemetry_counters[6], 0u);
  EXPECT_TRUE(service.events.empty());

  state.record_telemetry_event(&service, HotFolderTelemetryEvent::deferred, 2);
  state.record_telemetry_event(nullptr, HotFolderTelemetryEvent::dropped_duplicate, 1);
  state.record_telemetry_event(&service, static_cast<HotFolderTelemetryEvent>(11), 5);
  EXPECT_EQ(state.telemetry_counters[6], 2u);
  EXPECT_EQ(state.telemetry_counters[8], 1u);
  std::uint64_t total = 0;
  for (std::uint64_t counter : state.telemetry_counters) total += counter;
  EXPECT_EQ(total, 3u);  // event 11 counts nowhere here ...
  EXPECT_EQ(service.events, (std::vector<std::pair<int, std::uint64_t>>{{6, 2}, {11, 5}}));  // ... but reaches the service

  state.scan_stats[3] = 9;
  state.dropped_by_limits_total = 4;
  state.reset_perf_stats(&service);
  state.reset_telemetry(&service);
  EXPECT_EQ(state.scan_stats[3], 0u);
  EXPECT_EQ(state.dropped_by_limits_total, 0u);
  EXPECT_EQ(state.telemetry_counters[6], 0u);
  EXPECT_EQ(service.telemetry_resets + service.perf_resets, 2);
}

TEST(HotFolderHistory, StampsUntimedEventsAndDropsTheOldestWhenFull) {
  HotFolderAppRuntimeState state;
  state.append_history_event({0, 0, 0, "", "", "", "", "first"}, 1234);
  EXPECT_EQ(state.history.events().back().unix_seconds, 1234);
  state.append_history_event({77, 0, 0, "", "", "", "", "timed"}, 1234);
  EXPECT_EQ(state.history.events().back().unix_seconds, 77);
  for (int i = 0; i < 300; ++i) state.append_history_event({1, 0, 0, "", "", "", "", std::to_string(i)}, 5);
  EXPECT_EQ(state.history.events().size(), 300u);
  EXPECT_EQ(state.history.events().front().message, "0");
}

TEST(HotFolderPersistForm, CarriesQueueUnresolvedRemovalsAndTheServiceFigures) {
  HotFolderAppRuntimeState state;
  queue(state, intent(1, "nest:3"));
  queue(state, intent(5, "file:4"));
  state.unresolved_intents.push_back({HotFolderRuntimeIntentKind::loose_file, "file:9", source_of("/hot/b.png"), 50});
  state.deferred_file_removals["file:4"] = source_of("/hot/a.png");
  state.deferred_archive_removals["fp1"] = source_of("/hot/c.zip");
  state.telemetry_counters[0] = 3;
  state.dropped_by_limits_total = 2;
  state.recent_outputs.push_back({1, "a", "/out/a.prn", true});

  const HotFolderRuntimeState first = state.snapshot_for_persist(1000, nullptr);
  EXPECT_EQ(first.saved_at_unix_seconds, 1000);
  ASSERT_EQ(first.pending_intents.size(), 3u);
  EXPECT_EQ(first.pending_intents[0].kind, HotFolderRuntimeIntentKind::nest);
  EXPECT_EQ(first.pending_intents[1].kind, HotFolderRuntimeIntentKind::loose_file);  // any other kind
  EXPECT_EQ(first.pending_intents[2].id, "file:9");
  EXPECT_EQ(first.telemetry_counters[0], 3u);
  ASSERT_EQ(first.deferred_file_removals.size(), 1u);
  EXPECT_EQ(first.deferred_file_removals[0].created_at_unix_seconds, 1000);
  EXPECT_EQ(first.recent_resolved_outputs.size(), 1u);
  EXPECT_EQ(state.snapshot_for_persist(2000, nullptr).deferred_archive_removals[0].created_at_unix_seconds, 2000);

  // The service's own figures win; the backlog refusals are the state's.
  RecordingService service;
  service.diagnostics.telemetry_counters[0] = 40;
  service.diagnostics.path_available = false;
  service.diagnostics.last_warning_or_error = "Folder unavailable.";
  const HotFolderRuntimeState with_service = state.snapshot_for_persist(3000, &service);
  EXPECT_EQ(with_service.telemetry_counters[0], 40u);
  EXPECT_FALSE(with_service.path_available);
  EXPECT_EQ(with_service.last_warning_or_error, "Folder unavailable.");
  EXPECT_EQ(with_service.dropped_by_limits_total, 2u);

  state.clear_transient_state();
  EXPECT_TRUE(state.pending_intents.empty() && state.intent_keys.empty() && state.deferred_file_removals.empty() &&
              state.deferred_archive_removals.empty() && state.unresolved_intents.empty() &&
              state.recent_outputs.empty());
  EXPECT_EQ(state.telemetry_counters[0], 3u);
}

}  // namespace
}  // namespace dtf::gui
