// Close preparation: before the program may end (the operator closes the
// window, or an update is about to be installed) every piece of background
// work is stopped or finished and the workspace and the ready-output
// catalogue are saved. GUI thread; the wait is a nested event loop, which
// is why a second request while one runs is refused.
#include <chrono>
#include <exception>
#include <memory>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "core/foundation/logger.h"
#include "runtime/host/dialog_hooks.h"
#include "runtime/host/platform_services.h"
#include "runtime/import/import_commands.h"
#include "runtime/persistence/ready_output_catalogue_file.h"
#include "runtime/persistence/workspace_session_file.h"
#include "runtime/outputs/output_paths.h"
#include "runtime/rip/optional_processing.h"
#include "runtime/rip/pre_rip_guard.h"
#include "runtime/rip/rip_job_coordinator.h"
#include "runtime/service/channel_map_task.h"
#include "runtime/service/command_results.h"
#include "runtime/service/poll_loop.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/import_cache_cleanup.h"
#include "runtime/workspace/source_finalization.h"

namespace dtf::gui::runtime {
namespace {

constexpr std::int32_t kOptionalChoiceInterrupted = 2;
constexpr auto kDrainInterval = std::chrono::milliseconds(16);

// Work the close waits for, in the order it is checked.
bool close_work_active(const ProductQtRuntimeService& service) {
  return runtime_import_work_pending(service) || runtime_channel_map_task_active(service) ||
         runtime_managed_cache_cleanup_active(service) || runtime_source_finalization_active(service) ||
         runtime_rip_task_running(service) || runtime_rip_request_pending(service) ||
         runtime_pre_rip_guard_in_progress(service) || !service.rip.finished.empty();
}

// The source-finalization poll normally stays quiet while closing; the
// drain lets it run for its own duration.
class FinalizationPollWindow {
 public:
  explicit FinalizationPollWindow(ProductQtRuntimeService& service) : service_(service) {
    service_.updates.source_finalization_poll_suppressed = false;
  }
  ~FinalizationPollWindow() { service_.updates.source_finalization_poll_suppressed = true; }
  FinalizationPollWindow(const FinalizationPollWindow&) = delete;
  FinalizationPollWindow& operator=(const FinalizationPollWindow&) = delete;

