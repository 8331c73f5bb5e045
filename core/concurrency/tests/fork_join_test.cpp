#include "core/concurrency/fork_join.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/concurrency/thread_priority.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::LogCapture;

// A starter that refuses every thread after the first `allowed`, as a
// system out of threads does, and counts what it started and what ended.
struct CountingStarter {
  explicit CountingStarter(int allowed) : allowed(allowed) {}

  ThreadStarter starter() {
    return [this](std::function<void()> body) {
      if (asked.fetch_add(1) >= allowed) throw std::system_error(EAGAIN, std::generic_category(), "thread refused");
      ++started;
      return std::thread([this, body = std::move(body)] {
        body();
        ++ended;
      });
    };
  }

  const int allowed;
  std::atomic<int> asked{0};
  std::atomic<int> started{0};
  std::atomic<int> ended{0};
};

// What one run saw: how often each index ran, on which threads, and
// whether each call was inside a background scope.
struct Trace {
  explicit Trace(std::size_t n) : runs(n) {}

  std::function<void(std::size_t)> body() {
    return [this](std::size_t i) {
      ++runs[i];
      if (background_thread_priority_scope_active()) ++in_scope;
      std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
    };
  }

  std::vector<std::atomic<int>> runs;
  std::atomic<int> in_scope{0};
  std::mutex mutex;
  std::set<std::thread::id> threads;
};

TEST(ForkJoin, RunsEveryIndexOnceOnAtMostNAndKThreads) {
  struct Case {
    const char* name;
    std::size_t n;
    std::size_t k;
    int threads_started;  // besides the caller
    bool spread;          // scoped as background work
  };
  const Case cases[] = {
      {"no work", 0, 4, 0, false},
      {"fewer indices than threads", 3, 8, 2, true},
      {"more indices than threads", 100, 4, 3, true},
      {"one thread", 10, 1, 0, false},
      {"zero threads counts as one", 10, 0, 0, false},
      {"one index", 1, 8, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingStarter starter(1000);
    Trace trace(c.n);
    fork_join(c.n, c.k, trace.body(), {.start_thread = starter.starter()});
    for (std::size_t i = 0; i < c.n; ++i) EXPECT_EQ(trace.runs[i].load(), 1) << "index " << i;
    EXPECT_EQ(starter.started.load(), c.threads_started);
    EXPECT_EQ(starter.ended.load(), starter.started.load());  // joined before the call returned
    EXPECT_EQ(trace.in_scope.load(), c.spread ? static_cast<int>(c.n) : 0);
    if (!c.spread && c.n > 0) {
      EXPECT_EQ(trace.threads, std::set<std::thread::id>{std::this_thread::get_id()});
    }
  }
  EXPECT_FALSE(background_thread_priority_scope_active());  // the caller's scope ended with the call
}

// One index fails, a later one fails too: every index still runs, all
// threads are joined, and the lowest failing index's exception leaves,
// whatever the thread count.
TEST(ForkJoin, FailureOfOneIndexLetsTheOthersRunAndTheLowestFailureLeaves) {
  for (std::size_t k : {1u, 2u, 5u, 16u}) {
    SCOPED_TRACE("k=" + std::to_string(k));
    CountingStarter starter(1000);
    std::vector<std::atomic<int>> runs(12);
    try {
      fork_join(
          12, k,
          [&](std::size_t i) {
            ++runs[i];
            if (i == 9) throw std::runtime_error("index 9");
            if (i == 4) throw std::invalid_argument("index 4");
          },
          {.start_thread = starter.starter()});
      ADD_FAILURE() << "no exception left the call";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "index 4");
    }
    for (const auto& r : runs) EXPECT_EQ(r.load(), 1);
    EXPECT_EQ(starter.ended.load(), starter.started.load());
  }
}

// The system refuses threads: the indices go to the threads that started,
// the caller at least, the call succeeds, and the results are those of a
// run with every thread.
TEST(ForkJoin, RefusedThreadsLeaveTheirIndicesToTheOthers) {
  constexpr std::size_t kN = 64;
  const auto compute = [](std::vector<std::uint64_t>& out) {
    return [&out](std::size_t i) {
      std::uint64_t x = i + 1;
      for (int round = 0; round < 1000; ++round) x = x * 6364136223846793005ull + 1442695040888963407ull;
      out[i] = x;
    };
  };
  std::vector<std::uint64_t> reference(kN);
  fork_join(kN, 1, compute(reference));

  for (int allowed : {0, 1, 3}) {
    SCOPED_TRACE("threads allowed: " + std::to_string(allowed));
    LogCapture log;
    CountingStarter starter(allowed);
    std::vector<std::uint64_t> out(kN);
    fork_join(kN, 8, compute(out), {.start_thread = starter.starter()});
    EXPECT_EQ(out, reference);
    EXPECT_EQ(starter.started.load(), allowed);
    EXPECT_EQ(starter.asked.load(), allowed + 1);  // no more asking after the first refusal
    EXPECT_EQ(starter.ended.load(), allowed);
    EXPECT_TRUE(log.has("Could not start a worker thread (thread refused: " +
                        std::generic_category().message(EAGAIN) + "); running on " + std::to_string(allowed + 1) +
                        " of 8 threads."))
        << log.text();
  }
}

// A refused thread and a failing index together: the work's own failure is
// what leaves.
TEST(ForkJoin, RefusedThreadDoesNotHideAFailure) {
  CountingStarter starter(1);
  std::atomic<int> ran{0};
  LogCapture log;
  try {
    fork_join(
        10, 4,
        [&](std::size_t i) {
          ++ran;
          if (i == 7) throw std::runtime_error("index 7");
        },
        {.start_thread = starter.starter()});
    ADD_FAILURE() << "no exception left the call";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "index 7");
  }
  EXPECT_EQ(ran.load(), 10);
  EXPECT_EQ(starter.ended.load(), 1);
}

}  // namespace
}  // namespace dtf
