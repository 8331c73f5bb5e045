// The pre-RIP check: one check at a time, requests held until its verdict,
// sources frozen before they are queued, Cancel RIP reaching requests that
// still wait, and a failing check turned into a refusal.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/working_folder.h"
#include "runtime/rip/pre_rip_guard.h"
#include "runtime/rip/rip_command_handler.h"
#include "runtime/rip/source_snapshot_store.h"
#include "runtime/rip/tests/rip_service_test_support.h"
#include "runtime/service/poll_loop.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;
using testing_support::Gate;
using testing_support::RipServiceTest;

class PreRipGuard : public RipServiceTest {
 protected:
  void SetUp() override {
    RipServiceTest::SetUp();
    auto& c = coordinator().callbacks;
    // Workers wait at the gate, so what was queued stays visible.
    c.launch_worker = [this](RuntimeRipJobRequest request, RuntimeRipJobCoordinator::WorkerState) {
      launched.push_back(request);
      return std::async(std::launch::async, [this, request] {
        gate.wait({});
        RuntimeRipJobCompletion done;
        done.job_id = request.job_id;
        done.queue_id = request.queue_id;
        done.row_id = request.row_id;
        done.cancelled = true;
        return done;
      });
    };
    auto blocked = c.on_pre_rip_guard_blocked;
    c.on_pre_rip_guard_blocked = [this, blocked](std::uint64_t window, const PreRipPolicyGuardResult& verdict) {
      blocks.push_back(verdict);
      blocked(window, verdict);
    };
  }

  void TearDown() override {
    gate.open();
    shutdown_runtime_pre_rip_guard(*service);
    RipServiceTest::TearDown();
  }

  RuntimeRipJobRequest request(std::uint64_t job, std::string source = {}) {
    RuntimeRipJobRequest r;
    r.job_id = job;
    r.queue_id = "queue:" + std::to_string(job + 1);
    r.row_id = "file:" + std::to_string(job);
    r.title = "Job " + std::to_string(job);
    r.single_output = true;
    r.source_path = std::move(source);
    r.output_path = (out() / ("job" + std::to_string(job) + ".prt")).string();
    return r;
  }

  dtf::qtui::CommandResult start(std::vector<RuntimeRipJobRequest> requests) {
    return start_runtime_pre_rip_guard_task(*service, std::move(requests), dtf::qtui::make_runtime_parent(7), {});
  }

