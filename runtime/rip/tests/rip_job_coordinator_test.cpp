#include <atomic>
#include <future>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/rip/rip_state.h"

namespace dtf::gui::runtime {
namespace {

using Coordinator = RuntimeRipJobCoordinator;
using WorkerState = Coordinator::WorkerState;

RuntimeRipJobRequest request_for(std::uint64_t job, const std::string& title = "", double weight = 1.0,
                                 std::uint64_t pixels = 0) {
  RuntimeRipJobRequest request;
  request.job_id = job;
  request.queue_id = "queue:" + std::to_string(job);
  request.row_id = "file:" + std::to_string(job);
  request.title = title;
  request.weight.weight = weight;
  request.weight.pixel_count = pixels;
  return request;
}

// A coordinator whose workers are promises the test fulfils, and which
// records every hook call in order.
class CoordinatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& c = coordinator.callbacks;
    c.is_heavier = [](const RipJobWeightEstimate& a, const RipJobWeightEstimate& b) {
      return a.weight > b.weight || (a.weight == b.weight && a.pixel_count > b.pixel_count);
    };
    c.max_concurrent_jobs = [this](const RipJobWeightEstimate& heaviest) {
      heaviest_seen.push_back(heaviest);
      return heaviest.weight >= 3.0 ? 1u : limit;
    };
    c.job_queued = [this](const RuntimeRipJobRequest& r) { events.push_back("queued " + r.queue_id); };
    c.job_starting = [this](const RuntimeRipJobRequest& r) { events.push_back("starting " + r.queue_id); };
    c.launch_worker = [this](RuntimeRipJobRequest r, WorkerState state) {
      workers[r.queue_id] = state;
      return promises[r.queue_id].get_future();
    };
    c.job_started = [this](const std::string& title) { events.push_back("started " + title); };
    c.waiting_for_worker = [this](std::uint64_t running, std::uint32_t slots) {
      events.push_back("waiting " + std::to_string(running) + "/" + std::to_string(slots));
    };
    c.progress_row_state = [this](const std::string& id) {
      Coordinator::ProgressRowState state;
      const auto it = rows.find(id);
      if (it == rows.end()) return state;
      state.found = true;
      state.progress_percent = it->second.first;
      state.detail = it->second.second;
      return state;
    };
    c.progress_changed = [this](const std::string& id, const std::string&, const Coordinator::ProgressSnapshot& s,
                                bool log) {
      rows[id] = {s.progress_percent, s.status};
      if (log) logged.push_back(std::to_string(s.progress_percent) + " " + s.status);
    };
    c.job_completed = [this](RuntimeRipJobCompletion done) { events.push_back("completed " + done.queue_id); };
    c.queue_changed = [this] { ++queue_changes; };
    c.pending_job_cancelled = [this](const RuntimeRipJobRequest& r) { events.push_back("dropped " + r.queue_id); };
    c.running_job_cancel_requested = [this](const std::string& id, bool selected) {
      events.push_back("cancelling " + id + (selected ? " selected" : ""));
    };
    c.cancellations_requested = [this](std::uint32_t count) { events.push_back("cancelled " + std::to_string(count)); };
  }

  void finish(const std::string& queue_id) {
    RuntimeRipJobCompletion done;
    done.queue_id = queue_id;
    done.succeeded = true;
    promises[queue_id].set_value(done);
  }

  Coordinator coordinator;
  std::uint32_t limit = 2;
  std::vector<RipJobWeightEstimate> heaviest_seen;
  std::vector<std::string> events;
  std::map<std::string, WorkerState> workers;
  std::map<std::string, std::promise<RuntimeRipJobCompletion>> promises;
  std::map<std::string, std::pair<std::int32_t, std::string>> rows;
  std::vector<std::string> logged;
  int queue_changes = 0;
};

TEST_F(CoordinatorTest, EmptyQueueComputesTheLimitAndStartsNothing) {
  coordinator.drain();
  EXPECT_EQ(heaviest_seen.size(), 1u);
  EXPECT_DOUBLE_EQ(heaviest_seen[0].weight, 1.0);
  EXPECT_TRUE(events.empty());
}

