// Building the window: title, saved layout, timers by attachment, start-up
// commands and the activity and update ticks.
#include <QDialog>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QTimer>

#include <QSignalBlocker>

#include <gtest/gtest.h>

#include "ui/main_window/main_window.h"
#include "ui/main_window/main_window_entry.h"
#include "ui/main_window/sample_snapshot.h"
#include "testing/ui/window_test_support.h"

namespace dtf::qtui {
namespace {

MainWindowCallbacks attached_to(const std::shared_ptr<test::RecordingRuntime>& runtime) {
  MainWindowCallbacks callbacks;
  callbacks.runtime = runtime;
  return callbacks;
}

void process_for(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(WindowConstruction, SampleWindowStartsIdle) {
  QtMainWindowPreview window(MakePreviewMainWindowSnapshot(), MainWindowCallbacks{});
  EXPECT_FALSE(window.attached());
  EXPECT_EQ(window.statusBar()->currentMessage().toStdString(), "Ready.");
  EXPECT_EQ(window.statusBar()->objectName().toStdString(), "mainStatusBar");
  EXPECT_EQ(window.refresh_timer(), nullptr);
  EXPECT_EQ(window.usage_timer(), nullptr);
  EXPECT_EQ(window.update_check_timer(), nullptr);
  EXPECT_FALSE(window.property("zuvra.mainWindowGeometryRestored").toBool());
  EXPECT_EQ(window.minimumSize(), QSize(1060, 700));
  EXPECT_EQ(window.size(), QSize(1240, 780));
}

TEST(WindowConstruction, TitleNamesVersionAndBuild) {
  EXPECT_EQ(main_window_title(QStringLiteral("1.2.3"), QStringLiteral("45")).toStdString(), "ZUVRA v1.2.3 45");
}

TEST(WindowConstruction, AttachedWindowRunsItsTimers) {
  test::TempSettings settings;
  auto runtime = std::make_shared<test::RecordingRuntime>();
  QtMainWindowPreview window(MainWindowSnapshot{}, attached_to(runtime));
  ASSERT_NE(window.refresh_timer(), nullptr);
  EXPECT_TRUE(window.refresh_timer()->isActive());
  EXPECT_EQ(window.refresh_timer()->interval(), 30000);
  EXPECT_TRUE(window.usage_timer()->isActive());
  EXPECT_EQ(window.usage_timer()->interval(), 60000);
  EXPECT_TRUE(window.update_check_timer()->isActive());
  EXPECT_EQ(window.update_check_timer()->interval(), 3600000);
  EXPECT_EQ(window.interlock_poll_timer(), nullptr);  // no interlock hook
  EXPECT_EQ(registered_main_window(), &window);
}

TEST(WindowConstruction, WithoutAutoRefreshOnlyThePeriodicRefreshIsMissing) {
  test::TempSettings settings;
  auto runtime = std::make_shared<test::RecordingRuntime>();
  MainWindowCallbacks callbacks = attached_to(runtime);
  callbacks.auto_refresh = false;
  QtMainWindowPreview window(MainWindowSnapshot{}, std::move(callbacks));
  EXPECT_EQ(window.refresh_timer(), nullptr);
  EXPECT_NE(window.usage_timer(), nullptr);
  EXPECT_NE(window.update_check_timer(), nullptr);
}

TEST(WindowConstruction, InterlockPollRunsOnlyWhileBlocked) {
  test::TempSettings settings;
  auto runtime = std::make_shared<test::RecordingRuntime>();
  MainWindowCallbacks callbacks = attached_to(runtime);
  bool still_blocked = true;
  callbacks.direct_print_interlock_active = [&still_blocked] { return still_blocked; };
  MainWindowSnapshot blocked;
  blocked.direct_print_interlock_blocked = true;
  QtMainWindowPreview window(blocked, std::move(callbacks));
  ASSERT_NE(window.interlock_poll_timer(), nullptr);
  EXPECT_TRUE(window.interlock_poll_timer()->isActive());
  window.apply_snapshot(MainWindowSnapshot{}, false);
  EXPECT_FALSE(window.interlock_poll_timer()->isActive());
  window.apply_snapshot(blocked, false);
  EXPECT_TRUE(window.interlock_poll_timer()->isActive());
  // The hook says the interlock is gone: polling stops and the window refreshes.
  still_blocked = false;
  const int queries = runtime->snapshot_queries;
  window.interlock_poll_timer()->setInterval(1);
  process_for(50);
  EXPECT_GT(runtime->snapshot_queries, queries);
}

TEST(WindowConstruction, SavedColumnWidthsAndLogHeightAreClamped) {
  test::TempSettings settings;
  {
    QSettings stored = settings.settings();
    stored.beginGroup(QStringLiteral("mainWindow"));
    stored.setValue(QStringLiteral("ripOutputStatusColumnWidth"), 40);
    stored.setValue(QStringLiteral("ripOutputDetailColumnWidth"), QStringLiteral("wide"));
    stored.setValue(QStringLiteral("directPrintDetailColumnWidth"), 100000000);
    stored.setValue(QStringLiteral("lastLogHeight"), 30);
    stored.setValue(QStringLiteral("logVisible"), true);
    stored.endGroup();
  }
  auto runtime = std::make_shared<test::RecordingRuntime>();
  QtMainWindowPreview window(MainWindowSnapshot{}, attached_to(runtime));
  EXPECT_EQ(window.rip_output_column_widths(), std::make_pair(152, 84));
  EXPECT_EQ(window.direct_print_column_widths(), std::make_pair(16777215, 96));
  EXPECT_EQ(window.last_log_height(), 80);
  EXPECT_TRUE(window.log_visible());
  EXPECT_FALSE(window.property("zuvra.mainWindowGeometryRestored").toBool());
}

TEST(WindowConstruction, SavedGeometryIsRestoredAndKeptByThePlacement) {
  test::TempSettings settings;
  QByteArray geometry;
  {
    QWidget shaped;
    shaped.setGeometry(100, 120, 1100, 720);
    geometry = shaped.saveGeometry();
  }
  {
    QSettings stored = settings.settings();
    stored.setValue(QStringLiteral("mainWindow/geometry"), geometry);
  }
  auto runtime = std::make_shared<test::RecordingRuntime>();
  QtMainWindowPreview window(MainWindowSnapshot{}, attached_to(runtime));
  EXPECT_TRUE(window.property("zuvra.mainWindowGeometryRestored").toBool());
  const QSize restored = window.size();
  place_window_on_available_screen(window, *qobject_cast<QApplication*>(QCoreApplication::instance()));
  EXPECT_EQ(window.size(), restored);
}

TEST(StartupCommands, UpdateCheckRunsFirstThenTheRestInOrder) {
  test::TempSettings settings;
  auto runtime = std::make_shared<test::RecordingRuntime>();
  MainWindowCallbacks callbacks = attached_to(runtime);
  callbacks.startup_commands = {{MainWindowCommand::update_activity_tick, {}, 60},
                                {MainWindowCommand::startup_update_check, {}, 60},
                                {MainWindowCommand::send_to_rip, {}, 60}};
  QtMainWindowPreview window(MainWindowSnapshot{}, std::move(callbacks));
  EXPECT_TRUE(runtime->commands.empty());  // they wait for the event loop
  process_for(20);
  EXPECT_EQ(runtime->command_ids(),
            (std::vector<MainWindowCommand>{MainWindowCommand::startup_update_check,
                                            MainWindowCommand::update_activity_tick, MainWindowCommand::send_to_rip}));
}

TEST(StartupCommands, AModalDialogHoldsAllButTheUpdateCheck) {
  test::TempSettings settings;
  auto runtime = std::make_shared<test::RecordingRuntime>();
  MainWindowCallbacks callbacks = attached_to(runtime);
  callbacks.startup_commands = {{MainWindowCommand::about, {}, 60}, {MainWindowCommand::startup_update_check, {}, 60}};
  QtMainWindowPreview window(MainWindowSnapshot{}, std::move(callbacks));
  QDialog modal;
  modal.setModal(true);
  std::vector<MainWindowCommand> seen_while_open;
  QTimer::singleShot(250, &modal, [&] {
    seen_while_open = runtime->command_ids();
    modal.accept();
  });
  modal.exec();
  EXPECT_EQ(seen_while_open, std::vector<MainWindowCommand>{MainWindowCommand::startup_update_check});
  process_for(250);
  EXPECT_EQ(runtime->command_ids(),
            (std::vector<MainWindowCommand>{MainWindowCommand::startup_update_check, MainWindowCommand::about}));
}

// Activity ticks while a modal dialog is open.
void tick_usage_under_a_modal_dialog(QtMainWindowPreview& window, int ticks) {
  QDialog modal;
  modal.setModal(true);
  QTimer::singleShot(0, &modal, [&] {
    for (int tick = 0; tick < ticks; ++tick) window.usage_timer()->timeout({});
    modal.accept();
  });
  modal.exec();
}

TEST(ActivityTicks, MinutesUnderAModalDialogAreDeliveredLater) {
  test::TempSettings settings;
  auto runtime = std::make_shared<test::RecordingRuntime>();
  QtMainWindowPreview window(MainWindowSnapshot{}, attached_to(runtime));
  tick_usage_under_a_modal_dialog(window, 3);
  EXPECT_EQ(window.pending_usage_seconds(), 180u);
  EXPECT_TRUE(runtime->commands.empty());

  window.refresh_timer()->timeout({});
  ASSERT_EQ(runtime->commands.size(), 1u);
  EXPECT_EQ(runtime->commands[0].command, MainWindowCommand::update_activity_tick);
  EXPECT_EQ(runtime->commands[0].number, 180u);
  EXPECT_EQ(window.pending_usage_seconds(), 0u);

  window.usage_timer()->timeout({});
  EXPECT_EQ(runtime->commands.back().number, 60u);
  window.update_check_timer()->timeout({});
  EXPECT_EQ(runtime->commands.back().command, MainWindowCommand::startup_update_check);
  EXPECT_EQ(runtime->commands.back().number, 60u);
}

TEST(ActivityTicks, UsageTickComingFirstDeliversItsOwnMinuteToo) {
  test::TempSettings settings;
  auto runtime = std::make_shared<test::RecordingRuntime>();
  QtMainWindowPreview window(MainWindowSnapshot{}, attached_to(runtime));
  tick_usage_under_a_modal_dialog(window, 3);
  window.usage_timer()->timeout({});
  ASSERT_EQ(runtime->commands.size(), 1u);
  EXPECT_EQ(runtime->commands[0].number, 240u);
}

TEST(CommandDispatch, FailedResultsArePresentedUnlessCancelledOrPresented) {
  test::TempSettings settings;
  auto runtime = std::make_shared<test::RecordingRuntime>();
  QtMainWindowPreview window(MainWindowSnapshot{}, attached_to(runtime));
  for (const CommandResult& quiet :
       {CommandResult{kCommandCancelled, "c", "Cancelled.", 0}, CommandResult{kCommandFailed, "c", "Shown already.", 1},
        CommandResult{kCommandOk, "", "", 0}}) {
    window.present_runtime_command_result(quiet);
    EXPECT_EQ(window.findChild<QDialog*>(QStringLiteral("runtimeFailureMessage")), nullptr);
  }
  runtime->next_result = {kCommandFailed, "product_gui_runtime.test", "The command failed.", 0};
  EXPECT_TRUE(window.dispatch_runtime_command({MainWindowCommand::about, {}, 60}));
  QDialog* shown = window.findChild<QDialog*>(QStringLiteral("runtimeFailureMessage"));
  ASSERT_NE(shown, nullptr);
  shown->close();
}

TEST(CommandDispatch, WithoutARuntimeOnlyCommandsWithoutIdsGoToTheHook) {
  std::vector<MainWindowCommand> hooked;
  MainWindowCallbacks callbacks;
  callbacks.run_command = [&hooked](MainWindowCommand command, std::uint64_t) { hooked.push_back(command); };
  QtMainWindowPreview window(MainWindowSnapshot{}, std::move(callbacks));
  EXPECT_TRUE(window.dispatch_runtime_command({MainWindowCommand::about, {}, 60}));
  EXPECT_FALSE(window.dispatch_runtime_command({MainWindowCommand::send_to_rip, {"file:1"}, 60}));
  EXPECT_EQ(hooked, std::vector<MainWindowCommand>{MainWindowCommand::about});

  QtMainWindowPreview bare(MainWindowSnapshot{}, MainWindowCallbacks{});
  EXPECT_FALSE(bare.dispatch_runtime_command({MainWindowCommand::about, {}, 60}));
}

TEST(ClearAllSelection, TellsTheRuntimeAndEmptiesBothLists) {
  test::TempSettings settings;
  auto runtime = std::make_shared<test::RecordingRuntime>();
  MainWindowCallbacks callbacks = attached_to(runtime);
  std::vector<std::vector<std::string>> preparation_calls;
  std::vector<std::vector<std::string>> output_calls;
  callbacks.select_preparation = [&](std::vector<std::string> ids, std::uint64_t) { preparation_calls.push_back(ids); };
  callbacks.select_rip_outputs =
      RipOutputIdsCallback([&](std::vector<std::string> ids, std::uint64_t) { output_calls.push_back(ids); });
  QtMainWindowPreview window(MainWindowSnapshot{}, std::move(callbacks));
  {
    // Selected without telling the runtime, so only the clearing reports.
    const QSignalBlocker quiet(window.preparation_list());
    test::add_preparation_item(*window.preparation_list(), "file:1", "file")->setSelected(true);
  }
  const int queries = runtime->snapshot_queries;
  window.clear_all_selection_and_preview();
  EXPECT_TRUE(window.selected_preparation_ids().empty());
  ASSERT_EQ(preparation_calls.size(), 1u);
  EXPECT_TRUE(preparation_calls[0].empty());
  ASSERT_EQ(output_calls.size(), 1u);
  EXPECT_TRUE(output_calls[0].empty());
  EXPECT_EQ(runtime->snapshot_queries, queries + 1);
}

}  // namespace
}  // namespace dtf::qtui
