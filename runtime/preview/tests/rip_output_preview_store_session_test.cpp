// Preview-store writes of ready outputs: released when finished, one at a
// time per output, the newest waiting write kept.
#include "runtime/preview/rip_output_preview_store_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace dtf::gui::runtime {
namespace {

struct Latch {
  std::atomic<bool> open{false};
  void wait() const {
    while (!open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

void prune_until(ProductGuiRipOutputPreviewStoreSession& session, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (session.task_count() > count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    session.prune();
  }
}

TEST(RipOutputPreviewStoreSession, FinishedAndThrowingJobsAreReleased) {
  ProductGuiRipOutputPreviewStoreSession session;
  session.prune();
  EXPECT_EQ(session.task_count(), 0u);
  Latch second;
  session.schedule("out-1", [] {});
  session.schedule("out-2", [&] { second.wait(); });
  session.schedule("out-3", [] { throw std::runtime_error("disk full"); });
  prune_until(session, 1);
  EXPECT_EQ(session.task_count(), 1u);
  second.open = true;
  prune_until(session, 0);
  EXPECT_EQ(session.task_count(), 0u);
}

TEST(RipOutputPreviewStoreSession, WritesOfOneOutputNeverOverlapAndTheNewestWins) {
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  Latch first;
  const auto job = [&](int n, bool hold) {
    return [&, n, hold] {
      if (++inside > 1) ++overlaps;
      if (hold) first.wait();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(n);
      }
      --inside;
    };
  };
  {
    ProductGuiRipOutputPreviewStoreSession session;
    session.schedule("out", job(1, true));
    session.schedule("out", job(2, false));
    session.schedule("out", job(3, false));  // replaces the waiting 2
    Latch other;
    session.schedule("other", [&] { other.open = true; });
    EXPECT_EQ(session.waiting_count(), 1u);
    // Another output is not held up by the busy one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!other.open && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(other.open);
    first.open = true;
  }  // destruction runs the waiting write after the running one
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

}  // namespace
}  // namespace dtf::gui::runtime
