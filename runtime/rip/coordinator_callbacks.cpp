#include "runtime/rip/coordinator_callbacks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "runtime/host/window_posting.h"
#include "runtime/outputs/output_paths.h"
#include "runtime/rip/pre_rip_guard.h"
#include "runtime/rip/rip_completion.h"
#include "runtime/rip/rip_job_coordinator.h"
#include "runtime/rip/rip_worker.h"
#include "runtime/service/command_results.h"
#include "runtime/service/product_qt_runtime_service_internal.h"
#include "runtime/service/update_sessions.h"
#include "runtime/workspace/preparation_rows.h"
#include "services/diagnostics/breadcrumbs.h"

namespace dtf::gui::runtime {
namespace {

using WorkerState = RuntimeRipJobCoordinator::WorkerState;
using ProgressSnapshot = RuntimeRipJobCoordinator::ProgressSnapshot;
using ProgressRowState = RuntimeRipJobCoordinator::ProgressRowState;
using dtf::qtui::QueueRowStateKind;

constexpr std::uint64_t kMaxPixels = std::numeric_limits<std::uint64_t>::max();

bool usable_length(float inches) { return std::isfinite(inches) && inches > 0.0f; }

std::uint64_t ceil_pixels(float inches, std::uint32_t dpi) {
  const double pixels = std::ceil(static_cast<double>(inches) * static_cast<double>(dpi));
  return pixels >= 18446744073709551615.0 ? kMaxPixels : static_cast<std::uint64_t>(pixels);
}

// a x b, or the largest count when the product does not fit.
std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > kMaxPixels / a) return kMaxPixels;
  return a * b;
}

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) { return b > kMaxPixels - a ? kMaxPixels : a + b; }

ProductGuiQueueRowState* find_queue_row(ProductQtRuntimeService& service, const std::string& id) {
  auto& rows = service.state.queue_rows;
  const auto it = std::find_if(rows.begin(), rows.end(), [&](const ProductGuiQueueRowState& r) { return r.id == id; });
  return it == rows.end() ? nullptr : &*it;
}

ProductGuiQueueRowState make_queue_row(const RuntimeRipJobRequest& request) {
  ProductGuiQueueRowState row;
  row.id = request.queue_id;
  row.title = request.title.empty() ? request.row_id : request.title;
  row.order_index = request.job_id;
  row.cancelable = true;
  row.actions_enabled = true;
  return row;
}

// The row leaves the operator's hands while a RIP owns it: it is bound in
// the active-source session, and it (with the files of a nest) leaves the
// selection, so no edit can reach it through a stale selection.
void bind_row(ProductQtRuntimeService& service, const std::string& row_id) {
  if (row_id.empty()) return;
  mark_preparation_row_active_rip(service, row_id, true);
  std::set<std::string> ids{row_id};
  const dtf::qtui::PreparationRow* row = find_preparation_row_const(service, row_id);
  if (row != nullptr && row->kind == "nest") {
    for (const dtf::qtui::PreparationRow& file : service.workspace.rows) {
      if (file.kind == "nest_file" && file.parent_id == row_id) ids.insert(file.id);
    }
  }
  ProductGuiSelectionState& selection = service.state.selection;
  for (const std::string& id : ids) selection.preparation_ids.erase(id);
  if (ids.count(selection.nest_file_id) != 0) selection.nest_file_id.clear();
  if (ids.count(selection.nest_id) != 0) selection.nest_id.clear();
  if (ids.count(selection.single_copy_edit_id) != 0) selection.single_copy_edit_id.clear();
}

void release_row(ProductQtRuntimeService& service, const std::string& row_id) {
  if (row_id.empty()) return;
  mark_preparation_row_active_rip(service, row_id, false);
}

void refresh_outputs_available(ProductQtRuntimeService& service) {
  service.state.outputs_available = !service.outputs.coordinator.rows.empty();
}

void on_job_queued(ProductQtRuntimeService& service, const RuntimeRipJobRequest& request) {
  bind_row(service, request.row_id);
  ProductGuiQueueRowState row = make_queue_row(request);
  row.state = "queued";
  row.state_kind = QueueRowStateKind::queued;
  row.detail = "Waiting for available RIP worker...";
  service.state.queue_rows.push_back(std::move(row));
  ++service.state.queue_revision;
}

