#pragma once

// How the runtime and its workers reach the main window: a small set of
// posting functions, callable from any thread, that the window's side runs
// on the GUI thread (at once when called there, queued otherwise). The
// runtime never includes widgets; the window installs the hooks when it
// exists and removes them when it goes. Without installed hooks every
// function but PostQtMainThreadTask answers false ("no window") and does
// nothing, which is what a headless run and most runtime tests see.

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/contract/command_types.h"

namespace dtf::qtui {

// Refreshes the window from the runtime now (coalesced across threads).
bool RefreshQtMainWindowFromRuntimeNow();
bool NotifyQtMainWindowSnapshotChangedNow();
// A refresh after `delay_ms` (clamped to 1..1000); requests made while one
// is scheduled are absorbed by it.
bool NotifyQtMainWindowSnapshotChangedSoon(int delay_ms);
bool AppendQtMainWindowLogLineNow(const std::string& line);
// False also for a model with an empty message.
bool PresentQtMainWindowErrorNow(const UiErrorModel& error);
bool RequestQtMainWindowCloseNow();
// Runs the task on the GUI thread; false when there is no application
// object or the task is empty (the task then does not run). Needs no
// window: without hooks it posts to the QCoreApplication, when one exists.
bool PostQtMainThreadTask(std::function<void()> task);

// The window side of the functions above. Each hook answers as its function
// does; an empty hook answers false.
struct WindowPostingHooks {
  std::function<bool()> refresh_now;
  std::function<bool()> notify_now;
  std::function<bool(int delay_ms)> notify_soon;
  std::function<bool(const std::string& line)> append_log_line;
  std::function<bool(const UiErrorModel& error)> present_error;
  std::function<bool()> request_close;
  std::function<bool(std::function<void()> task)> post_task;
};

// Installs the hooks (replacing any installed); safe while other threads
// post. A hook may be called after it was replaced by a call that was
// already under way, so hooks must stay valid until the window is gone.
void set_window_posting_hooks(WindowPostingHooks hooks);
// Removes the hooks: every function answers false again.
void clear_window_posting_hooks();

}  // namespace dtf::qtui
