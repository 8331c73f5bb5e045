#include "runtime/rip/rip_worker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/concurrency/thread_priority.h"
#include "platform/files/source_file_version.h"
#include "rip/board_file/hoson_writer_io.h"
#include "rip/common/rip_cancelled_error.h"
#include "rip/driver/pre_rip_upscale.h"
#include "rip/driver/rip_hardware_profile.h"
#include "rip/driver/rip_job_config.h"
#include "runtime/outputs/output_paths.h"
#include "runtime/rip/output_staging.h"
#include "runtime/rip/rip_failure_context.h"
#include "runtime/workspace/disk_cache_ownership.h"
#include "runtime/workspace/perf_telemetry.h"
#include "settings/document/settings_tokens.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::gui::runtime {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kMemoryExhaustedMessage =
    "RIP stopped because the job exhausted available memory. ZUVRA already reduced streaming memory automatically; "
    "close other memory-heavy applications or split the job, then retry.";
constexpr const char* kPublicationFailedMessage =
    "The RIP result could not be fully saved. Existing files were preserved. Check the output folder and the log "
    "details before retrying; the job was not queued for printing.";
constexpr const char* kMissingSourceMessage =
    "A source file used by this RIP job is no longer available. Restore the file or add it again, then retry.";

std::uint64_t ms_since(Clock::time_point start) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
  return ns > 0 ? static_cast<std::uint64_t>(ns) / 1000000u : 0u;
}

const char* flag(bool value) { return value ? "1" : "0"; }

// Rounded to the nearest integer and kept within 0..100; not finite is 0.
std::int32_t percent_of(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int32_t>(std::clamp(std::round(value), 0.0, 100.0));
}

// The SHA-256 of a published vendor-printer file, read from the version of
// the file captured now, so that the checksum belongs to exactly the bytes
// the version token names.
std::string vendor_prn_sha256(const std::string& path) {
  SourceFileVersion version;
  std::string reason;
  if (!capture_source_file_version(path, version, &reason)) {
    throw std::runtime_error("Cannot verify generated Tavik PRN: " + reason);
  }
  const std::string marker = ":sha256:";
  const std::size_t at = version.token.rfind(marker);
  if (at == std::string::npos) throw std::runtime_error("Cannot verify generated Tavik PRN: no content digest");
  return version.token.substr(at + marker.size());
}

// What the worker shares with the GUI thread; every handle may be empty.
struct SharedReports {
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<std::atomic<std::int32_t>> progress;
  std::shared_ptr<std::mutex> mutex;
  std::shared_ptr<std::string> message;

  bool cancel_requested() const { return cancel && cancel->load(std::memory_order_acquire); }

  void set_status(double percent, const std::string& text) const {
    if (progress) progress->store(percent_of(percent), std::memory_order_release);
    if (mutex && message) {
      std::lock_guard lock(*mutex);
      *message = text;
    }
  }
};

// Private to one run; the pipeline calls the progress hook one call at a
// time, and the worker reads the record only after the pipeline returned.
struct ProgressRecord {
  std::int32_t last_percent = -1;
  std::int32_t strips_done = -1;
  std::int32_t strips_total = -1;
  std::int32_t last_logged_bucket = -1;
  std::string last_logged_op;
};

// Facts about the failure that the diagnostic document needs.
struct FailureFacts {
  const char* kind = "other_exception";
  std::optional<RipAllocationContext> allocation;
  std::optional<RipWorkingMemoryObservation> observation;
  std::optional<StreamRipMemoryPlanRequest> plan_request;
  std::optional<RipMemoryPlanRefusal> refusal;
};

class WorkerRun {
 public:
  WorkerRun(RuntimeRipJobRequest request, SharedReports reports, const RuntimeRipWorkerSteps& steps)
      : request_(std::move(request)), reports_(std::move(reports)), steps_(steps) {}

  RuntimeRipJobCompletion run();

 private:
  void telemetry(const std::string& line) const {
    if (steps_.telemetry) steps_.telemetry(line);
  }
  std::string mode() const { return request_.single_output ? "single" : "sheet"; }
  std::size_t sheet_count_for_lines() const { return request_.single_output ? 1 : request_.sheets.size(); }
  const char* failed_status() const { return completion_.file_export ? "File export failed." : "RIP failed."; }

