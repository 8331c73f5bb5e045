// The menu bar, its command actions through to the runtime, the zoom
// commands, language refresh and the locked Utilities menu.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "testing/ui/grab_to_test_output.h"
#include "testing/ui/window_test_support.h"
#include "ui/canvas/preview_canvas.h"
#include "ui/main_window/engineering_utilities_menu.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/menus.h"
#include "ui/queue/direct_print_panel.h"

namespace dtf::qtui {
namespace {

QAction* action_for(const MainWindowMenus& menus, MainWindowCommand command) {
  for (const auto& [id, action] : menus.command_actions()) {
    if (id == command) return action;
  }
  return nullptr;
}

class Menus : public ::testing::Test {
 protected:
  void build() {
    runtime = std::make_shared<test::RecordingRuntime>();
    MainWindowCallbacks callbacks;
    callbacks.runtime = runtime;
    window = std::make_unique<QtMainWindowPreview>(MainWindowSnapshot{}, std::move(callbacks));
  }
  QStringList menu_titles() const {
    QStringList titles;
    for (QAction* action : window->menuBar()->actions()) titles << action->text();
    return titles;
  }

  test::TempSettings settings;
  std::shared_ptr<test::RecordingRuntime> runtime;
  std::unique_ptr<QtMainWindowPreview> window;
};

TEST_F(Menus, MenuBarListsEveryMenuInOrder) {
  build();
  EXPECT_EQ(menu_titles(), (QStringList{QStringLiteral("&File"), QStringLiteral("&Printer"), QStringLiteral("&Utilities"),
                                        QStringLiteral("&Color"), QStringLiteral("&Workflow"), QStringLiteral("&Window"),
                                        QStringLiteral("&Help")}));
  EXPECT_EQ(window->menus()->command_actions().size(), 25u);
  for (QAction* bar_action : window->menuBar()->actions()) {
    QMenu* menu = bar_action->menu();
    ASSERT_NE(menu, nullptr);
    menu->popup(QPoint(0, 0));
    QApplication::processEvents();
    dtf::testing::grab_to_test_output(*menu, "menu_" + bar_action->text().remove(QLatin1Char('&')).toStdString());
    menu->hide();
  }
}

TEST_F(Menus, CommandActionsReachTheRuntime) {
  build();
  for (MainWindowCommand command : {MainWindowCommand::add_files, MainWindowCommand::hot_folder,
                                    MainWindowCommand::about, MainWindowCommand::rip_performance,
                                    MainWindowCommand::import_color_config}) {
    QAction* action = action_for(*window->menus(), command);
    ASSERT_NE(action, nullptr);
    action->trigger();
    ASSERT_FALSE(runtime->commands.empty());
    EXPECT_EQ(runtime->commands.back().command, command);
    EXPECT_TRUE(runtime->commands.back().arguments.empty());
    EXPECT_EQ(runtime->commands.back().number, 60u);
  }
  EXPECT_EQ(action_for(*window->menus(), MainWindowCommand::about)->menuRole(), QAction::AboutRole);
}

TEST(MenusWithoutRuntime, RunCommandHookTakesCommands) {
  test::TempSettings settings;
  std::vector<MainWindowCommand> ran;
  MainWindowCallbacks callbacks;
  callbacks.run_command = [&ran](MainWindowCommand command, std::uint64_t) { ran.push_back(command); };
  QtMainWindowPreview window(MainWindowSnapshot{}, std::move(callbacks));
  window.menus()->run_command(MainWindowCommand::nesting_settings);
  EXPECT_EQ(ran, std::vector<MainWindowCommand>{MainWindowCommand::nesting_settings});
}

TEST_F(Menus, ZoomCommandsStayOnTheCanvas) {
  build();
  PreviewCanvas* canvas = window->preview_canvas();
  PreviewSheet sheet;
  sheet.id = "nest:1";
  sheet.width_in = 22;
  sheet.height_in = 20;
  canvas->set_preview(QStringLiteral("Nest"), {sheet}, QStringLiteral("prep\nnest:1"));
  window->menus()->run_command(MainWindowCommand::zoom_in);
  window->menus()->run_command(MainWindowCommand::zoom_in);
  window->menus()->run_command(MainWindowCommand::zoom_out);
  EXPECT_NEAR(canvas->zoom(), 1.2, 1e-9);
  window->menus()->run_command(MainWindowCommand::zoom_fit);
  EXPECT_TRUE(canvas->fit_to_view());
  EXPECT_TRUE(runtime->commands.empty());
}

TEST_F(Menus, LanguageChangeRetitlesMenusOnce) {
  build();
  runtime->language = UiLanguage::Russian;
  window->menus()->refresh_localization_if_language_changed();
  EXPECT_NE(menu_titles().front(), QStringLiteral("&File"));
  EXPECT_EQ(window->menus()->utilities_menu()->language(), UiLanguage::Russian);
  EXPECT_EQ(window->preview_canvas()->language(), UiLanguage::Russian);
  // The same effective language again changes nothing.
  window->menuBar()->actions().front()->setText(QStringLiteral("marker"));
  window->menus()->refresh_localization_if_language_changed();
  EXPECT_EQ(menu_titles().front(), QStringLiteral("marker"));
}

TEST_F(Menus, MediaRollAndEstimateFollowTheSnapshot) {
  EXPECT_EQ(media_roll_caption(12.0), QStringLiteral("12m"));
  EXPECT_EQ(media_roll_caption(12.34), QStringLiteral("12.3m"));
  EXPECT_EQ(media_roll_caption(std::nullopt), QStringLiteral("—m"));
  EXPECT_EQ(media_roll_caption(std::numeric_limits<double>::infinity()), QStringLiteral("—m"));

  build();
  MainWindowSnapshot snapshot;
  snapshot.media_roll_remaining = 42.5;
  snapshot.media_roll_message = "Roll replaced today";
  snapshot.direct_print_time_estimate_error = "disk full";
  window->menus()->apply_snapshot(snapshot);
  DirectPrintPanel* panel = window->direct_print_panel();
  ASSERT_NE(panel->media_roll_button, nullptr);
  EXPECT_EQ(panel->media_roll_button->text(), QStringLiteral("42.5m"));
  EXPECT_TRUE(panel->media_roll_button->toolTip().endsWith(QStringLiteral("\n\nRoll replaced today")));
  EXPECT_FALSE(panel->media_roll_button->isEnabled());  // not the Direct Print target
  EXPECT_EQ(panel->time_estimate_error->toolTip(), QStringLiteral("disk full"));
  EXPECT_FALSE(panel->time_estimate_error->isHidden());
  EXPECT_TRUE(panel->title_label->text().startsWith(QStringLiteral("Direct Print Queue")));
}

TEST(EngineeringUtilities, StoredTextTrueUnlocksOnlyExactly) {
  test::TempSettings settings;
  for (const auto& [value, unlocked] : std::vector<std::pair<QVariant, bool>>{
           {QVariant(QStringLiteral("true")), true},
           {QVariant(QStringLiteral("True")), false},
           {QVariant(QStringLiteral("1")), false},
           {QVariant(1), false}}) {
    settings.settings().setValue(QStringLiteral("engineeringUtilities/accessConfirmed"), value);
    QWidget parent;
    EngineeringUtilitiesMenu menu(UiLanguage::English, &parent);
    EXPECT_EQ(menu.unlocked(), unlocked) << value.toString().toStdString();
  }
}

TEST(EngineeringUtilities, LockedItemsDoNothingUntilConfirmed) {
  test::TempSettings settings;
  QWidget parent;
  EngineeringUtilitiesMenu menu(UiLanguage::English, &parent);
  int runs = 0;
  QAction* item = menu.add_utility(QStringLiteral("Waveform Lab…"), [&runs] { ++runs; });
  EXPECT_FALSE(item->isEnabled());
  item->trigger();
  EXPECT_EQ(runs, 0);

  EngineeringUtilitiesWarning warning(UiLanguage::English, &parent);
  auto* proceed = warning.findChild<QPushButton*>(QStringLiteral("engineeringUtilitiesContinue"));
  auto* tick = warning.findChild<QCheckBox*>(QStringLiteral("engineeringUtilitiesAcknowledgement"));
  ASSERT_NE(proceed, nullptr);
  ASSERT_NE(tick, nullptr);
  EXPECT_FALSE(proceed->isEnabled());
  warning.accept();
  EXPECT_FALSE(warning.findChild<QLabel*>(QStringLiteral("engineeringUtilitiesError"))->isHidden());
  EXPECT_FALSE(engineering_utilities_confirmed());
  tick->setChecked(true);
  EXPECT_TRUE(proceed->isEnabled());
  dtf::testing::grab_to_test_output(warning, "engineering_utilities_warning");
  warning.accept();
  EXPECT_EQ(warning.result(), QDialog::Accepted);
  EXPECT_TRUE(engineering_utilities_confirmed());

  menu.unlock();
  EXPECT_TRUE(item->isEnabled());
  item->trigger();
  EXPECT_EQ(runs, 1);
}

TEST(EngineeringUtilities, OpeningTheLockedMenuShowsTheWarning) {
  test::TempSettings settings;
  QWidget parent;
  parent.show();
  EngineeringUtilitiesMenu menu(UiLanguage::English, &parent);
  menu.add_utility(QStringLiteral("PRN Converter…"), [] {});
  menu.popup(QPoint(10, 10));
  EXPECT_TRUE(menu.warning_pending());
  QApplication::processEvents();
  auto* warning = parent.findChild<EngineeringUtilitiesWarning*>();
  ASSERT_NE(warning, nullptr);
  EXPECT_FALSE(menu.isVisible());
  warning->findChild<QCheckBox*>()->setChecked(true);
  warning->accept();
  QApplication::processEvents();
  EXPECT_TRUE(menu.unlocked());
  EXPECT_FALSE(menu.warning_pending());
  EXPECT_TRUE(menu.actions().front()->isEnabled());
  menu.hide();
}

}  // namespace
}  // namespace dtf::qtui
