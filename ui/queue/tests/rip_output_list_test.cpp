// The RIP-output list through the window: rows and header, widths,
// group-consistent selection, keyboard, context menu and the selection
// reaching the runtime.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "runtime/workspace/perf_telemetry.h"
#include "testing/runtime/temp_user_homes.h"
#include "testing/ui/grab_to_test_output.h"
#include "ui/main_window/main_window.h"
#include "testing/ui/window_test_support.h"
#include "ui/queue/queue_rows.h"
#include "ui/queue/rip_output_list.h"

namespace dtf::qtui {
namespace {

using Ids = std::vector<std::string>;

struct ListWindow {
  test::TempSettings settings;
  std::shared_ptr<test::RecordingRuntime> runtime = std::make_shared<test::RecordingRuntime>();
  std::vector<std::pair<Ids, std::string>> actions;
  std::vector<Ids> sends;
  std::vector<Ids> selections;
  std::unique_ptr<QtMainWindowPreview> window;

  explicit ListWindow(std::vector<QueueRow> rows = {}, std::string target = "file") {
    MainWindowCallbacks callbacks;
    callbacks.runtime = runtime;
    callbacks.auto_refresh = false;
    callbacks.rip_output_action = RipOutputIdsActionCallback(
        [this](Ids ids, std::string action, std::uint64_t) { actions.emplace_back(std::move(ids), std::move(action)); });
    callbacks.send_rip_outputs_to_printer =
        RipOutputIdsCallback([this](Ids ids, std::uint64_t) { sends.push_back(std::move(ids)); });
    callbacks.select_rip_outputs =
        RipOutputIdsCallback([this](Ids ids, std::uint64_t) { selections.push_back(std::move(ids)); });
    runtime->snapshot.rip_output_rows = std::move(rows);
    runtime->snapshot.output_target = std::move(target);
    window = std::make_unique<QtMainWindowPreview>(runtime->snapshot, std::move(callbacks));
    window->resize(1400, 900);
    window->apply_snapshot(runtime->snapshot, false);
  }

  RipOutputListWidget& list() const { return *window->rip_output_list(); }
  QListWidgetItem* item(const std::string& id) const {
    for (int row = 0; row < list().count(); ++row) {
      if (list().item(row)->data(QueueIdRole).toString().toStdString() == id) return list().item(row);
    }
    return nullptr;
  }
  void select(std::initializer_list<const char*> ids) const {
    list().clearSelection();
    for (const char* id : ids) item(id)->setSelected(true);
  }
  QString row_text(const std::string& id, const char* label) const {
    QWidget* widget = list().itemWidget(item(id));
    auto* found = widget != nullptr ? widget->findChild<QLabel*>(QLatin1String(label)) : nullptr;
    if (found == nullptr) return {};
    if (auto* elided = qobject_cast<ElidedQueueColumnLabel*>(found)) return elided->full_text();
    return found->text();
  }
};

QueueRow output(const std::string& id, const std::string& kind = "rip_output", bool sendable = true) {
  QueueRow row = test::output_row(id, sendable, false, kind);
  row.state = QueueRowStateKind::ready;
  row.detail = "22.00 x 40.00 in";
  return row;
}

QueueRow child(const std::string& id, const std::string& parent, int sheet) {
  QueueRow row = output(id, "rip_output_child");
  row.parent_id = parent;
  row.sheet_index = sheet;
  return row;
}

QueueRow rip_job(const std::string& id, QueueRowStateKind state, bool cancelable) {
  QueueRow row;
  row.id = id;
  row.title = id;
  row.kind = "rip_job";
  row.state = state;
  row.cancelable = cancelable;
  return row;
}

std::vector<QueueRow> group_of_three_and_one() {
  QueueRow group = output("ripout:g", "rip_output_group");
  group.child_count = 3;
  group.expanded = true;
  return {group, child("ripout:g1", "ripout:g", 1), child("ripout:g2", "ripout:g", 2),
          child("ripout:g3", "ripout:g", 3), output("ripout:a")};
}

// Opens the context menu at `item` with the right button and answers it:
// reads its entries and triggers the one whose text equals `choice`.
struct MenuAnswer {
  std::vector<std::pair<QString, bool>> entries;
};

MenuAnswer open_menu_and_choose(ListWindow& fixture, QListWidgetItem* item, const QString& choice) {
  MenuAnswer answer;
  auto* timer = new QTimer();
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, &answer, choice] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    timer->stop();
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
      answer.entries.emplace_back(action->text(), action->isEnabled());
      if (action->text() == choice) chosen = action;
    }
    if (chosen != nullptr && chosen->isEnabled()) {
      menu->setActiveAction(chosen);
      QTest::keyClick(menu, Qt::Key_Return);
    } else {
      menu->close();
    }
  });
  timer->start();
  const QPoint point = fixture.list().visualItemRect(item).center();
  EXPECT_TRUE(fixture.list().show_rip_output_context_menu(point, false));
  delete timer;
  return answer;
}

