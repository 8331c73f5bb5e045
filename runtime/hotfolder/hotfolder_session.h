#pragma once

// The runtime's side of the hot folder: one session that owns the hot-folder
// service (its scanning worker), its settings, history and runtime state,
// and reaches the rest of the runtime only through its callback record.
//
// The hot-folder service itself is not part of this build: the session is
// inert. It keeps its settings at their defaults, loads and saves nothing,
// never starts a service, and reports no events, so the rest of the runtime
// runs exactly as with the hot folder switched off.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "settings/document/hotfolder_settings.h"

namespace dtf {
struct HotFolderEvent;
}
namespace dtf::gui {
struct HotFolderAutoRipIntent;
}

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
};

class ProductGuiHotFolderSession {
 public:
  void configure_callbacks(ProductGuiHotFolderSessionCallbacks callbacks);
  const ProductGuiHotFolderSessionCallbacks& callbacks() const { return callbacks_; }

  const HotFolderSettings& settings() const { return settings_; }

  // Loading, restoring and saving: nothing to load or save while the
  // service is not part of the build.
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
  ProductGuiHotFolderPendingEvents take_pending_events(std::size_t max_ready_files);

 private:
  ProductGuiHotFolderSessionCallbacks callbacks_;
  HotFolderSettings settings_;
};

}  // namespace dtf::gui::runtime
