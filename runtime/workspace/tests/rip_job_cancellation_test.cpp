#include "runtime/workspace/rip_job_cancellation.h"

#include <deque>
#include <future>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/rip/coordinator_callbacks.h"
#include "runtime/workspace/tests/workspace_test_support.h"

namespace dtf::gui::runtime {
namespace {

using Kind = dtf::qtui::QueueRowStateKind;

ProductGuiQueueRowState queue_row(std::string id, Kind kind, bool in_flight) {
  ProductGuiQueueRowState row;
  row.id = std::move(id);
  row.state_kind = kind;
  row.cancelable = in_flight;
  return row;
}

std::vector<std::string> queue_row_ids(const ProductQtRuntimeService& service) {
  std::vector<std::string> ids;
  for (const auto& row : service.state.queue_rows) ids.push_back(row.id);
  return ids;
}

class RipJobCancellation : public ::testing::Test {
 protected:
  RipJobCancellation() {
    configure_runtime_rip_job_coordinator_callbacks(s());
    // One job at a time: the job still stopping keeps the slot, so nothing
    // queued starts during the test.
    s().rip.coordinator.callbacks.max_concurrent_jobs = [](const RipJobWeightEstimate&) { return 1u; };
  }
  void queue_job(const std::string& queue_id, const std::string& row_id) {
    RuntimeRipJobRequest request;
    request.queue_id = queue_id;
    request.row_id = row_id;
    s().rip.coordinator.queue.push_back(request);
    s().state.queue_rows.push_back(queue_row(queue_id, Kind::queued, true));
  }
  // A running job whose worker never ends on its own: it waits for the
  // cancel flag the cancellation sets.
  std::shared_ptr<std::atomic<bool>> run_job(const std::string& queue_id) {
    auto state = RuntimeRipJobCoordinator::TaskSession::make_worker_state("");
    std::shared_ptr<std::atomic<bool>> cancel = state.cancel_requested;
    std::future<RuntimeRipJobCompletion> future = std::async(std::launch::async, [cancel] {
      while (!cancel->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return RuntimeRipJobCompletion{};
    });
    s().rip.coordinator.running[queue_id].start(1, queue_id, "file:9", "Nine", {}, state, std::move(future));
    s().state.queue_rows.push_back(queue_row(queue_id, Kind::running, true));
    return cancel;
  }
  ProductQtRuntimeService& s() { return harness.s(); }

  test::WorkspaceHarness harness;
};

TEST_F(RipJobCancellation, EmptyAndUnknownSelectionsAreRefused) {
  EXPECT_EQ(cancel_runtime_rip_jobs_by_queue_ids(s(), {}, {}).code, "product_gui_runtime.cancel_rip_selection_empty");
  const dtf::qtui::CommandResult missing = cancel_runtime_rip_jobs_by_queue_ids(s(), {"queue:9"}, {});
  EXPECT_EQ(missing.status, dtf::qtui::kCommandFailed);
  EXPECT_EQ(missing.message, "Selected RIP job is no longer active.");
}

// The queued job's row goes at once; the running one is asked to stop and
// shows that it is cancelling until its worker returns.
TEST_F(RipJobCancellation, QueuedJobsLeaveAndRunningJobsAreAskedToStop) {
  const auto cancel = run_job("queue:1");
  queue_job("queue:2", "file:2");
  queue_job("queue:3", "file:3");
  dtf::qtui::CommandResult result = cancel_runtime_rip_jobs_by_queue_ids(s(), {"queue:1", "queue:2", "queue:2"}, {});
  EXPECT_EQ(result.code, "product_gui_runtime.cancel_rip");
  EXPECT_EQ(result.message, "Selected RIP cancellations requested.");
  EXPECT_TRUE(cancel->load());
  EXPECT_EQ(queue_row_ids(s()), (std::vector<std::string>{"queue:1", "queue:3"}));
  EXPECT_EQ(s().state.queue_rows[0].state_kind, Kind::cancelling);
  EXPECT_EQ(s().state.queue_rows[0].detail, "Cancelling RIP...");
  ASSERT_EQ(s().rip.coordinator.queue.size(), 1u);
  EXPECT_EQ(s().rip.coordinator.queue.front().queue_id, "queue:3");

  result = cancel_runtime_rip_jobs_by_queue_ids(s(), {"queue:3"}, {});
  EXPECT_EQ(result.message, "RIP cancellation requested.");
  s().rip.coordinator.running.clear();
}

TEST_F(RipJobCancellation, OnlyFinishedRowsOutOfFlightAreCleared) {
  s().state.queue_rows = {queue_row("a", Kind::failed, false),    queue_row("b", Kind::failed, true),
                          queue_row("c", Kind::cancelled, false), queue_row("d", Kind::completed, false),
                          queue_row("e", Kind::cancelling, false), queue_row("f", Kind::completed, false)};
  const std::uint64_t revision = s().state.queue_revision;
  remove_terminal_runtime_queue_rows(s(), {"a", "b", "c", "d", "e"});
  EXPECT_EQ(queue_row_ids(s()), (std::vector<std::string>{"b", "e", "f"}));
  EXPECT_EQ(s().state.queue_revision, revision + 1);
  remove_terminal_runtime_queue_rows(s(), {"b", "e"});
  EXPECT_EQ(s().state.queue_revision, revision + 1) << "nothing removed, no refresh";
}

// Items: "i1" (rows r1, r2 in two parts), "i2" (rows r3, r4, r5 in three
// parts), "i3" (row r6). The worker sends the second part of i2.
class RunningSendCancellation : public ::testing::Test {
 protected:
  std::vector<RuntimeTcpOutputSendItem> items{{"i1", {"r1", "r2"}, {{"r1"}, {"r2"}}},
                                              {"i2", {"r3", "r4", "r5"}, {{"r3"}, {"r4"}, {"r5"}}},
                                              {"i3", {"r6"}, {{"r6"}}}};
  RuntimeTcpOutputSendProgress progress{true, "i2", 2, 2};
};

TEST_F(RunningSendCancellation, PartsOnTheWireCancelLaterPartsReturnSentPartsStay) {
  const RuntimeSendCancellationPlan plan =
      plan_running_send_cancellation(items, progress, {"r1", "r3", "r4", "r5", "r6"});
  EXPECT_EQ(plan.count, 3u);
  EXPECT_EQ(plan.cancelling_rows, (std::vector<std::string>{"r4"}));
  EXPECT_EQ(plan.ready_rows, (std::vector<std::string>{"r5", "r6"}));
  EXPECT_EQ(plan.cancelled_ids, (std::set<std::string>{"r4", "r5", "r6"}));
}

// A finished item named as a whole stays as sent: its rows keep their
// verified state instead of turning to "Cancelling send".
TEST_F(RunningSendCancellation, AFinishedItemNamedAsAWholeIsLeftAlone) {
  RuntimeSendCancellationPlan plan = plan_running_send_cancellation(items, progress, {"i1"});
  EXPECT_EQ(plan.count, 0u);
  EXPECT_TRUE(plan.cancelling_rows.empty());
  plan = plan_running_send_cancellation(items, progress, {"i1", "i3"});
  EXPECT_EQ(plan.count, 1u);
  EXPECT_EQ(plan.cancelling_rows, (std::vector<std::string>{"r6"}));
  EXPECT_EQ(plan.cancelled_ids, (std::set<std::string>{"i3"}));
}

TEST_F(RunningSendCancellation, BeforeTheWorkerStartsEverythingNamedIsCancelling) {
  const RuntimeSendCancellationPlan plan = plan_running_send_cancellation(items, {}, {"r1", "r6"});
  EXPECT_EQ(plan.count, 2u);
  EXPECT_EQ(plan.cancelling_rows, (std::vector<std::string>{"r1", "r6"}));
  EXPECT_TRUE(plan.ready_rows.empty());
}

// One output of a group drops a queued entry naming the whole group; naming
// the group drops no entry naming its outputs one by one.
TEST(QueuedSendCancellation, GroupsAndSingleOutputs) {
  const auto expand = [](const std::string& id) {
    return id == "group:1" ? std::vector<std::string>{"out:1", "out:2"} : std::vector<std::string>{};
  };
  std::deque<std::vector<std::string>> requests{{"group:1", "out:7"}, {"out:1"}, {"out:8"}};
  std::vector<std::string> released;
  EXPECT_EQ(cancel_queued_sends(requests, {"out:2"}, expand, released), 1u);
  EXPECT_EQ(released, (std::vector<std::string>{"out:1", "out:2"}));
  EXPECT_EQ(requests, (std::deque<std::vector<std::string>>{{"out:7"}, {"out:1"}, {"out:8"}}));
  released.clear();
  EXPECT_EQ(cancel_queued_sends(requests, {"group:1"}, expand, released), 0u);
  EXPECT_EQ(cancel_queued_sends(requests, {"out:7", "out:8"}, expand, released), 2u);
  EXPECT_EQ(requests, (std::deque<std::vector<std::string>>{{"out:1"}}));
}

}  // namespace
}  // namespace dtf::gui::runtime