TEST_F(CoordinatorTest, JobsStartInQueueOrderOnFreeSlots) {
  for (std::uint64_t j = 1; j <= 3; ++j) coordinator.enqueue(request_for(j, j == 2 ? "" : "Job " + std::to_string(j)));
  coordinator.drain();
  EXPECT_EQ(events, (std::vector<std::string>{"queued queue:1", "queued queue:2", "queued queue:3", "starting queue:1",
                                              "started Job 1", "starting queue:2", "started file:2", "waiting 2/2"}));
  EXPECT_EQ(workers["queue:1"].message == nullptr ? std::string() : *workers["queue:1"].message, "Starting RIP...");
  events.clear();
  finish("queue:1");
  EXPECT_TRUE(coordinator.poll());
  EXPECT_EQ(events, (std::vector<std::string>{"completed queue:1", "starting queue:3", "started Job 3"}));
  EXPECT_EQ(queue_changes, 1);
  EXPECT_EQ(coordinator.running_count(), 2u);
  EXPECT_FALSE(coordinator.poll());
  finish("queue:2");
  finish("queue:3");
  coordinator.poll();
  EXPECT_EQ(coordinator.running_count(), 0u);
}

// One heavy job in sight lowers the limit for everybody, and a heavy job at
// the front is never overtaken.
TEST_F(CoordinatorTest, AHeavyJobLowersTheLimitForAll) {
  coordinator.enqueue(request_for(1, "heavy", 3.5));
  coordinator.enqueue(request_for(2, "light"));
  coordinator.drain();
  EXPECT_EQ(coordinator.running_count(), 1u);
  EXPECT_EQ(events.back(), "waiting 1/1");
  finish("queue:1");
  coordinator.poll();
  EXPECT_EQ(coordinator.running_count(), 1u);
  EXPECT_EQ(coordinator.running.begin()->first, "queue:2");
}

TEST_F(CoordinatorTest, EqualWeightsAreOrderedByPixels) {
  coordinator.enqueue(request_for(1, "", 2.0, 100));
  coordinator.enqueue(request_for(2, "", 2.0, 900));
  coordinator.drain();
  EXPECT_EQ(heaviest_seen.back().pixel_count, 900u);
}

TEST_F(CoordinatorTest, ALimitOfZeroBehavesAsOne) {
  limit = 0;
  coordinator.enqueue(request_for(1));
  coordinator.enqueue(request_for(2));
  coordinator.drain();
  EXPECT_EQ(coordinator.running_count(), 1u);
}

TEST_F(CoordinatorTest, MissingLauncherLosesOnlyTheFrontRequest) {
  coordinator.callbacks.launch_worker = nullptr;
  coordinator.enqueue(request_for(1));
  coordinator.enqueue(request_for(2));
  try {
    coordinator.drain();
    FAIL() << "no throw";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "RIP worker launcher is unavailable");
  }
  ASSERT_EQ(coordinator.queue.size(), 1u);
  EXPECT_EQ(coordinator.queue.front().queue_id, "queue:2");
}

// A thread that cannot start undoes the start: the hook hears of it, the
// job holds no session, and the next job still starts.
TEST_F(CoordinatorTest, AFailedThreadStartIsReportedAndTheQueueGoesOn) {
  std::vector<std::string> failed;
  coordinator.callbacks.launch_failed = [&](const RuntimeRipJobRequest& r, const std::string& reason) {
    failed.push_back(r.queue_id + ": " + reason);
  };
  auto launch = coordinator.callbacks.launch_worker;
  coordinator.callbacks.launch_worker = [&](RuntimeRipJobRequest r, WorkerState state) {
    if (r.job_id == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return launch(std::move(r), std::move(state));
  };
  coordinator.enqueue(request_for(1));
  coordinator.enqueue(request_for(2));
  coordinator.drain();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].rfind("queue:1: ", 0), 0u);
  EXPECT_EQ(coordinator.running.count("queue:1"), 0u);
  EXPECT_EQ(coordinator.running.count("queue:2"), 1u);
  EXPECT_TRUE(coordinator.queue.empty());
  finish("queue:2");
  coordinator.poll();
}

TEST_F(CoordinatorTest, ProgressIsReportedInFivePercentSteps) {
  coordinator.enqueue(request_for(1, "Job"));
  coordinator.drain();
  rows["queue:1"] = {0, "Starting RIP..."};
  WorkerState& worker = workers["queue:1"];
  const auto report = [&](std::int32_t percent, const std::string& text) {
    worker.progress_percent->store(percent);
    std::lock_guard lock(*worker.message_mutex);
    *worker.message = text;
  };
  report(3, "Ripping");
  coordinator.poll();
  report(4, "Ripping");
  coordinator.poll();
  report(5, "Ripping");
  coordinator.poll();
  report(130, "Ripping");
  coordinator.poll();
  report(130, "Ripping");
  EXPECT_FALSE(coordinator.poll()) << "nothing changed";
  EXPECT_EQ(logged, (std::vector<std::string>{"3 Ripping", "5 Ripping", "130 Ripping"}));
  EXPECT_EQ(rows["queue:1"].first, 130);
  EXPECT_EQ(coordinator.running.at("queue:1").last_progress_bucket, 100);
  finish("queue:1");
  coordinator.poll();
}

