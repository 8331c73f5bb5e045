// RIP jobs through the service as the window drives them: a checked batch
// is prepared, queued and drained, and the poll collects what the workers
// finished. The real sheet RIP writes real print files, read back with the
// print-file inspector.

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "imaging/sources/image_meta_probe.h"
#include "rip/board_file/print_file_inspector.h"
#include "rip/driver/sheet_memory_plan.h"
#include "runtime/rip/tests/rip_service_test_support.h"
#include "testing/rip/sheet_rip_test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing_support::RipServiceTest;

SystemMemorySnapshot g_scarce_memory;
SystemMemorySnapshot scarce_memory() { return g_scarce_memory; }

// While it lives, sheet RIPs see a machine with almost no free memory, so
// their working-memory plan is refused.
class ScarceMemory {
 public:
  ScarceMemory() {
    g_scarce_memory = SystemMemorySnapshot{};
    g_scarce_memory.physical_total_bytes = 512ull << 20;
    g_scarce_memory.physical_available_bytes = 1ull << 20;
    g_scarce_memory.allocation_available_bytes = 1ull << 20;
    g_scarce_memory.observation_source = "test";
    previous_ = dtf::detail::sheet_rip_memory_snapshot;
    dtf::detail::sheet_rip_memory_snapshot = scarce_memory;
  }
  ~ScarceMemory() { dtf::detail::sheet_rip_memory_snapshot = previous_; }

 private:
  SystemMemorySnapshot (*previous_)() = nullptr;
};

class RipJobsEndToEnd : public RipServiceTest {
 protected:
  void SetUp() override {
    RipServiceTest::SetUp();
    ImageMetaProbe::clear_cache();
    fs::create_directories(art());
    auto& c = coordinator().callbacks;
    auto starting = c.job_starting;
    c.job_starting = [this, starting](const RuntimeRipJobRequest& r) {
      events.push_back("start " + r.queue_id);
      starting(r);
    };
    auto started = c.job_started;
    c.job_started = [this, started](const std::string& title) {
      started(title);
      if (on_started) on_started();
    };
    auto completed = c.job_completed;
    c.job_completed = [this, completed](RuntimeRipJobCompletion done) {
      events.push_back("done " + done.queue_id);
      completed(std::move(done));
    };
    auto progress = c.progress_changed;
    c.progress_changed = [this, progress](const std::string& id, const std::string& title,
                                          const RuntimeRipJobCoordinator::ProgressSnapshot& s, bool log) {
      highest_progress[id] = std::max(highest_progress[id], s.progress_percent);
      progress(id, title, s, log);
    };
  }

  fs::path art() const { return homes.root() / "art"; }

  std::string logo(const std::string& name, std::uint32_t seed = 1) {
    const std::string path = (art() / name).string();
    if (!fs::exists(path)) dtf::testing::write_logo_png(path, 150, 150, 300.0f, seed);
    return path;
  }

  Sheet sheet_of(const std::vector<std::string>& sources, float length = 0.5f) {
    Sheet sheet;
    float x = 0.0f;
    for (const std::string& source : sources) {
      sheet.items.push_back(dtf::testing::placed(source, x, 0.0f, 0.5f, 0.5f));
      x += 0.6f;
    }
    sheet.used_length = length;
    return sheet;
  }

  RuntimeRipJobRequest sheet_job(std::uint64_t job, const std::string& name, std::vector<Sheet> sheets) {
    RuntimeRipJobRequest request;
    request.job_id = job;
    request.queue_id = "queue:" + std::to_string(job);
    request.row_id = "nest:" + std::to_string(job);
    request.title = name;
    request.single_output = false;
    request.sheets = std::move(sheets);
    request.output_base_path = (out() / name).string();
    request.output_extension = ".prt";
    request.sheet_width_in = 1.8f;
    request.rip_settings = dtf::testing::quiet_settings();
    request.job_settings = dtf::testing::fast_job();
    return request;
  }

  // What the pre-RIP check poll does with an allowed batch: prepare it,
  // queue every request, drain once.
  bool queue_batch(std::vector<RuntimeRipJobRequest> batch) {
    if (!coordinator().callbacks.prepare_guarded_batch(batch)) return false;
    for (RuntimeRipJobRequest& request : batch) coordinator().enqueue(std::move(request));
    coordinator().drain();
    coordinator().callbacks.batch_queued(!coordinator().queue.empty());
    return true;
  }

  bool all_done(std::size_t count) {
    return poll_until([&] { return completions.size() >= count; });
  }

  static void expect_valid_print_file(const std::string& path) {
    const PrintFileInspection inspection = inspect_print_file(path);
    EXPECT_TRUE(inspection.header_valid) << path << ": " << inspection.error;
    EXPECT_TRUE(inspection.body_matches) << path << ": " << inspection.error;
    EXPECT_GT(inspection.width, 0u);
  }

  bool staging_left() const {
    for (const auto& entry : fs::directory_iterator(out())) {
      if (entry.path().filename().string().rfind(".zuvra-job-", 0) == 0) return true;
    }
    return false;
  }