void on_job_starting(ProductQtRuntimeService& service, const RuntimeRipJobRequest& request) {
  std::size_t items = 1;
  if (!request.single_output) {
    items = 0;
    for (const Sheet& sheet : request.sheets) items += sheet.items.size();
  }
  dtf::diagnostics_record_breadcrumb(
      "rip_started", {{"job_id", std::to_string(request.job_id)},
                      {"mode", request.single_output ? "single_file" : "nested_sheets"},
                      {"sheet_count", std::to_string(request.single_output ? 0 : request.sheets.size())},
                      {"item_count", std::to_string(items)},
                      {"output", request.send_over_tcp        ? "tcp"
                                 : request.ready_store_output ? "hoson_direct"
                                                              : "file"}});
  bind_row(service, request.row_id);
  ProductGuiQueueRowState* row = find_queue_row(service, request.queue_id);
  if (row == nullptr) {
    service.state.queue_rows.push_back(make_queue_row(request));
    row = &service.state.queue_rows.back();
  }
  row->state = "running";
  row->state_kind = QueueRowStateKind::running;
  row->detail = "Starting RIP...";
  row->progress_percent = 0;
  row->cancelable = true;
  row->selected = false;
  row->sendable = false;
}

std::future<RuntimeRipJobCompletion> launch(ProductQtRuntimeService& service, RuntimeRipJobRequest request,
                                            WorkerState worker) {
  // The task owns copies of everything it reads; it never touches the
  // service.
  std::function<RuntimeRipJobCompletion()> body =
      [request = std::move(request), worker = std::move(worker), steps = service.rip.worker_steps]() mutable {
        return run_runtime_rip_worker(std::move(request), std::move(worker.cancel_requested),
                                      std::move(worker.progress_percent), std::move(worker.message_mutex),
                                      std::move(worker.message), steps);
      };
  if (service.rip.worker_thread_starter) return service.rip.worker_thread_starter(std::move(body));
  return std::async(std::launch::async, std::move(body));
}

// A worker whose thread could not be started: the job leaves the queue list
// and its row returns to the preparation list, and the operator is told.
void on_launch_failed(ProductQtRuntimeService& service, const RuntimeRipJobRequest& request,
                      const std::string& reason) {
  release_row(service, request.row_id);
  remove_runtime_queue_row(service, request.queue_id);
  const std::string title = request.title.empty() ? request.row_id : request.title;
  const std::string message = "The RIP job '" + title + "' could not be started: " + reason;
  dtf::qtui::UiErrorModel error =
      dtf::gui::product_gui_event_error("product_gui_runtime.rip_worker_start_failed", "RIP job not started", message);
  error.recoverable = true;
  error.needs_attention = true;
  service.state.append_log_line("[ERROR] " + message);
  service.state.set_status(message);
  service.state.set_error(error);
  dtf::qtui::PresentQtMainWindowErrorNow(error);
  dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
}

ProgressRowState progress_row_state(ProductQtRuntimeService& service, const std::string& queue_id) {
  ProgressRowState state;
  if (const ProductGuiQueueRowState* row = find_queue_row(service, queue_id)) {
    state.found = true;
    state.progress_percent = row->progress_percent;
    state.detail = row->detail;
  }
  return state;
}

void on_progress(ProductQtRuntimeService& service, const std::string& queue_id, const std::string& title,
                 const ProgressSnapshot& snapshot, bool log) {
  ProductGuiQueueRowState* row = find_queue_row(service, queue_id);
  if (row == nullptr) return;
  row->progress_percent = snapshot.progress_percent;
  if (!snapshot.status.empty()) row->detail = snapshot.status;
  if (!log) return;
  std::string line = "[PROGRESS] RIP progress " + (row->title.empty() ? title : row->title) + ": " +
                     std::to_string(snapshot.progress_percent) + "%";
  if (!snapshot.status.empty()) line += " - " + snapshot.status;
  service.state.append_log_line(std::move(line));
}

