#pragma once

// One RIP job from its request to its completion, on the job's own thread:
// colour and White preconditions, staging, the single-file or sheet
// pipeline, publication under the final names, checksums for vendor-printer
// delivery. Every outcome (success, cancellation, failure) becomes a
// completion with a status text; failures also carry an operator message
// where one applies and the diagnostic document of the failure. Nothing the
// job's steps throw leaves the worker.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "rip/driver/memory_snapshot.h"
#include "rip/driver/sheet_pipeline.h"
#include "runtime/rip/rip_job_records.h"
#include "runtime/rip/rip_source_checks.h"

namespace dtf::gui::runtime {

// The services a worker run calls, replaceable so that tests can drive a
// job through every outcome without a real RIP. The defaults are the RIP
// pipelines, the runtime's telemetry log, the system's memory snapshot and
// the PDF White inspection.
struct RuntimeRipWorkerSteps {
  std::function<std::string(const std::string& source_path, const std::string& output_path,
                            const RipSettings& settings, const IccSettings& icc, float print_width_in,
                            float print_height_in, const PipelineCallbacks& callbacks, const JobSettings* job,
                            float sheet_width_in, const std::optional<SourceCropRect>& crop)>
      single_file;
  std::function<std::vector<std::string>(const std::vector<Sheet>& sheets, const std::string& output_base_path,
                                          const RipSettings& settings, const IccSettings& icc,
                                          const PipelineCallbacks& callbacks, const JobSettings* job,
                                          float sheet_width_in, const std::string& extension, bool final_flag)>
      sheets;
  std::function<void(const std::string& line)> telemetry;
  std::function<SystemMemorySnapshot()> memory_snapshot;
  PdfWhiteInspector inspect_pdf_white;

  static RuntimeRipWorkerSteps defaults();
};

// Runs the job. The four handles are the job's shared worker state (any of
// them may be empty: the matching report or check then does nothing, and an
// empty cancel flag reads "not cancelled").
RuntimeRipJobCompletion run_runtime_rip_worker(RuntimeRipJobRequest request,
                                               std::shared_ptr<std::atomic<bool>> cancel_requested,
                                               std::shared_ptr<std::atomic<std::int32_t>> progress_percent,
                                               std::shared_ptr<std::mutex> message_mutex,
                                               std::shared_ptr<std::string> message,
                                               const RuntimeRipWorkerSteps& steps = RuntimeRipWorkerSteps::defaults());

// The extension of a sheet job's outputs as the sheet pipeline writes them:
// the request's (trimmed, one leading dot) or the device's print-file
// extension when it has none.
std::string rip_sheet_output_extension(const RuntimeRipJobRequest& request);
// The final output paths of a job, in output order: the single file; none
// for a sheet job without a base path; otherwise one per sheet (at least
// one), named as the sheet pipeline names them.
std::vector<std::string> rip_job_output_paths(const RuntimeRipJobRequest& request);

}  // namespace dtf::gui::runtime
