#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "core/foundation/sha256.h"
#include "rip/board_file/hoson_writer_io.h"
#include "rip/common/drop_map.h"
#include "rip/common/rip_cancelled_error.h"
#include "rip/driver/pre_rip_upscale.h"
#include "rip/driver/stream_memory_plan.h"
#include "runtime/rip/output_staging.h"
#include "runtime/rip/rip_worker.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The worker's four shared handles, as the coordinator makes them.
struct Handles {
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<std::int32_t>> progress = std::make_shared<std::atomic<std::int32_t>>(0);
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::string> message = std::make_shared<std::string>("Starting RIP...");
  std::string text() const {
    std::lock_guard lock(*mutex);
    return *message;
  }
};

// The worker driven through fake pipelines that write small files into the
// staging folder the worker hands them, as the real writers do.
class RipWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(out());
    art = (dir.path() / "art.png").string();
    testing::write_file(art, "art");
    steps.telemetry = [this](const std::string& line) { telemetry.push_back(line); };
    steps.memory_snapshot = [] {
      SystemMemorySnapshot snapshot;
      snapshot.physical_total_bytes = 1ull << 33;
      snapshot.observation_source = "test";
      return snapshot;
    };
    steps.inspect_pdf_white = [](const std::string&, std::uint32_t) { return PdfSpotWhiteSupport{}; };
    steps.sheets = [this](const std::vector<Sheet>& sheets, const std::string& base, const RipSettings&,
                          const IccSettings&, const PipelineCallbacks& callbacks, const JobSettings*, float,
                          const std::string& extension, bool) {
      base_seen = base;
      if (during_pipeline) during_pipeline(callbacks);
      std::vector<std::string> paths =
          sheet_output_paths(base, extension.empty() ? ".prt" : extension, sheets.size());
      for (const std::string& path : paths) testing::write_file(path, "print " + fs::path(path).filename().string());
      if (after_write) after_write(callbacks);
      return paths;
    };
    steps.single_file = [this](const std::string&, const std::string& output, const RipSettings&, const IccSettings&,
                               float, float, const PipelineCallbacks& callbacks, const JobSettings*, float,
                               const std::optional<SourceCropRect>&) {
      if (during_pipeline) during_pipeline(callbacks);
      testing::write_file(output, "single");
      if (after_write) after_write(callbacks);
      return output;
    };
  }

  fs::path out() const { return dir.path() / "out"; }

  RuntimeRipJobRequest sheet_request(std::size_t sheet_count) const {
    RuntimeRipJobRequest request;
    request.job_id = 7;
    request.queue_id = "queue:7";
    request.row_id = "nest:1";
    request.title = "Gang";
    request.single_output = false;
    for (std::size_t i = 0; i < sheet_count; ++i) {
      Sheet sheet;
      PlacedItem item;
      item.source_path = art;
      item.width_in = item.height_in = 1.0f;
      sheet.items.push_back(item);
      sheet.used_length = 1.0f;
      request.sheets.push_back(sheet);
    }
    request.output_base_path = (out() / "Gang").string();
    request.output_extension = ".prt";
    request.sheet_width_in = 22.0f;
    return request;
  }

  RuntimeRipJobCompletion run(RuntimeRipJobRequest request) {
    return run_runtime_rip_worker(std::move(request), handles.cancel, handles.progress, handles.mutex, handles.message,
                                  steps);
  }

  std::vector<std::string> out_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  bool telemetry_has(const std::string& text) const {
    return std::any_of(telemetry.begin(), telemetry.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

  testing::TempDir dir;
  std::string art;
  Handles handles;
  RuntimeRipWorkerSteps steps;
  std::vector<std::string> telemetry;
  std::string base_seen;
  std::function<void(const PipelineCallbacks&)> during_pipeline;
  std::function<void(const PipelineCallbacks&)> after_write;
};

TEST_F(RipWorker, SheetOutputNamesFollowTheSheetCount) {
  const std::string base = (out() / "Gang").string();
  EXPECT_EQ(rip_job_output_paths(sheet_request(1)), std::vector<std::string>{base + ".prt"});
  EXPECT_EQ(rip_job_output_paths(sheet_request(2)), (std::vector<std::string>{base + "_S1.prt", base + "_S2.prt"}));
  EXPECT_EQ(rip_job_output_paths(sheet_request(0)), std::vector<std::string>{base + ".prt"});
  RuntimeRipJobRequest no_base = sheet_request(2);
  no_base.output_base_path.clear();
  EXPECT_TRUE(rip_job_output_paths(no_base).empty());
  RuntimeRipJobRequest device_extension = sheet_request(1);
  device_extension.output_extension.clear();
  device_extension.job_settings.device.head = PrintHead::Q1900;
  EXPECT_EQ(rip_job_output_paths(device_extension), std::vector<std::string>{base + ".prn"});
  RuntimeRipJobRequest bare = sheet_request(1);
  bare.output_extension = " prn";
  EXPECT_EQ(rip_job_output_paths(bare), std::vector<std::string>{base + ".prn"});
}

TEST_F(RipWorker, PublishesEverySheetAndSummarisesTheOutputs) {
  const RuntimeRipJobCompletion done = run(sheet_request(3));
  ASSERT_TRUE(done.succeeded) << done.message;
  EXPECT_FALSE(done.cancelled);
  EXPECT_EQ(done.outputs, (std::vector<std::string>{(out() / "Gang_S1.prt").string(), (out() / "Gang_S2.prt").string(),
                                                     (out() / "Gang_S3.prt").string()}));
  EXPECT_EQ(done.ready_message, (out() / "Gang_S1.prt").string() + " and 2 more file(s)");
  EXPECT_EQ(handles.progress->load(), 100);
  EXPECT_EQ(handles.text(), done.ready_message);
  EXPECT_EQ(out_entries(), (std::vector<std::string>{"Gang_S1.prt", "Gang_S2.prt", "Gang_S3.prt"}));
  EXPECT_EQ(fs::path(base_seen).parent_path().filename().string().rfind(".zuvra-job-", 0), 0u)
      << "the pipeline writes into the staging folder";
  EXPECT_TRUE(done.failure_context.empty());
  EXPECT_EQ(done.ready_state, dtf::qtui::QueueRowStateKind::ready);
  EXPECT_EQ(done.row_id, "nest:1");
  EXPECT_EQ(done.queue_id, "queue:7");
  EXPECT_TRUE(telemetry_has("event=rip_worker_pipeline_start job=7 mode=sheet sheets=3 title=Gang"));
  EXPECT_TRUE(telemetry_has("event=rip_worker_pipeline_done job=7 mode=sheet ms="));
  EXPECT_TRUE(telemetry_has("event=rip_worker_done job=7 ok=1 total_ms="));
  EXPECT_TRUE(telemetry_has(" outputs=3 bytes="));
}

// A cancel that arrives after the RIP finished still wins: nothing is
// published and the job reports the cancellation.
TEST_F(RipWorker, CancelAfterThePipelinePublishesNothing) {
  after_write = [this](const PipelineCallbacks&) { handles.cancel->store(true); };
  const RuntimeRipJobCompletion done = run(sheet_request(2));
  EXPECT_TRUE(done.cancelled);
  EXPECT_FALSE(done.succeeded);
  EXPECT_TRUE(done.outputs.empty());
  EXPECT_EQ(done.message, "RIP cancelled");
  EXPECT_TRUE(done.failure_context.empty());
  EXPECT_EQ(handles.text(), "RIP cancelled.");
  EXPECT_EQ(handles.progress->load(), 0);
  EXPECT_TRUE(out_entries().empty()) << "no output and no staging folder may stay";
  EXPECT_TRUE(telemetry_has("event=rip_worker_done job=7 ok=0 cancelled=1 total_ms="));
}

TEST_F(RipWorker, CancelDuringThePipelineRemovesThePartialOutput) {
  steps.sheets = [](const std::vector<Sheet>&, const std::string& base, const RipSettings&, const IccSettings&,
                    const PipelineCallbacks& callbacks, const JobSettings*, float, const std::string&,
                    bool) -> std::vector<std::string> {
    testing::write_file(base + "_S1.prt", "half a sheet");
    if (callbacks.cancel_requested()) throw RipCancelledError("RIP cancelled");
    return {};
  };
  handles.cancel->store(true);
  const RuntimeRipJobCompletion done = run(sheet_request(2));
  EXPECT_TRUE(done.cancelled);
  EXPECT_TRUE(out_entries().empty());
}

TEST_F(RipWorker, TcpJobsAreNeverFileExports) {
  RuntimeRipJobRequest request = sheet_request(1);
  request.rip_settings.output_file_extension_mode = "png";
  request.output_extension = ".png";
  const RuntimeRipJobCompletion export_done = run(request);
  EXPECT_TRUE(export_done.file_export);
  EXPECT_FALSE(export_done.sendable);
  EXPECT_FALSE(export_done.auto_send);

  fs::remove_all(out());
  fs::create_directories(out());
  request.send_over_tcp = true;
  request.rip_settings.output_tcp_auto_send = false;
  const RuntimeRipJobCompletion tcp = run(request);
  ASSERT_TRUE(tcp.succeeded) << tcp.message;
  EXPECT_FALSE(tcp.file_export);
  EXPECT_TRUE(tcp.sendable);
  EXPECT_FALSE(tcp.auto_send);
  EXPECT_FALSE(tcp.save_to_folder);
  EXPECT_FALSE(tcp.tavik_job.has_value());
  EXPECT_TRUE(tcp.prn_checksums.empty());
}

TEST_F(RipWorker, VendorPrinterDeliveryCarriesJobAndChecksums) {
  RuntimeRipJobRequest request = sheet_request(2);
  request.tavik_output = true;
  request.ready_store_output = true;
  request.job_settings.sheet_width_in = 17.0f;
  const RuntimeRipJobCompletion done = run(request);
  ASSERT_TRUE(done.succeeded) << done.message;
  ASSERT_TRUE(done.tavik_job.has_value());
  EXPECT_FLOAT_EQ(done.tavik_job->sheet_width_in, 17.0f);
  ASSERT_EQ(done.prn_checksums.size(), 2u);
  EXPECT_EQ(done.prn_checksums[1], sha256_hex(testing::read_file(done.outputs[1])));
  EXPECT_TRUE(done.sendable);
  EXPECT_EQ(done.auto_send, request.rip_settings.output_tavik_auto_send);
}

TEST_F(RipWorker, ProgressTelemetryIsThrottledToBuckets) {
  during_pipeline = [](const PipelineCallbacks& callbacks) {
    for (const float percent : {3.0f, 7.0f, 12.0f, 91.0f, 92.0f}) callbacks.progress(ProgressInfo{1, 4, percent, ""});
    callbacks.progress(ProgressInfo{2, 4, 92.4f, "Writing strip"});
    callbacks.progress(ProgressInfo{2, 4, 92.4f, "Writing strip"});
    callbacks.progress(ProgressInfo{3, 4, 92.4f, "Writing tail"});
  };
  run(sheet_request(1));
  std::vector<std::string> progress;
  for (const std::string& line : telemetry) {
    if (line.rfind("event=rip_worker_progress", 0) == 0) progress.push_back(line.substr(line.find(" pct=")));
  }
  EXPECT_EQ(progress, (std::vector<std::string>{" pct=3 op=Ripping...", " pct=12 op=Ripping...", " pct=91 op=Ripping...",
                                                " pct=92 op=Ripping...", " pct=92 op=Writing strip",
                                                " pct=92 op=Writing tail"}));
}

struct FailureCase {
  const char* name;
  std::function<void()> raise;
  std::string detail;
  const char* kind;
  const char* telemetry;
};

class RipWorkerFailures : public RipWorker, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RipWorkerFailures, BecomeFailedCompletionsWithTheirDiagnostics) {
  const FailureCase& failure = GetParam();
  during_pipeline = [&](const PipelineCallbacks& callbacks) {
    callbacks.progress(ProgressInfo{3, 10, 30.0f, "Streaming strip 3/10"});
    failure.raise();
  };
  const RuntimeRipJobCompletion done = run(sheet_request(2));
  EXPECT_FALSE(done.succeeded);
  EXPECT_FALSE(done.cancelled);
  EXPECT_FALSE(done.message.empty());
  EXPECT_EQ(done.detail, failure.detail);
  EXPECT_EQ(handles.text(), failure.detail.empty() ? "RIP failed." : failure.detail);
  EXPECT_EQ(handles.progress->load(), 0);
  EXPECT_TRUE(out_entries().empty());
  EXPECT_TRUE(telemetry_has(failure.telemetry)) << ::testing::PrintToString(telemetry);
  const Json context = Json::parse(done.failure_context);
  EXPECT_EQ(context["schema"], "zuvra.rip.failure_context.v1");
  EXPECT_EQ(context["worker_phase"], "pipeline");
  EXPECT_EQ(context["failure_kind"], failure.kind);
  EXPECT_EQ(context["progress_percent"], 30);
  EXPECT_EQ(context["strips_done"], 3);
  EXPECT_EQ(context["strips_total"], 10);
  EXPECT_EQ(context["failure_memory"]["status"], "observed");
  EXPECT_EQ(context["job_id"], 7);
}