void on_job_completed(ProductQtRuntimeService& service, RuntimeRipJobCompletion completion) {
  if (completion.retry_request) {
    const ProductGuiQueueRowState* row = find_queue_row(service, completion.queue_id);
    if (row != nullptr && !service.updates.closing && row->state_kind != QueueRowStateKind::cancelling) {
      service.rip.finished.push_back(std::move(completion));
      return;
    }
    completion.retry_request.reset();
    completion.retry_declined = true;
  }
  apply_runtime_rip_completion(service, std::move(completion), {});
}

void on_pending_job_cancelled(ProductQtRuntimeService& service, const RuntimeRipJobRequest& request) {
  release_row(service, request.row_id);
  remove_runtime_queue_row(service, request.queue_id);
}

void on_cancel_requested(ProductQtRuntimeService& service, const std::string& queue_id, bool clear_selected) {
  ProductGuiQueueRowState* row = find_queue_row(service, queue_id);
  if (row == nullptr) return;
  row->state = "cancelling";
  row->state_kind = QueueRowStateKind::cancelling;
  row->detail = "Cancelling RIP...";
  row->cancelable = false;
  if (clear_selected) row->selected = false;
}

// The update part of a verdict is what the updater line of the window shows.
void apply_pre_rip_guard_snapshot_state(ProductQtRuntimeService& service, const PreRipPolicyGuardResult& verdict) {
  const UpdateGuardResult& guard = verdict.update_guard;
  std::string text = format_update_guard_headline(guard, runtime_effective_language(service));
  if (text.empty()) text = guard.message;
  if (text.empty()) text = "No mandatory update is required.";
  service.state.set_updater_state(update_guard_state_name(guard), std::move(text), false);
}

void on_pre_rip_guard_blocked(ProductQtRuntimeService& service, std::uint64_t window,
                              const PreRipPolicyGuardResult& verdict) {
  if (verdict.update_guard.state == 2) {
    mandatory_update_required_result(service, dtf::qtui::make_runtime_parent(window), verdict.update_guard, "RIP");
    return;
  }
  const std::string summary = format_pre_rip_guard_log_line(verdict);
  service.state.append_log_line("[WARN] " + summary);
  dtf::qtui::UiErrorModel error = dtf::gui::product_gui_event_error(
      "product_gui_runtime.pre_rip_guard_blocked", "RIP blocked", verdict.message.empty() ? summary : verdict.message);
  service.state.set_error(error);
  dtf::qtui::PresentQtMainWindowErrorNow(error);
  service.state.set_status(verdict.message.empty() ? "RIP blocked." : verdict.message);
  dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
}

}  // namespace

RipJobWeightEstimate runtime_rip_job_weight(const RuntimeRipJobRequest& request) {
  const std::uint32_t dpi_x = request.job_settings.print_mode.x_dpi;
  const std::uint32_t dpi_y = request.job_settings.print_mode.y_dpi;
  if (request.single_output) {
    std::uint64_t pixels = 0;
    if (usable_length(request.print_width_in) && usable_length(request.print_height_in) && dpi_x != 0 && dpi_y != 0) {
      pixels = saturating_product(ceil_pixels(request.print_width_in, dpi_x), ceil_pixels(request.print_height_in, dpi_y));
    }
    return estimate_rip_job_weight(false, 1, pixels);
  }
  const std::size_t sheets = request.sheets.size();
  const auto sheet_count =
      static_cast<std::uint32_t>(std::clamp<std::size_t>(sheets, 1, std::numeric_limits<std::uint32_t>::max()));
  std::uint64_t pixels = 0;
  if (sheets != 0 && dpi_x != 0 && dpi_y != 0 && usable_length(request.sheet_width_in)) {
    const std::uint64_t width_px = ceil_pixels(request.sheet_width_in, dpi_x);
    for (const Sheet& sheet : request.sheets) {
      if (!usable_length(sheet.used_length)) continue;
      pixels = saturating_sum(pixels, saturating_product(width_px, ceil_pixels(sheet.used_length, dpi_y)));
    }
  }
  return estimate_rip_job_weight(true, sheet_count, pixels);
}