TEST_F(CoordinatorTest, AnExceptionInTheFutureBecomesAFailedCompletion) {
  std::vector<RuntimeRipJobCompletion> completions;
  coordinator.callbacks.job_completed = [&](RuntimeRipJobCompletion done) { completions.push_back(std::move(done)); };
  coordinator.enqueue(request_for(1, "Job"));
  coordinator.drain();
  promises["queue:1"].set_exception(std::make_exception_ptr(std::runtime_error("thread died")));
  coordinator.poll();
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_FALSE(completions[0].succeeded);
  EXPECT_FALSE(completions[0].cancelled);
  EXPECT_EQ(completions[0].message, "thread died");
  EXPECT_EQ(completions[0].row_id, "file:1");
  EXPECT_EQ(coordinator.running_count(), 0u);
}

TEST_F(CoordinatorTest, CancellingByQueueIdsDropsQueuedAndFlagsRunningJobs) {
  limit = 1;
  for (std::uint64_t j = 1; j <= 3; ++j) coordinator.enqueue(request_for(j));
  coordinator.drain();
  events.clear();
  EXPECT_EQ(coordinator.cancel({"queue:1", "queue:3", "queue:9"}), 2u);
  EXPECT_EQ(events, (std::vector<std::string>{"dropped queue:3", "cancelling queue:1 selected", "cancelled 2",
                                              "waiting 1/1"}));
  EXPECT_TRUE(workers["queue:1"].cancel_requested->load());
  EXPECT_EQ(coordinator.cancel({"queue:9"}), 0u);
  EXPECT_EQ(coordinator.source_ids(false), (std::set<std::string>{"file:1", "file:2"}));
  finish("queue:1");
  coordinator.poll();
  EXPECT_EQ(coordinator.running.begin()->first, "queue:2");
  finish("queue:2");
  coordinator.poll();
}

TEST_F(CoordinatorTest, CancelAllDropsTheQueueAndFlagsEveryRunningJob) {
  EXPECT_EQ(coordinator.cancel_all(), (std::pair<bool, std::uint32_t>{false, 0}));
  limit = 1;
  coordinator.enqueue(request_for(1));
  coordinator.enqueue(request_for(2));
  coordinator.drain();
  events.clear();
  EXPECT_EQ(coordinator.cancel_all(), (std::pair<bool, std::uint32_t>{true, 2}));
  EXPECT_EQ(events, (std::vector<std::string>{"dropped queue:2", "cancelling queue:1"}));
  EXPECT_TRUE(coordinator.queue.empty());
  finish("queue:1");
  coordinator.poll();
}

TEST_F(CoordinatorTest, SourceIdsIncludeHeldRequestsOnlyWhenAsked) {
  limit = 1;
  coordinator.enqueue(request_for(1));
  coordinator.enqueue(request_for(2));
  coordinator.drain();
  coordinator.guard_batch.push_back(request_for(3));
  EXPECT_EQ(coordinator.source_ids(false), (std::set<std::string>{"file:1", "file:2"}));
  EXPECT_EQ(coordinator.source_ids(true), (std::set<std::string>{"file:1", "file:2", "file:3"}));
  finish("queue:1");
  coordinator.poll();
  finish("queue:2");
  coordinator.poll();
}

// Releasing the coordinator asks its workers to stop and waits for each
// through its future: no worker outlives it.
TEST(CoordinatorLifetime, DestructionJoinsRunningWorkers) {
  std::atomic<bool> worker_returned{false};
  {
    Coordinator coordinator;
    coordinator.callbacks.launch_worker = [&](RuntimeRipJobRequest request, WorkerState state) {
      return std::async(std::launch::async, [&worker_returned, state, request = std::move(request)] {
        while (!state.cancel_requested->load()) std::this_thread::yield();
        worker_returned = true;
        RuntimeRipJobCompletion done;
        done.cancelled = true;
        return done;
      });
    };
    coordinator.enqueue(request_for(1));
    coordinator.drain();
    ASSERT_EQ(coordinator.running_count(), 1u);
  }
  EXPECT_TRUE(worker_returned.load());
}

}  // namespace
}  // namespace dtf::gui::runtime
