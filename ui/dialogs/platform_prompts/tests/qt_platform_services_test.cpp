// The platform prompts as the operator sees them: which buttons, which one
// is the default, and what each way of closing answers. Each prompt is also
// kept as a picture for review.
#include "ui/dialogs/platform_prompts/qt_platform_services.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "testing/support/test_support.h"
#include "testing/ui/grab_to_test_output.h"

namespace dtf::gui::qt {
namespace {

using namespace dtf::gui::runtime;

// Runs `act` on the modal widget once it is shown (polling, so it does not
// matter when the prompt's event loop starts).
void when_modal(std::function<void(QWidget&)> act) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(*modal);
  });
  timer->start();
}

std::vector<QPushButton*> buttons_of(QWidget& widget) {
  const QList<QPushButton*> found = widget.findChildren<QPushButton*>();
  return {found.begin(), found.end()};
}

QPushButton* button_named(QWidget& widget, const char* name) {
  return widget.findChild<QPushButton*>(QString::fromLatin1(name));
}

TEST(QtPlatformPrompts, RecoveryPromptWithoutOffersShowsRetryAndExitWithExitDefault) {
  QtProductGuiPlatformServices services;
  ProductGuiSettingsRecoveryPromptRequest request;
  request.title = "Settings need attention";
  request.message = "settings.json could not be read safely.";
  request.repair_label = "Repair";
  request.retry_label = "Try again";
  request.exit_label = "Quit ZUVRA";
  std::vector<std::string> seen;
  bool exit_default = false;
  when_modal([&](QWidget& box) {
    for (QPushButton* button : buttons_of(box)) seen.push_back(button->objectName().toStdString());
    exit_default = button_named(box, "exit")->isDefault();
    testing::grab_to_test_output(box, "platform_prompts_settings_recovery");
    button_named(box, "retry")->click();
  });
  EXPECT_EQ(services.show_settings_recovery_prompt(request), ProductGuiSettingsRecoveryChoice::retry);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_NE(std::find(seen.begin(), seen.end(), "retry"), seen.end());
  EXPECT_TRUE(exit_default);

  request.offer_repair = true;
  when_modal([](QWidget& box) { button_named(box, "repair_and_load")->click(); });
  EXPECT_EQ(services.show_settings_recovery_prompt(request), ProductGuiSettingsRecoveryChoice::repair_and_load);
}

TEST(QtPlatformPrompts, ArchiveCleanupDefaultsToKeepForUnknownChoices) {
  QtProductGuiPlatformServices services;
  ProductGuiArchiveCleanupPromptRequest request;
  request.title = "Old installation";
  request.message = "An older ZUVRA folder was found.";
  request.detail = "/opt/zuvra-old";
  request.open_label = "Open";
  request.delete_label = "Move to Trash";
  request.keep_label = "Keep";
  request.do_not_remind_label = "Do not remind me";
  request.default_choice = static_cast<ProductGuiArchiveCleanupChoice>(7);
  bool keep_default = false;
  QString body;
  when_modal([&](QWidget& box) {
    keep_default = button_named(box, "keep_old_folder")->isDefault();
    body = static_cast<QMessageBox&>(box).text();
    button_named(box, "do_not_remind")->click();
  });
  EXPECT_EQ(services.show_archive_cleanup_prompt(request), ProductGuiArchiveCleanupChoice::do_not_remind);
  EXPECT_TRUE(keep_default);
  EXPECT_EQ(body, "An older ZUVRA folder was found.\n\n/opt/zuvra-old");
}

TEST(QtPlatformPrompts, ColourPromptDefaultsAndClosing) {
  QtProductGuiPlatformServices services;
  ProductGuiColorConfigPromptRequest request;
  request.title = "Set up your printer";
  request.message = "Set up your Tavik printer or install a Hoson q3900 ink configuration.";
  request.extra_label = "Set up a Tavik printer…";
  request.first_label = "Hoson · Q3900 CMYK + White";
  request.second_label = "Hoson · Q3900 CMYK + White, vivid";
  request.cancel_label = "Skip";

  bool extra_default = false;
  QString cancel_caption;
  when_modal([&](QWidget& dialog) {
    extra_default = button_named(dialog, "extra_choice")->isDefault();
    cancel_caption = button_named(dialog, "cancel")->text();
    EXPECT_EQ(button_named(dialog, "first_choice"), nullptr);
    static_cast<QDialog&>(dialog).reject();  // the close button or Escape
  });
  EXPECT_EQ(services.show_color_config_prompt(request), ProductGuiColorConfigChoice::cancel);
  EXPECT_TRUE(extra_default);
  EXPECT_EQ(cancel_caption, "Skip");

  request.offer_first = true;
  request.offer_second = true;
  request.cancel_label.clear();
  bool first_default = false;
  bool second_default = true;
  when_modal([&](QWidget& dialog) {
    first_default = button_named(dialog, "first_choice")->isDefault();
    second_default = button_named(dialog, "second_choice")->isDefault();
    EXPECT_EQ(button_named(dialog, "cancel")->text(), "Cancel");
    EXPECT_GE(button_named(dialog, "first_choice")->minimumWidth(), 360);
    testing::grab_to_test_output(dialog, "platform_prompts_color_config");
    button_named(dialog, "second_choice")->click();
  });
  EXPECT_EQ(services.show_color_config_prompt(request), ProductGuiColorConfigChoice::second_choice);
  EXPECT_TRUE(first_default);
  EXPECT_FALSE(second_default);
}

TEST(QtPlatformPrompts, ColourButtonWidthRule) {
  EXPECT_EQ(color_config_prompt_button_min_width(296), 360);
  EXPECT_EQ(color_config_prompt_button_min_width(297), 361);
  EXPECT_EQ(color_config_prompt_button_min_width(0), 360);
}

TEST(QtPlatformPrompts, ChoicePromptAnswersTheClickedOrTheDefaultId) {
  QtProductGuiPlatformServices services;
  ProductGuiChoicePromptRequest request;
  request.title = "Keep current work for the next launch?";
  request.message = "Automatic saving is paused.";
  request.buttons = {{"keep_open", "Keep open", true}, {"preserve_save", "Keep original separately", false}};
  request.default_id = "keep_open";
  request.full_width_buttons = true;
  when_modal([](QWidget& box) { button_named(box, "preserve_save")->click(); });
  EXPECT_EQ(services.show_choice_prompt(request), "preserve_save");
  // Closing the box chooses the escape button.
  request.escape_id = "keep_open";
  when_modal([](QWidget& box) { box.close(); });
  EXPECT_EQ(services.show_choice_prompt(request), "keep_open");
}

TEST(QtPlatformPrompts, OpenFolderRefusesWhatIsNotAFolder) {
  QtProductGuiPlatformServices services;
  testing::TempDir dir;
  testing::write_file(dir / "file.txt", "x");
  EXPECT_EQ(services.open_folder("").error, "Folder path is empty.");
  EXPECT_EQ(services.open_folder((dir / "file.txt").string()).error, "Folder path does not exist.");
  std::string error;
  EXPECT_FALSE(services.run_silent_installer({}, &error));
  EXPECT_EQ(error, "Silent component installer is not available on this platform.");
  EXPECT_TRUE(services.component_install_root("ai_pack").empty());
  EXPECT_FALSE(services.app_executable_directory().empty());
}

}  // namespace
}  // namespace dtf::gui::qt
