// The About window built from the runtime's request: every line shown, the
// notices readable, Close closes; and a picture for review.
#include "ui/dialogs/about/about_dialog.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

#include <gtest/gtest.h>

#include "runtime/service/about_dialog.h"
#include "testing/ui/grab_to_test_output.h"
#include "testing/ui/modal_answer.h"

namespace dtf::qtui {
namespace {

TEST(AboutDialog, ShowsEveryLineOfTheRequestAndClosesOnClose) {
  const AboutDialogRequest request = gui::runtime::make_about_dialog_request();
  std::unique_ptr<QDialog> dialog(make_about_dialog(request, nullptr));
  EXPECT_EQ(dialog->windowTitle().toStdString(), "About ZUVRA");
  QStringList texts;
  for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
  for (const std::string* line : {&request.product_name, &request.version_line, &request.build_line,
                                  &request.channel_line, &request.tagline, &request.notices_title}) {
    EXPECT_TRUE(texts.contains(QString::fromStdString(*line))) << *line;
  }
  const auto* notices = dialog->findChild<QPlainTextEdit*>("aboutNotices");
  ASSERT_NE(notices, nullptr);
  EXPECT_TRUE(notices->isReadOnly());
  EXPECT_EQ(notices->toPlainText().toStdString(), request.notices_text);
  dialog->resize(dialog->sizeHint());
  dialog->show();
  EXPECT_FALSE(testing::grab_to_test_output(*dialog, "about_dialog").empty());

  install_about_dialog_hook();
  testing::answer_next_modal([](QWidget* modal) {
    for (QPushButton* button : modal->findChildren<QPushButton*>()) {
      if (button->text() == "Close") button->click();
    }
  });
  gui::runtime::show_about_dialog();  // returns once Close was clicked
  SUCCEED();
}

}  // namespace
}  // namespace dtf::qtui