  void start_completion();
  void run_steps();
  void on_progress(const ProgressInfo& info);
  void finish_success(const std::vector<std::string>& outputs);
  void fail_cancelled(const std::exception& error);
  void fail_out_of_memory(const std::bad_alloc& error);
  void fail_with_category(const std::exception& error, const char* category, std::string detail);
  void fail_other(const std::exception& error);
  void fail_unknown();
  void attach_failure_context();

  RuntimeRipJobRequest request_;
  SharedReports reports_;
  const RuntimeRipWorkerSteps& steps_;
  RuntimeRipJobCompletion completion_;
  ProgressRecord progress_;
  FailureFacts failure_;
  const char* phase_ = "preflight";
  Clock::time_point started_ = Clock::now();
  std::optional<RipOutputStaging> staging_;
};

void WorkerRun::start_completion() {
  completion_.job_id = request_.job_id;
  completion_.queue_id = request_.queue_id;
  completion_.row_id = request_.row_id;
  completion_.title = request_.title;
  completion_.preview_sheets = request_.preview_sheets;
  completion_.deconflict_applied = request_.deconflict_applied;
  completion_.ready_state = dtf::qtui::QueueRowStateKind::ready;
  const bool handed_on = request_.send_over_tcp || request_.ready_store_output;
  completion_.file_export =
      !handed_on && raster_file_export_format(request_.rip_settings) != RasterFileExportFormat::none;
  completion_.sendable = request_.send_over_tcp ? true : request_.ready_store_output;
  completion_.save_to_folder = false;
  completion_.auto_send = (request_.send_over_tcp && request_.rip_settings.output_tcp_auto_send) ||
                          (request_.tavik_output && request_.ready_store_output &&
                           request_.rip_settings.output_tavik_auto_send);
}

void WorkerRun::on_progress(const ProgressInfo& info) {
  const std::string op =
      !info.message.empty() ? info.message : (completion_.file_export ? "Saving file..." : "Ripping...");
  reports_.set_status(info.percent, op);
  const std::int32_t p = percent_of(info.percent);
  progress_.last_percent = p;
  progress_.strips_done = info.current;
  progress_.strips_total = info.total;
  const std::int32_t bucket = p > 89 ? p : p / 10 * 10;
  const bool notable = op.find("Finalizing") != std::string::npos || op.find("Writing") != std::string::npos ||
                       op == "Done";
  if (bucket == progress_.last_logged_bucket && !(notable && op != progress_.last_logged_op)) return;
  progress_.last_logged_bucket = bucket;
  progress_.last_logged_op = op;
  telemetry("event=rip_worker_progress job=" + std::to_string(request_.job_id) +
            " elapsed_ms=" + std::to_string(ms_since(started_)) + " pct=" + std::to_string(p) + " op=" + op);
}

