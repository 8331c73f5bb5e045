#pragma once

// The callback records the service installs into its sessions at
// construction (the RIP coordinator's is in runtime/rip/coordinator_callbacks.h),
// the default remover of finished hot-folder sources, and the small path
// helpers the import callbacks use.

#include <atomic>
#include <string>

#include "core/foundation/hotfolder_source.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// The thirteen hot-folder callbacks; each holds only the service.
void configure_runtime_hotfolder_session_callbacks(ProductQtRuntimeService& service);
// The import callbacks: rows, nests, selection, log, names and ZIP archives.
void configure_runtime_import_session_callbacks(ProductQtRuntimeService& service);

// Removes a finished hot-folder source if it is still the version recorded
// when it was found (by its source path, else its normalized path); stops
// early when `cancel` is set. True when the source is gone; otherwise false
// with the reason in `error` (when given). Runs on the finalization worker.
bool runtime_default_source_finalizer(const dtf::HotFolderReadyFile& ready, const std::atomic<bool>& cancel,
                                      std::string* error);

// The file name without its last extension ("archive.tar" of
// "archive.tar.gz"); the whole name when it has none.
std::string runtime_file_stem(const std::string& path);

}  // namespace dtf::gui::runtime
