#include "runtime/host/window_posting.h"

#include <atomic>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include "testing/runtime/core_application.h"
#include "testing/runtime/counting_posting_hooks.h"

namespace dtf::qtui {
namespace {

TEST(WindowPostingWithoutWindow, EveryFunctionAnswersNoWindow) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  EXPECT_FALSE(RefreshQtMainWindowFromRuntimeNow());
  EXPECT_FALSE(NotifyQtMainWindowSnapshotChangedNow());
  EXPECT_FALSE(NotifyQtMainWindowSnapshotChangedSoon(1));
  EXPECT_FALSE(AppendQtMainWindowLogLineNow("[INFO] line"));
  EXPECT_FALSE(PresentQtMainWindowErrorNow({"code", "title", "message", "", false, true}));
  EXPECT_FALSE(RequestQtMainWindowCloseNow());
  bool ran = false;
  EXPECT_FALSE(PostQtMainThreadTask([&ran] { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(WindowPostingWithWindow, CallsReachTheInstalledWindowUntilItGoes) {
  {
    testing::CountingPostingHooks window;
    EXPECT_TRUE(NotifyQtMainWindowSnapshotChangedNow());
    EXPECT_TRUE(NotifyQtMainWindowSnapshotChangedSoon(5));
    EXPECT_TRUE(RefreshQtMainWindowFromRuntimeNow());
    EXPECT_TRUE(AppendQtMainWindowLogLineNow("[WARN] something"));
    EXPECT_TRUE(RequestQtMainWindowCloseNow());
    EXPECT_EQ(window.notify_now.load(), 1);
    EXPECT_EQ(window.notify_soon.load(), 1);
    EXPECT_EQ(window.refresh_now.load(), 1);
    EXPECT_EQ(window.close_requests.load(), 1);
    EXPECT_EQ(window.log_lines(), std::vector<std::string>{"[WARN] something"});
  }
  EXPECT_FALSE(NotifyQtMainWindowSnapshotChangedNow());
}

// An error without a message has nothing to show; it never reaches the window.
TEST(WindowPostingWithWindow, ErrorsWithoutAMessageAreNotPresented) {
  testing::CountingPostingHooks window;
  EXPECT_FALSE(PresentQtMainWindowErrorNow({"product_gui_runtime.x", "Title", "", "detail", false, false}));
  EXPECT_TRUE(PresentQtMainWindowErrorNow({"product_gui_runtime.y", "Title", "Something failed.", "", false, true}));
  ASSERT_EQ(window.errors().size(), 1u);
  EXPECT_EQ(window.errors()[0].code, "product_gui_runtime.y");
}

TEST(WindowPostingWithWindow, PostedTasksWaitForTheWindowsThreadAndEmptyTasksAreRefused) {
  testing::CountingPostingHooks window;
  std::atomic<int> ran{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&ran] {
      for (int j = 0; j < 25; ++j) EXPECT_TRUE(PostQtMainThreadTask([&ran] { ++ran; }));
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(window.run_posted_tasks(), 100u);
  EXPECT_EQ(ran.load(), 100);
  EXPECT_FALSE(PostQtMainThreadTask({}));
  EXPECT_EQ(window.pending_tasks(), 0u);
}

// A task needs only the application object, not a window: posted from a
// worker it runs on the application's thread once events are processed;
// posted there it runs at once.
class WindowPostingWithApplication : public testing::CoreApplicationTest {};

TEST_F(WindowPostingWithApplication, TasksRunOnTheApplicationThread) {
  bool ran_inline = false;
  EXPECT_TRUE(PostQtMainThreadTask([&ran_inline] { ran_inline = true; }));
  EXPECT_TRUE(ran_inline);

  std::atomic<bool> ran{false};
  std::atomic<bool> on_application_thread{false};
  QThread* const application_thread = application().thread();
  std::thread worker([&] {
    EXPECT_TRUE(PostQtMainThreadTask([&] {
      on_application_thread = QThread::currentThread() == application_thread;
      ran = true;
    }));
  });
  worker.join();
  EXPECT_TRUE(process_events_until([&] { return ran.load(); }));
  EXPECT_TRUE(on_application_thread.load());
  // Window notifications still need a window.
  EXPECT_FALSE(NotifyQtMainWindowSnapshotChangedNow());
}

}  // namespace
}  // namespace dtf::qtui