void WorkerRun::run_steps() {
  phase_ = "preflight";
  const std::string rejection = printer_output_profile_rejection(request_.rip_settings, request_.job_settings.icc);
  if (!rejection.empty()) throw std::runtime_error(rejection);

  phase_ = "pdf_white_validation";
  validate_original_pdf_white_sources(
      request_.pdf_sources, request_.job_settings, [this] { return reports_.cancel_requested(); },
      steps_.inspect_pdf_white, request_.white_separation_message);

  phase_ = "output_staging";
  staging_.emplace(rip_job_output_paths(request_));

  phase_ = "pipeline";
  PipelineCallbacks callbacks;
  callbacks.progress = [this](const ProgressInfo& info) { on_progress(info); };
  callbacks.cancel_requested = [this] { return reports_.cancel_requested(); };
  const Clock::time_point pipeline_started = Clock::now();
  telemetry("event=rip_worker_pipeline_start job=" + std::to_string(request_.job_id) + " mode=" + mode() +
            " sheets=" + std::to_string(sheet_count_for_lines()) + " title=" + request_.title);
  std::vector<std::string> outputs;
  if (request_.single_output) {
    reports_.set_status(0.0, completion_.file_export ? "Saving file..." : "Ripping file...");
    outputs.push_back(steps_.single_file(request_.source_path, staging_->stage_path(request_.output_path),
                                         request_.rip_settings, request_.job_settings.icc, request_.print_width_in,
                                         request_.print_height_in, callbacks, &request_.job_settings,
                                         request_.sheet_width_in, request_.source_crop));
  } else {
    reports_.set_status(0.0, completion_.file_export ? "Saving sheet layout..." : "Ripping sheet layout...");
    outputs = steps_.sheets(request_.sheets, staging_->stage_path(request_.output_base_path), request_.rip_settings,
                            request_.job_settings.icc, callbacks, &request_.job_settings,
                            std::max(request_.sheet_width_in, 0.01f), request_.output_extension, true);
  }
  telemetry("event=rip_worker_pipeline_done job=" + std::to_string(request_.job_id) + " mode=" + mode() +
            " ms=" + std::to_string(ms_since(pipeline_started)) + " outputs=" + std::to_string(outputs.size()) +
            " bytes=" + std::to_string(dtf::gui::total_file_size_bytes_best_effort(outputs)) +
            " title=" + request_.title);
  // A cancel that arrives after the RIP finished still wins: nothing is
  // published.
  if (reports_.cancel_requested()) throw RipCancelledError("RIP cancelled");

  phase_ = "output_publish";
  outputs = staging_->publish(outputs);
  if (request_.tavik_output && request_.ready_store_output) {
    completion_.tavik_job = request_.job_settings;
    for (const std::string& output : outputs) completion_.prn_checksums.push_back(vendor_prn_sha256(output));
  }
  finish_success(outputs);
}

void WorkerRun::finish_success(const std::vector<std::string>& outputs) {
  completion_.succeeded = true;
  completion_.outputs = outputs;
  if (outputs.empty()) {
    completion_.ready_message = completion_.file_export ? "File export completed." : "RIP output completed.";
  } else if (outputs.size() == 1) {
    completion_.ready_message = runtime_display_path(outputs.front());
  } else {
    completion_.ready_message =
        runtime_display_path(outputs.front()) + " and " + std::to_string(outputs.size() - 1) + " more file(s)";
  }
  reports_.set_status(100.0, completion_.ready_message);
  telemetry("event=rip_worker_done job=" + std::to_string(request_.job_id) +
            " ok=1 total_ms=" + std::to_string(ms_since(started_)) + " outputs=" + std::to_string(outputs.size()) +
            " bytes=" + std::to_string(dtf::gui::total_file_size_bytes_best_effort(outputs)) +
            " tcp=" + flag(request_.send_over_tcp) + " auto_send=" + flag(request_.rip_settings.output_tcp_auto_send) +
            " title=" + request_.title);
}

void WorkerRun::fail_cancelled(const std::exception& error) {
  completion_.message = error.what();
  completion_.cancelled = true;
  reports_.set_status(0.0, completion_.file_export ? "File export cancelled." : "RIP cancelled.");
  telemetry("event=rip_worker_done job=" + std::to_string(request_.job_id) + " ok=0 cancelled=1 total_ms=" +
            std::to_string(ms_since(started_)) + " error=" + completion_.message);
}

void WorkerRun::fail_out_of_memory(const std::bad_alloc& error) {
  completion_.message = error.what();
  completion_.detail = kMemoryExhaustedMessage;
  failure_.kind = "std_bad_alloc";
  if (const auto* allocation = dynamic_cast<const RipAllocationFailure*>(&error)) {
    failure_.allocation = allocation->context();
  }
  reports_.set_status(0.0, completion_.detail);
  const std::string& print_mode = request_.job_settings.print_mode.id;
  telemetry("event=rip_worker_done job=" + std::to_string(request_.job_id) +
            " ok=0 cancelled=0 category=memory_exhausted mode=" + mode() +
            " sheets=" + std::to_string(sheet_count_for_lines()) + " print_mode=" + print_mode +
            " progress_bucket=" + std::to_string(progress_.last_logged_bucket) +
            " stage=" + (progress_.last_logged_op.empty() ? std::string("pipeline_start") : progress_.last_logged_op) +
            " total_ms=" + std::to_string(ms_since(started_)) + " error=" + completion_.message);
}