std::vector<QString> texts(const MenuAnswer& answer) {
  std::vector<QString> out;
  for (const auto& [text, enabled] : answer.entries) out.push_back(text);
  return out;
}

TEST(RipOutputList, SummaryCountsOutputsAndRowsShowTheirColumns) {
  ListWindow empty;
  EXPECT_EQ(empty.window->rip_output_header()->text(), QStringLiteral("No RIP outputs yet."));

  std::vector<QueueRow> rows = group_of_three_and_one();
  QueueRow untitled = output("ripout:u");
  untitled.title.clear();
  untitled.detail = "Only a detail";
  untitled.progress_percent = 40;
  untitled.status_text = "Sending";
  untitled.verified = true;
  rows.push_back(untitled);
  QueueRow estimated = output("ripout:e");
  estimated.in_time_estimate = true;
  estimated.estimated_seconds = 125.0;
  rows.push_back(estimated);
  ListWindow fixture(rows);
  EXPECT_EQ(fixture.window->rip_output_header()->text(), QStringLiteral("6 RIP output(s)."));
  EXPECT_EQ(fixture.window->rip_output_header()->width_actions()[4]->text(), QStringLiteral("Reset column widths"));
  EXPECT_EQ(fixture.row_text("ripout:g2", "ripOutputTitleText"), QStringLiteral("Sheet 2"));
  EXPECT_EQ(fixture.row_text("ripout:u", "ripOutputTitleText"), QStringLiteral("Only a detail"));
  EXPECT_EQ(fixture.row_text("ripout:u", "ripOutputDetailText"), QString());
  EXPECT_EQ(fixture.row_text("ripout:u", "ripOutputStatusText"), QStringLiteral("Sending 40% ✓"));
  EXPECT_EQ(fixture.row_text("ripout:e", "ripOutputDetailText"), QStringLiteral("22.00 x 40.00 in  ~3 min"));
  EXPECT_GE(fixture.window->rip_output_header()->detail_min_width(), 136);

  // Plus for a collapsed group, minus once expanded; children are indented.
  auto* marker = fixture.list().itemWidget(fixture.item("ripout:g"))->findChild<RipOutputToggleMarkerWidget*>();
  ASSERT_NE(marker, nullptr);
  EXPECT_TRUE(marker->is_group);
  EXPECT_TRUE(marker->group_expanded);
  EXPECT_NE(fixture.list().itemWidget(fixture.item("ripout:g1"))->findChild<RipOutputChildIndentWidget*>(), nullptr);
  EXPECT_EQ(fixture.item("ripout:g1")->sizeHint().height(), 28);

  fixture.window->show();
  EXPECT_FALSE(dtf::testing::grab_to_test_output(*fixture.window->rip_output_list()->parentWidget(),
                                                 "rip_output_list")
                   .empty());
}

TEST(RipOutputList, StateOnlyChangeRebuildsTheRow) {
  ListWindow fixture({output("ripout:a")});
  MainWindowSnapshot next = fixture.runtime->snapshot;
  next.rip_output_rows[0].state = QueueRowStateKind::failed;
  next.rip_output_rows[0].status_text.clear();
  fixture.window->apply_snapshot(next, false);
  EXPECT_EQ(fixture.row_text("ripout:a", "ripOutputStatusText"), QStringLiteral("Failed"));
  next.rip_output_rows[0].verified = true;
  fixture.window->apply_snapshot(next, false);
  EXPECT_EQ(fixture.row_text("ripout:a", "ripOutputStatusText"), QStringLiteral("Failed ✓"));
}