  void settle() {
    while (runtime_pre_rip_guard_in_progress(*service)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  dtf::testing::ScopedEnv one_job_at_a_time{"KELMORIN_MAX_CONCURRENT_JOBS", "1"};
  Gate gate;
  std::vector<RuntimeRipJobRequest> launched;
  std::vector<PreRipPolicyGuardResult> blocks;
};

TEST_F(PreRipGuard, OneCheckAtATimeAndItsRequestsAreQueuedByThePoll) {
  const auto first = start({request(1), request(3)});
  EXPECT_EQ(first.code, "product_gui_runtime.pre_rip_guard_started");
  EXPECT_EQ(first.status, dtf::qtui::kCommandOk);
  if (runtime_pre_rip_guard_in_progress(*service)) {
    const auto second = start({request(5)});
    EXPECT_EQ(second.code, "product_gui_runtime.pre_rip_guard_inflight");
    EXPECT_EQ(second.message, "Pre-RIP policy check is already running.");
  }
  settle();
  poll_runtime_pre_rip_guard_task(*service);
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_EQ(launched[0].queue_id, "queue:2");
  ASSERT_EQ(coordinator().queue.size(), 1u);
  EXPECT_EQ(coordinator().queue.front().queue_id, "queue:4");
  EXPECT_TRUE(coordinator().guard_batch.empty());
  // This build has no update service: the check is unavailable, the RIP
  // goes ahead and the operator is warned.
  EXPECT_TRUE(log_has("[WARN] Update check unavailable: "));
  EXPECT_EQ(service->state.status_text(), "RIP jobs queued.");
}

TEST_F(PreRipGuard, AFinishedUncollectedCheckIsQueuedBeforeTheNextStarts) {
  ASSERT_EQ(start({request(1)}).status, dtf::qtui::kCommandOk);
  settle();
  ASSERT_EQ(start({request(3)}).status, dtf::qtui::kCommandOk);
  settle();
  poll_runtime_pre_rip_guard_task(*service);
  std::vector<std::string> seen;
  for (const auto& r : launched) seen.push_back(r.queue_id);
  for (const auto& r : coordinator().queue) seen.push_back(r.queue_id);
  EXPECT_EQ(seen, (std::vector<std::string>{"queue:2", "queue:4"}));
}

TEST_F(PreRipGuard, EmptyRequestListsAreRefused) {
  const auto result = start({});
  EXPECT_EQ(result.status, dtf::qtui::kCommandFailed);
  EXPECT_EQ(result.code, "product_gui_runtime.pre_rip_guard_empty");
  EXPECT_FALSE(runtime_pre_rip_guard_in_progress(*service));
}

TEST_F(PreRipGuard, SourcesAreFrozenBeforeTheJobsAreQueued) {
  const fs::path art = homes.root() / "art.png";
  dtf::testing::write_file(art, "artwork bytes");
  ASSERT_EQ(start({request(1, art.string())}).status, dtf::qtui::kCommandOk);
  settle();
  poll_runtime_pre_rip_guard_task(*service);
  ASSERT_EQ(launched.size(), 1u);
  const RuntimeRipJobRequest& job = launched[0];
  ASSERT_TRUE(job.snapshot_batch);
  EXPECT_TRUE(job.snapshot_batch->succeeded);
  EXPECT_NE(job.source_path, art.string());
  EXPECT_EQ(fs::path(job.source_path).filename(), "source_1.png");
  EXPECT_TRUE(fs::equivalent(fs::path(job.source_path).parent_path().parent_path().parent_path(),
                             homes.cache_home() / RipSettings::app_config_dir_name() / "rip_queue_sources"));
}

TEST_F(PreRipGuard, RequestsWithoutSourcesGetNoBatch) {
  ASSERT_EQ(start({request(1)}).status, dtf::qtui::kCommandOk);
  settle();
  poll_runtime_pre_rip_guard_task(*service);
  ASSERT_EQ(launched.size(), 1u);
  EXPECT_FALSE(launched[0].snapshot_batch);
  EXPECT_FALSE(launched[0].png_colour_provenance);
}

TEST_F(PreRipGuard, ASourceThatCannotBeFrozenDropsTheWholeBatch) {
  const fs::path art = homes.root() / "art";  // no extension: cannot be kept safely
  dtf::testing::write_file(art, "bytes");
  ASSERT_EQ(start({request(1, art.string()), request(3)}).status, dtf::qtui::kCommandOk);
  settle();
  poll_runtime_pre_rip_guard_task(*service);
  EXPECT_TRUE(launched.empty());
  EXPECT_TRUE(coordinator().queue.empty());
  EXPECT_EQ(service->state.error().code, "product_gui_runtime.rip_source_snapshot_failed");
  EXPECT_NE(service->state.error().message.find("RIP source extension cannot be preserved safely: art"),
            std::string::npos);
}

TEST_F(PreRipGuard, CancelRipReachesRequestsStillWaitingForTheCheck) {
  ASSERT_EQ(start({request(1)}).status, dtf::qtui::kCommandOk);
  dtf::qtui::MainWindowCommandRequest cancel;
  cancel.command = dtf::qtui::MainWindowCommand::cancel_rip;
  const auto result = handle_rip_output_command(*service, cancel, dtf::qtui::make_runtime_parent(7));
  EXPECT_EQ(result.status, dtf::qtui::kCommandOk);
  EXPECT_EQ(result.message, "RIP cancellation requested.");
  EXPECT_TRUE(log_has("[INFO] RIP cancel requested by user."));
  settle();
  poll_runtime_pre_rip_guard_task(*service);
  EXPECT_TRUE(launched.empty());
  EXPECT_TRUE(coordinator().queue.empty());
}

TEST_F(PreRipGuard, ACheckThatThrowsRefusesTheRip) {
  ProductGuiPreRipGuardSession session;
  ASSERT_FALSE(session.start(9, []() -> PreRipPolicyGuardResult { throw std::runtime_error("disk vanished"); }));
  session.wait();
  ASSERT_FALSE(session.start(9, []() -> PreRipPolicyGuardResult { throw std::runtime_error("disk vanished"); }));
  std::optional<std::pair<std::uint64_t, PreRipPolicyGuardResult>> taken;
  while (!(taken = session.poll())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(taken->first, 9u);
  EXPECT_FALSE(taken->second.allow_rip);
  EXPECT_EQ(taken->second.message, "The pre-RIP check failed: disk vanished");
  EXPECT_FALSE(session.in_progress());
  EXPECT_FALSE(session.poll());
}

TEST_F(PreRipGuard, CancelRipWithNothingToCancelSaysSo) {
  dtf::qtui::MainWindowCommandRequest cancel;
  cancel.command = dtf::qtui::MainWindowCommand::cancel_rip;
  const auto result = handle_rip_output_command(*service, cancel, dtf::qtui::make_runtime_parent(7));
  EXPECT_EQ(result.status, dtf::qtui::kCommandOk);
  EXPECT_EQ(result.code, "product_gui_runtime.cancel_rip");
  EXPECT_EQ(result.message, "No active RIP job to cancel.");
  dtf::qtui::MainWindowCommandRequest other;
  other.command = dtf::qtui::MainWindowCommand::add_files;
  const auto refused = handle_rip_output_command(*service, other, dtf::qtui::make_runtime_parent(7));
  EXPECT_EQ(refused.status, dtf::qtui::kCommandRefused);
  EXPECT_EQ(refused.code, "product_gui_runtime.rip_output_unsupported");
}

TEST(PreRipGuardLogLine, NamesWhatItHas) {
  PreRipPolicyGuardResult verdict;
  EXPECT_EQ(format_pre_rip_guard_log_line(verdict), "Pre-RIP guard blocked RIP");
  verdict.allow_rip = true;
  verdict.reason = "allowed";
  verdict.message = "Pre-RIP policy guard passed.";
  verdict.detail = verdict.message;
  EXPECT_EQ(format_pre_rip_guard_log_line(verdict), "Pre-RIP guard allowed RIP [allowed]: Pre-RIP policy guard passed.");
  verdict.detail = "Update check unavailable.";
  EXPECT_EQ(format_pre_rip_guard_log_line(verdict),
            "Pre-RIP guard allowed RIP [allowed]: Pre-RIP policy guard passed. (Update check unavailable.)");
}

}  // namespace
}  // namespace dtf::gui::runtime

namespace dtf::gui::runtime {
namespace {

// A working folder that cannot hold the frozen sources stops the check
// before it starts; without a working folder the per-user cache serves.
TEST_F(PreRipGuard, AnUnusableWorkingFolderStopsTheCheckBeforeItStarts) {
  const fs::path art = homes.root() / "art.png";
  dtf::testing::write_file(art, "bytes");
  const fs::path blocker = homes.root() / "not_a_folder";
  dtf::testing::write_file(blocker, "file");
  configure_working_folder_for_session((blocker / "work").string());
  const auto result = start({request(1, art.string())});
  configure_working_folder_for_session("");
  EXPECT_EQ(result.status, dtf::qtui::kCommandFailed);
  EXPECT_EQ(result.code, "product_gui_runtime.working_folder_unavailable");
  EXPECT_FALSE(runtime_pre_rip_guard_in_progress(*service));
  EXPECT_TRUE(coordinator().guard_batch.empty());
}

}  // namespace
}  // namespace dtf::gui::runtime
