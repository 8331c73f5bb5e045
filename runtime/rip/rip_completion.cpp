// A finished, failed or cancelled RIP job becomes what the operator sees:
// the queue row, the ready outputs, the preparation row released or
// removed, the log, status line and error view, and the hand-off of the
// outputs to Direct Print or the automatic send.
//
// A job's outputs count as done only once they are registered and the
// catalogue that lists them is on disk; until then the preparation row, its
// source and the failed queue row stay, so a failure never loses work.
#include "runtime/rip/rip_completion.h"

#include <chrono>
#include <exception>

#include "core/foundation/error_contracts.h"
#include "imaging/effects/ai_upscale_runner.h"
#include "runtime/host/window_posting.h"
#include "runtime/outputs/direct_print_enqueue.h"
#include "runtime/outputs/output_paths.h"
#include "runtime/outputs/ready_output_registration.h"
#include "runtime/persistence/workspace_session_file.h"
#include "runtime/preview/preview_rebuild_from_selection.h"
#include "runtime/rip/rip_job_coordinator.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/workspace/perf_telemetry.h"
#include "runtime/workspace/preparation_rows.h"
#include "runtime/workspace/row_removal.h"
#include "services/diagnostics/breadcrumbs.h"

namespace dtf::gui::runtime {

namespace {

using dtf::qtui::QueueRowStateKind;
using Clock = std::chrono::steady_clock;

std::int64_t ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

ProductGuiQueueRowState* find_runtime_queue_row(ProductQtRuntimeService& service, const std::string& id) {
  for (ProductGuiQueueRowState& row : service.state.queue_rows) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

void release_source(ProductQtRuntimeService& service, const std::string& row_id) {
  if (!row_id.empty()) mark_preparation_row_active_rip(service, row_id, false);
}

void mark_failed(ProductGuiQueueRowState& row, std::string detail) {
  row.progress_percent = 0;
  row.cancelable = false;
  row.actions_enabled = false;
  row.state = "failed";
  row.state_kind = QueueRowStateKind::failed;
  row.detail = std::move(detail);
}

std::string failure_text(const RuntimeRipJobCompletion& done) {
  if (!done.detail.empty()) return done.detail;
  if (!done.message.empty()) return done.message;
  return done.file_export ? "File export failed." : "RIP failed.";
}

void stage_line(const char* stage, Clock::time_point start, const RuntimeRipJobCompletion& done, int counts) {
  std::string line = std::string("event=rip_completion_stage stage=") + stage + " ms=" + std::to_string(ms_since(start));
  if (counts >= 1) line += " outputs=" + std::to_string(done.outputs.size());
  if (counts >= 2) line += " preview_sheets=" + std::to_string(done.preview_sheets.size());
  append_runtime_perf_telemetry_line(line);
}

void apply_failure(ProductQtRuntimeService& service, const RuntimeRipJobCompletion& done,
                   std::string_view presentation_failure) {
  diagnostics_record_breadcrumb("rip_failed", {{"job_id", std::to_string(done.job_id)}, {"error", done.message}});
  // No report uploader exists in this build: the report's facts go to the
  // diagnostics log as an operation-failure record.
  DiagnosticsFields details{{"reason", "RIP worker failed"},
                            {"operation", "rip"},
                                                           {"job_id", std::to_string(done.job_id)},
                                                           {"error", done.message},
                                                           {"rip_context", done.failure_context}};
  if (!presentation_failure.empty()) {
    details.emplace_back("optional_rip_choice_presentation", std::string(presentation_failure));
  }
  diagnostics_record_breadcrumb("operation_failure", details);
  release_source(service, done.row_id);
  const std::string recovery = format_recovery_error_message(
      done.failure_kind != 0 ? RecoveryErrorFlow::Ai : RecoveryErrorFlow::RipOutput,
      !done.detail.empty() ? done.detail : (!done.message.empty() ? done.message : "RIP failed."));
  service.state.append_log_line((done.file_export ? "[WARN] File export failed: " : "[WARN] RIP failed: ") + recovery);
  dtf::qtui::UiErrorModel error = dtf::gui::product_gui_event_error(
      "product_gui_runtime.rip_failed", done.file_export ? "File export failed" : "RIP failed",
      runtime_rip_failure_message(done.title, done.row_id, done.job_id, recovery, runtime_effective_language(service)));
  service.state.set_error(error);
  dtf::qtui::PresentQtMainWindowErrorNow(error);
}

void apply_cancellation(ProductQtRuntimeService& service, const RuntimeRipJobCompletion& done) {
  diagnostics_record_breadcrumb("rip_cancelled", {{"job_id", std::to_string(done.job_id)}});
  release_source(service, done.row_id);
  remove_runtime_queue_row(service, done.queue_id);
  service.state.append_log_line((done.file_export ? "[INFO] File export cancelled: " : "[INFO] RIP cancelled: ") +
                                done.title);
  service.state.set_status(done.file_export ? "File export cancelled." : "RIP cancelled.");
}

// Registration errors (no storage, a bad vendor-printer manifest) go down
// the failure path: the job's files stay where the RIP wrote them, the
// preparation row stays, and the operator is told.
void apply_success(ProductQtRuntimeService& service, RuntimeRipJobCompletion& done, bool enqueue_when_ready) {
  const auto start = Clock::now();
  append_runtime_perf_telemetry_line("event=rip_completion_apply_start outputs=" + std::to_string(done.outputs.size()) +
                                     " preview_sheets=" + std::to_string(done.preview_sheets.size()) +
                                     " sendable=" + (done.sendable ? "1" : "0") +
                                     " save_to_folder=" + (done.save_to_folder ? "1" : "0") + " title=" + done.title);
  std::string registered_id;
  bool registered = false;
  if (!done.outputs.empty()) {
    if (done.sendable || done.save_to_folder) {
      const auto stage = Clock::now();
      registered_id = register_runtime_rip_outputs(service, done.title, done.outputs, done.preview_sheets,
                                                   done.ready_state, done.sendable, done.save_to_folder, done.job_id,
                                                   done.tavik_job, done.prn_checksums);
      stage_line("register_ready_outputs", stage, done, 2);
    }
    // Recording the outputs as hot-folder targets belongs to the hot
    // folder's road; nothing records them in this build.
    if (!registered_id.empty() && !service.config.ready_catalog_saved) {
      release_source(service, done.row_id);
      if (ProductGuiQueueRowState* row = find_runtime_queue_row(service, done.queue_id)) {
        mark_failed(*row,
                    "RIP files were generated, but their Ready catalog was not saved. Source preparation and original "
                    "files were retained.");
      }
      service.state.append_log_line(
          "[ERROR] RIP output handoff stopped: Ready catalog is not durable. Source preparation retained; no automatic "
          "send or source deletion.");
      return;
    }
    registered = !registered_id.empty();
  }
  diagnostics_record_breadcrumb("rip_completed", {{"job_id", std::to_string(done.job_id)},
                                                  {"output_count", std::to_string(done.outputs.size())}});
  release_source(service, done.row_id);
  {
    const auto stage = Clock::now();
    remove_preparation_row(service, done.row_id, "successful RIP cleanup", true);
    dtf::gui::detail::ready_output_store_step("completion.row_removed");
    save_runtime_preparation_session_state(service);
    stage_line("remove_preparation_row", stage, done, 0);
  }
  const std::string what = done.ready_message.empty() ? done.title : done.ready_message;
  service.state.append_log_line((done.file_export ? "[OK] File saved: " : "[OK] RIP completed: ") + what);
  service.state.set_status(done.file_export ? "File saved." : "RIP completed.");
  {
    const auto stage = Clock::now();
    remove_runtime_queue_row(service, done.queue_id);
    stage_line("remove_queue_row", stage, done, 0);
  }
  if (!registered) {
    const auto stage = Clock::now();
    service.state.selection.clear_ready_output();
    rebuild_preview_from_selection(service);
    stage_line("rebuild_preview_from_selection", stage, done, 0);
  }
  append_runtime_perf_telemetry_line("event=rip_completion_apply_done ms=" + std::to_string(ms_since(start)) +
                                     " registered=" + (registered ? "1" : "0"));
  if (registered_id.empty()) return;
  if (enqueue_when_ready) {
    enqueue_direct_print_outputs(service, {registered_id}, 0);
  } else if (done.auto_send) {
    queue_pending_rip_output_for_print(service, {registered_id}, true, 0);
    drain_pending_rip_output_print_queue(service);
  }
}

}  // namespace

void apply_runtime_rip_completion(ProductQtRuntimeService& service, RuntimeRipJobCompletion completion,
                                  std::string_view presentation_failure) {
  RuntimeRipJobCompletion& done = completion;
  if (done.failure_kind == 1) {
    done.detail = ui_inline_text(kAiUpscaleVulkanDriverAdvice, runtime_effective_language(service));
  }
  if (!presentation_failure.empty()) {
    if (done.detail.empty()) done.detail = done.message;
    if (!done.detail.empty()) done.detail += "\n\n";
    done.detail += presentation_failure;
  }
  ProductGuiQueueRowState* row = find_runtime_queue_row(service, done.queue_id);
  const bool enqueue_when_ready = row != nullptr && row->enqueue_when_ready;
  if (done.succeeded) {
    try {
      apply_success(service, done, enqueue_when_ready);
      return;
    } catch (const std::exception& e) {
      done.succeeded = false;
      done.message = e.what();
      done.detail = e.what();
    }
    row = find_runtime_queue_row(service, done.queue_id);
  }
  if (done.cancelled) {
    apply_cancellation(service, done);
    return;
  }
  if (row != nullptr) {
    mark_failed(*row, failure_text(done));
    if (!presentation_failure.empty()) ++service.state.queue_revision;
  }
  apply_failure(service, done, presentation_failure);
}

}  // namespace dtf::gui::runtime