// A long list applied quickly writes no telemetry: with work running the
// window applies snapshots every 750 ms, and a line for each would fill
// the file for nothing.
TEST(RipOutputList, LongListsAppliedQuicklyLeaveTheTelemetryAlone) {
  dtf::testing::TempUserHomes homes;
  std::vector<QueueRow> rows;
  for (int index = 0; index < 80; ++index) rows.push_back(output("ripout:" + std::to_string(index)));
  ListWindow fixture(rows);
  MainWindowSnapshot next = fixture.runtime->snapshot;
  next.rip_output_rows[0].title = "renamed";
  fixture.window->apply_snapshot(next, false);
  std::ifstream in(dtf::gui::runtime::runtime_perf_telemetry_path());
  for (std::string line; std::getline(in, line);) {
    const bool slow = line.find(" ms=") != std::string::npos &&
                      std::stoi(line.substr(line.find(" ms=") + 4)) > 24;
    EXPECT_TRUE(slow) << line;  // only slow events may be written
  }
}

TEST(RipOutputHeader, WidthsAreConstrainedByActionsAndDrags) {
  RipOutputColumnHeaderLabel header;
  header.setText(QStringLiteral("3 RIP output(s)."));
  header.resize(700, 28);
  std::vector<std::pair<int, int>> reported;
  header.widths_changed = [&reported](int detail, int status) { reported.emplace_back(detail, status); };
  const auto& actions = header.width_actions();
  EXPECT_FALSE(actions[4]->isEnabled());  // already 152/96
  actions[2]->trigger();
  actions[2]->trigger();
  EXPECT_EQ(header.status_width(), 84);  // 96 - 8, then the floor of 84
  EXPECT_FALSE(actions[2]->isEnabled());
  EXPECT_TRUE(actions[4]->isEnabled());
  actions[4]->trigger();
  EXPECT_EQ(header.detail_width(), 152);
  EXPECT_EQ(header.status_width(), 96);
  header.apply_user_column_widths(10, 96);
  EXPECT_EQ(header.detail_width(), 136);

  // Dragging the detail separator 40 pixels left widens the detail column by 40.
  header.apply_user_column_widths(152, 96);
  reported.clear();
  const int x = header.detail_separator_x();
  QTest::mousePress(&header, Qt::LeftButton, Qt::NoModifier, QPoint(x, 10));
  QMouseEvent move(QEvent::MouseMove, QPointF(x - 40, 10), header.mapToGlobal(QPointF(x - 40, 10)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&header, &move);
  QTest::mouseRelease(&header, Qt::LeftButton, Qt::NoModifier, QPoint(x - 40, 10));
  EXPECT_EQ(header.detail_width(), 192);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), std::make_pair(192, 96));
  EXPECT_EQ(header.minimumWidth(), header.effective_title_minimum_width() + 192 + 96 + 52);
}

TEST(RipOutputSelection, GroupsAndChildrenStayConsistent) {
  ListWindow fixture(group_of_three_and_one());
  QtMainWindowPreview& window = *fixture.window;
  fixture.select({"ripout:g"});
  EXPECT_EQ(window.selected_rip_output_ids(false), (Ids{"ripout:g"}));
  EXPECT_TRUE(fixture.item("ripout:g2")->isSelected());  // the group took its sheets along

  fixture.item("ripout:g2")->setSelected(false);
  EXPECT_EQ(window.selected_rip_output_ids(false), (Ids{"ripout:g1", "ripout:g3"}));
  EXPECT_FALSE(fixture.item("ripout:g")->isSelected());

  fixture.select({"ripout:g1", "ripout:g2", "ripout:g3"});
  EXPECT_EQ(window.selected_rip_output_ids(false), (Ids{"ripout:g"}));

  // The current item comes first.
  fixture.select({"ripout:g", "ripout:a"});
  fixture.list().setCurrentItem(fixture.item("ripout:a"), QItemSelectionModel::NoUpdate);
  EXPECT_EQ(window.selected_rip_output_ids(false), (Ids{"ripout:a", "ripout:g"}));
}

