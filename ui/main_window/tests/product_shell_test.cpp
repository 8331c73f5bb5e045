// What kind of shell a start runs, from the three bootstrap flags, and the
// shell run to its end: the start-up commands it queues, and the sample
// window that talks to no runtime.
#include "ui/main_window/product_shell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace dtf::gui::qt {
namespace {

struct DecisionRow {
  QtProductBootstrapRequest request;
  bool runtime_shell;
  bool sample_shell;
  bool update_check;
  bool update_status;
};

TEST(ProductShell, BootstrapDecisionTable) {
  const DecisionRow rows[] = {
      {{true, false, false}, true, false, true, false},
      {{true, false, true}, true, false, true, true},
      {{true, true, false}, false, true, false, false},
      {{true, true, true}, false, true, false, false},  // the sample queues nothing
      {{false, false, true}, false, false, false, false},
  };
  for (const DecisionRow& row : rows) {
    const QtProductBootstrapDecision decision = make_qt_product_bootstrap_decision(row.request);
    EXPECT_EQ(decision.shell_requested, row.request.qt_shell_requested);
    EXPECT_EQ(decision.runtime_shell, row.runtime_shell);
    EXPECT_EQ(decision.sample_shell, row.sample_shell);
    EXPECT_EQ(decision.queue_startup_update_check, row.update_check);
    EXPECT_EQ(decision.queue_update_status, row.update_status);
  }
}

}  // namespace
}  // namespace dtf::gui::qt

namespace dtf::gui::qt {
namespace {

// Closes every window once `done` holds (or after five seconds), so that
// the shell's event loop returns.
void close_windows_when(std::function<bool()> done) {
  auto* timer = new QTimer(QApplication::instance());
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, done = std::move(done), started] {
    if (!done() && started->elapsed() < 5000) return;
    timer->stop();
    timer->deleteLater();
    for (QWidget* window : QApplication::topLevelWidgets()) window->close();
  });
  timer->start();
}

TEST(ProductShell, RuntimeShellAddsTheUpdateCommandsToItsOwn) {
  std::vector<dtf::qtui::MainWindowCommand> sent;
  QtProductShellRunRequest request;
  request.decision = make_qt_product_bootstrap_decision({true, false, true});
  request.callbacks.query_snapshot = [] { return dtf::qtui::MainWindowSnapshot{}; };
  request.callbacks.run_command = [&sent](dtf::qtui::MainWindowCommand command, std::uint64_t) {
    sent.push_back(command);
  };
  request.callbacks.startup_commands.push_back({dtf::qtui::MainWindowCommand::offer_bundled_color_config, {}, 60});
  close_windows_when([&sent] { return sent.size() >= 3; });
  EXPECT_EQ(run_qt_product_shell(std::move(request)), 0);
  // Each once; the window decides the order in which it runs them.
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<dtf::qtui::MainWindowCommand>{dtf::qtui::MainWindowCommand::offer_bundled_color_config,
                                                             dtf::qtui::MainWindowCommand::startup_update_check,
                                                             dtf::qtui::MainWindowCommand::updates}));
}

TEST(ProductShell, SampleShellIgnoresTheRuntimeAndQueuesNothing) {
  bool queried = false;
  std::vector<dtf::qtui::MainWindowCommand> sent;
  QtProductShellRunRequest request;
  request.decision = make_qt_product_bootstrap_decision({true, true, true});
  request.callbacks.query_snapshot = [&queried] {
    queried = true;
    return dtf::qtui::MainWindowSnapshot{};
  };
  request.callbacks.run_command = [&sent](dtf::qtui::MainWindowCommand command, std::uint64_t) {
    sent.push_back(command);
  };
  bool shown = false;
  close_windows_when([&shown] {
    for (QWidget* window : QApplication::topLevelWidgets()) shown = shown || window->isVisible();
    return shown;
  });
  EXPECT_EQ(run_qt_product_shell(std::move(request)), 0);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(queried);
  EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace dtf::gui::qt
