#pragma once

// The start-up restores run inside the service's constructor; one that
// throws must not keep the program from starting.

#include <cstdint>
#include <functional>

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// Runs `restore`. An exception becomes an ERROR log line and a failed
// start-up notice of `scope` (0 workspace, 1 ready outputs) that the window
// shows, and clears `autosave_permission` (when given) so that the saved
// document is not replaced; the operator's cancellation of the ready-output
// restore (ProductGuiReadyRestoreIo::Cancelled) passes through.
void run_guarded_startup_restore(ProductQtRuntimeService& service, const char* what, std::int32_t scope,
                                 const std::function<void()>& restore, bool* autosave_permission = nullptr);

}  // namespace dtf::gui::runtime
