#pragma once

// The interface through which the main window reaches the runtime service:
// snapshots, the UI language, command availability and dispatch, and the
// import pump. The window holds it through MainWindowCallbacks::runtime and
// never sees the service's own type.

#include <cstdint>

#include "runtime/contract/command_types.h"
#include "runtime/contract/main_window_snapshot.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::qtui {

class MainWindowRuntimeService {
 public:
  virtual ~MainWindowRuntimeService() = default;

  virtual CommandAvailability command_availability(const MainWindowCommandRequest& request) = 0;
  // Runs one command; an exception inside it becomes a failed result with
  // the code "product_gui_runtime.command_exception".
  virtual CommandResult dispatch_command_result(const MainWindowCommandRequest& request,
                                                const UiWindowContext& context) = 0;
  // A fresh snapshot; the runtime runs its background polls first.
  virtual MainWindowSnapshot query_snapshot() = 0;
  virtual UiLanguage query_language() = 0;
  // Applies one step of pending import work; false when nothing is left.
  virtual bool pump_import_work() = 0;
  // dispatch_command_result with the context (window_id, "qt"); the result
  // is dropped (the runtime reports through its own status and errors).
  virtual void dispatch_command(const MainWindowCommandRequest& request, std::uint64_t window_id) = 0;
};

}  // namespace dtf::qtui