TEST(RipOutputSelection, FolderOutputIsUsableButNotSendable) {
  QueueRow folder = output("ripout:f");
  folder.save_to_folder = true;
  ListWindow fixture({folder});
  fixture.select({"ripout:f"});
  fixture.window->sync_selected_rip_output_from_queue_lists();
  EXPECT_TRUE(fixture.window->selected_rip_output_ids(true).empty());
  EXPECT_EQ(fixture.window->selected_save_to_folder_rip_output_ids(), (Ids{"ripout:f"}));
}

TEST(RipOutputKeyboard, DeleteActsOnTheSelectedOutputsOnly) {
  std::vector<QueueRow> rows = group_of_three_and_one();
  rows.push_back(rip_job("queue:done", QueueRowStateKind::failed, false));
  ListWindow fixture(rows);
  fixture.window->show();
  fixture.list().setFocus();
  fixture.select({"ripout:a", "queue:done"});

  QTest::keyClick(&fixture.list(), Qt::Key_Delete, Qt::ControlModifier);
  QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), true);
  EXPECT_FALSE(fixture.list().handle_rip_output_key_press(&repeated));
  EXPECT_TRUE(fixture.actions.empty());

  QTest::keyClick(&fixture.list(), Qt::Key_Delete, Qt::KeypadModifier);
  ASSERT_EQ(fixture.actions.size(), 1u);
  EXPECT_EQ(fixture.actions[0].second, "delete");
  EXPECT_EQ(fixture.actions[0].first, (Ids{"ripout:a", "queue:done"}));
}

TEST(RipOutputKeyboard, DeleteRefusesOutputsBeingSentOrLocked) {
  QueueRow sending = output("ripout:s");
  sending.cancelable = true;
  QueueRow locked = output("ripout:l");
  locked.actions_enabled = false;
  ListWindow fixture({sending, locked, output("ripout:a")});
  fixture.select({"ripout:s", "ripout:a"});
  EXPECT_FALSE(fixture.list().delete_selected_rip_outputs_from_keyboard());
  fixture.select({"ripout:l", "ripout:a"});
  EXPECT_FALSE(fixture.list().delete_selected_rip_outputs_from_keyboard());
  EXPECT_TRUE(fixture.actions.empty());
  EXPECT_EQ(fixture.list().delete_rip_outputs({"ripout:a", "ripout:a", "file:1"}), 1);
}

TEST(RipOutputKeyboard, EnterTogglesAGroupAndArrowBrowsingPublishesOnce) {
  ListWindow fixture(group_of_three_and_one());
  fixture.window->show();
  fixture.list().setFocus();
  fixture.list().setCurrentItem(fixture.item("ripout:g"));
  fixture.selections.clear();
  QTest::keyClick(&fixture.list(), Qt::Key_Return);
  ASSERT_FALSE(fixture.actions.empty());
  EXPECT_EQ(fixture.actions.back(), std::make_pair(Ids{"ripout:g"}, std::string("toggle_group")));

  for (int step = 0; step < 4; ++step) QTest::keyClick(&fixture.list(), Qt::Key_Down);
  EXPECT_TRUE(fixture.selections.empty());
  QTest::qWait(200);
  ASSERT_EQ(fixture.selections.size(), 1u);
  EXPECT_EQ(fixture.selections[0], (Ids{"ripout:a"}));
}

TEST(RipOutputSelection, AClickPublishesOnReleaseAndABlankClickClears) {
  ListWindow fixture({output("ripout:a"), output("ripout:b")});
  fixture.window->show();
  QTest::qWait(10);
  fixture.selections.clear();
  QWidget* viewport = fixture.list().viewport();
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier,
                    fixture.list().visualItemRect(fixture.item("ripout:b")).center());
  QTest::qWait(20);  // well before the 140 ms of keyboard browsing
  ASSERT_EQ(fixture.selections.size(), 1u);
  EXPECT_EQ(fixture.selections[0], (Ids{"ripout:b"}));

  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(10, viewport->height() - 4));
  EXPECT_TRUE(fixture.list().selectedItems().isEmpty());
}

