#include "core/concurrency/thread_pool.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/concurrency/thread_priority.h"

namespace dtf {
namespace {

using namespace std::chrono_literals;

// A gate a task waits at until the test opens it; the test can also wait
// until a task has arrived at it.
class Gate {
 public:
  void wait_open() {
    arrived_.set_value();
    opened_.wait();
  }
  void wait_arrived() { arrived_future_.wait(); }
  void open() { open_promise_.set_value(); }

 private:
  std::promise<void> arrived_;
  std::shared_future<void> arrived_future_ = arrived_.get_future().share();
  std::promise<void> open_promise_;
  std::shared_future<void> opened_ = open_promise_.get_future().share();
};

std::string broken_promise_text(std::future<void>& future) {
  try {
    future.get();
  } catch (const std::future_error& e) {
    return e.code() == std::future_errc::broken_promise ? "broken_promise" : e.what();
  }
  return "ran";
}

TEST(ThreadPool, ZeroWorkersMeansOnePerHardwareThreadAtLeastOne) {
  ThreadPool pool(0);
  const unsigned hardware = std::thread::hardware_concurrency();
  EXPECT_EQ(pool.worker_count(), hardware > 1 ? hardware : 1u);
  EXPECT_EQ(ThreadPool(3).worker_count(), 3u);
}

TEST(ThreadPool, ResultsAndExceptionsComeBackThroughTheFuture) {
  ThreadPool pool(2);
  std::future<int> sum = pool.submit([](int a, int b) { return a + b; }, 2, 40);
  std::future<void> fails = pool.submit([] { throw std::runtime_error("task failed"); });
  EXPECT_EQ(sum.get(), 42);
  try {
    fails.get();
    FAIL() << "the task's exception was lost";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "task failed");
  }
  // The worker that ran the throwing task still serves the queue.
  EXPECT_EQ(pool.submit([] { return 7; }).get(), 7);
}

TEST(ThreadPool, TasksOfOneWorkerRunInSubmissionOrder) {
  ThreadPool pool(1);
  std::vector<int> order;
  std::vector<std::future<void>> done;
  for (int i = 0; i < 50; ++i) done.push_back(pool.submit([&order, i] { order.push_back(i); }));
  for (auto& f : done) f.get();
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

// Stop without discard drains: what was queued before the stop still runs.
TEST(ThreadPool, ShutdownWithoutDiscardRunsEveryQueuedTask) {
  Gate gate;
  ThreadPool pool(1);
  std::future<void> blocker = pool.submit([&gate] { gate.wait_open(); });
  gate.wait_arrived();
  std::atomic<int> ran{0};
  std::vector<std::future<void>> queued;
  for (int i = 0; i < 5; ++i) queued.push_back(pool.submit([&ran] { ++ran; }));
  std::thread opener([&gate] {
    std::this_thread::sleep_for(20ms);
    gate.open();
  });
  pool.shutdown(false);
  opener.join();
  EXPECT_EQ(ran.load(), 5);
  for (auto& f : queued) EXPECT_EQ(broken_promise_text(f), "ran");
  EXPECT_THROW(pool.submit([] {}), std::runtime_error);
}

// Stop with discard: the running task finishes, the queued ones never run
// and their futures report a broken promise.
TEST(ThreadPool, ShutdownWithDiscardDropsQueuedTasksButFinishesTheRunningOne) {
  Gate gate;
  ThreadPool pool(1);
  std::atomic<bool> running_finished{false};
  std::future<void> running = pool.submit([&] {
    gate.wait_open();
    running_finished = true;
  });
  gate.wait_arrived();
  std::atomic<int> ran{0};
  std::future<void> queued = pool.submit([&ran] { ++ran; });
  std::thread opener([&gate] {
    std::this_thread::sleep_for(20ms);
    gate.open();
  });
  pool.shutdown(true);
  opener.join();
  EXPECT_TRUE(running_finished.load());
  EXPECT_EQ(broken_promise_text(running), "ran");
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(broken_promise_text(queued), "broken_promise");
}

TEST(ThreadPool, SubmitAfterRequestStopIsRefused) {
  ThreadPool pool(2);
  pool.request_stop(false);
  pool.request_stop(false);  // harmless
  try {
    pool.submit([] {});
    FAIL() << "a stopped pool took a task";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "ThreadPool stopped");
  }
}

// A task may stop its own pool (request_stop) but not join it (shutdown).
TEST(ThreadPool, ShutdownFromAWorkerIsRefusedRequestStopIsAccepted) {
  ThreadPool pool(2);
  std::future<std::string> refused = pool.submit([&pool]() -> std::string {
    try {
      pool.shutdown(false);
    } catch (const std::logic_error& e) {
      return e.what();
    }
    return "not refused";
  });
  EXPECT_EQ(refused.get(),
            "ThreadPool::shutdown cannot be called from a worker thread; use request_stop_from_worker");
  // The refusal stopped nothing.
  EXPECT_EQ(pool.submit([] { return 1; }).get(), 1);

  pool.submit([&pool] { pool.request_stop(false); }).get();
  EXPECT_THROW(pool.submit([] {}), std::runtime_error);
  pool.shutdown(false);  // drains and joins from the owner
}

TEST(ThreadPool, DestructorDrainsTheQueue) {
  std::atomic<int> ran{0};
  std::vector<std::future<void>> done;
  {
    ThreadPool pool(2);
    for (int i = 0; i < 40; ++i) {
      done.push_back(pool.submit([&ran] {
        std::this_thread::sleep_for(1ms);
        ++ran;
      }));
    }
  }
  EXPECT_EQ(ran.load(), 40);
  for (auto& f : done) EXPECT_EQ(broken_promise_text(f), "ran");
}

// An injected launcher makes every worker; one that hands back no thread
// aborts construction after the workers already started were joined.
TEST(ThreadPool, LauncherStartsEveryWorkerAndAnEmptyThreadAbortsConstruction) {
  std::atomic<int> started{0};
  std::atomic<int> ended{0};
  auto counting = [&](std::function<void()> body) {
    ++started;
    return std::thread([&ended, body = std::move(body)] {
      body();
      ++ended;
    });
  };
  {
    ThreadPool pool(3, ThreadPoolWorkerPriority::normal, counting);
    EXPECT_EQ(pool.worker_count(), 3u);
    EXPECT_EQ(pool.submit([] { return 5; }).get(), 5);
  }
  EXPECT_EQ(started.load(), 3);
  EXPECT_EQ(ended.load(), 3);

  started = 0;
  ended = 0;
  auto empty_third = [&](std::function<void()> body) {
    if (started.load() == 2) return std::thread();
    return counting(std::move(body));
  };
  try {
    ThreadPool pool(4, ThreadPoolWorkerPriority::normal, empty_third);
    FAIL() << "a pool was made without all its workers";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "ThreadPool launcher returned no worker thread");
  }
  EXPECT_EQ(started.load(), 2);
  EXPECT_EQ(ended.load(), 2);  // joined before the error left the constructor

