#include "runtime/hotfolder/hotfolder_session.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace dtf::gui::runtime {

void ProductGuiHotFolderSession::configure_callbacks(ProductGuiHotFolderSessionCallbacks callbacks) {
  callbacks_ = std::move(callbacks);
}

void ProductGuiHotFolderSession::load_persistent_configuration() {}

void ProductGuiHotFolderSession::load_history() {}

void ProductGuiHotFolderSession::restore_runtime_state() {}

// Nothing is held on disk by this build, so nothing is lost: the state
// counts as saved.
bool ProductGuiHotFolderSession::persist_runtime_state() { return true; }

bool ProductGuiHotFolderSession::persist_history() { return true; }

void ProductGuiHotFolderSession::sync_service() {}

void ProductGuiHotFolderSession::stop_service() {}

void ProductGuiHotFolderSession::notify_changed() {
  if (callbacks_.changed_notifier) callbacks_.changed_notifier();
}

void ProductGuiHotFolderSession::post_log_line(std::string line) {
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    pending_.log_lines.push_back(std::move(line));
  }
  notify_changed();
}

void ProductGuiHotFolderSession::post_event(dtf::HotFolderEvent event) {
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    pending_.events.push_back(std::move(event));
  }
  notify_changed();
}

void ProductGuiHotFolderSession::post_missing_source(dtf::HotFolderMissingSource source) {
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    pending_.missing_sources.push_back(std::move(source));
  }
  notify_changed();
}

void ProductGuiHotFolderSession::post_ready_file(dtf::HotFolderReadyFile file) {
  {
    std::lock_guard<std::mutex> lock(pending_mutex_);
    pending_.ready_files.push_back(std::move(file));
  }
  notify_changed();
}

ProductGuiHotFolderPendingEvents ProductGuiHotFolderSession::take_pending_events(std::size_t max_ready_files) {
  ProductGuiHotFolderPendingEvents taken;
  std::lock_guard<std::mutex> lock(pending_mutex_);
  taken.log_lines = std::exchange(pending_.log_lines, {});
  taken.events = std::exchange(pending_.events, {});
  taken.missing_sources = std::exchange(pending_.missing_sources, {});
  std::vector<dtf::HotFolderReadyFile>& ready = pending_.ready_files;
  const std::size_t count = std::min(max_ready_files, ready.size());
  taken.ready_files.assign(std::make_move_iterator(ready.begin()),
                           std::make_move_iterator(ready.begin() + static_cast<std::ptrdiff_t>(count)));
  ready.erase(ready.begin(), ready.begin() + static_cast<std::ptrdiff_t>(count));
  return taken;
}

}  // namespace dtf::gui::runtime