TEST(RipOutputContextMenu, TargetSelectionEntriesAndSending) {
  ListWindow fixture({output("ripout:a"), output("ripout:b"), output("ripout:c")});
  fixture.window->show();
  fixture.select({"ripout:a", "ripout:b"});
  // A right click on an unselected output makes it the only selection.
  MenuAnswer answer = open_menu_and_choose(fixture, fixture.item("ripout:c"), QStringLiteral("Send to Printer"));
  EXPECT_EQ(texts(answer), (std::vector<QString>{QStringLiteral("Save to File"), QStringLiteral("Send to Printer"),
                                                  QStringLiteral("Delete")}));
  ASSERT_EQ(fixture.sends.size(), 1u);
  EXPECT_EQ(fixture.sends[0], (Ids{"ripout:c"}));

  // On one of two selected outputs both stay selected.
  fixture.select({"ripout:a", "ripout:b"});
  answer = open_menu_and_choose(fixture, fixture.item("ripout:b"), QStringLiteral("Delete 2"));
  EXPECT_EQ(texts(answer).back(), QStringLiteral("Delete 2"));
  ASSERT_FALSE(fixture.actions.empty());
  EXPECT_EQ(fixture.actions.back().second, "delete");
  EXPECT_EQ(fixture.actions.back().first.size(), 2u);
}

TEST(RipOutputContextMenu, SendingOutputOffersOnlyCancelSendAndLockedDeleteIsDisabled) {
  QueueRow sending = output("ripout:s");
  sending.cancelable = true;
  QueueRow locked = output("ripout:l");
  locked.actions_enabled = false;
  ListWindow fixture({sending, locked});
  fixture.window->show();
  MenuAnswer answer = open_menu_and_choose(fixture, fixture.item("ripout:s"), QStringLiteral("Cancel Send"));
  EXPECT_EQ(texts(answer), (std::vector<QString>{QStringLiteral("Cancel Send")}));
  ASSERT_EQ(fixture.actions.size(), 1u);
  EXPECT_EQ(fixture.actions[0], std::make_pair(Ids{"ripout:s"}, std::string("cancel")));

  answer = open_menu_and_choose(fixture, fixture.item("ripout:l"), QString());
  ASSERT_FALSE(answer.entries.empty());
  EXPECT_EQ(answer.entries.back(), std::make_pair(QStringLiteral("Delete"), false));
}

TEST(RipOutputContextMenu, DirectPrintModeOffersQueueEntries) {
  QueueRow running = rip_job("queue:r", QueueRowStateKind::running, true);
  QueueRow marked = rip_job("queue:m", QueueRowStateKind::queued, true);
  marked.enqueue_when_ready = true;
  ListWindow fixture({running, marked, output("ripout:a")}, "hoson_direct");
  fixture.window->show();
  MenuAnswer answer = open_menu_and_choose(fixture, fixture.item("queue:r"), QStringLiteral("Add to Queue When Ready"));
  EXPECT_EQ(texts(answer), (std::vector<QString>{QStringLiteral("Cancel RIP Job"),
                                                  QStringLiteral("Add to Queue When Ready")}));
  ASSERT_FALSE(fixture.actions.empty());
  EXPECT_EQ(fixture.actions.back(), std::make_pair(Ids{"queue:r"}, std::string("enqueue_when_ready")));

  answer = open_menu_and_choose(fixture, fixture.item("queue:m"), QString());
  ASSERT_EQ(answer.entries.size(), 2u);
  EXPECT_FALSE(answer.entries[1].second);  // already marked

  answer = open_menu_and_choose(fixture, fixture.item("ripout:a"), QStringLiteral("Add to Queue"));
  ASSERT_FALSE(fixture.sends.empty());
  // A double click in this mode sends a ready output to the printer queue.
  fixture.sends.clear();
  EXPECT_TRUE(fixture.list().activate_rip_output_item(fixture.item("ripout:a")));
  EXPECT_EQ(fixture.sends.size(), 1u);
}

}  // namespace
}  // namespace dtf::qtui
