#pragma once

// The hot folder's records as the application keeps and saves them: one
// history event, the bounded history, the telemetry events, and the
// persisted runtime state (pending auto-RIP intents, deferred source
// removals, recent outputs, counters and scan statistics).

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/foundation/source_identity.h"

namespace dtf {

// A source the hot folder saw disappear.
struct HotFolderMissingSource {
  HotFolderSourceKind kind = HotFolderSourceKind::image_file;
  std::string path;
  std::string archive_fingerprint;
};

// One entry of the hot folder's history.
struct HotFolderEvent {
  std::int64_t unix_seconds = 0;
  std::int32_t level = 0;  // 0 information, 1 warning, 2 error
  std::int32_t kind = 0;
  std::string source_path;
  std::string archive_fingerprint;
  std::string file_id;
  std::string nest_id;
  std::string message;
};

// The most recent events, oldest first; the oldest goes when it is full.
class HotFolderHistoryBuffer {
 public:
  static constexpr std::size_t kDefaultCapacity = 300;

  explicit HotFolderHistoryBuffer(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}
  void append(HotFolderEvent event);
  void clear() { events_.clear(); }
  const std::deque<HotFolderEvent>& events() const { return events_; }
  std::size_t capacity() const { return capacity_; }

 private:
  std::size_t capacity_;
  std::deque<HotFolderEvent> events_;
};

// Indexes of the telemetry counters, in counter order.
enum class HotFolderTelemetryEvent : std::int32_t {
  detected = 0,
  imported = 1,
  queued_for_rip = 2,
  processed = 3,
  deleted_source = 4,
  marked_processed = 5,
  deferred = 6,
  dropped_invalid = 7,
  dropped_duplicate = 8,
  zip_not_ready_yet = 9,
  path_unavailable_events = 10,
};
inline constexpr std::size_t kHotFolderTelemetryEventCount = 11;
using HotFolderTelemetryCounters = std::array<std::uint64_t, kHotFolderTelemetryEventCount>;

// In order: last_scan_unix_seconds, last_scan_duration_ms,
// avg_scan_duration_ms, scan_pass_count, files_enumerated_last_scan,
// files_processed_last_scan, ready_emitted_last_scan,
// deferred_by_limits_last_scan, deferred_by_limits_total.
inline constexpr std::size_t kHotFolderScanStatCount = 9;
using HotFolderScanStats = std::array<std::uint64_t, kHotFolderScanStatCount>;

enum class HotFolderRuntimeIntentKind : std::int32_t { loose_file = 0, nest = 1 };

struct HotFolderRuntimeIntent {
  HotFolderRuntimeIntentKind kind = HotFolderRuntimeIntentKind::loose_file;
  std::string id;
  SourceIdentitySnapshot source;
  std::int64_t created_at_unix_seconds = 0;
};

struct HotFolderRuntimeDeferredFileRemoval {
  std::string file_id;
  SourceIdentitySnapshot source;
  std::int64_t created_at_unix_seconds = 0;
};

struct HotFolderRuntimeDeferredArchiveRemoval {
  std::string archive_fingerprint;
  SourceIdentitySnapshot source;
  std::int64_t created_at_unix_seconds = 0;
};

struct HotFolderRecentResolvedOutput {
  std::int64_t unix_seconds = 0;
  std::string source_label;
  std::string output_path;
  bool deconflict_applied = false;
};

// What the hot folder's runtime state document holds.
struct HotFolderRuntimeState {
  std::int64_t saved_at_unix_seconds = 0;
  HotFolderTelemetryCounters telemetry_counters{};
  HotFolderScanStats scan_stats{};
  bool path_available = true;
  std::string last_warning_or_error;
  std::uint64_t dropped_by_limits_total = 0;
  std::vector<HotFolderRuntimeIntent> pending_intents;
  std::vector<HotFolderRuntimeDeferredFileRemoval> deferred_file_removals;
  std::vector<HotFolderRuntimeDeferredArchiveRemoval> deferred_archive_removals;
  std::vector<HotFolderRecentResolvedOutput> recent_resolved_outputs;
};

// The figures the scanning service keeps itself.
struct HotFolderServiceDiagnostics {
  HotFolderTelemetryCounters telemetry_counters{};
  HotFolderScanStats scan_stats{};
  bool path_available = true;
  std::string last_warning_or_error;
};

// The scanning service as far as the application state reaches it: it
// keeps its own counters (under its own lock) and reports its figures. The
// service itself is not part of this build; nothing implements this yet.
class HotFolderService {
 public:
  virtual ~HotFolderService() = default;
  virtual void record_telemetry_event(HotFolderTelemetryEvent event, std::uint64_t count) = 0;
  virtual void reset_telemetry_counters() = 0;
  virtual void reset_perf_stats() = 0;
  virtual HotFolderServiceDiagnostics diagnostics_snapshot() const = 0;
};

}  // namespace dtf
