// Applying snapshots: what the window's own widgets show afterwards, read
// through the probe accessors, and the copies edits the runtime has not
// confirmed.
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include "testing/ui/grab_to_test_output.h"
#include "ui/main_window/log_pane.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/sample_snapshot.h"
#include "testing/ui/window_test_support.h"
#include "ui/probes/probe_accessors.h"

namespace dtf::qtui {
namespace {

struct AttachedWindow {
  test::TempSettings settings;
  std::shared_ptr<test::RecordingRuntime> runtime = std::make_shared<test::RecordingRuntime>();
  std::vector<std::pair<std::string, std::string>> row_actions;
  std::unique_ptr<QtMainWindowPreview> window;

  explicit AttachedWindow(const MainWindowSnapshot& first = {}) {
    MainWindowCallbacks callbacks;
    callbacks.runtime = runtime;
    callbacks.preparation_row_action = [this](std::string id, std::string action, std::uint64_t) {
      row_actions.emplace_back(std::move(id), std::move(action));
    };
    window = std::make_unique<QtMainWindowPreview>(first, std::move(callbacks));
  }
};

PreparationRow row(const std::string& id, int quantity) {
  PreparationRow r;
  r.id = id;
  r.kind = "file";
  r.quantity = quantity;
  return r;
}

MainWindowSnapshot with_rows(std::vector<PreparationRow> rows) {
  MainWindowSnapshot snapshot;
  snapshot.preparation_rows = std::move(rows);
  return snapshot;
}

TEST(SnapshotApply, RefusedCopiesEditIsDroppedAfterFourUnconfirmingSnapshots) {
  AttachedWindow fixture;
  QtMainWindowPreview& window = *fixture.window;
  // The runtime refuses the edit: its row keeps 2 copies.
  const MainWindowSnapshot refused = with_rows({row("file:1", 2)});
  fixture.runtime->snapshot = refused;
  window.queue_preparation_quantity_set("file:1", 5);
  window.flush_pending_preparation_quantity_edits();  // sends, then refreshes: the first snapshot
  ASSERT_EQ(fixture.row_actions.size(), 1u);
  EXPECT_EQ(fixture.row_actions[0].second, "qty_set:5");
  for (int applied = 2; applied <= 3; ++applied) {
    window.apply_snapshot(refused, false);
    EXPECT_TRUE(window.pending_preparation_quantities().contains(QStringLiteral("file:1"))) << applied;
  }
  window.apply_snapshot(refused, false);
  EXPECT_FALSE(window.pending_preparation_quantities().contains(QStringLiteral("file:1")));

  // The same value can be sent again: the last-sent memory went with it.
  window.queue_preparation_quantity_set("file:1", 5);
  window.flush_pending_preparation_quantity_edits();
  ASSERT_EQ(fixture.row_actions.size(), 2u);
  EXPECT_EQ(fixture.row_actions[1].second, "qty_set:5");
}

TEST(SnapshotApply, CopiesEditOfVanishedRowSurvivesThreeSnapshots) {
  AttachedWindow fixture;
  QtMainWindowPreview& window = *fixture.window;
  const MainWindowSnapshot without_row = with_rows({row("file:1", 1)});
  fixture.runtime->snapshot = without_row;
  window.queue_preparation_quantity_set("file:9", 3);
  window.flush_pending_preparation_quantity_edits();  // the first snapshot
  for (int applied = 0; applied < 2; ++applied) window.apply_snapshot(without_row, false);
  EXPECT_TRUE(window.pending_preparation_quantities().contains(QStringLiteral("file:9")));
  window.apply_snapshot(without_row, false);
  EXPECT_TRUE(window.pending_preparation_quantities().isEmpty());
}

TEST(SnapshotApply, CopiesEditIsConfirmedByTheClampedRowQuantity) {
  struct Case {
    int pending;
    int row_quantity;
  };
  for (const Case& c : {Case{1500000, 999999}, Case{0, 1}, Case{7, 7}}) {
    AttachedWindow fixture;
    QtMainWindowPreview& window = *fixture.window;
    window.queue_preparation_quantity_set("file:1", c.pending);
    window.flush_pending_preparation_quantity_edits();
    window.apply_snapshot(with_rows({row("file:1", c.row_quantity)}), false);
    EXPECT_TRUE(window.pending_preparation_quantities().isEmpty()) << c.pending;
  }
}

TEST(SnapshotApply, HeldBackOrUnflushedEditsAreNotReconciled) {
  AttachedWindow fixture;
  QtMainWindowPreview& window = *fixture.window;
  window.queue_preparation_quantity_set("file:1", 4);
  window.flush_pending_preparation_quantity_edits();
  const MainWindowSnapshot refused = with_rows({row("file:1", 2)});
  for (int applied = 0; applied < 6; ++applied) window.apply_snapshot(refused, true);
  EXPECT_TRUE(window.pending_preparation_quantities().contains(QStringLiteral("file:1")));

  MainWindowSnapshot recalculating = refused;
  recalculating.nesting_recalculating = true;
  for (int applied = 0; applied < 6; ++applied) window.apply_snapshot(recalculating, false);
  EXPECT_TRUE(window.pending_preparation_quantities().contains(QStringLiteral("file:1")));

  // While the flush timer runs, the edit has not reached the runtime yet.
  window.queue_preparation_quantity_set("file:1", 6);
  for (int applied = 0; applied < 6; ++applied) window.apply_snapshot(refused, false);
  EXPECT_EQ(window.pending_preparation_quantities().value(QStringLiteral("file:1")), 6);
}

TEST(SnapshotApply, ImportStripShowsProgressAndMessage) {
  AttachedWindow fixture;
  QtMainWindowPreview& window = *fixture.window;
  MainWindowSnapshot snapshot;
  snapshot.import_visible = true;
  snapshot.import_adding = true;
  snapshot.import_done = 3;
  snapshot.import_total = 8;
  window.apply_snapshot(snapshot, false);
  EXPECT_EQ(label_text(&window, "importProgressMessage"), "Adding items: 3 / 8");
  auto* bar = window.findChild<QProgressBar*>(QStringLiteral("importProgressBar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->maximum(), 1000);
  EXPECT_EQ(bar->value(), 375);
  EXPECT_EQ(bar->accessibleName().toStdString(), "Adding items: 3 / 8");
  // With a runtime attached the import pump runs while the strip shows.
  EXPECT_TRUE(window.pump_timer()->isActive());
  // No cancel hook: the button cannot cancel.
  EXPECT_FALSE(button_state_json(window.findChild<QPushButton*>(QStringLiteral("cancelImportButton")))["enabled"]);

  snapshot.import_adding = false;
  snapshot.import_cancelling = true;
  window.apply_snapshot(snapshot, false);
  EXPECT_EQ(label_text(&window, "importProgressMessage"), "Cancelling import. Added items will stay in the list.");
  EXPECT_EQ(bar->maximum(), 0);

  snapshot.import_visible = false;
  window.apply_snapshot(snapshot, false);
  EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("importProgressPanel"))->isVisibleTo(&window));
  EXPECT_FALSE(window.pump_timer()->isActive());
}

TEST(SnapshotApply, StatusBarCountsGroupsAsTheirJobs) {
  AttachedWindow fixture;
  QtMainWindowPreview& window = *fixture.window;
  MainWindowSnapshot snapshot;
  QueueRow group = test::output_row("ripout:g", true, false, "rip_output_group");
  group.child_count = 0;
  QueueRow child = test::output_row("ripout:g:1", true, false, "rip_output_child");
  QueueRow job = test::output_row("queue:1", false, false, "rip");
  snapshot.queue_rows = {job};
  snapshot.rip_output_rows = {group, child};
  window.apply_snapshot(snapshot, false);
  EXPECT_EQ(window.statusBar()->currentMessage().toStdString(), "2 RIP output job(s).");

  snapshot.rip_output_rows[0].child_count = 3;
  window.apply_snapshot(snapshot, false);
  EXPECT_EQ(window.statusBar()->currentMessage().toStdString(), "4 RIP output job(s).");

  window.apply_snapshot(MainWindowSnapshot{}, false);
  EXPECT_EQ(window.statusBar()->currentMessage().toStdString(), "Ready.");
}

TEST(SnapshotApply, LogTextAndRefreshIntervalFollowTheSnapshot) {
  AttachedWindow fixture;
  QtMainWindowPreview& window = *fixture.window;
  ASSERT_NE(window.refresh_timer(), nullptr);
  EXPECT_EQ(window.refresh_timer()->interval(), 30000);
  MainWindowSnapshot snapshot;
  snapshot.log_text = "[INFO] one\n[OK] two";
  snapshot.background_work_active = true;
  window.apply_snapshot(snapshot, false);
  EXPECT_EQ(window.log_pane()->view->toPlainText().toStdString(), "[INFO] one\n[OK] two");
  EXPECT_EQ(window.refresh_timer()->interval(), 750);
  snapshot.background_work_active = false;
  window.apply_snapshot(snapshot, false);
  EXPECT_EQ(window.refresh_timer()->interval(), 30000);
}

TEST(SnapshotApply, OutputTargetChoosesToolbarAndPanel) {
  struct Case {
    const char* target;
    const char* kept;
    bool direct;
  };
  for (const Case& c : {Case{"hoson_direct", "hoson_direct", true}, Case{"tcp", "tcp", false},
                        Case{"tavik", "tavik", false}, Case{"HOSON_DIRECT", "file", false}, Case{"", "file", false}}) {
    AttachedWindow fixture;
    QtMainWindowPreview& window = *fixture.window;
    MainWindowSnapshot snapshot;
    snapshot.output_target = c.target;
    window.apply_snapshot(snapshot, false);
    EXPECT_EQ(window.output_target(), c.kept) << c.target;
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("directPrintToolbar"))->isVisibleTo(&window), c.direct);
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("directPrintPanel"))->isVisibleTo(&window), c.direct);
  }
}

