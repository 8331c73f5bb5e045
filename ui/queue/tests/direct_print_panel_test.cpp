// The Direct Print pane following snapshots: status line, rows and
// selection, the preview's print region, moves, the rows' menu and double
// click, and the main splitter given back when the pane goes.
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "testing/ui/grab_to_test_output.h"
#include "ui/canvas/preview_canvas.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/resize_splitter.h"
#include "testing/ui/window_test_support.h"
#include "ui/queue/direct_print_panel.h"

namespace dtf::qtui {
namespace {

using Ids = std::vector<std::string>;

QueueRow job(const std::string& id, QueueRowStateKind state, const std::string& kind = "direct_print_job") {
  QueueRow row;
  row.id = id;
  row.title = id;
  row.kind = kind;
  row.state = state;
  row.detail = "22.00 x 30.00 in";
  return row;
}

MainWindowSnapshot direct_snapshot() {
  MainWindowSnapshot snapshot;
  snapshot.output_target = "hoson_direct";
  snapshot.direct_print_available = true;
  snapshot.direct_print_connected = true;
  snapshot.direct_print_status_text = "Printer X is connected and Ready.";
  return snapshot;
}

struct DirectWindow {
  test::TempSettings settings;
  std::shared_ptr<test::RecordingRuntime> runtime = std::make_shared<test::RecordingRuntime>();
  std::vector<std::pair<Ids, std::string>> actions;
  std::vector<Ids> selections;
  std::unique_ptr<QtMainWindowPreview> window;