void configure_runtime_rip_job_coordinator_callbacks(ProductQtRuntimeService& service) {
  ProductQtRuntimeService* s = &service;
  RuntimeRipJobCoordinator::Callbacks callbacks;
  // The check's own running state is its session's; the window only needs
  // to see it at once.
  callbacks.on_pre_rip_guard_started = [s] {
    s->state.set_status("Pre-RIP policy check running...");
    dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
  };
  callbacks.on_pre_rip_guard_result = [s](const PreRipPolicyGuardResult& verdict) {
    apply_pre_rip_guard_snapshot_state(*s, verdict);
  };
  callbacks.on_pre_rip_guard_blocked = [s](std::uint64_t window, const PreRipPolicyGuardResult& verdict) {
    on_pre_rip_guard_blocked(*s, window, verdict);
  };
  callbacks.on_pre_rip_update_check_unavailable = [s](const PreRipPolicyGuardResult& verdict) {
    const std::string& error = verdict.update_guard.check.error;
    s->state.append_log_line("[WARN] Update check unavailable: " + (error.empty() ? std::string("unknown error") : error));
  };
  callbacks.prepare_guarded_batch = [s](std::vector<RuntimeRipJobRequest>& requests) {
    return prepare_runtime_rip_requests(*s, requests);
  };
  callbacks.batch_queued = [s](bool more_waiting) {
    ++s->state.queue_revision;
    refresh_outputs_available(*s);
    s->state.set_status(more_waiting ? "RIP jobs queued." : "RIP job queued.");
    dtf::qtui::NotifyQtMainWindowSnapshotChangedNow();
  };
  callbacks.estimate_weight = runtime_rip_job_weight;
  callbacks.is_heavier = [](const RipJobWeightEstimate& a, const RipJobWeightEstimate& b) {
    return a.weight > b.weight || (a.weight == b.weight && a.pixel_count > b.pixel_count);
  };
  callbacks.max_concurrent_jobs = [s](const RipJobWeightEstimate& heaviest) {
    return std::max<std::uint32_t>(1, rip_max_concurrent_jobs(detect_rip_hardware_profile(), heaviest,
                                                              read_rip_resource_env(),
                                                              s->config.settings.rip_performance));
  };
  callbacks.job_queued = [s](const RuntimeRipJobRequest& request) { on_job_queued(*s, request); };
  callbacks.job_starting = [s](const RuntimeRipJobRequest& request) { on_job_starting(*s, request); };
  callbacks.launch_worker = [s](RuntimeRipJobRequest request, WorkerState worker) {
    return launch(*s, std::move(request), std::move(worker));
  };
  callbacks.job_started = [s](const std::string& title) {
    s->state.set_status("Ripping " + title + "...");
    ++s->state.queue_revision;
  };
  callbacks.waiting_for_worker = [s](std::uint64_t running, std::uint32_t limit) {
    s->state.set_status("RIP queue waiting for available worker (" + std::to_string(running) + "/" +
                        std::to_string(limit) + " running).");
  };
  callbacks.progress_row_state = [s](const std::string& queue_id) { return progress_row_state(*s, queue_id); };
  callbacks.progress_changed = [s](const std::string& queue_id, const std::string& title,
                                   const ProgressSnapshot& snapshot, bool log) {
    on_progress(*s, queue_id, title, snapshot, log);
  };
  callbacks.job_completed = [s](RuntimeRipJobCompletion completion) { on_job_completed(*s, std::move(completion)); };
  callbacks.queue_changed = [s] {
    ++s->state.queue_revision;
    refresh_outputs_available(*s);
  };
  callbacks.pending_job_cancelled = [s](const RuntimeRipJobRequest& request) { on_pending_job_cancelled(*s, request); };
  callbacks.running_job_cancel_requested = [s](const std::string& queue_id, bool clear_selected) {
    on_cancel_requested(*s, queue_id, clear_selected);
  };
  callbacks.cancellations_requested = [s](std::uint32_t count) {
    s->state.set_status(count < 2 ? "Cancelling RIP..." : "Cancelling selected RIP jobs...");
    ++s->state.queue_revision;
  };
  callbacks.launch_failed = [s](const RuntimeRipJobRequest& request, const std::string& reason) {
    on_launch_failed(*s, request, reason);
  };
  service.rip.coordinator.callbacks = std::move(callbacks);
}

}  // namespace dtf::gui::runtime
