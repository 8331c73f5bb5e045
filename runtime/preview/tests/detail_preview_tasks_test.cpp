// Detail preview task session: one task per row, collected without
// waiting, moved along with renamed rows.
#include "runtime/preview/detail_preview_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace dtf::gui::runtime {
namespace {

// A decode that waits for the test to release it.
struct Gate {
  std::atomic<bool> open{false};
  ProductGuiDetailPreviewTaskSession::TaskFunction function(bool ok = true) {
    return [this, ok](std::string path, std::uint32_t page) {
      while (!open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ProductGuiDetailPreviewTaskResult result;
      result.image.source_path = path;
      result.image.page_index = static_cast<std::int32_t>(page);
      result.ok = ok;
      return result;
    };
  }
};

std::vector<ProductGuiDetailPreviewTaskCompletion> poll_until(ProductGuiDetailPreviewTaskSession& session,
                                                              std::size_t count) {
  std::vector<ProductGuiDetailPreviewTaskCompletion> all;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (all.size() < count && std::chrono::steady_clock::now() < deadline) {
    for (auto& done : session.poll_ready()) all.push_back(std::move(done));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return all;
}

TEST(DetailPreviewTaskSession, OneTaskPerRowUntilPolled) {
  Gate gate;
  ProductGuiDetailPreviewTaskSession session;
  EXPECT_FALSE(session.start({"a\nk1", "a", "/p.png", 0}, {}));
  EXPECT_EQ(session.size(), 0u);
  EXPECT_TRUE(session.start({"a\nk1", "a", "/p.png", 2}, gate.function()));
  EXPECT_FALSE(session.start({"a\nk2", "a", "/q.png", 0}, gate.function()));
  EXPECT_TRUE(session.poll_ready().empty());  // still running: never blocks
  gate.open = true;
  // Finished but not polled: still counted for the row.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(session.contains("a"));
  const auto done = poll_until(session, 1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].cache_key, "a\nk1");
  EXPECT_EQ(done[0].image.source_path, "/p.png");
  EXPECT_EQ(done[0].image.page_index, 2);
  EXPECT_TRUE(done[0].ok);
  EXPECT_FALSE(session.contains("a"));
}

TEST(DetailPreviewTaskSession, RenamedRowsKeepTheirTask) {
  Gate gate;
  ProductGuiDetailPreviewTaskSession session;
  ASSERT_TRUE(session.start({"a\n/p.png\n0", "a", "/p.png", 0}, gate.function()));
  ASSERT_TRUE(session.start({"b\n/q.png\n0", "b", "/q.png", 0}, gate.function()));
  // Dropping b's own task waits for its decode, so the decodes may end.
  gate.open = true;
  session.remap_rows({{"a", "b"}, {"zz", "yy"}});
  EXPECT_EQ(session.size(), 1u);
  EXPECT_FALSE(session.contains("a"));
  const auto done = poll_until(session, 1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].row_id, "b");
  EXPECT_EQ(done[0].cache_key, "b\n/p.png\n0");
  EXPECT_EQ(done[0].image.source_path, "/p.png");
}

TEST(DetailPreviewTaskSession, FailedAndThrowingDecodesEndTheirTask) {
  Gate gate;
  gate.open = true;
  ProductGuiDetailPreviewTaskSession session;
  ASSERT_TRUE(session.start({"a\nk", "a", "/p.png", 0}, gate.function(false)));
  ASSERT_TRUE(session.start({"b\nk", "b", "/p.png", 0}, [](std::string, std::uint32_t) -> ProductGuiDetailPreviewTaskResult {
    throw std::runtime_error("decoder blew up");
  }));
  const auto done = poll_until(session, 2);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_FALSE(done[0].ok);
  EXPECT_FALSE(done[1].ok);
  EXPECT_EQ(session.size(), 0u);
  EXPECT_TRUE(session.start({"b\nk", "b", "/p.png", 0}, gate.function()));
  session.clear();  // waits for the running decode
  EXPECT_EQ(session.size(), 0u);
}

}  // namespace
}  // namespace dtf::gui::runtime
