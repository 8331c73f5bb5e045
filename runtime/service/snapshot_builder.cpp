// The snapshot builder: the only place where the results of background work
// enter the runtime. Every background task is polled in a fixed order and
// what is ready is applied; then a default snapshot is filled from the
// state the polls left, the runtime state writes its overlay, and the
// diagnostics state is published. GUI thread only; nothing waits.
#include "runtime/service/snapshot_builder.h"

#include <exception>
#include <string>

#include "core/foundation/logger.h"
#include "runtime/direct_print/direct_print_runtime_state.h"
#include "runtime/hotfolder/hotfolder_intake.h"
#include "runtime/import/import_commands.h"
#include "runtime/outputs/direct_print_enqueue.h"
#include "runtime/preview/file_preview_queue.h"
#include "runtime/preview/preview_polls.h"
#include "runtime/rip/optional_processing.h"
#include "runtime/rip/pre_rip_guard.h"
#include "runtime/rip/rip_job_coordinator.h"
#include "runtime/service/channel_map_task.h"
#include "runtime/service/command_results.h"
#include "runtime/service/deferred_update_launch.h"
#include "runtime/service/poll_loop.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/runtime_diagnostics_state.h"
#include "runtime/service/snapshot_assembly_internal.h"
#include "runtime/service/update_sessions.h"
#include "runtime/workspace/deferred_source_removals.h"
#include "runtime/workspace/import_cache_cleanup.h"
#include "runtime/workspace/row_removal.h"
#include "runtime/workspace/source_finalization.h"

namespace dtf::gui::runtime {
namespace {

// A poll that fails is reported and the next one runs: one broken task
// never keeps the window from getting its snapshot.
template <typename Poll>
void poll_step(ProductQtRuntimeService& service, const char* name, Poll&& poll) {
  std::string failure;
  try {
    poll();
    return;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }
  Logger::instance().log(LogLevel::ERROR, "Runtime poll \"", name, "\" failed: ", failure);
  service.state.append_log_line(std::string("[ERROR] Background work could not be collected (") + name +
                                "): " + failure);
}

// A nested event loop opened by a poll (a question to the operator) may ask
// for another snapshot: that one is assembled from the state as it stands,
// without polling again underneath the poll that is still running.
class PollingScope {
 public:
  explicit PollingScope(const ProductQtRuntimeService& service) : previous_(active_) {
    nested_ = active_ == &service;
    active_ = &service;
  }
  ~PollingScope() { active_ = previous_; }
  PollingScope(const PollingScope&) = delete;
  PollingScope& operator=(const PollingScope&) = delete;
  bool nested() const { return nested_; }

 private:
  static thread_local const ProductQtRuntimeService* active_;
  const ProductQtRuntimeService* previous_;
  bool nested_ = false;
};

thread_local const ProductQtRuntimeService* PollingScope::active_ = nullptr;

void run_poll_phase(ProductQtRuntimeService& service) {
  poll_step(service, "source finalization", [&] { poll_runtime_source_finalization(service); });
  poll_step(service, "channel map", [&] { poll_runtime_channel_map(service); });
  poll_step(service, "managed cache cleanup", [&] { poll_runtime_managed_cache_cleanup(service); });
  poll_step(service, "hot folder", [&] { take_runtime_hotfolder_intake(service); });
  poll_step(service, "platform update", [&] { poll_runtime_platform_app_update(service); });
  poll_step(service, "AI upscale previews", [&] { poll_runtime_ai_upscale_previews(service); });
  poll_step(service, "start-up update check", [&] { poll_runtime_startup_update_check(service); });
  poll_step(service, "pre-RIP check", [&] { poll_runtime_pre_rip_guard_task(service); });
  poll_step(service, "RIP jobs", [&] { poll_runtime_rip_tasks(service); });
  poll_step(service, "deferred source removals", [&] { apply_deferred_runtime_source_removals(service); });
  poll_step(service, "output send", [&] { poll_tcp_output_send_task(service); });
  poll_step(service, "Direct Print task", [&] { poll_direct_print_task(service); });
  poll_step(service, "deferred update", [&] { poll_runtime_deferred_update(service); });
  poll_step(service, "Direct Print connection", [&] { poll_direct_print_idle_connection(service); });
  poll_step(service, "AI pack install", [&] { poll_runtime_ai_pack_install(service); });
  bool metadata_changed = false;
  poll_step(service, "file previews", [&] { metadata_changed = poll_runtime_file_previews(service); });
  poll_step(service, "nest previews", [&] {
    if (metadata_changed) refresh_nest_row_counts(service);
    refresh_runtime_preview_after_file_previews(service, metadata_changed, metadata_changed);
  });
  poll_step(service, "detail previews", [&] { poll_runtime_detail_previews(service); });
  poll_step(service, "processed previews", [&] { poll_runtime_processed_previews(service); });
  poll_step(service, "nesting preview", [&] { poll_runtime_nesting_preview(service); });
}

}  // namespace

dtf::qtui::MainWindowSnapshot make_runtime_snapshot(ProductQtRuntimeService& service) {
  PollingScope scope(service);
  if (!scope.nested()) run_poll_phase(service);

  const bool background_work_active = runtime_background_work_active_for_snapshot(service);
  dtf::qtui::MainWindowSnapshot snapshot;
  assemble_workspace_snapshot(service, background_work_active, snapshot);
  assemble_direct_print_panel(direct_print_panel_source(service, snapshot.output_target), snapshot);
  assemble_effect_cards(effect_card_source(service), runtime_effective_language(service), snapshot);
  service.state.apply_snapshot_overlay(snapshot);
  publish_runtime_diagnostics_state(service, snapshot, background_work_active);
  return snapshot;
}

// In the order of cost: the first hit ends the test.
bool runtime_background_work_active_for_snapshot(const ProductQtRuntimeService& service) {
  return runtime_update_work_active(service) || runtime_import_work_pending(service) ||
         runtime_managed_cache_cleanup_active(service) || runtime_channel_map_task_active(service) ||
         runtime_source_finalization_active(service) || runtime_rip_task_running(service) ||
         runtime_rip_request_pending(service) || runtime_optional_rip_choice_pending(service) ||
         !service.rip.finished.empty() || runtime_file_preview_work_active(service) ||
         runtime_preview_work_active(service) || runtime_output_send_work_active(service) ||
         direct_print_task_running(service) || runtime_pre_rip_guard_in_progress(service);
}

}  // namespace dtf::gui::runtime
