// Work posted from any thread reaches the registered window on the GUI
// thread, coalesced for refreshes, and is dropped once the window is gone.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScreen>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

#include "runtime/host/window_posting.h"
#include "ui/main_window/log_pane.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/main_window_entry.h"
#include "ui/main_window/sample_snapshot.h"
#include "testing/ui/window_test_support.h"

namespace dtf::qtui {
namespace {

// Spins the event loop until `done` holds or two seconds pass.
template <typename Condition>
bool process_until(Condition done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 2000) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return done();
}

void process_for(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct RegisteredWindow {
  test::TempSettings settings;
  std::shared_ptr<test::RecordingRuntime> runtime = std::make_shared<test::RecordingRuntime>();
  std::unique_ptr<QtMainWindowPreview> window;
  RegisteredWindow() {
    MainWindowCallbacks callbacks;
    callbacks.runtime = runtime;
    callbacks.auto_refresh = false;
    window = std::make_unique<QtMainWindowPreview>(MainWindowSnapshot{}, std::move(callbacks));
  }
};

template <typename Work>
void on_worker(Work work) {
  std::thread worker(work);
  worker.join();
}

TEST(WindowPosting, WithoutAWindowOnlyTasksArePosted) {
  EXPECT_FALSE(RefreshQtMainWindowFromRuntimeNow());
  EXPECT_FALSE(NotifyQtMainWindowSnapshotChangedSoon(1));
  EXPECT_FALSE(AppendQtMainWindowLogLineNow("line"));
  EXPECT_FALSE(PresentQtMainWindowErrorNow({"code", "", "message", "", false, false}));
  EXPECT_FALSE(RequestQtMainWindowCloseNow());
  int ran = 0;
  EXPECT_TRUE(PostQtMainThreadTask([&ran] { ++ran; }));
  EXPECT_EQ(ran, 1);  // inline on the GUI thread
  on_worker([&ran] { EXPECT_TRUE(PostQtMainThreadTask([&ran] { ++ran; })); });
  EXPECT_TRUE(process_until([&ran] { return ran == 2; }));
  EXPECT_FALSE(PostQtMainThreadTask({}));
}

TEST(WindowPosting, SampleWindowIsNotRegistered) {
  QtMainWindowPreview window(MakePreviewMainWindowSnapshot(), MainWindowCallbacks{});
  EXPECT_EQ(registered_main_window(), nullptr);
  EXPECT_FALSE(RefreshQtMainWindowFromRuntimeNow());
}

TEST(WindowPosting, HundredRefreshRequestsFromAWorkerCostOneRefresh) {
  RegisteredWindow fixture;
  const int before = fixture.runtime->snapshot_queries;
  on_worker([] {
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(NotifyQtMainWindowSnapshotChangedNow());
  });
  EXPECT_TRUE(process_until([&] { return fixture.runtime->snapshot_queries == before + 1; }));
  process_for(30);
  EXPECT_EQ(fixture.runtime->snapshot_queries, before + 1);
  EXPECT_EQ(fixture.window->refresh_statistics().deferred_posted, 0u);

  // A request after that refresh started queues a new one.
  on_worker([] { EXPECT_TRUE(RefreshQtMainWindowFromRuntimeNow()); });
  EXPECT_TRUE(process_until([&] { return fixture.runtime->snapshot_queries == before + 2; }));
}

TEST(WindowPosting, RefreshOnTheGuiThreadRunsAtOnce) {
  RegisteredWindow fixture;
  const int before = fixture.runtime->snapshot_queries;
  EXPECT_TRUE(RefreshQtMainWindowFromRuntimeNow());
  EXPECT_EQ(fixture.runtime->snapshot_queries, before + 1);
}

TEST(WindowPosting, RefreshSoonIsCoalescedAndClamped) {
  EXPECT_EQ(clamp_refresh_soon_delay(0), 1);
  EXPECT_EQ(clamp_refresh_soon_delay(-5), 1);
  EXPECT_EQ(clamp_refresh_soon_delay(5000), 1000);
  EXPECT_EQ(clamp_refresh_soon_delay(75), 75);

  RegisteredWindow fixture;
  const int before = fixture.runtime->snapshot_queries;
  on_worker([] {
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(NotifyQtMainWindowSnapshotChangedSoon(1));
  });
  EXPECT_TRUE(NotifyQtMainWindowSnapshotChangedSoon(0));
  EXPECT_TRUE(process_until([&] { return fixture.runtime->snapshot_queries == before + 1; }));
  process_for(30);
  EXPECT_EQ(fixture.runtime->snapshot_queries, before + 1);
  EXPECT_TRUE(NotifyQtMainWindowSnapshotChangedSoon(1));
  EXPECT_TRUE(process_until([&] { return fixture.runtime->snapshot_queries == before + 2; }));
}

TEST(WindowPosting, LogLinesAndErrorsReachTheWindow) {
  RegisteredWindow fixture;
  on_worker([] { EXPECT_TRUE(AppendQtMainWindowLogLineNow("[INFO] from a worker")); });
  EXPECT_TRUE(process_until([&] {
    return fixture.window->log_pane()->view->toPlainText().contains(QStringLiteral("[INFO] from a worker"));
  }));
  EXPECT_TRUE(AppendQtMainWindowLogLineNow("[OK] on the GUI thread"));
  EXPECT_TRUE(fixture.window->log_pane()->view->toPlainText().endsWith(QStringLiteral("[OK] on the GUI thread")));

  EXPECT_FALSE(PresentQtMainWindowErrorNow({"runtime.code", "", "", "detail", false, false}));
  EXPECT_TRUE(PresentQtMainWindowErrorNow({"runtime.code", "", "It failed.", "Because.", false, false}));
  auto* shown = fixture.window->findChild<QDialog*>(QStringLiteral("runtimeFailureMessage"));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->windowTitle().toStdString(), "Action needs attention");
  auto* body = shown->findChild<QPlainTextEdit*>(QStringLiteral("runtimeFailureBody"));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->toPlainText().toStdString(), "It failed.\n\nBecause.");
  shown->close();
}

