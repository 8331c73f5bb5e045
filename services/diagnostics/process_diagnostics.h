#pragma once

// The diagnostics services of a GUI process: its diagnostics folder and log
// file, the hang watchdog that reads the GUI heartbeat, and the background
// uploader of queued reports. This build has no report endpoint, so the
// uploader only marks itself started; the watchdog is real: a GUI event
// loop that has not beaten for 45 seconds is reported once per hang (log
// line and breadcrumb) and again only after it has beaten since.

#include <cstdint>
#include <string>

namespace dtf {

struct ProcessDiagnosticsOptions {
  std::string product_display_name;
  std::string process_name;
  std::string diagnostics_root;  // empty: the per-user logs folder of the application
  bool production = false;
};

struct ProcessDiagnosticsInfo {
  bool ok = false;
  std::string diagnostics_dir;
  std::string message;  // why the folder or the log file could not be prepared
};

// Prepares "<root>/diagnostics" and the process's dated log file there.
// Never throws; a failure leaves the process without a log file.
ProcessDiagnosticsInfo initialize_process_diagnostics(const ProcessDiagnosticsOptions& options);

// Each start and stop is idempotent.
void start_diagnostics_background_uploader();
void stop_diagnostics_background_uploader();
void start_diagnostics_hang_watchdog();
void stop_diagnostics_hang_watchdog();
bool diagnostics_hang_watchdog_running();

inline constexpr std::int64_t kDiagnosticsHangThresholdMs = 45000;

// The watchdog's test: true when a heartbeat was seen and the last one is
// more than the threshold older than `now_steady_ms`.
bool diagnostics_heartbeat_overdue(std::int64_t last_beat_steady_ms, std::int64_t now_steady_ms);

namespace compact_diagnostics {
// Nothing to record on this platform at a clean exit.
inline void clean_shutdown_intent(int /*exit_code*/) {}
}  // namespace compact_diagnostics

}  // namespace dtf
