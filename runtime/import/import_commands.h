#pragma once

// Importing files, folders and archives into the preparation list: the
// command entry, the step-by-step poll that applies finished imports on the
// GUI thread, and cancellation.

#include <string>
#include <vector>

#include "runtime/contract/command_types.h"

namespace dtf {
struct HotFolderReadyFile;
}

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Checks the request (empty, busy, closing, cache clean-up running) and
// starts or queues the import.
dtf::qtui::CommandResult add_paths_with_result(ProductQtRuntimeService& service, std::vector<std::string> paths,
                                               const dtf::qtui::UiWindowContext& context);
// Starts an import of the paths; with a ready file it is a hot-folder import.
void start_runtime_import(ProductQtRuntimeService& service, std::vector<std::string> paths,
                          const dtf::qtui::UiWindowContext& context, const dtf::HotFolderReadyFile* ready_file);
// One step of import work on the GUI thread.
void poll_runtime_import(ProductQtRuntimeService& service);
// An import task runs, steps remain to apply, or a request waits for the
// managed-cache clean-up.
bool runtime_import_work_pending(const ProductQtRuntimeService& service);
// The window's cancel: asks a running import to stop.
void cancel_runtime_import(ProductQtRuntimeService& service);
// Teardown: stops the import task and waits for it.
void shutdown_runtime_import(ProductQtRuntimeService& service);

}  // namespace dtf::gui::runtime
