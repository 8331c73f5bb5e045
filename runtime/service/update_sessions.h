#pragma once

// Update checks as the runtime runs them. ProductGuiUpdateSession makes the
// one update manager safe to use from the GUI thread and from workers (the
// start-up check, the pre-RIP guard) at once; the start-up check session
// runs one check on a thread of its own and lets the GUI thread collect the
// verdict by polling, never blocking. The snapshot poll applies finished
// checks; output actions ask the mandatory-update gate before they start.
// The background AI-pack install never runs in this build.

#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>

#include "runtime/contract/command_types.h"
#include "services/updates/update_guard.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// A fresh check and the manager's verdict after observing it.
struct ProductGuiUpdateLaunchRefresh {
  UpdateCheckResult check_result;
  UpdateGuardResult guard;
};

// A consistent copy of the update state for display (read under one lock).
struct ProductGuiUpdateSnapshot {
  AppVersionInfo version;
  std::optional<UpdateCheckResult> last_check;
  UpdateGuardResult cached_guard;
  std::string status_text;
};

struct ProductGuiUpdateActivityResult {
  // 0 no mandatory grace runs; 1 the grace ran out and the caller already
  // knows; 2 the active use was recorded (guard set).
  std::int32_t outcome = 0;
  std::optional<UpdateGuardResult> guard;
};

// Any thread. Lock order: the check mutex (held across a whole blocking
// refresh, network included) before the state mutex (held for every read
// or change of the manager), so readers never wait for the network.
class ProductGuiUpdateSession {
 public:
  // An empty check function: no update service, every check "unavailable"
  // (see UpdateManager); an empty latch path: the default location.
  ProductGuiUpdateSession(UpdateManager::CheckFunction check, std::string latch_path);

  ProductGuiUpdateLaunchRefresh refresh_for_launch_blocking();
  UpdateGuardResult refresh_guard_blocking();
  UpdateGuardResult observe_check_result(const UpdateCheckResult& result);
  UpdateGuardResult evaluate_cached() const;
  UpdateDeadlineStatus deadline_status() const;
  ProductGuiUpdateSnapshot snapshot() const;
  std::optional<UpdateCheckResult> last_check_result() const;
  std::string current_status_text() const;
  // Records `seconds` of active use while a mandatory grace runs, unless it
  // has run out and `expiry_reported` says the caller already reacted.
  ProductGuiUpdateActivityResult advance_active_usage(std::uint64_t seconds, bool expiry_reported);

 private:
  mutable std::mutex check_mutex_;
  mutable std::mutex state_mutex_;
  UpdateManager manager_;
};

// GUI thread only. One check at a time, on a thread of its own whose future
// joins it: destroying the session (or replacing a finished check) waits
// for a check still running, so the task never outlives what it uses.
class ProductGuiStartupUpdateCheckSession {
 public:
  struct Completion {
    std::uint64_t request_id = 0;
    UpdateGuardResult guard;
  };

  // True (and nothing happens) while a check runs; otherwise drops a
  // finished, unpolled check, starts `task` and answers false. A thread
  // that cannot start throws std::system_error and leaves the session idle.
  bool start(std::uint64_t request_id, std::function<UpdateGuardResult()> task);
  // The finished check, once; nothing while idle or running. An exception
  // of the task is rethrown here.
  std::optional<Completion> poll();
  bool in_progress() const;

 private:
  std::uint64_t request_id_ = 0;
  std::future<UpdateGuardResult> pending_;
};

// Snapshot poll: a finished platform update check is applied (no platform
// update framework exists on Linux: nothing to apply).
void poll_runtime_platform_app_update(ProductQtRuntimeService& service);
// Snapshot poll: a finished start-up check is applied to the updater state;
// an expired mandatory grace starts the mandatory-update flow. Never throws:
// a failed check becomes the "check_unavailable" updater state.
void poll_runtime_startup_update_check(ProductQtRuntimeService& service);
// Snapshot poll: the background AI-pack install (never runs in this build).
void poll_runtime_ai_pack_install(ProductQtRuntimeService& service);
// True while an update check or install runs (snapshot activity flag).
bool runtime_update_work_active(const ProductQtRuntimeService& service);
// Teardown: cancels the AI-pack install and waits for it.
void cancel_runtime_ai_pack_install(ProductQtRuntimeService& service);

// Starts the start-up update check for the window (command 24): its result
// says whether one was already running.
dtf::qtui::CommandResult start_startup_update_check_task(ProductQtRuntimeService& service,
                                                         const dtf::qtui::UiWindowContext& context);
// The family handler of the update commands (24 to 27).
dtf::qtui::CommandResult handle_app_update_command(ProductQtRuntimeService& service,
                                                   const dtf::qtui::MainWindowCommandRequest& request,
                                                   const dtf::qtui::UiWindowContext& context);

// Status 0 (empty code) when no mandatory update blocks the output action
// `title` ("Save RIP output", "AI upscale", "Save PNG", "AI pack install");
// otherwise the refusal, which callers return unchanged.
dtf::qtui::CommandResult require_no_mandatory_update_for_output_action(ProductQtRuntimeService& service,
                                                                       const dtf::qtui::UiWindowContext& context,
                                                                       const std::string& title);
// The refusal of an action by a refusing verdict: updater state, log line,
// error "Update required", status text, window refresh; status 3.
dtf::qtui::CommandResult mandatory_update_required_result(ProductQtRuntimeService& service,
                                                          const dtf::qtui::UiWindowContext& context,
                                                          const UpdateGuardResult& guard,
                                                          const std::string& action);

// The updater state word of a verdict: "optional_update_available",
// "mandatory_update_required", "check_unavailable" or "allowed".
const char* update_guard_state_name(const UpdateGuardResult& guard);

}  // namespace dtf::gui::runtime