TEST(SnapshotApply, UpdateIndicatorTakesPhaseColoursOnlyWhenThePhaseChanges) {
  AttachedWindow fixture;
  QtMainWindowPreview& window = *fixture.window;
  auto* button = window.findChild<QPushButton*>(QStringLiteral("updateStatusButton"));
  ASSERT_NE(button, nullptr);
  MainWindowSnapshot snapshot;
  snapshot.update_indicator_visible = true;
  snapshot.update_indicator_enabled = true;
  snapshot.update_indicator_phase = "expired";
  snapshot.update_button_text = "Update required";
  window.apply_snapshot(snapshot, false);
  EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("#9f2731")));
  EXPECT_EQ(button_state_json(button)["text"], "Update required");
  EXPECT_TRUE(button_state_json(button)["enabled"]);

  snapshot.update_indicator_phase = "";
  snapshot.update_button_text = "";
  window.apply_snapshot(snapshot, false);
  EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("#1769aa")));
  EXPECT_EQ(button->property("updatePhase").toString().toStdString(), "blue");
  EXPECT_EQ(button->text().toStdString(), "Update");

  snapshot.update_indicator_phase = "orange";
  window.apply_snapshot(snapshot, false);
  button->setStyleSheet(button->styleSheet() + QStringLiteral(" /* kept */"));
  window.apply_snapshot(snapshot, false);
  EXPECT_TRUE(button->styleSheet().endsWith(QStringLiteral("/* kept */")));

  snapshot.update_indicator_visible = false;
  window.apply_snapshot(snapshot, false);
  EXPECT_FALSE(button->isVisibleTo(&window));
}