  dtf::testing::ScopedEnv one_job_at_a_time{"KELMORIN_MAX_CONCURRENT_JOBS", "1"};
  std::vector<std::string> events;
  std::map<std::string, std::int32_t> highest_progress;
  std::function<void()> on_started;
};

// Two sheets queued together under the same name: both are ripped, one
// after the other, report progress, and end under distinct names.
TEST_F(RipJobsEndToEnd, TwoSheetsQueuedTogetherAreRippedInOrder) {
  std::vector<RuntimeRipJobRequest> batch{sheet_job(1, "Gang", {sheet_of({logo("a.png"), logo("b.png", 2)})}),
                                          sheet_job(2, "Gang", {sheet_of({logo("c.png", 3)})})};
  ASSERT_TRUE(queue_batch(std::move(batch)));
  EXPECT_EQ(coordinator().running_count(), 1u);
  EXPECT_EQ(coordinator().queue.size(), 1u);
  ASSERT_TRUE(all_done(2));
  EXPECT_EQ(events, (std::vector<std::string>{"start queue:1", "done queue:1", "start queue:2", "done queue:2"}));
  for (const RuntimeRipJobCompletion& done : completions) {
    ASSERT_TRUE(done.succeeded) << done.queue_id << ": " << done.message;
    EXPECT_GT(highest_progress[done.queue_id], 0) << done.queue_id;
  }
  EXPECT_EQ(completions[0].outputs, std::vector<std::string>{(out() / "Gang.prt").string()});
  EXPECT_EQ(completions[1].outputs, std::vector<std::string>{(out() / "Gang_2.prt").string()});
  EXPECT_TRUE(completions[1].deconflict_applied);
  for (const RuntimeRipJobCompletion& done : completions) expect_valid_print_file(done.outputs[0]);
  EXPECT_EQ(out_entries(), (std::vector<std::string>{"Gang.prt", "Gang_2.prt"}));
}