  explicit DirectWindow(const MainWindowSnapshot& snapshot) {
    MainWindowCallbacks callbacks;
    callbacks.runtime = runtime;
    callbacks.auto_refresh = false;
    callbacks.direct_print_action = RipOutputIdsActionCallback(
        [this](Ids ids, std::string action, std::uint64_t) { actions.emplace_back(std::move(ids), std::move(action)); });
    callbacks.select_direct_print_items =
        RipOutputIdsCallback([this](Ids ids, std::uint64_t) { selections.push_back(std::move(ids)); });
    callbacks.set_direct_print_region = [](Ids, double, double, std::uint64_t) {};
    runtime->snapshot = snapshot;
    window = std::make_unique<QtMainWindowPreview>(snapshot, std::move(callbacks));
    window->resize(1400, 900);
    apply(snapshot);
  }
  void apply(const MainWindowSnapshot& snapshot) {
    runtime->snapshot = snapshot;
    window->apply_snapshot(snapshot, false);
  }
  DirectPrintPanel& pane() const { return *window->direct_print_panel(); }
  QListWidget& list() const { return *pane().list; }
  QListWidgetItem* item(const std::string& id) const {
    for (int row = 0; row < list().count(); ++row) {
      if (list().item(row)->data(Qt::UserRole).toString().toStdString() == id) return list().item(row);
    }
    return nullptr;
  }
};

TEST(DirectPrintCompactStatus, FirstMatchingRuleNamesTheState) {
  struct Case {
    const char* sentence;
    void (*edit)(MainWindowSnapshot&);
    const char* expected;
  };
  const Case cases[] = {
      {"", [](MainWindowSnapshot& s) { s.direct_print_interlock_blocked = true, s.direct_print_available = false; },
       "Connection blocked"},
      {"Anything", [](MainWindowSnapshot& s) { s.direct_print_recovery_blocked = true; }, "Check printer"},
      {"", [](MainWindowSnapshot&) {}, ""},
      {"Connecting to 10.0.0.5", [](MainWindowSnapshot& s) { s.direct_print_task_active = true, s.direct_print_operation = "connect"; },
       "Connecting"},
      {"Printer unavailable. Reconnecting automatically.", [](MainWindowSnapshot&) {}, "Reconnecting"},
      {"Direct Print job printing.", [](MainWindowSnapshot& s) { s.direct_print_paused = true; }, "Paused"},
      {"Direct Print job printing.", [](MainWindowSnapshot&) {}, "Printing"},
      {"Direct Print operation completed safely: clean", [](MainWindowSnapshot&) {}, "Completed"},
      {"Printer not connected. Please connect.", [](MainWindowSnapshot&) {}, "Not connected"},
      {"Something else", [](MainWindowSnapshot& s) { s.direct_print_task_active = true; }, "Working"},
      {"Printer X is connected and Ready.", [](MainWindowSnapshot&) {}, "Ready"},
      {"Printer X is connected and Ready.", [](MainWindowSnapshot& s) { s.direct_print_connected = false; }, "Details"},
  };
  for (const Case& c : cases) {
    MainWindowSnapshot snapshot = direct_snapshot();
    snapshot.direct_print_status_text = c.sentence;
    c.edit(snapshot);
    EXPECT_EQ(direct_print_compact_status(snapshot, UiLanguage::English), c.expected) << c.sentence;
  }
}

TEST(DirectPrintPane, StatusLineHidesStaleNoticesAndNamesBlockingPrograms) {
  MainWindowSnapshot snapshot = direct_snapshot();
  DirectWindow fixture(snapshot);
  QPushButton& status = *fixture.pane().status_button;
  EXPECT_EQ(status.text(), QStringLiteral("Ready"));
  EXPECT_FALSE(status.isHidden());

  snapshot.direct_print_status_text = "DIRECT PRINT IS DISABLED WHILE the editor runs.";
  fixture.apply(snapshot);
  EXPECT_TRUE(status.isHidden());
  EXPECT_TRUE(status.toolTip().isEmpty());
  EXPECT_TRUE(status.property("statusDetails").toString().isEmpty());

  snapshot.direct_print_available = false;
  snapshot.direct_print_interlock_blocked = true;
  snapshot.direct_print_interlock_processes = {"PrintExp.exe", "Maintop.exe"};
  snapshot.direct_print_status_text = "Direct Print is disabled while other programs run.";
  fixture.apply(snapshot);
  EXPECT_EQ(status.text(), QStringLiteral("Connection blocked"));
  EXPECT_TRUE(status.property("processInterlock").toBool());
  EXPECT_EQ(status.property("statusDetails").toString(),
            QStringLiteral("Close PrintExp.exe, Maintop.exe to connect\n\n"
                           "Direct Print is disabled while other programs run."));
}

TEST(DirectPrintPane, RowsSelectionAndPrintRegionFollowTheSnapshot) {
  MainWindowSnapshot snapshot = direct_snapshot();
  snapshot.direct_print_rows = {job("direct:1", QueueRowStateKind::running), job("direct:2", QueueRowStateKind::queued),
                                job("direct:3", QueueRowStateKind::queued)};
  snapshot.direct_print_selected_id = "direct:2";
  snapshot.preview_job_is_print = true;
  snapshot.preview_job_waiting = true;
  snapshot.preview_job_has_region = true;
  snapshot.preview_job_region_start = 0.1;
  snapshot.preview_job_region_end = 1.0;
  snapshot.preview_progress_known = true;
  snapshot.preview_progress_fraction = 1.5;
  DirectWindow fixture(snapshot);
  EXPECT_EQ(fixture.list().count(), 3);
  EXPECT_TRUE(fixture.item("direct:2")->isSelected());
  EXPECT_EQ(fixture.list().currentItem(), fixture.item("direct:2"));
  EXPECT_TRUE(fixture.selections.empty());  // the runtime's own selection is not echoed

  PreviewCanvas& canvas = *fixture.window->preview_canvas();
  EXPECT_TRUE(canvas.print_region_visible());
  EXPECT_TRUE(canvas.print_region_editable());
  EXPECT_TRUE(canvas.print_region_custom());
  EXPECT_DOUBLE_EQ(canvas.print_region_top(), 0.1);
  EXPECT_DOUBLE_EQ(canvas.print_progress(), 1.0);

  snapshot.preview_job_region_start = 0.0;
  snapshot.preview_job_region_end = 0.9999999995;
  fixture.apply(snapshot);
  EXPECT_FALSE(canvas.print_region_custom());
  snapshot.preview_job_region_start = 0.7;
  snapshot.preview_job_region_end = 0.2;  // out of order: the whole sheet
  fixture.apply(snapshot);
  EXPECT_DOUBLE_EQ(canvas.print_region_top(), 0.0);
  EXPECT_DOUBLE_EQ(canvas.print_region_bottom(), 1.0);

  // The operator's own selection reaches the runtime.
  fixture.list().clearSelection();
  fixture.item("direct:3")->setSelected(true);
  ASSERT_FALSE(fixture.selections.empty());
  EXPECT_EQ(fixture.selections.back(), (Ids{"direct:3"}));
}

TEST(DirectPrintPane, QueuedRowsMoveOnlyBetweenQueuedRowsBelowTheRunningOne) {
  MainWindowSnapshot snapshot = direct_snapshot();
  snapshot.direct_print_task_active = true;
  snapshot.direct_print_job_active = true;
  snapshot.direct_print_rows = {job("direct:0", QueueRowStateKind::queued), job("direct:1", QueueRowStateKind::running),
                                job("direct:2", QueueRowStateKind::queued), job("direct:3", QueueRowStateKind::queued)};
  DirectWindow fixture(snapshot);
  DirectPrintPanel& pane = fixture.pane();
  EXPECT_FALSE(pane.direct_print_move_available(fixture.item("direct:0"), +1));  // above the running row
  EXPECT_FALSE(pane.direct_print_move_available(fixture.item("direct:2"), -1));
  EXPECT_TRUE(pane.direct_print_move_available(fixture.item("direct:2"), +1));
  EXPECT_TRUE(pane.direct_print_move_available(fixture.item("direct:3"), -1));
  EXPECT_FALSE(pane.direct_print_move_available(fixture.item("direct:1"), -1));
  EXPECT_FALSE(pane.direct_print_move_available(fixture.item("direct:3"), 0));
}

TEST(DirectPrintPane, MenuOnEmptySpaceRemovesTheSelectedRowsAndFeedJobsOpenOnDoubleClick) {
  MainWindowSnapshot snapshot = direct_snapshot();
  snapshot.direct_print_rows = {job("direct:1", QueueRowStateKind::queued),
                                job("direct:2", QueueRowStateKind::completed),
                                job("direct:3", QueueRowStateKind::queued, "direct_print_feed_job")};
  DirectWindow fixture(snapshot);
  fixture.window->show();
  fixture.item("direct:1")->setSelected(true);
  fixture.item("direct:2")->setSelected(true);
  std::vector<QString> entries;
  auto* timer = new QTimer();
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, &entries] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    timer->stop();
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) entries.push_back(action->text());
    }
    menu->setActiveAction(menu->actions().back());
    QTest::keyClick(menu, Qt::Key_Return);
  });
  timer->start();
  const QPoint empty(10, fixture.list().viewport()->height() - 5);
  ASSERT_EQ(fixture.list().itemAt(empty), nullptr);
  EXPECT_TRUE(fixture.pane().show_context_menu(empty));
  delete timer;
  EXPECT_EQ(entries, (std::vector<QString>{QStringLiteral("Add Feed Job"), QStringLiteral("Add Nozzle Check Job"),
                                           QStringLiteral("Remove")}));
  ASSERT_FALSE(fixture.actions.empty());
  EXPECT_EQ(fixture.actions.back().second, "remove");
  EXPECT_EQ(fixture.actions.back().first.size(), 2u);

  fixture.actions.clear();
  fixture.pane().activate_item(fixture.item("direct:1"));
  EXPECT_TRUE(fixture.actions.empty());
  fixture.pane().activate_item(fixture.item("direct:3"));
  ASSERT_EQ(fixture.actions.size(), 1u);
  EXPECT_EQ(fixture.actions[0], std::make_pair(Ids{"direct:3"}, std::string("edit_feed_job")));
  dtf::testing::grab_to_test_output(fixture.pane(), "direct_print_panel");
}

TEST(DirectPrintPane, LeavingDirectPrintGivesTheMainSplitterItsSizesBack) {
  MainWindowSnapshot file_target;
  DirectWindow fixture(file_target);
  fixture.window->show();
  QSplitter& splitter = *fixture.window->horizontal_splitter();
  splitter.setSizes({300, 700, 400});
  QTest::qWait(10);
  const QList<int> before = splitter.sizes();
  fixture.apply(direct_snapshot());
  EXPECT_FALSE(fixture.pane().isHidden());
  splitter.setSizes({200, 600, 600});
  fixture.apply(file_target);
  EXPECT_TRUE(fixture.pane().isHidden());
  QTest::qWait(10);
  EXPECT_EQ(splitter.sizes(), before);
}

}  // namespace
}  // namespace dtf::qtui