TEST(SnapshotApply, PreviewDiagnosticsAreLoggedOncePerSheetAndItem) {
  struct Case {
    const char* value;
    bool logged;
  };
  for (const Case& c : {Case{" Off ", false}, Case{"0", false}, Case{"1", true}, Case{"yes", true}}) {
    qputenv("ZUVRA_PREVIEW_DIAG", c.value);
    AttachedWindow fixture(MakePreviewMainWindowSnapshot());
    QtMainWindowPreview& window = *fixture.window;
    const MainWindowSnapshot sample = MakePreviewMainWindowSnapshot();
    window.apply_snapshot(sample, false);
    window.apply_snapshot(sample, false);
    const QString log = window.log_pane()->view->toPlainText();
    EXPECT_EQ(log.count(QStringLiteral("[DIAG] Preview render: sheet=preview-sheet item=preview-item")),
              c.logged ? 1 : 0)
        << c.value;
    if (c.logged) {
      EXPECT_TRUE(log.contains(QStringLiteral("pixmap=true pixmap_size=160x96")));
    }
  }
  qunsetenv("ZUVRA_PREVIEW_DIAG");
}

TEST(SnapshotApply, RuntimeSelectionOfOutputsTheListLacksSelectsNothing) {
  AttachedWindow fixture;
  QtMainWindowPreview& window = *fixture.window;
  MainWindowSnapshot snapshot;
  snapshot.selected_rip_output_ids = {"ripout:a"};
  window.apply_snapshot(snapshot, false);
  EXPECT_TRUE(window.pending_rip_output_selection().empty());

  // With a preparation row selected, the right side stays empty.
  QListWidgetItem* item = test::add_preparation_item(*window.preparation_list(), "file:1", "file");
  item->setSelected(true);
  snapshot.selected_rip_output_ids = {"ripout:b"};
  window.apply_snapshot(snapshot, false);
  EXPECT_TRUE(window.pending_rip_output_selection().empty());
}

TEST(SnapshotApply, SampleSnapshotWindowIsRendered) {
  AttachedWindow fixture(MakePreviewMainWindowSnapshot());
  QtMainWindowPreview& window = *fixture.window;
  window.apply_snapshot(MakePreviewMainWindowSnapshot(), false);
  window.resize(1240, 780);
  window.show();
  QApplication::processEvents();
  EXPECT_EQ(window.statusBar()->currentMessage().toStdString(), "1 RIP output job(s).");
  EXPECT_FALSE(dtf::testing::grab_to_test_output(window, "main_window_sample_snapshot_applied").empty());
}

}  // namespace
}  // namespace dtf::qtui