// A queued job, a job inside the RIP and a job that has just started are
// cancelled; none leaves output behind or reports success, and the job
// after them still runs.
TEST_F(RipJobsEndToEnd, JobsCanBeCancelledAtAnyStage) {
  std::vector<RuntimeRipJobRequest> batch;
  for (std::uint64_t job = 1; job <= 4; ++job) {
    batch.push_back(sheet_job(job, "Job" + std::to_string(job), {sheet_of({logo("a.png"), logo("b.png", 2)})}));
  }
  on_started = [this] {
    if (coordinator().running.count("queue:2") != 0) coordinator().cancel({"queue:2"});
  };
  // Job 1 holds inside the RIP, at its first progress above 0 %, until it
  // is cancelled: the cancel reaches it mid-sheet.
  auto real = service->rip.worker_steps.sheets;
  service->rip.worker_steps.sheets = [real](const std::vector<Sheet>& sheets, const std::string& base,
                                            const RipSettings& settings, const IccSettings& icc,
                                            const PipelineCallbacks& callbacks, const JobSettings* job, float width,
                                            const std::string& extension, bool final_flag) {
    if (fs::path(base).filename() != "Job1") {
      return real(sheets, base, settings, icc, callbacks, job, width, extension, final_flag);
    }
    PipelineCallbacks held = callbacks;
    held.progress = [callbacks](const ProgressInfo& info) {
      callbacks.progress(info);
      if (info.percent <= 0.0f) return;
      while (!callbacks.cancel_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    return real(sheets, base, settings, icc, held, job, width, extension, final_flag);
  };
  ASSERT_TRUE(queue_batch(std::move(batch)));
  EXPECT_EQ(coordinator().cancel({"queue:4"}), 1u);
  EXPECT_EQ(queue_row("queue:4"), nullptr);
  EXPECT_FALSE(service->rip.active_sources.contains("nest:4"));

  ASSERT_TRUE(poll_until([&] { return highest_progress["queue:1"] > 0; }));
  EXPECT_EQ(coordinator().cancel({"queue:1"}), 1u);
  ASSERT_TRUE(all_done(3));
  ASSERT_EQ(completions.size(), 3u);
  EXPECT_EQ(completions[0].queue_id, "queue:1");
  EXPECT_EQ(completions[1].queue_id, "queue:2");
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(completions[i].cancelled) << completions[i].queue_id << ": " << completions[i].message;
    EXPECT_FALSE(completions[i].succeeded);
    EXPECT_TRUE(completions[i].outputs.empty());
    EXPECT_TRUE(completions[i].failure_context.empty());
  }
  ASSERT_TRUE(completions[2].succeeded) << completions[2].message;
  EXPECT_EQ(completions[2].queue_id, "queue:3");
  EXPECT_EQ(out_entries(), std::vector<std::string>{"Job3.prt"}) << "no partial output and no staging folder";
  EXPECT_EQ(completion_of("queue:4"), nullptr);
}

// Failing sources fail their own jobs with the diagnostic document; the
// jobs behind them still run.
TEST_F(RipJobsEndToEnd, FailingSourcesFailTheirJobAndTheNextJobRuns) {
  const std::string corrupt = (art() / "corrupt.png").string();
  dtf::testing::write_file(corrupt, "this is not a PNG file at all");
  const std::string vanished = logo("vanished.png", 4);
  std::vector<RuntimeRipJobRequest> batch{sheet_job(1, "Corrupt", {sheet_of({corrupt})}),
                                          sheet_job(2, "Vanished", {sheet_of({vanished})}),
                                          sheet_job(3, "Good", {sheet_of({logo("a.png")})})};
  ASSERT_TRUE(queue_batch(std::move(batch)));
  fs::remove(vanished);
  ASSERT_TRUE(all_done(3));

  const RuntimeRipJobCompletion& corrupted = *completion_of("queue:1");
  EXPECT_FALSE(corrupted.succeeded);
  EXPECT_FALSE(corrupted.cancelled);
  EXPECT_FALSE(corrupted.message.empty());
  Json context = Json::parse(corrupted.failure_context);
  EXPECT_EQ(context["schema"], "zuvra.rip.failure_context.v1");
  EXPECT_EQ(context["worker_phase"], "pipeline");
  EXPECT_EQ(context["failure_kind"], "other_exception");
  EXPECT_EQ(context["sources"][0]["format"], "png");
  EXPECT_EQ(corrupted.failure_context.find("corrupt"), std::string::npos) << "no file names in the document";

  const RuntimeRipJobCompletion& missing = *completion_of("queue:2");
  EXPECT_FALSE(missing.succeeded);
  EXPECT_EQ(missing.detail,
            "A source file used by this RIP job is no longer available. Restore the file or add it again, then retry.");
  EXPECT_FALSE(Json::parse(missing.failure_context).is_null());

  ASSERT_TRUE(completion_of("queue:3")->succeeded) << completion_of("queue:3")->message;
  EXPECT_EQ(out_entries(), std::vector<std::string>{"Good.prt"});
}

TEST_F(RipJobsEndToEnd, ARefusedMemoryPlanFailsWithItsBudgetAndTheNextJobRuns) {
  Sheet tall = sheet_of({logo("a.png"), logo("b.png", 2), logo("c.png", 3)}, 4.0f);
  tall.items.push_back(dtf::testing::placed(logo("d.png", 4), 0.0f, 3.5f, 0.5f, 0.5f));
  {
    ScarceMemory scarce;
    ASSERT_TRUE(queue_batch({sheet_job(1, "Tall", {tall})}));
    ASSERT_TRUE(all_done(1));
  }
  ASSERT_TRUE(queue_batch({sheet_job(2, "After", {sheet_of({logo("a.png")})})}));
  ASSERT_TRUE(all_done(2));

  const RuntimeRipJobCompletion& refused = completions[0];
  EXPECT_FALSE(refused.succeeded);
  EXPECT_FALSE(refused.cancelled);
  const Json context = Json::parse(refused.failure_context);
  EXPECT_EQ(context["failure_kind"], "memory_plan_refused") << refused.message;
  EXPECT_EQ(context["memory_budget"]["schema"], "zuvra.rip.memory_budget.v1");
  EXPECT_EQ(context["memory_budget"]["observation_source"], "test");
  EXPECT_GT(context["memory_plan_request"]["minimum_required_bytes"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(context["memory_plan_request"]["failing_sheet_items"], 4);
  EXPECT_EQ(context["placements"].size(), 4u);

  ASSERT_TRUE(completions[1].succeeded) << completions[1].message;
  EXPECT_EQ(out_entries(), std::vector<std::string>{"After.prt"});
}

// Jobs of separate batches that run at the same time, under a name an
// earlier output already holds, each get a name of their own; the earlier
// output is never touched.
TEST_F(RipJobsEndToEnd, ConcurrentJobsNeverOverwriteAnExistingOutput) {
  dtf::testing::ScopedEnv two_at_a_time("KELMORIN_MAX_CONCURRENT_JOBS", "2");
  dtf::testing::write_file(out() / "Gang.prt", "an output of yesterday");
  ASSERT_TRUE(queue_batch({sheet_job(1, "Gang", {sheet_of({logo("a.png")})})}));
  ASSERT_TRUE(queue_batch({sheet_job(2, "Gang", {sheet_of({logo("b.png", 2)})})}));
  EXPECT_EQ(coordinator().running_count(), 2u);
  ASSERT_TRUE(all_done(2));
  std::set<std::string> outputs;
  for (const RuntimeRipJobCompletion& done : completions) {
    ASSERT_TRUE(done.succeeded) << done.message;
    EXPECT_TRUE(done.deconflict_applied);
    outputs.insert(done.outputs.at(0));
    expect_valid_print_file(done.outputs.at(0));
  }
  EXPECT_EQ(outputs, (std::set<std::string>{(out() / "Gang_2.prt").string(), (out() / "Gang_3.prt").string()}));
  EXPECT_EQ(dtf::testing::read_file(out() / "Gang.prt"), "an output of yesterday");
  EXPECT_FALSE(staging_left());
}

}  // namespace
}  // namespace dtf::gui::runtime