RipAllocationContext strip_allocation() {
  RipAllocationContext context;
  context.stage = "strip_buffers";
  context.buffer = "colour";
  context.requested_buffer_bytes = 1u << 30;
  return context;
}

StreamRipMemoryPlanningError refused_plan() {
  RipWorkingMemoryObservation observation;
  observation.minimum_required_bytes = 5000;
  StreamRipMemoryPlanRequest request;
  request.channels = 5;
  return StreamRipMemoryPlanningError("StreamRip streaming memory cap exceeded even at a one-row strip", observation,
                                      request, 5000, StreamRipMemorySheetIdentity{1, 4});
}

const std::string kMemory =
    "RIP stopped because the job exhausted available memory. ZUVRA already reduced streaming memory automatically; "
    "close other memory-heavy applications or split the job, then retry.";

INSTANTIATE_TEST_SUITE_P(
    Exceptions, RipWorkerFailures,
    ::testing::Values(
        FailureCase{"allocation", [] { throw RipAllocationFailure(strip_allocation()); }, kMemory, "std_bad_alloc",
                    "ok=0 cancelled=0 category=memory_exhausted mode=sheet sheets=2 print_mode="},
        FailureCase{"disk_full", [] { throw HosonWriterInsufficientSpaceError("ENOSPC"); },
                    "Not enough disk space to save the RIP output. Free space on the output disk and retry.",
                    "other_exception", "category=disk_full total_ms="},
        FailureCase{"output_gone", [] { throw HosonWriterIoError("EIO"); },
                    "Could not save the RIP output because the destination folder or drive became unavailable. Check "
                    "the output path or network connection and retry.",
                    "other_exception", "category=output_io_unavailable total_ms="},
        FailureCase{"memory_plan", [] { throw refused_plan(); }, "", "memory_plan_refused",
                    "error=StreamRip streaming memory cap exceeded"},
        FailureCase{"pdf_white", [] { throw PdfWhitePreparationError("Cannot prepare the White layer for 'a.pdf'"); },
                    "Cannot prepare the White layer for 'a.pdf'", "other_exception", "ok=0 cancelled=0 total_ms="},
        FailureCase{"plain", [] { throw std::runtime_error("decoder said no"); }, "", "other_exception",
                    "error=decoder said no"},
        FailureCase{"unknown", [] { throw 42; }, "", "other_exception", "error=unknown RIP error"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(RipWorker, FailureDocumentKeepsTheAllocationAndTheRefusedPlan) {
  during_pipeline = [](const PipelineCallbacks&) { throw RipAllocationFailure(strip_allocation()); };
  Json context = Json::parse(run(sheet_request(1)).failure_context);
  EXPECT_EQ(context["failing_allocation"]["stage"], "strip_buffers");
  EXPECT_EQ(context["failing_allocation"]["requested_buffer_bytes"], 1u << 30);

  during_pipeline = [](const PipelineCallbacks&) { throw refused_plan(); };
  context = Json::parse(run(sheet_request(1)).failure_context);
  EXPECT_EQ(context["memory_budget"]["minimum_required_bytes"], 5000);
  EXPECT_EQ(context["memory_plan_request"]["channel_count"], 5);
  EXPECT_EQ(context["memory_plan_request"]["failing_sheet_items"], 4);
}

TEST_F(RipWorker, AMissingSourceIsNamedInsteadOfTheRawError) {
  RuntimeRipJobRequest request = sheet_request(2);
  request.sheets[1].items[0].source_path = (dir.path() / "deleted.png").string();
  during_pipeline = [](const PipelineCallbacks&) { throw PdfWhitePreparationError("White layer trouble"); };
  const RuntimeRipJobCompletion done = run(request);
  EXPECT_EQ(done.detail,
            "A source file used by this RIP job is no longer available. Restore the file or add it again, then retry.");
  EXPECT_EQ(done.message, "White layer trouble");
}

TEST_F(RipWorker, OutputProfileRejectionFailsInPreflight) {
  RuntimeRipJobRequest request = sheet_request(1);
  request.job_settings.icc.enabled = true;
  request.job_settings.icc.output_profile = " ";
  bool ripped = false;
  during_pipeline = [&](const PipelineCallbacks&) { ripped = true; };
  const RuntimeRipJobCompletion done = run(request);
  EXPECT_FALSE(ripped);
  EXPECT_FALSE(done.succeeded);
  EXPECT_EQ(done.message.rfind("RIP was not started because ICC is enabled", 0), 0u) << done.message;
  EXPECT_TRUE(done.detail.empty());
  EXPECT_EQ(handles.text(), "RIP failed.");
  EXPECT_EQ(Json::parse(done.failure_context)["worker_phase"], "preflight");
}

TEST_F(RipWorker, PublicationNeverReplacesAnExistingOutput) {
  testing::write_file(out() / "Gang_S2.prt", "earlier job");
  const RuntimeRipJobCompletion done = run(sheet_request(2));
  EXPECT_FALSE(done.succeeded);
  EXPECT_EQ(done.detail,
            "The RIP result could not be fully saved. Existing files were preserved. Check the output folder and the "
            "log details before retrying; the job was not queued for printing.");
  EXPECT_EQ(testing::read_file(out() / "Gang_S2.prt"), "earlier job");
  EXPECT_EQ(out_entries(), (std::vector<std::string>{"Gang_S1.prt", "Gang_S2.prt"}));
  EXPECT_EQ(Json::parse(done.failure_context)["worker_phase"], "output_publish");
}

TEST_F(RipWorker, AJobWithoutSheetsFailsAtPublication) {
  const RuntimeRipJobCompletion done = run(sheet_request(0));
  EXPECT_FALSE(done.succeeded);
  EXPECT_EQ(done.message, "RIP did not generate every expected output file.");
  EXPECT_TRUE(out_entries().empty());
}

// A failed optional upscale hands the request back for the operator's
// choice only when the sender allowed it and the job was not cancelled.
TEST_F(RipWorker, FailedOptionalUpscaleHandsTheRequestBackWhenAllowed) {
  during_pipeline = [](const PipelineCallbacks&) {
    throw OptionalPreRipUpscaleError("AI upscaling failed: no device", "/art/low.png", true, true);
  };
  RuntimeRipJobRequest request = sheet_request(1);
  request.optional_upscale_choice_allowed = true;
  const RuntimeRipJobCompletion retry = run(request);
  ASSERT_TRUE(retry.retry_request.has_value());
  EXPECT_EQ(retry.retry_request->queue_id, "queue:7");
  EXPECT_EQ(retry.optional_failure_key, "/art/low.png");
  EXPECT_TRUE(retry.alpha_option_dropped);
  EXPECT_EQ(retry.failure_kind, 1);
  EXPECT_EQ(retry.message, "AI upscaling failed: no device");
  EXPECT_EQ(Json::parse(retry.failure_context)["failure_kind"], "optional_pre_rip_upscale_failed");

  request.optional_upscale_choice_allowed = false;
  const RuntimeRipJobCompletion failed = run(request);
  EXPECT_FALSE(failed.retry_request.has_value());
  EXPECT_TRUE(failed.optional_failure_key.empty());
  EXPECT_EQ(failed.failure_kind, 1);
  EXPECT_EQ(handles.text(), "RIP failed.");

  request.optional_upscale_choice_allowed = true;
  handles.cancel->store(true);
  EXPECT_FALSE(run(request).retry_request.has_value());
}

TEST_F(RipWorker, MemoryObservationOutcomesAreNamed) {
  during_pipeline = [](const PipelineCallbacks&) { throw std::runtime_error("x"); };
  steps.memory_snapshot = []() -> SystemMemorySnapshot { throw std::bad_alloc(); };
  Json memory = Json::parse(run(sheet_request(1)).failure_context)["failure_memory"];
  EXPECT_EQ(memory["status"], "memory_observation_allocation_failed");
  EXPECT_EQ(memory.size(), 3u);
  steps.memory_snapshot = []() -> SystemMemorySnapshot { throw std::runtime_error("no /proc"); };
  memory = Json::parse(run(sheet_request(1)).failure_context)["failure_memory"];
  EXPECT_EQ(memory["status"], "native_observation_unavailable");
}

TEST_F(RipWorker, RunsWithoutAnySharedHandle) {
  RuntimeRipJobRequest request;
  request.single_output = true;
  request.source_path = art;
  request.output_path = (out() / "art.prt").string();
  const RuntimeRipJobCompletion done = run_runtime_rip_worker(request, nullptr, nullptr, nullptr, nullptr, steps);
  ASSERT_TRUE(done.succeeded) << done.message;
  EXPECT_EQ(done.outputs, std::vector<std::string>{request.output_path});
  EXPECT_EQ(done.ready_message, request.output_path);
  EXPECT_EQ(testing::read_file(request.output_path), "single");
}

}  // namespace
}  // namespace dtf::gui::runtime
