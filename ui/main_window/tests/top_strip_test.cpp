// The primary button's text, state and click, from the selections and the
// printer state, followed through to the hooks it calls.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <gtest/gtest.h>

#include "ui/main_window/log_pane.h"
#include "ui/main_window/main_window.h"
#include "testing/ui/window_test_support.h"
#include "ui/probes/probe_accessors.h"
#include "ui/queue/direct_print_panel.h"
#include "ui/queue/rip_output_list.h"

namespace dtf::qtui {
namespace {

struct Recorded {
  std::vector<std::pair<std::vector<std::string>, std::string>> direct_actions;
  std::vector<std::vector<std::string>> sent_outputs;
  std::vector<std::pair<std::vector<std::string>, std::string>> output_actions;
  std::vector<std::vector<std::string>> sent_to_rip;
};

class PrimaryButton : public ::testing::Test {
 protected:
  void build(const MainWindowSnapshot& snapshot) {
    MainWindowCallbacks callbacks;
    callbacks.direct_print_action =
        RipOutputIdsActionCallback([this](std::vector<std::string> ids, std::string action, std::uint64_t) {
          recorded.direct_actions.emplace_back(std::move(ids), std::move(action));
        });
    callbacks.send_rip_outputs_to_printer = RipOutputIdsCallback(
        [this](std::vector<std::string> ids, std::uint64_t) { recorded.sent_outputs.push_back(std::move(ids)); });
    callbacks.rip_output_action =
        RipOutputIdsActionCallback([this](std::vector<std::string> ids, std::string action, std::uint64_t) {
          recorded.output_actions.emplace_back(std::move(ids), std::move(action));
        });
    callbacks.send_to_rip = [this](std::vector<std::string> ids, std::uint64_t) {
      recorded.sent_to_rip.push_back(std::move(ids));
    };
    window = std::make_unique<QtMainWindowPreview>(snapshot, std::move(callbacks));
    window->apply_snapshot(snapshot, false);
  }
  QPushButton* button() const { return window->findChild<QPushButton*>(QStringLiteral("sendToRipButton")); }
  std::string text() const { return button_state_json(button())["text"]; }
  bool enabled() const { return button_state_json(button())["enabled"]; }
  QListWidget& outputs() const { return *window->rip_output_list(); }
  QListWidget& preparation() const { return *window->preparation_list(); }
  QListWidget& direct_list() const { return *window->direct_print_panel()->list; }
  void select_outputs(std::initializer_list<QueueRow> rows) {
    for (const QueueRow& row : rows) test::add_queue_item(outputs(), row)->setSelected(true);
  }
  std::string last_log_line() const {
    const QStringList lines = window->log_pane()->view->toPlainText().split(QLatin1Char('\n'));
    return lines.isEmpty() ? std::string() : lines.last().toStdString();
  }