void WorkerRun::fail_with_category(const std::exception& error, const char* category, std::string detail) {
  completion_.message = error.what();
  completion_.detail = std::move(detail);
  reports_.set_status(0.0, completion_.detail);
  telemetry("event=rip_worker_done job=" + std::to_string(request_.job_id) + " ok=0 cancelled=0 category=" +
            category + " total_ms=" + std::to_string(ms_since(started_)) + " error=" + completion_.message);
}

void WorkerRun::fail_other(const std::exception& error) {
  completion_.message = error.what();
  if (const auto* refused = dynamic_cast<const StreamRipMemoryPlanningError*>(&error)) {
    failure_.kind = "memory_plan_refused";
    failure_.observation = refused->observation;
    failure_.plan_request = refused->request;
    failure_.refusal = RipMemoryPlanRefusal{refused->minimum_peak_bytes, refused->sheet};
  }
  if (dynamic_cast<const PdfWhitePreparationError*>(&error) != nullptr) {
    completion_.detail = error.what();
  } else if (dynamic_cast<const RipOutputPublicationError*>(&error) != nullptr) {
    completion_.detail = kPublicationFailedMessage;
  }
  if (first_missing_rip_source_path(request_.source_path, request_.sheets)) {
    completion_.detail = kMissingSourceMessage;
  }
  if (const auto* upscale = dynamic_cast<const OptionalPreRipUpscaleError*>(&error);
      upscale != nullptr && completion_.detail.empty()) {
    completion_.failure_kind = upscale->gpu_pinned ? 1 : 0;
    if (request_.optional_upscale_choice_allowed && !reports_.cancel_requested()) {
      completion_.optional_failure_key = upscale->source_path;
      completion_.alpha_option_dropped = upscale->alpha_cleanup;
      failure_.kind = "optional_pre_rip_upscale_failed";
    }
  }
  reports_.set_status(0.0, completion_.detail.empty() ? std::string(failed_status()) : completion_.detail);
  telemetry("event=rip_worker_done job=" + std::to_string(request_.job_id) + " ok=0 cancelled=0 total_ms=" +
            std::to_string(ms_since(started_)) + " error=" + completion_.message);
}

void WorkerRun::fail_unknown() {
  completion_.message = completion_.file_export ? "unknown file export error" : "unknown RIP error";
  reports_.set_status(0.0, failed_status());
  telemetry("event=rip_worker_done job=" + std::to_string(request_.job_id) + " ok=0 cancelled=0 total_ms=" +
            std::to_string(ms_since(started_)) + " error=unknown RIP error");
}

// The memory is observed now, after the failure, so the document shows
// what was left when the job gave up.
void WorkerRun::attach_failure_context() {
  std::optional<SystemMemorySnapshot> memory;
  const char* memory_status = "not_attempted";
  try {
    memory = steps_.memory_snapshot ? steps_.memory_snapshot() : read_system_memory_snapshot();
    memory_status = "observed";
  } catch (const std::bad_alloc&) {
    memory_status = "memory_observation_allocation_failed";
  } catch (...) {
    memory_status = "native_observation_unavailable";
  }
  RipFailureDiagnosticInput input;
  input.job_settings = &request_.job_settings;
  input.sheets = &request_.sheets;
  input.original_white_sources = &request_.pdf_sources;
  input.job_id = request_.job_id;
  input.single_image = request_.single_output;
  input.tcp_output = request_.send_over_tcp;
  input.direct_spool = request_.ready_store_output;
  input.raster_file = completion_.file_export;
  input.single_source_path = &request_.source_path;
  input.print_width_in = request_.print_width_in;
  input.print_height_in = request_.print_height_in;
  input.sheet_width_in = request_.sheet_width_in;
  input.worker_phase = phase_;
  input.progress_percent = progress_.last_percent;
  input.elapsed_ms = ms_since(started_);
  input.failure_memory = memory ? &*memory : nullptr;
  input.memory_status = memory_status;
  input.failure_kind = failure_.kind;
  input.failing_allocation = failure_.allocation ? &*failure_.allocation : nullptr;
  input.strips_done = progress_.strips_done;
  input.strips_total = progress_.strips_total;
  input.working_memory = failure_.observation ? &*failure_.observation : nullptr;
  input.memory_plan_request = failure_.plan_request ? &*failure_.plan_request : nullptr;
  input.memory_plan_refusal = failure_.refusal ? &*failure_.refusal : nullptr;
  completion_.failure_context = rip_failure_diagnostic_context(input);
}

