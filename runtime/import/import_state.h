#pragma once

// The service's import members: the import session and task, a request
// waiting for the managed-cache cleanup, the context of the import being
// applied, and the flags that decide whether a new import may start.
// GUI thread only, except `update_waiting_for_close`, which another thread
// sets.

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/hotfolder_source.h"
#include "runtime/contract/command_types.h"
#include "runtime/import/import_session.h"
#include "runtime/import/import_task.h"
#include "settings/document/rip_settings.h"

namespace dtf::gui::runtime {

struct RuntimeImportRequest {
  std::vector<std::string> paths;
  dtf::qtui::UiWindowContext window;  // empty for hot-folder requests
  std::optional<HotFolderReadyFile> hot_folder_origin;
  ProductGuiImportSessionSettings session_settings;
  RipSettings settings_snapshot;  // the settings when the request was made
  std::string nest_mode;          // new rows' nest mode
};

struct ImportState {
  ProductGuiImportTask task;
  ProductGuiImportSession session;
  std::optional<RuntimeImportRequest> pending;  // at most one waits for the cache cleanup

  // The import being prepared or applied. While its rows are added they
  // take this nest mode and the snapshot's filename-copies rule, not the
  // live settings.
  dtf::qtui::UiWindowContext window;
  std::optional<HotFolderReadyFile> hot_folder_origin;
  std::optional<RipSettings> settings_snapshot;
  std::string nest_mode;

  bool cancel_requested = false;  // cleared by every launch and every queueing
  bool applying = false;          // around each slice
  bool polling = false;           // while the import poll runs
  bool closing = false;           // the window prepares to close
  std::atomic<bool> update_waiting_for_close{false};

  // The last finished import's result (what the window was told).
  std::optional<ProductGuiImportApplyResult> last_result;
};

}  // namespace dtf::gui::runtime