  started = 0;
  ended = 0;
  auto refusing_second = [&](std::function<void()> body) -> std::thread {
    if (started.load() == 1) throw std::system_error(EAGAIN, std::generic_category(), "thread refused");
    return counting(std::move(body));
  };
  EXPECT_THROW(ThreadPool(3, ThreadPoolWorkerPriority::normal, refusing_second), std::system_error);
  EXPECT_EQ(ended.load(), 1);
}

TEST(ThreadPool, BackgroundWorkersRunTasksInsideTheBackgroundScope) {
  ThreadPool background(1, ThreadPoolWorkerPriority::background);
  ThreadPool normal(1, ThreadPoolWorkerPriority::normal);
  EXPECT_TRUE(background.submit([] { return background_thread_priority_scope_active(); }).get());
  EXPECT_FALSE(normal.submit([] { return background_thread_priority_scope_active(); }).get());
}

// Many submitters at once: every task runs exactly once.
TEST(ThreadPool, ConcurrentSubmittersLoseNoTask) {
  ThreadPool pool(4);
  std::atomic<int> ran{0};
  std::vector<std::thread> submitters;
  std::vector<std::vector<std::future<void>>> futures(6);
  for (std::size_t s = 0; s < futures.size(); ++s) {
    submitters.emplace_back([&, s] {
      for (int i = 0; i < 200; ++i) futures[s].push_back(pool.submit([&ran] { ++ran; }));
    });
  }
  for (auto& t : submitters) t.join();
  for (auto& list : futures) {
    for (auto& f : list) f.get();
  }
  EXPECT_EQ(ran.load(), 1200);
}

}  // namespace
}  // namespace dtf