TEST(WindowPosting, RequestsQueuedBeforeTheWindowWentAreDropped) {
  auto fixture = std::make_unique<RegisteredWindow>();
  on_worker([] {
    EXPECT_TRUE(AppendQtMainWindowLogLineNow("late line"));
    EXPECT_TRUE(RefreshQtMainWindowFromRuntimeNow());
    EXPECT_TRUE(RequestQtMainWindowCloseNow());
  });
  fixture.reset();  // closed and destroyed before the GUI loop runs
  QApplication::processEvents();
  EXPECT_FALSE(RefreshQtMainWindowFromRuntimeNow());
  EXPECT_FALSE(AppendQtMainWindowLogLineNow("after"));
  EXPECT_FALSE(NotifyQtMainWindowSnapshotChangedSoon(1));
  EXPECT_FALSE(RequestQtMainWindowCloseNow());
  // The refresh flag was cleared by the dropped refresh: a new window is
  // refreshed again.
  RegisteredWindow next;
  const int before = next.runtime->snapshot_queries;
  on_worker([] { EXPECT_TRUE(RefreshQtMainWindowFromRuntimeNow()); });
  EXPECT_TRUE(process_until([&] { return next.runtime->snapshot_queries == before + 1; }));
}

TEST(WindowPosting, ManyThreadsPostWhileTheWindowRefreshes) {
  RegisteredWindow fixture;
  std::atomic<int> finished{0};
  std::atomic<int> tasks_run{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&finished, &tasks_run] {
      for (int i = 0; i < 200; ++i) {
        NotifyQtMainWindowSnapshotChangedNow();
        NotifyQtMainWindowSnapshotChangedSoon(1);
        PostQtMainThreadTask([&tasks_run] { ++tasks_run; });
      }
      ++finished;
    });
  }
  // The GUI thread keeps running the posted work while the workers post.
  EXPECT_TRUE(process_until([&finished] { return finished == 4; }));
  for (std::thread& worker : workers) worker.join();
  // Tasks are never coalesced; refreshes are.
  EXPECT_TRUE(process_until([&tasks_run] { return tasks_run == 800; }));
  EXPECT_GT(fixture.runtime->snapshot_queries, 0);
  EXPECT_LT(fixture.runtime->snapshot_queries, 800);
}

TEST(WindowPosting, EveryLogLineFromManyThreadsArrives) {
  process_for(50);  // refreshes still queued by an earlier case would replace the pane's text
  RegisteredWindow fixture;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([t] {
      for (int i = 0; i < 100; ++i) AppendQtMainWindowLogLineNow("worker " + std::to_string(t));
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_TRUE(process_until(
      [&] { return fixture.window->log_pane()->view->toPlainText().count(QStringLiteral("worker ")) == 400; }));
}

TEST(WindowPosting, CloseRequestClosesTheWindow) {
  RegisteredWindow fixture;
  fixture.window->show();
  EXPECT_TRUE(RequestQtMainWindowCloseNow());
  EXPECT_FALSE(fixture.window->isVisible());
}

TEST(WindowPlacement, FitsTheWindowToTheScreenUnlessGeometryWasRestored) {
  auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget window;
  window.resize(2000, 1500);
  place_window_on_available_screen(window, *application);
  EXPECT_EQ(window.width(), std::max(area.width(), 980) - 80);
  EXPECT_EQ(window.height(), std::max(area.height(), 700) - 80);
  EXPECT_EQ(window.pos(), QPoint(area.left() + 40, area.top() + 40));

  QWidget small;
  small.resize(300, 200);
  place_window_on_available_screen(small, *application);
  EXPECT_EQ(small.size(), QSize(300, 200));

  QWidget restored;
  restored.resize(2000, 1500);
  restored.move(7, 9);
  restored.setProperty("zuvra.mainWindowGeometryRestored", true);
  place_window_on_available_screen(restored, *application);
  EXPECT_EQ(restored.size(), QSize(2000, 1500));
  EXPECT_EQ(restored.pos(), QPoint(7, 9));
}

}  // namespace
}  // namespace dtf::qtui
