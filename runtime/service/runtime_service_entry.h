#pragma once

// What the program's entry (app/) needs of the runtime service, without the
// service's own type: create it, ask how its start-up went, take the
// start-up notices, and hand it to the window.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/contract/command_types.h"
#include "runtime/contract/main_window_callbacks.h"
#include "runtime/contract/main_window_runtime_service.h"
#include "runtime/startup/session_restore_path.h"
#include "settings/document/rip_settings.h"
#include "settings/job/job_settings.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// The one service of a GUI session, built from the start-up settings.
std::shared_ptr<ProductQtRuntimeService> create_product_runtime_service(RipSettings settings, JobSettings job_settings);

// The same object as the window's runtime interface.
std::shared_ptr<dtf::qtui::MainWindowRuntimeService> as_main_window_runtime_service(
    std::shared_ptr<ProductQtRuntimeService> service);

// True when the operator cancelled the ready-output restore during
// construction: the shell opens no window and nothing is saved.
bool product_runtime_startup_cancelled(const ProductQtRuntimeService& service);

// The application settings the service runs with.
const RipSettings& product_runtime_settings(const ProductQtRuntimeService& service);

// Moves the start-up restore notices out of the service (once).
std::vector<StartupRestoreNotice> take_startup_restore_notices(ProductQtRuntimeService& service);

// Adds paths through the service, as the window's add-files hook and the
// seed start-up do (window 0: no parent window).
dtf::qtui::CommandResult add_paths(ProductQtRuntimeService& service, std::vector<std::string> paths,
                                   std::uint64_t window_id);

// The window's callback bundle over the service: `runtime` and every hook
// of the product window, each holding its own reference to the service.
dtf::qtui::MainWindowCallbacks make_product_qt_callbacks(const std::shared_ptr<ProductQtRuntimeService>& service);

}  // namespace dtf::gui::runtime
