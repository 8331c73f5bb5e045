// When the window pulls snapshots and what it sends later: copies edits,
// the output selection, and the import pump.
#include <QDialog>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "ui/main_window/main_window.h"
#include "testing/ui/window_test_support.h"

namespace dtf::qtui {
namespace {

struct RefreshWindow {
  test::TempSettings settings;
  std::shared_ptr<test::RecordingRuntime> runtime = std::make_shared<test::RecordingRuntime>();
  std::vector<std::string> quantity_actions;
  std::vector<std::vector<std::string>> committed;
  std::unique_ptr<QtMainWindowPreview> window;

  explicit RefreshWindow(const MainWindowSnapshot& first = {}) {
    MainWindowCallbacks callbacks;
    callbacks.runtime = runtime;
    callbacks.preparation_row_action = [this](std::string id, std::string action, std::uint64_t) {
      quantity_actions.push_back(id + " " + action);
    };
    callbacks.select_rip_outputs =
        RipOutputIdsCallback([this](std::vector<std::string> ids, std::uint64_t) { committed.push_back(ids); });
    window = std::make_unique<QtMainWindowPreview>(first, std::move(callbacks));
  }
};

TEST(QuantityFlush, SendsClampedValuesOnce) {
  RefreshWindow fixture;
  QtMainWindowPreview& window = *fixture.window;
  window.queue_preparation_quantity_set("file:1", 0);
  window.queue_preparation_quantity_set("file:2", 1500000);
  window.queue_preparation_quantity_set("", 3);  // an empty id queues nothing
  EXPECT_EQ(window.pending_preparation_quantities().size(), 2);
  const int queries = fixture.runtime->snapshot_queries;
  window.flush_pending_preparation_quantity_edits();
  std::sort(fixture.quantity_actions.begin(), fixture.quantity_actions.end());
  EXPECT_EQ(fixture.quantity_actions, (std::vector<std::string>{"file:1 qty_set:1", "file:2 qty_set:999999"}));
  EXPECT_EQ(fixture.runtime->snapshot_queries, queries + 1);

  fixture.quantity_actions.clear();
  window.flush_pending_preparation_quantity_edits();
  EXPECT_TRUE(fixture.quantity_actions.empty());
  EXPECT_EQ(fixture.runtime->snapshot_queries, queries + 1);
}

TEST(QuantityFlush, TheFlushTimerSendsEditsTogether) {
  RefreshWindow fixture;
  fixture.window->queue_preparation_quantity_set("file:1", 2);
  fixture.window->queue_preparation_quantity_set("file:1", 3);
  EXPECT_TRUE(fixture.quantity_actions.empty());
  // Waits on the clock: a busy machine may not have reached the timer's
  // 1 ms after a few passes of the event loop.
  EXPECT_TRUE(QTest::qWaitFor([&fixture] { return !fixture.quantity_actions.empty(); }, 1000));
  EXPECT_EQ(fixture.quantity_actions, std::vector<std::string>{"file:1 qty_set:3"});
}

TEST(RuntimeRefresh, WorkInThePreparationListHoldsItBack) {
  RefreshWindow fixture;
  QtMainWindowPreview& window = *fixture.window;
  auto* spin = new QSpinBox(window.preparation_list()->viewport());
  window.set_focused_preparation_quantity_editor(spin);
  window.refresh_from_runtime(RuntimeRefreshSource::Posted);
  EXPECT_TRUE(window.rows_deferred());
  EXPECT_EQ(window.refresh_statistics().deferred_posted, 1u);
  // A pending edit is not reconciled while held back.
  window.queue_preparation_quantity_set("file:1", 4);
  window.flush_pending_preparation_quantity_edits();
  for (int i = 0; i < 5; ++i) window.refresh_from_runtime(RuntimeRefreshSource::Pump);
  EXPECT_TRUE(window.pending_preparation_quantities().contains(QStringLiteral("file:1")));
  EXPECT_EQ(window.refresh_statistics().deferred_pump, 5u);

  window.set_focused_preparation_quantity_editor(nullptr);
  window.refresh_from_runtime(RuntimeRefreshSource::Explicit);
  EXPECT_FALSE(window.rows_deferred());

  // An editor outside the list does not count; a gesture in it does.
  QSpinBox outside;
  window.set_focused_preparation_quantity_editor(&outside);
  window.refresh_from_runtime(RuntimeRefreshSource::Explicit);
  EXPECT_FALSE(window.rows_deferred());
  window.set_preparation_gesture_active(true);
  window.refresh_from_runtime(RuntimeRefreshSource::Periodic);
  EXPECT_TRUE(window.rows_deferred());
  EXPECT_EQ(window.refresh_statistics().deferred_periodic, 1u);
}

TEST(RuntimeRefresh, PeriodicRefreshesAreTimed) {
  RefreshWindow fixture;
  QtMainWindowPreview& window = *fixture.window;
  window.refresh_from_runtime(RuntimeRefreshSource::Periodic);
  window.refresh_from_runtime(RuntimeRefreshSource::Periodic);
  window.refresh_from_runtime(RuntimeRefreshSource::Explicit);
  const RuntimeRefreshStatistics& stats = window.refresh_statistics();
  EXPECT_EQ(stats.periodic_attempts, 2u);
  EXPECT_EQ(stats.periodic_completed, 2u);
  EXPECT_GE(stats.previous_periodic_ms, 0);
  EXPECT_GE(stats.max_periodic_gap_ms, stats.last_periodic_gap_ms);
  EXPECT_GE(stats.total_periodic_ns, stats.max_periodic_ns);
}

TEST(ImportPump, PumpsWhileAnImportShowsAndStopsWhenDone) {
  MainWindowSnapshot importing;
  importing.import_visible = true;
  RefreshWindow fixture(importing);
  QtMainWindowPreview& window = *fixture.window;
  fixture.runtime->snapshot = importing;
  ASSERT_TRUE(window.pump_timer()->isActive());

  // Nothing happens while a modal dialog is open; the timer keeps running.
  QDialog modal;
  modal.setModal(true);
  int pumps_while_modal = -1;
  QTimer::singleShot(0, &modal, [&] {
    window.pump_timer()->timeout({});
    pumps_while_modal = fixture.runtime->pumps;
    modal.accept();
  });
  modal.exec();
  EXPECT_EQ(pumps_while_modal, 0);
  EXPECT_TRUE(window.pump_timer()->isActive());

  // The last step of the import still refreshes once. The real timer may
  // already have fired once the dialog closed (a loaded machine), so count
  // from here.
  fixture.runtime->pump_result = false;
  const int pumps = fixture.runtime->pumps;
  const int queries = fixture.runtime->snapshot_queries;
  window.pump_timer()->timeout({});
  EXPECT_EQ(fixture.runtime->pumps, pumps + 1);
  EXPECT_EQ(fixture.runtime->snapshot_queries, queries + 1);
}

TEST(ImportPump, WindowWithoutRuntimeNeverQueriesAndStopsThePump) {
  QtMainWindowPreview window(MainWindowSnapshot{}, MainWindowCallbacks{});
  window.pump_timer()->start();
  window.pump_timer()->timeout({});
  EXPECT_FALSE(window.pump_timer()->isActive());
  EXPECT_FALSE(window.attached());
  EXPECT_EQ(window.query_runtime_snapshot().output_target, "file");  // the default snapshot
}

TEST(OutputSelectionCommit, SendsThePendingSelectionAndRefreshes) {
  RefreshWindow fixture;
  QtMainWindowPreview& window = *fixture.window;
  const int queries = fixture.runtime->snapshot_queries;
  window.commit_pending_rip_output_selection();
  ASSERT_EQ(fixture.committed.size(), 1u);
  EXPECT_TRUE(fixture.committed[0].empty());
  EXPECT_EQ(fixture.runtime->snapshot_queries, queries + 1);
}

}  // namespace
}  // namespace dtf::qtui
