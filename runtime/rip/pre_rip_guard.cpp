// The pre-RIP check: the update policy on a thread of its own, the source
// snapshots staged there when the RIP may go ahead, and the GUI thread's
// poll that queues or drops the held requests.
#include "runtime/rip/pre_rip_guard.h"

#include <chrono>
#include <exception>
#include <memory>

#include "core/foundation/logger.h"
#include "imaging/formats/png/png_processed_colour.h"
#include "platform/files/working_folder.h"
#include "runtime/host/platform_services.h"
#include "runtime/rip/send_to_rip.h"
#include "runtime/rip/source_snapshot_store.h"
#include "runtime/service/command_results.h"
#include "runtime/service/poll_loop.h"
#include "runtime/service/product_qt_runtime_service_internal.h"

namespace dtf {

std::string format_pre_rip_guard_log_line(const PreRipPolicyGuardResult& result) {
  std::string line = result.allow_rip ? "Pre-RIP guard allowed RIP" : "Pre-RIP guard blocked RIP";
  if (!result.reason.empty()) line += " [" + result.reason + "]";
  if (!result.message.empty()) line += ": " + result.message;
  if (!result.detail.empty() && result.detail != result.message) line += " (" + result.detail + ")";
  return line;
}

}  // namespace dtf

namespace dtf::gui::runtime {

namespace {

constexpr const char* kNoMandatoryUpdate = "No mandatory update is required before RIP.";

std::int64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - since).count() /
         1000000;
}

// An exception out of the check must not reach the GUI thread's poll: the
// RIP is refused with the reason instead.
PreRipPolicyGuardResult refusal_from_exception(const std::string& what) {
  PreRipPolicyGuardResult verdict;
  verdict.allow_rip = false;
  verdict.block_kind = 0;
  verdict.reason = "pre_rip_check_failed";
  verdict.message = "The pre-RIP check failed: " + (what.empty() ? std::string("unknown error") : what);
  return verdict;
}

}  // namespace

bool ProductGuiPreRipGuardSession::start(std::uint64_t window_handle, std::function<PreRipPolicyGuardResult()> task) {
  if (in_progress()) return true;
  if (future_.valid()) future_.get();
  window_handle_ = window_handle;
  future_ = std::async(std::launch::async, [task = std::move(task)]() {
    try {
      return task();
    } catch (const std::exception& e) {
      return refusal_from_exception(e.what());
    } catch (...) {
      return refusal_from_exception({});
    }
  });
  return false;
}

std::optional<std::pair<std::uint64_t, PreRipPolicyGuardResult>> ProductGuiPreRipGuardSession::poll() {
  if (!finished()) return std::nullopt;
  std::pair<std::uint64_t, PreRipPolicyGuardResult> out{window_handle_, future_.get()};
  window_handle_ = 0;
  return out;
}

