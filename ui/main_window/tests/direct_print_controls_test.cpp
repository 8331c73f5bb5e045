// The Direct Print toolbar and the queue header's buttons, followed through
// to the actions they send.
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include "ui/main_window/direct_print_toolbar.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/queue_output_panel.h"
#include "testing/ui/window_test_support.h"
#include "ui/probes/probe_accessors.h"
#include "ui/queue/direct_print_panel.h"

namespace dtf::qtui {
namespace {

class DirectPrintControls : public ::testing::Test {
 protected:
  void build(const MainWindowSnapshot& snapshot) {
    MainWindowCallbacks callbacks;
    callbacks.direct_print_action = RipOutputIdsActionCallback(
        [this](std::vector<std::string>, std::string action, std::uint64_t) { actions.push_back(std::move(action)); });
    window = std::make_unique<QtMainWindowPreview>(snapshot, std::move(callbacks));
    window->apply_snapshot(snapshot, false);
  }
  DirectPrintToolbar& toolbar() const { return *window->direct_print_toolbar(); }
  QToolButton* tool(const char* name) const { return window->findChild<QToolButton*>(QLatin1String(name)); }

  std::vector<std::string> actions;
  std::unique_ptr<QtMainWindowPreview> window;
};

MainWindowSnapshot ready_printer() {
  MainWindowSnapshot snapshot;
  snapshot.output_target = "hoson_direct";
  snapshot.direct_print_available = true;
  snapshot.direct_print_connected = true;
  for (const char* id : {"nozzle_check", "clean_small", "clean_medium", "clean_large", "jog_left", "jog_right",
                         "feed_forward", "feed_back", "home", "x_offset"}) {
    snapshot.direct_print_action_states[id] = "";
  }
  return snapshot;
}

TEST_F(DirectPrintControls, OnlyTheFirstHeldMotionIsSentAndReleased) {
  build(ready_printer());
  tool("directPrintLeftButton")->pressed();
  tool("directPrintRightButton")->pressed();
  tool("directPrintRightButton")->released();
  tool("directPrintLeftButton")->released();
  EXPECT_EQ(actions, (std::vector<std::string>{"jog_left_start", "jog_left_release"}));
  EXPECT_TRUE(toolbar().held_motion().empty());
}

TEST_F(DirectPrintControls, TwoReleasesSendOneRelease) {
  build(ready_printer());
  toolbar().press_motion("feed_back");
  toolbar().release_direct_print_motion_hold();
  toolbar().release_direct_print_motion_hold();
  EXPECT_EQ(actions, (std::vector<std::string>{"feed_back_start", "feed_back_release"}));
}

TEST_F(DirectPrintControls, DestroyingTheWindowReleasesAHeldMotion) {
  build(ready_printer());
  toolbar().press_motion("jog_right");
  window.reset();
  EXPECT_EQ(actions, (std::vector<std::string>{"jog_right_start", "jog_right_release"}));
}

TEST_F(DirectPrintControls, MarginAndForceDisconnectAnsweredNoSendNothing) {
  build(ready_printer());
  test::answer_next_modal([](QWidget* modal) { test::click_box_button(modal, QStringLiteral("No")); });
  tool("directPrintXOffsetButton")->click();
  EXPECT_TRUE(actions.empty());
  test::answer_next_modal([](QWidget* modal) { test::click_box_button(modal, QStringLiteral("Yes")); });
  toolbar().run_margin();
  EXPECT_EQ(actions, std::vector<std::string>{"x_offset"});

  MainWindowSnapshot busy = ready_printer();
  busy.direct_print_task_active = true;
  busy.direct_print_protective_alarm = true;  // with a task running the alarm dialog does not open
  window->apply_snapshot(busy, false);
  actions.clear();
  QString asked;
  test::answer_next_modal([&asked](QWidget* modal) {
    asked = modal->windowTitle();
    test::click_box_button(modal, QStringLiteral("No"));
  });
  toolbar().run_retry();
  EXPECT_EQ(asked.toStdString(), "Force Direct Print disconnect");
  EXPECT_TRUE(actions.empty());
}

TEST_F(DirectPrintControls, ProtectiveAlarmOffersUnlock) {
  MainWindowSnapshot alarm = ready_printer();
  alarm.direct_print_protective_alarm = true;
  build(ready_printer());
  window->apply_snapshot(alarm, false);
  EXPECT_EQ(button_state_json(tool("directPrintRetryButton"))["text"], "Unlock");
  test::answer_next_modal([](QWidget* modal) { test::click_box_button(modal, QStringLiteral("Close")); });
  toolbar().run_retry();
  EXPECT_TRUE(actions.empty());
  test::answer_next_modal([](QWidget* modal) { test::click_box_button(modal, QStringLiteral("Unlock")); });
  toolbar().run_retry();
  EXPECT_EQ(actions, std::vector<std::string>{"unlock_protective_alarm"});
}

TEST_F(DirectPrintControls, NewAlarmTokenOpensTheDialogOnce) {
  build(ready_printer());
  MainWindowSnapshot alarm = ready_printer();
  alarm.direct_print_protective_alarm = true;
  alarm.direct_print_alarm_token = 7;
  int dialogs = 0;
  test::answer_next_modal([&dialogs](QWidget* modal) {
    ++dialogs;
    test::click_box_button(modal, QStringLiteral("Close"));
  });
  window->apply_snapshot(alarm, false);
  window->apply_snapshot(alarm, false);
  for (int round = 0; round < 40 && dialogs == 0; ++round) QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(dialogs, 1);
}

TEST_F(DirectPrintControls, ButtonStatesFollowTheSnapshot) {
  build(ready_printer());
  EXPECT_FALSE(button_state_json(tool("directPrintPauseButton"))["enabled"]);
  EXPECT_TRUE(button_state_json(tool("directPrintNozzleButton"))["enabled"]);
  EXPECT_FALSE(tool("directPrintRetryButton")->isVisibleTo(window.get()));

  MainWindowSnapshot printing = ready_printer();
  printing.direct_print_task_active = true;
  printing.direct_print_job_active = true;
  printing.direct_print_paused = true;
  printing.direct_print_action_states["clean_small"] = "Printer is busy.";
  window->apply_snapshot(printing, false);
  const nlohmann::json pause = button_state_json(tool("directPrintPauseButton"));
  EXPECT_EQ(pause["text"], "Resume");
  EXPECT_TRUE(pause["enabled"]);
  EXPECT_TRUE(pause["icon_only"]);
  EXPECT_GT(pause["icon_lightness"].get<int>(), pause["disabled_icon_lightness"].get<int>());
  EXPECT_TRUE(button_state_json(tool("directPrintCancelButton"))["enabled"]);
  EXPECT_FALSE(button_state_json(tool("directPrintNozzleButton"))["enabled"]);  // a task runs
  const nlohmann::json clean = button_state_json(tool("directPrintCleanButton"));
  EXPECT_EQ(clean["tooltip"], "Printer is busy.");
  EXPECT_EQ(button_state_json(tool("directPrintRetryButton"))["text"], "Force Disconnect");
  EXPECT_TRUE(tool("directPrintRetryButton")->isVisibleTo(window.get()));

  // While a motion is held and its task runs, exactly that button stays on.
  window->apply_snapshot(ready_printer(), false);
  toolbar().press_motion("jog_left");
  MainWindowSnapshot moving = ready_printer();
  moving.direct_print_task_active = true;
  window->apply_snapshot(moving, false);
  EXPECT_TRUE(tool("directPrintLeftButton")->isEnabled());
  EXPECT_FALSE(tool("directPrintRightButton")->isEnabled());
}

TEST_F(DirectPrintControls, ConsumableButtonsAreCaptionedAndActByTheirOwnName) {
  build(ready_printer());
  const DirectPrintPanel& pane = *window->direct_print_panel();
  const std::vector<std::pair<const char*, std::pair<const char*, const char*>>> expected = {
      {"consumablePowder", {"Write off 1 kg of powder", "consume_powder"}},
      {"consumableInkW", {"Write off 1 litre of white ink (W)", "consume_ink_w"}},
      {"consumableInkC", {"Write off 1 litre of cyan ink (C)", "consume_ink_c"}},
      {"consumableInkM", {"Write off 1 litre of magenta ink (M)", "consume_ink_m"}},
      {"consumableInkY", {"Write off 1 litre of yellow ink (Y)", "consume_ink_y"}},
      {"consumableInkK", {"Write off 1 litre of black ink (K)", "consume_ink_k"}},
  };
  ASSERT_EQ(pane.consumable_buttons.size(), expected.size());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    QToolButton* button = pane.consumable_buttons[index];
    const auto& [name, caption_action] = expected[index];
    EXPECT_EQ(button->objectName().toStdString(), name);
    EXPECT_EQ(button->text().toStdString(), caption_action.first);
    EXPECT_EQ(button->accessibleName().toStdString(), caption_action.first);
    const ConsumableButtonSpec* spec = consumable_button_spec(button->objectName());
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(window->localized_text(spec->text).toStdString(), caption_action.first);
    actions.clear();
    button->click();
    EXPECT_EQ(actions, std::vector<std::string>{caption_action.second}) << name;
  }
  EXPECT_EQ(consumable_button_spec(QStringLiteral("consumableInkX")), nullptr);
}

TEST_F(DirectPrintControls, MoveButtonsAndQueuedJobDetection) {
  MainWindowSnapshot two_queued = ready_printer();
  for (const char* id : {"direct:1", "direct:2"}) {
    QueueRow row;
    row.id = id;
    row.kind = "direct_print_job";
    row.state = QueueRowStateKind::queued;
    two_queued.direct_print_rows.push_back(row);
  }
  two_queued.direct_print_selected_id = "direct:2";
  build(two_queued);
  const DirectPrintPanel& pane = *window->direct_print_panel();
  EXPECT_FALSE(pane.down_button->isEnabled());  // the last row cannot go further down
  pane.up_button->click();
  two_queued.direct_print_selected_id = "direct:1";
  window->apply_snapshot(two_queued, false);
  pane.down_button->click();
  EXPECT_EQ(actions, (std::vector<std::string>{"up", "down"}));
  pane.list->clear();

  EXPECT_FALSE(window->direct_print_has_queued_job());
  QueueRow running;
  running.id = "direct:1";
  running.state = QueueRowStateKind::running;
  test::add_queue_item(*pane.list, running);
  EXPECT_FALSE(window->direct_print_has_queued_job());
  QueueRow queued = running;
  queued.id = "direct:2";
  queued.state = QueueRowStateKind::queued;
  test::add_queue_item(*pane.list, queued);
  EXPECT_TRUE(window->direct_print_has_queued_job());
}

TEST_F(DirectPrintControls, StatusLineShowsDetailsOnlyWhenThereAreAny) {
  build(ready_printer());
  QPushButton* status = window->direct_print_panel()->status_button;
  status->click();
  EXPECT_EQ(window->findChild<QDialog*>(QStringLiteral("runtimeFailureMessage")), nullptr);
  status->setProperty("statusDetails", QStringLiteral("Printer busy: cleaning."));
  status->click();
  QDialog* details = window->findChild<QDialog*>(QStringLiteral("runtimeFailureMessage"));
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->windowTitle().toStdString(), "Direct Print Queue");
  details->close();
}

TEST_F(DirectPrintControls, DirectPrintSelectionSendsCurrentItemFirst) {
  build(ready_printer());
  QListWidget& list = *window->direct_print_panel()->list;
  QueueRow a;
  a.id = "direct:a";
  QueueRow b = a;
  b.id = "direct:b";
  test::add_queue_item(list, a)->setSelected(true);
  QListWidgetItem* second = test::add_queue_item(list, b);
  second->setSelected(true);
  list.setCurrentItem(second, QItemSelectionModel::NoUpdate);
  EXPECT_EQ(window->selected_direct_print_ids(), (std::vector<std::string>{"direct:b", "direct:a"}));
}

}  // namespace
}  // namespace dtf::qtui
