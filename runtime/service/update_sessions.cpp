#include "runtime/service/update_sessions.h"

#include <chrono>
#include <exception>
#include <utility>

#include "core/foundation/logger.h"
#include "runtime/host/platform_services.h"
#include "runtime/host/window_posting.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "services/diagnostics/breadcrumbs.h"

namespace dtf::gui::runtime {
namespace {

bool future_ready(const std::future<UpdateGuardResult>& future) {
  return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void record_update_check_phase(const char* phase, const char* flow) {
  diagnostics_record_breadcrumb(phase, {{"flow", flow}});
}

dtf::qtui::CommandResult result_of(std::uint32_t status, std::string code, std::string message) {
  return {status, std::move(code), std::move(message), 0};
}

}  // namespace

ProductGuiUpdateSession::ProductGuiUpdateSession(UpdateManager::CheckFunction check, std::string latch_path)
    : manager_(std::move(check), std::move(latch_path)) {}

ProductGuiUpdateLaunchRefresh ProductGuiUpdateSession::refresh_for_launch_blocking() {
  std::lock_guard<std::mutex> check_lock(check_mutex_);
  // The network exchange runs under the check mutex only; the manager is
  // read for the request's version identity, which never changes.
  UpdateCheckResult fetched = manager_.fetch_check_result();
  std::lock_guard<std::mutex> state_lock(state_mutex_);
  ProductGuiUpdateLaunchRefresh refresh;
  refresh.check_result = fetched;
  refresh.guard = manager_.observe_check_result(fetched);
  return refresh;
}

UpdateGuardResult ProductGuiUpdateSession::refresh_guard_blocking() { return refresh_for_launch_blocking().guard; }

UpdateGuardResult ProductGuiUpdateSession::observe_check_result(const UpdateCheckResult& result) {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return manager_.observe_check_result(result);
}

UpdateGuardResult ProductGuiUpdateSession::evaluate_cached() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return manager_.evaluate_cached();
}

UpdateDeadlineStatus ProductGuiUpdateSession::deadline_status() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return manager_.deadline_status();
}

ProductGuiUpdateSnapshot ProductGuiUpdateSession::snapshot() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  ProductGuiUpdateSnapshot snapshot;
  snapshot.version = manager_.app_version();
  snapshot.last_check = manager_.last_result();
  snapshot.cached_guard = manager_.evaluate_cached();
  snapshot.status_text = manager_.current_status_text();
  return snapshot;
}

std::optional<UpdateCheckResult> ProductGuiUpdateSession::last_check_result() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return manager_.last_result();
}

std::string ProductGuiUpdateSession::current_status_text() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return manager_.current_status_text();
}

ProductGuiUpdateActivityResult ProductGuiUpdateSession::advance_active_usage(std::uint64_t seconds,
                                                                             bool expiry_reported) {
  std::lock_guard<std::mutex> lock(state_mutex_);
  const UpdateDeadlineStatus deadline = manager_.deadline_status();
  ProductGuiUpdateActivityResult result;
  if (!deadline.mandatory) return result;
  if (expiry_reported && deadline.stage == 4) {
    result.outcome = 1;
    return result;
  }
  manager_.record_active_usage(seconds);
  result.outcome = 2;
  result.guard = manager_.evaluate_cached();
  return result;
}

bool ProductGuiStartupUpdateCheckSession::start(std::uint64_t request_id, std::function<UpdateGuardResult()> task) {
  if (pending_.valid()) {
    if (!future_ready(pending_)) return true;
    // A finished check nobody polled is dropped (an exception in it too).
    pending_ = {};
    request_id_ = 0;
  }
  // std::async's future joins its thread when it is destroyed, so the
  // check never outlives the session (and the update session it uses).
  std::future<UpdateGuardResult> started = std::async(std::launch::async, std::move(task));
  pending_ = std::move(started);
  request_id_ = request_id;
  return false;
}

std::optional<ProductGuiStartupUpdateCheckSession::Completion> ProductGuiStartupUpdateCheckSession::poll() {
  if (!future_ready(pending_)) return std::nullopt;
  std::future<UpdateGuardResult> finished = std::move(pending_);
  Completion completion;
  completion.request_id = std::exchange(request_id_, 0);
  completion.guard = finished.get();
  return completion;
}