  Recorded recorded;
  std::unique_ptr<QtMainWindowPreview> window;
};

MainWindowSnapshot direct_snapshot(bool available, bool connected) {
  MainWindowSnapshot snapshot;
  snapshot.output_target = "hoson_direct";
  snapshot.direct_print_available = available;
  snapshot.direct_print_connected = connected;
  return snapshot;
}

TEST_F(PrimaryButton, DirectModeWithoutConnectionOffersConnect) {
  build(direct_snapshot(true, false));
  EXPECT_EQ(text(), "Connect");
  EXPECT_TRUE(enabled());
  button()->click();
  ASSERT_EQ(recorded.direct_actions.size(), 1u);
  EXPECT_EQ(recorded.direct_actions[0].second, "connect");

  MainWindowSnapshot busy = direct_snapshot(true, false);
  busy.direct_print_task_active = true;
  window->apply_snapshot(busy, false);
  EXPECT_FALSE(enabled());
  window->apply_snapshot(direct_snapshot(false, false), false);
  EXPECT_FALSE(enabled());
}

TEST_F(PrimaryButton, ConnectedWithAQueuedJobOffersPrint) {
  build(direct_snapshot(true, true));
  QueueRow queued;
  queued.id = "direct:1";
  queued.state = QueueRowStateKind::queued;
  test::add_queue_item(direct_list(), queued);
  window->update_toolbar_button_state();
  EXPECT_EQ(text(), "Print");
  EXPECT_TRUE(enabled());
  button()->click();
  ASSERT_EQ(recorded.direct_actions.size(), 1u);
  EXPECT_EQ(recorded.direct_actions[0].second, "print");
}

TEST_F(PrimaryButton, ConnectedWithNothingQueuedShowsThePreparationText) {
  build(direct_snapshot(true, true));
  EXPECT_EQ(text(), "Send to RIP");
  EXPECT_FALSE(enabled());
}

TEST_F(PrimaryButton, PrintShownForAnActiveJobDoesNotSendPrint) {
  MainWindowSnapshot snapshot = direct_snapshot(true, true);
  snapshot.direct_print_job_active = true;
  build(snapshot);
  QueueRow running;
  running.id = "direct:1";
  running.state = QueueRowStateKind::running;
  test::add_queue_item(direct_list(), running)->setSelected(true);
  window->update_toolbar_button_state();
  EXPECT_EQ(text(), "Print");
  button()->click();
  EXPECT_TRUE(recorded.direct_actions.empty());
  EXPECT_EQ(last_log_line(), "Nothing selected to send.");
}

TEST_F(PrimaryButton, SendableOutputsAreCountedOrNamedByTheVendorPrinter) {
  build(MainWindowSnapshot{});
  select_outputs({test::output_row("ripout:a", true), test::output_row("ripout:b", true)});
  window->update_toolbar_button_state();
  EXPECT_EQ(text(), "Send 2 to Printer");
  EXPECT_TRUE(enabled());
  button()->click();
  ASSERT_EQ(recorded.sent_outputs.size(), 1u);
  EXPECT_EQ(recorded.sent_outputs[0], (std::vector<std::string>{"ripout:a", "ripout:b"}));

  MainWindowSnapshot vendor;
  vendor.tavik_output_model_name = "Model M";
  window->apply_snapshot(vendor, false);
  EXPECT_EQ(text(), "Print on Model M");
}

TEST_F(PrimaryButton, RecoveryBlockKeepsThePreparationTextInDirectMode) {
  MainWindowSnapshot snapshot = direct_snapshot(true, true);
  snapshot.direct_print_recovery_blocked = true;
  build(snapshot);
  select_outputs({test::output_row("ripout:a", true)});
  window->update_toolbar_button_state();
  EXPECT_EQ(text(), "Send to RIP");

  window->apply_snapshot(direct_snapshot(true, true), false);
  EXPECT_EQ(text(), "Add to Queue");
}

TEST_F(PrimaryButton, FolderOutputWinsOverEverythingElse) {
  build(MainWindowSnapshot{});
  select_outputs({test::output_row("ripout:a", true), test::output_row("ripout:f", true, true)});
  {
    // Both lists selected at once, as no operator gesture can leave them.
    const QSignalBlocker quiet(&preparation());
    test::add_preparation_item(preparation(), "file:1", "file")->setSelected(true);
  }
  window->update_toolbar_button_state();
  EXPECT_EQ(text(), "Save to Folder");
  button()->click();
  ASSERT_EQ(recorded.output_actions.size(), 1u);
  EXPECT_EQ(recorded.output_actions[0].first, std::vector<std::string>{"ripout:f"});
  EXPECT_EQ(recorded.output_actions[0].second, "save_to_folder");
}

TEST_F(PrimaryButton, NestThatDoesNotFitDisablesTheButton) {
  build(MainWindowSnapshot{});
  test::add_preparation_item(preparation(), "nest:1", "nest", "", 2)->setSelected(true);
  window->update_toolbar_button_state();
  EXPECT_EQ(text(), "Not all items fit");
  EXPECT_FALSE(enabled());
  EXPECT_EQ(button()->toolTip().toStdString(), "Not all items fit");
}

TEST_F(PrimaryButton, PreparationSelectionGoesToTheRip) {
  build(MainWindowSnapshot{});
  test::add_preparation_item(preparation(), "nest:1", "nest")->setSelected(true);
  test::add_preparation_item(preparation(), "nestfile:nest:1:file:2", "nest_file", "nest:1")->setSelected(true);
  test::add_preparation_item(preparation(), "file:3", "file")->setSelected(true);
  window->update_toolbar_button_state();
  EXPECT_EQ(text(), "RIP 2 to Folder");
  EXPECT_TRUE(enabled());
  button()->click();
  ASSERT_EQ(recorded.sent_to_rip.size(), 1u);
  EXPECT_EQ(recorded.sent_to_rip[0], (std::vector<std::string>{"nest:1", "file:3"}));
}

TEST_F(PrimaryButton, NothingSelectedIsLogged) {
  build(MainWindowSnapshot{});
  window->run_primary_action();
  EXPECT_EQ(last_log_line(), "Nothing selected to send.");
}

TEST_F(PrimaryButton, VendorMediaSummaryShowsOnlyWithoutOutputSelection) {
  MainWindowSnapshot snapshot;
  snapshot.tavik_detail = "Roll 12 m left";
  build(snapshot);
  auto* summary = window->findChild<QLabel*>(QStringLiteral("tavikMediaSummary"));
  ASSERT_NE(summary, nullptr);
  EXPECT_TRUE(summary->isVisibleTo(window.get()));
  EXPECT_EQ(label_text(window.get(), "tavikMediaSummary"), "Roll 12 m left");
  select_outputs({test::output_row("ripout:a", true)});
  window->update_toolbar_button_state();
  EXPECT_FALSE(summary->isVisibleTo(window.get()));
}

TEST(RipButtonCaption, FollowsTheVendorActionThenTheOutputTarget) {
  struct Case {
    const char* output_target;
    const char* tavik_action;
    bool tcp_auto_send;
    int count;
    const char* caption;
  };
  const Case cases[] = {
      {"file", "file", true, 3, "Save PRN"},
      {"hoson_direct", "print", true, 0, "Print on Model M"},
      {"tcp", "prepare", true, 2, "Prepare for Model M"},
      {"file", "mixed", true, 2, "Send to RIP"},
      {"tavik", "", true, 2, "Send to RIP"},
      {"hoson_direct", "", true, 0, "Send to RIP"},
      {"hoson_direct", "", true, 2, "RIP 2 to Ready Jobs"},
      {"tcp", "", true, 1, "RIP 1 & Send to Printer"},
      {"tcp", "", false, 4, "RIP 4 to TCP Queue"},
      {"file", "", true, 5, "RIP 5 to Folder"},
  };
  for (const Case& c : cases) {
    MainWindowSnapshot snapshot;
    snapshot.output_target = c.output_target;
    snapshot.tavik_action = c.tavik_action;
    snapshot.tavik_model_name = "Model M";
    snapshot.tcp_auto_send = c.tcp_auto_send;
    QtMainWindowPreview window(snapshot, MainWindowCallbacks{});
    EXPECT_EQ(window.selected_preparation_rip_button_text(c.count).toStdString(), c.caption)
        << c.output_target << " " << c.tavik_action << " " << c.count;
  }
}

}  // namespace
}  // namespace dtf::qtui