RuntimeRipJobCompletion WorkerRun::run() {
  const ScopedBackgroundThreadPriority background;
  const RipHardwareProfile profile = detect_rip_hardware_profile();
  if (profile.reserved_cores > 0) {
    telemetry("event=rip_live_print_resource_protection system_threads=" + std::to_string(profile.logical_cores) +
              " reserved_threads=" + std::to_string(profile.reserved_cores) +
              " rip_threads=" + std::to_string(profile.rip_cores));
  }
  start_completion();
  started_ = Clock::now();
  try {
    run_steps();
  } catch (const RipCancelledError& error) {
    fail_cancelled(error);
  } catch (const std::bad_alloc& error) {
    fail_out_of_memory(error);
  } catch (const HosonWriterInsufficientSpaceError& error) {
    fail_with_category(error, "disk_full",
                       completion_.file_export
                           ? "Not enough disk space to save the file. Free space on the output disk and retry."
                           : "Not enough disk space to save the RIP output. Free space on the output disk and retry.");
  } catch (const HosonWriterIoError& error) {
    fail_with_category(error, "output_io_unavailable",
                       completion_.file_export
                           ? "Could not save the file because the destination folder or drive became unavailable. "
                             "Check the output path or network connection and retry."
                           : "Could not save the RIP output because the destination folder or drive became "
                             "unavailable. Check the output path or network connection and retry.");
  } catch (const std::exception& error) {
    fail_other(error);
  } catch (...) {
    fail_unknown();
  }
  // The staging folder goes on every path: whatever was not published
  // leaves with it.
  staging_.reset();
  if (!completion_.succeeded && !completion_.cancelled) attach_failure_context();
  if (!completion_.optional_failure_key.empty()) completion_.retry_request = std::move(request_);
  return std::move(completion_);
}

}  // namespace

RuntimeRipWorkerSteps RuntimeRipWorkerSteps::defaults() {
  RuntimeRipWorkerSteps steps;
  steps.single_file = run_single_file_pipeline;
  steps.sheets = run_sheet_pipeline;
  steps.telemetry = append_runtime_perf_telemetry_line;
  steps.memory_snapshot = [] { return read_system_memory_snapshot(); };
  steps.inspect_pdf_white = inspect_pdf_spot_white_support;
  return steps;
}

RuntimeRipJobCompletion run_runtime_rip_worker(RuntimeRipJobRequest request,
                                               std::shared_ptr<std::atomic<bool>> cancel_requested,
                                               std::shared_ptr<std::atomic<std::int32_t>> progress_percent,
                                               std::shared_ptr<std::mutex> message_mutex,
                                               std::shared_ptr<std::string> message,
                                               const RuntimeRipWorkerSteps& steps) {
  SharedReports reports{std::move(cancel_requested), std::move(progress_percent), std::move(message_mutex),
                        std::move(message)};
  WorkerRun run(std::move(request), std::move(reports), steps);
  return run.run();
}

std::string rip_sheet_output_extension(const RuntimeRipJobRequest& request) {
  if (request.output_extension.empty()) return output_file_extension(request.job_settings.device);
  std::string cleaned;
  if (!normalize_custom_output_file_extension(request.output_extension, cleaned, nullptr)) {
    return request.output_extension;  // the pipeline refuses it with its own sentence
  }
  return "." + cleaned;
}

std::vector<std::string> rip_job_output_paths(const RuntimeRipJobRequest& request) {
  if (request.single_output) return {request.output_path};
  if (request.output_base_path.empty()) return {};
  return sheet_output_paths(request.output_base_path, rip_sheet_output_extension(request),
                            std::max<std::size_t>(request.sheets.size(), 1));
}

}  // namespace dtf::gui::runtime
