#pragma once

// The application's half of the hot folder's runtime state: the queue of
// pending auto-RIP intents with its duplicate index, the source removals
// that wait for a RIP, restored intents whose row is not back yet, mirrors
// of the service's telemetry and scan figures, the history, the recent
// outputs and the summary of the last restore. GUI thread only; it has no
// lock. Telemetry forwarded to the scanning service crosses into the
// service, which guards its own counters.

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/foundation/source_identity.h"
#include "hotfolder/app_state/hotfolder_records.h"

namespace dtf::gui {

// One pending automatic RIP of a row the hot folder produced.
struct HotFolderAutoRipIntent {
  static constexpr std::int32_t kNest = 1;  // any other kind: a loose file row

  std::int32_t kind = 0;
  std::string id;  // the target preparation row
  SourceIdentitySnapshot source;
  std::int64_t created_at_unix_seconds = 0;
};

class HotFolderAppRuntimeState {
 public:
  static constexpr std::size_t kRecentOutputCapacity = 40;

  std::deque<HotFolderAutoRipIntent> pending_intents;  // oldest first
  // The keys of the queued intents. A caller may erase a key before it
  // removes the intent; the dispatch drops queued intents without a key.
  std::set<std::string> intent_keys;
  std::map<std::string, SourceIdentitySnapshot> deferred_file_removals;     // by file id
  std::map<std::string, SourceIdentitySnapshot> deferred_archive_removals;  // by archive fingerprint
  std::vector<HotFolderRuntimeIntent> unresolved_intents;
  HotFolderTelemetryCounters telemetry_counters{};
  HotFolderScanStats scan_stats{};
  bool path_available = true;
  std::string last_warning_or_error;
  HotFolderHistoryBuffer history;
  std::deque<HotFolderRecentResolvedOutput> recent_outputs;  // newest last
  std::uint32_t restored_intent_count = 0;
  std::uint32_t restore_expired_count = 0;
  std::uint32_t restore_invalidated_count = 0;
  std::uint32_t unresolved_intent_count = 0;
  bool watched_root_available = true;
  std::uint64_t dropped_by_limits_total = 0;

  // "N:" + id for a nest intent, "F:" + id for a loose file.
  static std::string intent_key(const HotFolderAutoRipIntent& intent);
  void erase_intent_key(const HotFolderAutoRipIntent& intent);
  void reindex_intent_keys();
  // Removes the queued intents that equal one of `sent` in key, creation
  // time and whole source identity; an intent re-queued for the same row
  // with a newer source stays.
  void retire_auto_rip_intents(const std::vector<HotFolderAutoRipIntent>& sent);
  // Empties the queue, keys, deferred removals, unresolved intents and
  // recent outputs; counters, figures and history stay.
  void clear_transient_state();
  // Stamps an event without a time with `now`.
  void append_history_event(HotFolderEvent event, std::int64_t now_unix_seconds);
  // A count of 0 does nothing. Events 0..10 raise their counter here; every
  // event also reaches the service when one is given.
  void record_telemetry_event(HotFolderService* service, HotFolderTelemetryEvent event, std::uint64_t count);
  void reset_telemetry(HotFolderService* service);
  void reset_perf_stats(HotFolderService* service);
  // The document form; this state is left unchanged.
  HotFolderRuntimeState snapshot_for_persist(std::int64_t now_unix_seconds, const HotFolderService* service) const;
  // Keeps the newest 40 outputs that name a file.
  void restore_recent_outputs(const std::vector<HotFolderRecentResolvedOutput>& outputs);
};

}  // namespace dtf::gui