bool ProductGuiStartupUpdateCheckSession::in_progress() const {
  return pending_.valid() && !future_ready(pending_);
}

const char* update_guard_state_name(const UpdateGuardResult& guard) {
  switch (guard.state) {
    case 1:
      return "optional_update_available";
    case 2:
      return "mandatory_update_required";
    case 3:
      return "check_unavailable";
    default:
      return "allowed";
  }
}

void poll_runtime_platform_app_update(ProductQtRuntimeService&) {
  // The Linux platform services have no application-update framework of
  // their own (handles_app_update_checks is false): update checks go
  // through the update session and the start-up check below.
}

void poll_runtime_startup_update_check(ProductQtRuntimeService& service) {
  std::optional<ProductGuiStartupUpdateCheckSession::Completion> completion;
  try {
    completion = service.updates.startup_check.poll();
  } catch (const std::exception& e) {
    // A failed check is an unavailable check: reported, never thrown into
    // the snapshot builder.
    const std::string message = std::string("Update check failed: ") + e.what();
    Logger::instance().log(LogCategory::updater, LogLevel::ERROR, message);
    service.state.set_updater_state("check_unavailable", message, false);
    return;
  } catch (...) {
    Logger::instance().log(LogCategory::updater, LogLevel::ERROR, "Update check failed with an unknown error.");
    service.state.set_updater_state("check_unavailable", "Update check failed.", false);
    return;
  }
  if (!completion) return;
  const UpdateGuardResult& guard = completion->guard;
  diagnostics_record_breadcrumb("gui.update_check_result_received", {{"source", "startup"}});
  std::string headline = format_update_guard_headline(guard, runtime_effective_language(service));
  if (headline.empty()) headline = guard.message;
  service.state.set_updater_state(update_guard_state_name(guard), headline, false);
  diagnostics_record_breadcrumb("gui.update_check_result_applied", {{"source", "startup"}});
  if (guard.state != 4) service.updates.update_check_due = false;
  if (guard.deadline.stage != 4) service.updates.update_grace_expiry_seen = false;
  if (guard.state == 2 && !guard.allowed) {
    try {
      mandatory_update_required_result(service, dtf::qtui::make_runtime_parent(completion->request_id), guard,
                                       "Startup");
    } catch (const std::exception& e) {
      Logger::instance().log(LogCategory::updater, LogLevel::ERROR, "Mandatory update flow failed: ", e.what());
    }
    return;
  }
  dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
}

void poll_runtime_ai_pack_install(ProductQtRuntimeService&) {}

bool runtime_update_work_active(const ProductQtRuntimeService& service) {
  return service.updates.startup_check.in_progress();
}

void cancel_runtime_ai_pack_install(ProductQtRuntimeService&) {}

dtf::qtui::CommandResult start_startup_update_check_task(ProductQtRuntimeService& service,
                                                         const dtf::qtui::UiWindowContext& context) {
  ProductGuiUpdateSession* session = &service.updates.session;
  const bool already_running = service.updates.startup_check.start(context.window_id, [session] {
    record_update_check_phase("gui.update_check_worker_started", "startup");
    UpdateGuardResult guard = session->refresh_guard_blocking();
    record_update_check_phase("gui.update_check_worker_finished", "startup");
    return guard;
  });
  if (already_running) {
    return runtime_command_ok(service, "Startup update check is already running.",
                              "product_gui_runtime.startup_update_check_inflight");
  }
  service.state.set_updater_state("checking", "Checking for updates...", true);
  return runtime_command_ok(service, "Startup update check started.",
                            "product_gui_runtime.startup_update_check_started");
}