 private:
  ProductQtRuntimeService& service_;
};

void drain_tick(ProductQtRuntimeService& service) {
  FinalizationPollWindow window(service);
  poll_runtime_import(service);
  poll_runtime_channel_map(service);
  poll_runtime_source_finalization(service);
  poll_runtime_managed_cache_cleanup(service);
  poll_runtime_pre_rip_guard_task(service);
  cancel_all_runtime_rip_jobs(service);
  poll_runtime_rip_tasks(service);
}

void final_drain(ProductQtRuntimeService& service) {
  {
    FinalizationPollWindow window(service);
    poll_runtime_source_finalization(service);
    poll_runtime_managed_cache_cleanup(service);
  }
  const UiLanguage language = runtime_effective_language(service);
  const std::uint64_t cancelled = std::exchange(service.updates.cancelled_source_requests_during_close, 0);
  const bool zip_cancelled = std::exchange(service.updates.zip_cleanup_cancelled_during_close, false);
  if (cancelled > 0) {
    const std::string text =
        std::to_string(cancelled) + " queued source cleanup(s) were cancelled before they started; the files were kept.";
    service.state.append_log_line("[INFO] " + text);
    service.state.set_status(text);
    product_gui_platform_services().show_message({0, {}, text, ProductGuiDialogIcon::information});
  }
  if (zip_cancelled) {
    product_gui_platform_services().show_message({0, ui_text(UiTextKey::ManagedCacheCleanupTitle, language),
                                                  ui_text(UiTextKey::ManagedCacheCleanupCancelled, language),
                                                  ProductGuiDialogIcon::information});
  }
}

// Runs drain ticks every 16 ms behind a busy window until no work is left
// (true) or the operator chose to keep the program open (false).
bool wait_for_close_work(ProductQtRuntimeService& service) {
  const UiLanguage language = runtime_effective_language(service);
  bool given_up = false;
  BusyProgressRequest request;
  request.title = ui_text(UiTextKey::ManagedCacheCloseTitle, language);
  request.label = ui_text(UiTextKey::ManagedCacheCloseWaiting, language);
  request.cancel_label = ui_text(UiTextKey::StartupKeepOpen, language);
  request.on_cancel = [&given_up] { given_up = true; };
  std::unique_ptr<BusyProgressWindow> window = make_busy_progress_window(request);
  while (!given_up) {
    drain_tick(service);
    if (!close_work_active(service)) break;
    if (QCoreApplication::instance() != nullptr) {
      QEventLoop loop;
      QTimer::singleShot(kDrainInterval, &loop, &QEventLoop::quit);
      loop.exec();
    } else {
      std::this_thread::sleep_for(kDrainInterval);
    }
  }
  window.reset();
  return !given_up;
}

bool save_confirmed(bool (*save)(ProductQtRuntimeService&), ProductQtRuntimeService& service) {
  try {
    return save(service);
  } catch (const std::exception& e) {
    Logger::instance().log(LogLevel::ERROR, "Close save failed: ", e.what());
  } catch (...) {
    Logger::instance().log(LogLevel::ERROR, "Close save failed with an unknown error.");
  }
  return false;
}

}  // namespace

bool ProductQtRuntimeService::prepare_close(std::string& reason) {
  const UiLanguage language = runtime_effective_language(*this);
  if (updates.close_in_progress) {
    reason = ui_text(UiTextKey::ManagedCacheClosePending, language);
    return false;
  }
  updates.close_in_progress = true;
  updates.closing = true;
  updates.zip_cleanup_cancelled_during_close = false;
  updates.source_finalization_poll_suppressed = true;
  updates.cancelled_source_requests_during_close = 0;

  const auto refuse = [this](std::string& out, std::string text) {
    out = std::move(text);
    updates.close_in_progress = false;
    updates.closing = false;
    updates.source_finalization_poll_suppressed = false;
    return false;
  };

  if (close_work_active(*this)) {
    updates.import_cancel_requested = true;
    cancel_runtime_import(*this);
    cancel_all_runtime_rip_jobs(*this);
    cancel_pending_optional_rip_choices(*this, kOptionalChoiceInterrupted, nullptr);
    const bool drained = wait_for_close_work(*this);
    final_drain(*this);
    if (!drained || close_work_active(*this)) {
      return refuse(reason, ui_text(UiTextKey::ManagedCacheClosePending, language));
    }
  }

  const bool autosave_paused = !config.workspace_session_autosave_allowed || !config.ready_catalog_autosave_allowed;
  if (autosave_paused) {
    ProductGuiChoicePromptRequest prompt;
    prompt.title = ui_text(UiTextKey::StartupCloseTitle, language);
    prompt.message = ui_text(UiTextKey::StartupCloseBody, language);
    prompt.icon = ProductGuiDialogIcon::question;
    prompt.buttons = {{"keep_open", ui_text(UiTextKey::StartupKeepOpen, language), true},
                      {"preserve_save", ui_text(UiTextKey::StartupPreserveSave, language), false}};
    prompt.default_id = "keep_open";
    prompt.full_width_buttons = true;
    if (product_gui_platform_services().show_choice_prompt(prompt) != "preserve_save") {
      final_drain(*this);
      return refuse(reason, ui_text(UiTextKey::StartupCloseKeptOpen, language));
    }
  }

  final_drain(*this);
  if (close_work_active(*this)) return refuse(reason, ui_text(UiTextKey::ManagedCacheClosePending, language));

  config.close_save = autosave_paused;
  reason.clear();
  const bool workspace_saved = save_confirmed(persist_runtime_preparation_session_state, *this);
  const bool catalog_saved = save_confirmed(persist_runtime_ready_rip_outputs_state, *this);
  config.close_save = false;
  if (workspace_saved && catalog_saved) {
    // From here the program only ends: closing stays set.
    updates.close_in_progress = false;
    return true;
  }
  const char* what = !workspace_saved && !catalog_saved ? "the workspace and Ready catalog saves were not confirmed."
                     : !workspace_saved                 ? "the workspace save was not confirmed."
                                                        : "the Ready catalog save was not confirmed.";
  std::string message = std::string("ZUVRA remains open because ") + what +
                        " Recent changes may be missing after restart. Restore free space/write access and retry "
                        "closing or updating; see the log for the exact file error.";
  state.append_log_line("[ERROR] " + message);
  state.set_error(dtf::gui::product_gui_event_error("product_gui_runtime.close_save_failed", "Workspace not saved",
                                                    message));
  return refuse(reason, std::move(message));
}

}  // namespace dtf::gui::runtime
