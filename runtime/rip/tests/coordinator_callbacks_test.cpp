#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "rip/common/rip_cancelled_error.h"
#include "runtime/rip/tests/rip_service_test_support.h"
#include "services/diagnostics/breadcrumbs.h"

namespace dtf::gui::runtime {
namespace {

using testing_support::Gate;
using testing_support::RipServiceTest;
using dtf::qtui::QueueRowStateKind;

RuntimeRipJobRequest single_request(float width, float height, std::uint32_t dpi_x, std::uint32_t dpi_y) {
  RuntimeRipJobRequest request;
  request.single_output = true;
  request.print_width_in = width;
  request.print_height_in = height;
  request.job_settings.print_mode.x_dpi = dpi_x;
  request.job_settings.print_mode.y_dpi = dpi_y;
  return request;
}

RuntimeRipJobRequest nested_request(float sheet_width, std::vector<float> lengths) {
  RuntimeRipJobRequest request;
  request.single_output = false;
  request.sheet_width_in = sheet_width;
  request.job_settings.print_mode.x_dpi = 300;
  request.job_settings.print_mode.y_dpi = 300;
  for (const float length : lengths) {
    Sheet sheet;
    sheet.used_length = length;
    request.sheets.push_back(sheet);
  }
  return request;
}

TEST(RipJobWeight, PixelsFromPrintSizeOrSheetsAtTheJobsResolution) {
  RipJobWeightEstimate w = runtime_rip_job_weight(single_request(10.0f, 10.0f, 300, 300));
  EXPECT_EQ(w.pixel_count, 9000000u);
  EXPECT_EQ(w.sheet_count, 1u);
  EXPECT_TRUE(w.single_file);
  EXPECT_DOUBLE_EQ(w.weight, 1.0);
  EXPECT_EQ(runtime_rip_job_weight(single_request(10.0f, 10.0f, 0, 300)).pixel_count, 0u);
  EXPECT_EQ(runtime_rip_job_weight(single_request(std::nanf(""), 10.0f, 300, 300)).pixel_count, 0u);

  w = runtime_rip_job_weight(nested_request(22.0f, {}));
  EXPECT_EQ(w.sheet_count, 1u);
  EXPECT_EQ(w.pixel_count, 0u);
  EXPECT_TRUE(w.full_sheet);
  w = runtime_rip_job_weight(nested_request(10.0f, {10.0f, -1.0f, std::numeric_limits<float>::infinity(), 1.0f}));
  EXPECT_EQ(w.sheet_count, 4u);
  EXPECT_EQ(w.pixel_count, 3000u * 3000u + 3000u * 300u);
  EXPECT_EQ(runtime_rip_job_weight(nested_request(0.0f, {10.0f})).pixel_count, 0u);

  RuntimeRipJobRequest huge = nested_request(3.0e38f, {3.0e38f, 3.0e38f});
  EXPECT_EQ(runtime_rip_job_weight(huge).pixel_count, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(runtime_rip_job_weight(single_request(3.0e38f, 1.0f, 300, 300)).pixel_count,
            std::numeric_limits<std::uint64_t>::max());
}

// Fake steps: the pipeline waits at a gate, so the test decides when a job
// is inside the RIP and when it finishes.
class CoordinatorHooks : public RipServiceTest {
 protected:
  void SetUp() override {
    RipServiceTest::SetUp();
    RuntimeRipWorkerSteps& steps = service->rip.worker_steps;
    steps.telemetry = nullptr;
    steps.sheets = [this](const std::vector<Sheet>& sheets, const std::string& base, const RipSettings&,
                          const IccSettings&, const PipelineCallbacks& callbacks, const JobSettings*, float,
                          const std::string& extension, bool) {
      callbacks.progress(ProgressInfo{1, 2, 50.0f, "Sheet half done"});
      if (!gate.wait(callbacks.cancel_requested)) throw RipCancelledError("RIP cancelled");
      const std::vector<std::string> paths = sheet_output_paths(base, extension, sheets.size());
      for (const std::string& path : paths) testing::write_file(path, "print");
      return paths;
    };
    coordinator().callbacks.max_concurrent_jobs = [](const RipJobWeightEstimate&) { return 1u; };
  }

  RuntimeRipJobRequest request(std::uint64_t job, const std::string& title = "") {
    RuntimeRipJobRequest r;
    r.job_id = job;
    r.queue_id = "queue:" + std::to_string(job);
    r.row_id = "nest:" + std::to_string(job);
    r.title = title;
    Sheet sheet;
    sheet.items.resize(2);
    r.sheets = {sheet, sheet};
    r.output_base_path = (out() / ("job" + std::to_string(job))).string();
    r.output_extension = ".prt";
    r.sheet_width_in = 22.0f;
    r.send_over_tcp = job == 2;
    return r;
  }

  Gate gate;
};

TEST_F(CoordinatorHooks, AQueuedJobGetsItsRowAndBindsItsPreparationRow) {
  const std::uint64_t revision = service->state.queue_revision;
  coordinator().enqueue(request(5, ""));
  ASSERT_EQ(service->state.queue_rows.size(), 1u);
  const ProductGuiQueueRowState& row = service->state.queue_rows[0];
  EXPECT_EQ(row.id, "queue:5");
  EXPECT_EQ(row.title, "nest:5");
  EXPECT_EQ(row.state, "queued");
  EXPECT_EQ(row.state_kind, QueueRowStateKind::queued);
  EXPECT_EQ(row.detail, "Waiting for available RIP worker...");
  EXPECT_EQ(row.order_index, 5u);
  EXPECT_TRUE(row.cancelable);
  EXPECT_TRUE(row.actions_enabled);
  EXPECT_FALSE(row.selected || row.sendable || row.save_to_folder || row.expanded || row.verified);
  EXPECT_TRUE(service->rip.active_sources.contains("nest:5"));
  EXPECT_EQ(service->state.queue_revision, revision + 1);
  EXPECT_GT(coordinator().queue.front().weight.weight, 1.0) << "a sheet job is weighed when queued";
}

TEST_F(CoordinatorHooks, ARipBoundNestLeavesTheSelectionWithItsFiles) {
  auto add_row = [&](const std::string& id, const std::string& kind, const std::string& parent) {
    dtf::qtui::PreparationRow row;
    row.id = id;
    row.kind = kind;
    row.parent_id = parent;
    service->workspace.rows.push_back(row);
  };
  add_row("nest:5", "nest", "");
  add_row("nestfile:5:file:1", "nest_file", "nest:5");
  add_row("nestfile:6:file:2", "nest_file", "nest:6");
  add_row("file:3", "file", "");
  ProductGuiSelectionState& selection = service->state.selection;
  selection.preparation_ids = {"nest:5", "nestfile:5:file:1", "nestfile:6:file:2", "file:3"};
  selection.nest_id = "nest:5";
  selection.nest_file_id = "nestfile:5:file:1";
  selection.single_copy_edit_id = "file:3";
  coordinator().enqueue(request(5));
  EXPECT_EQ(selection.preparation_ids, (std::set<std::string>{"nestfile:6:file:2", "file:3"}));
  EXPECT_TRUE(selection.nest_id.empty());
  EXPECT_TRUE(selection.nest_file_id.empty());
  EXPECT_EQ(selection.single_copy_edit_id, "file:3");
  EXPECT_TRUE(service->rip.active_sources.contains("nest:5"));
  coordinator().cancel_all();
  EXPECT_FALSE(service->rip.active_sources.contains("nest:5")) << "a dropped job gives its row back";
}

TEST_F(CoordinatorHooks, StartingRecordsABreadcrumbAndMarksTheRowRunning) {
  diagnostics_clear_breadcrumbs();
  coordinator().enqueue(request(2, "Gang"));
  service->state.queue_rows[0].selected = true;
  coordinator().drain();
  const std::vector<DiagnosticsBreadcrumb> crumbs = diagnostics_recent_breadcrumbs();
  ASSERT_FALSE(crumbs.empty());
  EXPECT_EQ(crumbs.back().name, "rip_started");
  EXPECT_EQ(crumbs.back().fields, (DiagnosticsFields{{"job_id", "2"},
                                                     {"mode", "nested_sheets"},
                                                     {"sheet_count", "2"},
                                                     {"item_count", "4"},
                                                     {"output", "tcp"}}));
  EXPECT_EQ(service->state.status_text(), "Ripping Gang...");
  const ProductGuiQueueRowState* row = queue_row("queue:2");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->state, "running");
  EXPECT_EQ(row->state_kind, QueueRowStateKind::running);
  EXPECT_EQ(row->detail, "Starting RIP...");
  EXPECT_FALSE(row->selected);
  EXPECT_TRUE(row->cancelable);
  gate.open();
  ASSERT_TRUE(poll_until([&] { return completion_of("queue:2") != nullptr; }));
  EXPECT_TRUE(completion_of("queue:2")->succeeded) << completion_of("queue:2")->message;
}

TEST_F(CoordinatorHooks, StartingRecreatesAMissingRow) {
  coordinator().enqueue(request(3, "Gang"));
  service->state.queue_rows.clear();
  coordinator().drain();
  ASSERT_NE(queue_row("queue:3"), nullptr);
  EXPECT_EQ(queue_row("queue:3")->state_kind, QueueRowStateKind::running);
  EXPECT_EQ(queue_row("queue:3")->title, "Gang");
}

TEST_F(CoordinatorHooks, ProgressReachesTheQueueRow) {
  coordinator().enqueue(request(1, "Gang"));
  coordinator().drain();
  ASSERT_TRUE(poll_until([&] { return queue_row("queue:1")->progress_percent == 50; }));
  EXPECT_EQ(queue_row("queue:1")->detail, "Sheet half done");
  EXPECT_TRUE(log_has("[PROGRESS] RIP progress Gang: 50% - Sheet half done")) << service->state.recent_log_text();
  gate.open();
  ASSERT_TRUE(poll_until([&] { return !completions.empty(); }));
}

TEST_F(CoordinatorHooks, CancelledJobsLeaveTheirRowsAsTheHooksSay) {
  coordinator().enqueue(request(1, "Running"));
  coordinator().enqueue(request(3, "Queued"));
  coordinator().drain();
  EXPECT_EQ(coordinator().cancel({"queue:1", "queue:3"}), 2u);
  EXPECT_EQ(service->state.status_text(), "Cancelling selected RIP jobs...");
  EXPECT_EQ(queue_row("queue:3"), nullptr);
  EXPECT_FALSE(service->rip.active_sources.contains("nest:3"));
  const ProductGuiQueueRowState* running = queue_row("queue:1");
  ASSERT_NE(running, nullptr);
  EXPECT_EQ(running->state, "cancelling");
  EXPECT_EQ(running->state_kind, QueueRowStateKind::cancelling);
  EXPECT_EQ(running->detail, "Cancelling RIP...");
  EXPECT_FALSE(running->cancelable);
  ASSERT_TRUE(poll_until([&] { return !completions.empty(); }));
  EXPECT_TRUE(completions[0].cancelled);
  EXPECT_FALSE(completions[0].succeeded);
  EXPECT_TRUE(out_entries().empty()) << "the cancelled job leaves nothing in the output folder";
}

// A completion that may be retried without its failed optional step waits
// for the operator, unless its row is gone, cancelling, or the service
// closes.
TEST_F(CoordinatorHooks, RetryableCompletionsWaitOnlyWhileTheirRowIsLive) {
  RuntimeRipJobCompletion retry;
  retry.queue_id = "queue:4";
  retry.retry_request = request(4);
  coordinator().enqueue(request(4));
  coordinator().callbacks.job_completed(retry);
  ASSERT_EQ(service->rip.finished.size(), 1u);
  EXPECT_TRUE(service->rip.finished.front().retry_request.has_value());

  service->state.queue_rows[0].state_kind = QueueRowStateKind::cancelling;
  coordinator().callbacks.job_completed(retry);
  EXPECT_EQ(service->rip.finished.size(), 1u);
  service->state.queue_rows[0].state_kind = QueueRowStateKind::queued;
  service->updates.closing = true;
  coordinator().callbacks.job_completed(retry);
  EXPECT_EQ(service->rip.finished.size(), 1u);
  coordinator().cancel_all();
}

// When the worker's thread cannot be started, the job is not left
// "running": its row goes, its preparation row is released, the operator
// is told, and the next job still runs.
TEST_F(CoordinatorHooks, AWorkerThreadThatCannotStartUndoesItsStart) {
  int starts = 0;
  service->rip.worker_thread_starter = [&](std::function<RuntimeRipJobCompletion()> body) {
    if (++starts == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::async(std::launch::async, std::move(body));
  };
  gate.open();
  coordinator().enqueue(request(1, "First"));
  coordinator().enqueue(request(3, "Second"));
  coordinator().drain();
  EXPECT_EQ(queue_row("queue:1"), nullptr);
  EXPECT_FALSE(service->rip.active_sources.contains("nest:1"));
  EXPECT_EQ(coordinator().running.count("queue:1"), 0u);
  ASSERT_EQ(posting.errors().size(), 1u);
  EXPECT_EQ(posting.errors()[0].code, "product_gui_runtime.rip_worker_start_failed");
  EXPECT_EQ(posting.errors()[0].message.rfind("The RIP job 'First' could not be started: ", 0), 0u)
      << posting.errors()[0].message;
  EXPECT_TRUE(service->state.has_error());
  EXPECT_EQ(service->state.error().code, "product_gui_runtime.rip_worker_start_failed");
  EXPECT_TRUE(log_has("[ERROR] The RIP job 'First' could not be started: ")) << service->state.recent_log_text();
  ASSERT_TRUE(poll_until([&] { return completion_of("queue:3") != nullptr; }));
  EXPECT_TRUE(completion_of("queue:3")->succeeded);
}

TEST_F(CoordinatorHooks, StatusTellsWhatTheQueueIsDoing) {
  coordinator().enqueue(request(1, "One"));
  coordinator().enqueue(request(3, "Two"));
  coordinator().drain();
  EXPECT_EQ(service->state.status_text(), "RIP queue waiting for available worker (1/1 running).");
  const std::uint64_t revision = service->state.queue_revision;
  coordinator().callbacks.batch_queued(true);
  EXPECT_EQ(service->state.status_text(), "RIP jobs queued.");
  EXPECT_EQ(service->state.queue_revision, revision + 1);
  coordinator().callbacks.batch_queued(false);
  EXPECT_EQ(service->state.status_text(), "RIP job queued.");
  EXPECT_EQ(coordinator().cancel({"queue:3"}), 1u);
  EXPECT_EQ(service->state.status_text(), "Cancelling RIP...");
  gate.open();
  ASSERT_TRUE(poll_until([&] { return !completions.empty(); }));
}

// Teardown asks running workers to stop and joins them through their
// futures before it returns.
TEST_F(CoordinatorHooks, ShutdownJoinsEveryRunningWorker) {
  std::atomic<int> returned{0};
  auto sheets = service->rip.worker_steps.sheets;
  service->rip.worker_steps.sheets = [&, sheets](const std::vector<Sheet>& s, const std::string& base,
                                                 const RipSettings& rs, const IccSettings& icc,
                                                 const PipelineCallbacks& cb, const JobSettings* job, float w,
                                                 const std::string& ext, bool f) {
    struct Count {
      std::atomic<int>& n;
      ~Count() { ++n; }
    } count{returned};
    return sheets(s, base, rs, icc, cb, job, w, ext, f);
  };
  coordinator().callbacks.max_concurrent_jobs = [](const RipJobWeightEstimate&) { return 2u; };
  coordinator().enqueue(request(1));
  coordinator().enqueue(request(3));
  coordinator().drain();
  ASSERT_EQ(coordinator().running_count(), 2u);
  shutdown_runtime_rip_coordinator(*service);
  EXPECT_EQ(returned.load(), 2);
  EXPECT_FALSE(runtime_rip_task_running(*service));
  EXPECT_FALSE(runtime_rip_request_pending(*service));
  EXPECT_TRUE(out_entries().empty());
}

}  // namespace
}  // namespace dtf::gui::runtime