dtf::qtui::CommandResult handle_app_update_command(ProductQtRuntimeService& service,
                                                   const dtf::qtui::MainWindowCommandRequest& request,
                                                   const dtf::qtui::UiWindowContext& context) {
  using Command = dtf::qtui::MainWindowCommand;
  switch (request.command) {
    case Command::startup_update_check:
      return start_startup_update_check_task(service, context);
    case Command::update_activity_tick: {
      const std::uint64_t seconds = request.number == 0 ? 60 : request.number;
      const ProductGuiUpdateActivityResult activity =
          service.updates.session.advance_active_usage(seconds, service.updates.update_grace_expiry_seen);
      if (activity.outcome == 0) return result_of(dtf::qtui::kCommandOk, "product_gui_runtime.update_activity_tick_inactive", {});
      if (activity.outcome == 1) return result_of(dtf::qtui::kCommandOk, "product_gui_runtime.update_activity_tick_expired", {});
      const UpdateGuardResult& guard = *activity.guard;
      service.state.set_updater_state(update_guard_state_name(guard), guard.message, false);
      if (guard.deadline.stage == 4) {
        if (!service.updates.update_grace_expiry_seen) {
          // The grace ran out while the program was in use: one fresh check
          // decides whether output actions are refused now.
          service.updates.update_grace_expiry_seen = true;
          start_startup_update_check_task(service, context);
        }
      } else {
        service.updates.update_grace_expiry_seen = false;
      }
      return result_of(dtf::qtui::kCommandOk, "product_gui_runtime.update_activity_tick", {});
    }
    case Command::updates: {
      // There is no update dialog or update service in this build: the
      // command says so and shows what the update session knows.
      const std::string status = service.updates.session.current_status_text();
      service.state.set_updater_state(update_guard_state_name(service.updates.session.evaluate_cached()), status,
                                      false);
      return result_of(dtf::qtui::kCommandRefused, "product_gui_runtime.updates_unavailable",
                       "Application updates are not available in this build.");
    }
    case Command::install_background_ai_pack:
      return result_of(dtf::qtui::kCommandRefused, "product_gui_runtime.background_ai_pack_disabled",
                       "AI background removal is not available in this build.");
    default:
      return result_of(dtf::qtui::kCommandRefused, "product_gui_runtime.app_update_unsupported",
                       "Unsupported update command.");
  }
}

dtf::qtui::CommandResult require_no_mandatory_update_for_output_action(ProductQtRuntimeService& service,
                                                                       const dtf::qtui::UiWindowContext& context,
                                                                       const std::string& title) {
  const UpdateGuardResult verdict = service.updates.session.evaluate_cached();
  if (verdict.state == 2 && !verdict.allowed) return mandatory_update_required_result(service, context, verdict, title);
  return {dtf::qtui::kCommandOk, {}, {}, 0};
}

dtf::qtui::CommandResult mandatory_update_required_result(ProductQtRuntimeService& service,
                                                          const dtf::qtui::UiWindowContext&,
                                                          const UpdateGuardResult& guard,
                                                          const std::string& action) {
  const std::string label = action.empty() ? "Action" : action;
  if (service.updates.update_launch_in_progress.load(std::memory_order_acquire)) {
    Logger::instance().log(LogCategory::updater, LogLevel::INFO,
                           "Mandatory-update guard observed while updater shutdown is already in progress; "
                           "duplicate dialog suppressed. action=",
                           label);
    Logger::instance().flush();
    return {dtf::qtui::kCommandFailed, "product_gui_runtime.updater_already_closing",
            "Updater helper is already running. ZUVRA is closing for the update.", 0};
  }
  std::string headline = format_update_guard_headline(guard, runtime_effective_language(service));
  if (headline.empty()) headline = guard.message;
  if (headline.empty()) headline = "A mandatory ZUVRA update is required.";
  service.state.set_updater_state("mandatory_update_required", headline, false);
  service.state.append_log_line("[WARN] " + label + " blocked by mandatory update: " + headline);
  dtf::qtui::UiErrorModel error;
  error.code = "product_gui_runtime.mandatory_update_required";
  error.title = "Update required";
  error.message = headline + " Install the update before continuing.";
  error.recoverable = true;
  error.needs_attention = true;
  service.state.set_error(std::move(error));
  service.state.set_status(headline);
  dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
  // This build has no update dialog to open, so the refusal is left for
  // the window to present.
  return {dtf::qtui::kCommandFailed, "product_gui_runtime.mandatory_update_required", headline, 0};
}

}  // namespace dtf::gui::runtime
