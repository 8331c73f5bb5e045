#pragma once

// Importing files, folders and archives into the preparation list: the
// command entry, the step-by-step poll that applies finished imports on the
// GUI thread, and cancellation.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/contract/command_types.h"
#include "runtime/import/import_state.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Checks the request (closing, an update waiting for the close, an import
// already busy, no paths) and starts or queues the import.
dtf::qtui::CommandResult add_paths_with_result(ProductQtRuntimeService& service, std::vector<std::string> paths,
                                               const dtf::qtui::UiWindowContext& context);
// Starts an import of the paths (with a ready file it is a hot-folder
// import); true when launched, false when queued behind a cache cleanup.
bool start_runtime_import(ProductQtRuntimeService& service, std::vector<std::string> paths,
                          const dtf::qtui::UiWindowContext& context, const dtf::HotFolderReadyFile* ready_file);
// Starts the preparation of the request. Never throws: a task that cannot
// start becomes an import result with one error.
void launch_runtime_import(ProductQtRuntimeService& service, RuntimeImportRequest request);
// The cache-cleanup poll's hand-over: launches the queued request unless the
// window is closing or an update waits for the close; true when launched.
bool launch_pending_runtime_import(ProductQtRuntimeService& service);
// The window's 16 ms pump: finished cache cleanups first (they may launch a
// queued request), then one step of the import; true while the runtime is
// busy with an import. The service's pump_import_work answers with this.
bool pump_runtime_import_work(ProductQtRuntimeService& service);
// One step of import work on the GUI thread: a finished preparation is
// begun, one slice is applied, a final result is reported.
void poll_runtime_import(ProductQtRuntimeService& service);
// An import task holds a preparation, the session applies one, the poll
// runs, or a request waits for the managed-cache cleanup.
bool runtime_import_work_pending(const ProductQtRuntimeService& service);
// The window's cancel: asks a running or queued import to stop.
void cancel_runtime_import(ProductQtRuntimeService& service);
// A queued request becomes a cancelled import that added nothing.
void cancel_runtime_pending_import(ProductQtRuntimeService& service);
// Teardown: cancels the preparation, waits for it and drops its result.
void shutdown_runtime_import(ProductQtRuntimeService& service);

// What the window's import strip shows. While sources are read, `done` and
// `total` count sources; while rows are added, items.
struct RuntimeImportProgress {
  bool visible = false;
  bool reading = false;
  bool adding = false;
  bool waiting_for_cache_cleanup = false;
  bool cancelling = false;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};
RuntimeImportProgress runtime_import_progress(const ProductQtRuntimeService& service);

// The decimal FNV-1a of the path, its size and its last-write time in
// nanoseconds: enters preview cache keys. The managed import cache names
// and prunes its archive directories by managed_import_archive_fingerprint
// instead, the form the hot folder's journals and rows speak.
std::string runtime_archive_fingerprint(const std::string& path);

}  // namespace dtf::gui::runtime
