#pragma once

// The runtime's side of the hot folder: one session that owns the hot-folder
// service (its scanning worker), its settings, history and application
// state, and reaches the rest of the runtime only through its callback
// record.
//
// The scanning service itself is not part of this build: the session keeps
// its settings at their defaults, loads and saves nothing and never starts
// a service, so the rest of the runtime runs as with the hot folder
// switched off. Its pending-event half is real: whatever hands it log
// lines, history events, vanished sources or ready files (any thread) is
// queued under a lock, a coalesced window refresh is requested, and the
// snapshot builder takes the items on the GUI thread.

#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/foundation/hotfolder_source.h"
#include "hotfolder/app_state/hotfolder_app_runtime_state.h"
#include "hotfolder/app_state/hotfolder_records.h"
#include "settings/document/hotfolder_settings.h"

namespace dtf::gui::runtime {

// What the session needs from the runtime; the runtime fills all thirteen
// at construction. An empty field is skipped.
struct ProductGuiHotFolderSessionCallbacks {
  std::function<void(const std::string& line)> log_line_sink;
  std::function<void(const std::string& text)> status_sink;
  std::function<void(const dtf::HotFolderEvent& event)> history_event_sink;
  std::function<void()> changed_notifier;  // called on the hot-folder worker
  std::function<std::string(const std::string& path)> display_path_of;
  std::function<bool(const dtf::gui::HotFolderAutoRipIntent& intent)> intent_target_exists;
  std::function<void()> dispatch_pending_auto_rip;
  std::function<bool()> rip_active;
  std::function<void()> flush_deferred_source_removals;
  std::function<std::set<std::string>()> active_archive_fingerprints;
  std::function<bool(std::string* error)> queue_manual_cache_cleanup;
  std::function<bool()> cache_cleanup_active;
  std::function<std::string()> cache_cleanup_running_text;
};

// What the GUI thread takes from the session while it builds a snapshot.
struct ProductGuiHotFolderPendingEvents {
  std::vector<std::string> log_lines;
  std::vector<dtf::HotFolderEvent> events;
  std::vector<dtf::HotFolderMissingSource> missing_sources;
  std::vector<dtf::HotFolderReadyFile> ready_files;
};

class ProductGuiHotFolderSession {
 public:
  void configure_callbacks(ProductGuiHotFolderSessionCallbacks callbacks);
  const ProductGuiHotFolderSessionCallbacks& callbacks() const { return callbacks_; }

  const HotFolderSettings& settings() const { return settings_; }
  // The settings in force (the hot-folder settings dialog and tests).
  void replace_settings(HotFolderSettings settings) { settings_ = std::move(settings); }
  dtf::gui::HotFolderAppRuntimeState& app_state() { return app_state_; }
  const dtf::gui::HotFolderAppRuntimeState& app_state() const { return app_state_; }

  // Loading, restoring and saving: nothing to load or save while the
  // service is not part of the build. The restore runs before the
  // preparation list is back, so it only reads: checking intents against
  // the rows, and saving the result, wait for the start-up reconciliation.
  void load_persistent_configuration();
  void load_history();
  void restore_runtime_state();
  bool persist_runtime_state();
  bool persist_history();
  // Starts, updates or stops the service to match the settings: it stays stopped.
  void sync_service();
  bool service_running() const { return false; }
  // Stops the service's worker (it keeps its journal) and saves the state.
  void stop_service();

  // The service worker's side, any thread: each queues its item and asks
  // for a (coalesced) window refresh.
  void post_log_line(std::string line);
  void post_event(dtf::HotFolderEvent event);
  void post_missing_source(dtf::HotFolderMissingSource source);
  void post_ready_file(dtf::HotFolderReadyFile file);

  // All log lines, events and vanished sources, and at most
  // `max_ready_files` ready files (the rest stay queued, oldest first).
  ProductGuiHotFolderPendingEvents take_pending_events(std::size_t max_ready_files);

 private:
  void notify_changed();

  ProductGuiHotFolderSessionCallbacks callbacks_;
  HotFolderSettings settings_;
  dtf::gui::HotFolderAppRuntimeState app_state_;
  std::mutex pending_mutex_;
  ProductGuiHotFolderPendingEvents pending_;  // guarded by pending_mutex_
};

}  // namespace dtf::gui::runtime