bool ProductGuiPreRipGuardSession::in_progress() const {
  return future_.valid() && future_.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

bool ProductGuiPreRipGuardSession::finished() const {
  return future_.valid() && future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void ProductGuiPreRipGuardSession::wait() {
  if (future_.valid()) future_.get();
  window_handle_ = 0;
}

PreRipPolicyGuardResult evaluate_runtime_pre_rip_guard_blocking(ProductQtRuntimeService& service,
                                                                UiLanguage language) {
  Logger& log = Logger::instance();
  const auto start = std::chrono::steady_clock::now();
  log.log(LogCategory::updater, LogLevel::INFO, "Pre-RIP policy: update stage started.");
  const UpdateGuardResult guard = product_gui_platform_services().handles_app_update_checks()
                                      ? service.updates.session.evaluate_cached()
                                      : service.updates.session.refresh_guard_blocking();
  log.log(LogCategory::updater, LogLevel::INFO, "Pre-RIP policy: update stage finished; elapsed_ms=", elapsed_ms(start));
  PreRipPolicyGuardResult verdict;
  verdict.update_guard = guard;
  if (!guard.allowed || guard.state == 2) {
    verdict.allow_rip = false;
    verdict.block_kind = 3;
    verdict.reason = "mandatory_update_required";
    verdict.message = format_update_guard_headline(guard, language);
    verdict.detail = guard.message.empty() ? "A mandatory update is required before RIP." : guard.message;
  } else {
    verdict.allow_rip = true;
    verdict.block_kind = 0;
    verdict.reason = "allowed";
    verdict.message = "Pre-RIP policy guard passed.";
    if (guard.state == 3) {
      verdict.detail = guard.check.error.empty() ? "Update check unavailable." : guard.check.error;
    } else if (guard.state == 1) {
      verdict.detail = guard.message.empty() ? "Optional update available." : guard.message;
    } else {
      verdict.detail = kNoMandatoryUpdate;
    }
  }
  log.log(LogLevel::INFO, "Pre-RIP policy: completed; allow_rip=", verdict.allow_rip ? "true" : "false",
          " reason=", verdict.reason.empty() ? std::string("none") : verdict.reason, " elapsed_ms=", elapsed_ms(start));
  return verdict;
}

dtf::qtui::CommandResult start_runtime_pre_rip_guard_task(ProductQtRuntimeService& service,
                                                          std::vector<RuntimeRipJobRequest> requests,
                                                          const dtf::qtui::UiWindowContext& context,
                                                          std::map<std::string, std::string> source_versions) {
  // A verdict that finished but was not taken yet is applied first: its
  // requests would otherwise be dropped by the new check.
  if (service.send.pre_rip_guard.finished()) poll_runtime_pre_rip_guard_task(service);
  const UiLanguage language = runtime_effective_language(service);
  const std::vector<std::string> paths = runtime_rip_request_source_paths(requests);
  std::shared_ptr<ProductGuiRipSourceSnapshotBatch> batch;
  if (!paths.empty()) {
    ProductGuiRipSourceSnapshotBatch::Options options;
    options.approved_source_versions = std::move(source_versions);
    const std::filesystem::path root = product_gui_rip_source_snapshot_root(RipSettings::app_config_dir_name());
    if (root.empty() && !session_working_folder().empty()) {
      return runtime_command_failed(
          service,
          "Cannot stage input in the selected working folder. Reconnect the drive or change the selection in Settings.",
          "product_gui_runtime.working_folder_unavailable");
    }
    batch = std::make_shared<ProductGuiRipSourceSnapshotBatch>(root, paths, std::move(options));
    auto provenance = std::make_shared<PngColourProvenanceMap>();
    for (const std::string& path : paths) {
      if (auto found = find_processed_png_colour(path)) provenance->emplace(path, std::move(found));
    }
    for (RuntimeRipJobRequest& request : requests) {
      request.snapshot_batch = batch;
      if (!provenance->empty()) request.png_colour_provenance = provenance;
    }
  }
  if (requests.empty()) {
    return {dtf::qtui::kCommandFailed, "product_gui_runtime.pre_rip_guard_empty",
            "No RIP request is ready for preflight.", 0};
  }
  ProductQtRuntimeService* s = &service;
  auto task = [s, language, batch]() {
    PreRipPolicyGuardResult verdict = evaluate_runtime_pre_rip_guard_blocking(*s, language);
    if (verdict.allow_rip && batch) batch->stage();
    return verdict;
  };
  if (service.send.pre_rip_guard.start(context.window_id, std::move(task))) {
    return {dtf::qtui::kCommandFailed, "product_gui_runtime.pre_rip_guard_inflight",
            "Pre-RIP policy check is already running.", 0};
  }
  service.rip.coordinator.guard_batch = std::move(requests);
  if (service.rip.coordinator.callbacks.on_pre_rip_guard_started) {
    service.rip.coordinator.callbacks.on_pre_rip_guard_started();
  }
  return {dtf::qtui::kCommandOk, "product_gui_runtime.pre_rip_guard_started", "Pre-RIP policy check started.", 0};
}

void poll_runtime_pre_rip_guard_task(ProductQtRuntimeService& service) {
  auto taken = service.send.pre_rip_guard.poll();
  if (!taken) return;
  auto& [window, verdict] = *taken;
  RuntimeRipJobCoordinator& coordinator = service.rip.coordinator;
  std::vector<RuntimeRipJobRequest> requests = std::move(coordinator.guard_batch);
  coordinator.guard_batch.clear();
  const auto& callbacks = coordinator.callbacks;
  if (callbacks.on_pre_rip_guard_result) callbacks.on_pre_rip_guard_result(verdict);
  if (!verdict.allow_rip) {
    if (callbacks.on_pre_rip_guard_blocked) callbacks.on_pre_rip_guard_blocked(window, verdict);
    return;
  }
  if (verdict.update_guard.state == 3 && callbacks.on_pre_rip_update_check_unavailable) {
    callbacks.on_pre_rip_update_check_unavailable(verdict);
  }
  // Cancel RIP may have dropped every waiting request meanwhile.
  if (requests.empty()) return;
  if (callbacks.prepare_guarded_batch && !callbacks.prepare_guarded_batch(requests)) return;
  for (RuntimeRipJobRequest& request : requests) coordinator.enqueue(std::move(request));
  coordinator.drain();
  if (coordinator.callbacks.batch_queued) coordinator.callbacks.batch_queued(!coordinator.queue.empty());
}

bool runtime_pre_rip_guard_in_progress(const ProductQtRuntimeService& service) {
  return service.send.pre_rip_guard.in_progress();
}

std::uint32_t cancel_runtime_pre_rip_requests(ProductQtRuntimeService& service) {
  const auto count = static_cast<std::uint32_t>(service.rip.coordinator.guard_batch.size());
  service.rip.coordinator.guard_batch.clear();
  return count;
}

void shutdown_runtime_pre_rip_guard(ProductQtRuntimeService& service) {
  service.send.pre_rip_guard.wait();
  service.rip.coordinator.guard_batch.clear();
  if (service.rip.coordinator.callbacks.on_pre_rip_guard_reset) service.rip.coordinator.callbacks.on_pre_rip_guard_reset();
}

}  // namespace dtf::gui::runtime
