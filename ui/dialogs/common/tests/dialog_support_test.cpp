// Texts in the operator's language and the boxes every dialog shares.
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "testing/ui/modal_answer.h"
#include "ui/dialogs/common/dialog_support.h"

namespace dtf::qtui {
namespace {

using dtf::testing::answer_next_modal;

TEST(DialogText, PicksThePairByLanguage) {
  EXPECT_EQ(text(UiLanguage::Russian, "Save PRN", "Сохранить PRN").toStdString(), "Сохранить PRN");
  EXPECT_EQ(text(UiLanguage::English, "Save PRN", "Сохранить PRN").toStdString(), "Save PRN");
  EXPECT_EQ(text(UiLanguage::Russian, "Save PRN", "").toStdString(), "Save PRN");
  EXPECT_EQ(text(UiLanguage::Russian, "Save PRN", nullptr).toStdString(), "Save PRN");
  EXPECT_EQ(text(UiLanguage::English, nullptr, "x").toStdString(), "");
  EXPECT_EQ(from_utf8("Печать").toStdString(), "Печать");
}

TEST(AskChoice, EscapeAndCloseGiveTheDefault) {
  const std::vector<DialogButtonSpec> buttons = {
      {"reduce", QStringLiteral("Reduce"), false},
      {"compress", QStringLiteral("Compress"), false},
      {"cancel", QStringLiteral("Cancel"), false},
  };
  QString default_caption;
  answer_next_modal([&default_caption](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    default_caption = box != nullptr && box->defaultButton() != nullptr ? box->defaultButton()->text() : QString();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(modal, &escape);
  });
  EXPECT_EQ(ask_choice(nullptr, "Title", "Text", MessageKind::Warning, buttons, "cancel",
                       DialogButtonWidthPolicy::FullLabels, "cancel", QString()),
            "cancel");
  EXPECT_EQ(default_caption.toStdString(), "Cancel");

  answer_next_modal([](QWidget* modal) { modal->close(); });
  EXPECT_EQ(ask_choice(nullptr, "Title", "Text", MessageKind::Info, buttons, "cancel", DialogButtonWidthPolicy::Natural,
                       "", QString()),
            "cancel");

  answer_next_modal([](QWidget* modal) {
    for (QAbstractButton* button : qobject_cast<QMessageBox*>(modal)->buttons()) {
      if (button->text() == QLatin1String("Compress")) button->click();
    }
  });
  EXPECT_EQ(ask_choice(nullptr, "Title", "Text", MessageKind::Info, buttons, "cancel", DialogButtonWidthPolicy::Natural,
                       "", QString()),
            "compress");
}

TEST(AskChoice, NoButtonsShowsNothing) {
  EXPECT_EQ(ask_choice(nullptr, "Title", "Text", MessageKind::Error, {}, "fallback", DialogButtonWidthPolicy::Natural,
                       "", QString()),
            "fallback");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(AskYesNo, ClosingTheBoxIsNo) {
  answer_next_modal([](QWidget* modal) { modal->close(); });
  EXPECT_FALSE(ask_yes_no(nullptr, "Title", "Question?", true));
  answer_next_modal([](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); });
  EXPECT_TRUE(ask_yes_no(nullptr, "Title", "Question?", false));
  answer_next_modal([](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Cancel)->click(); });
  EXPECT_FALSE(ask_ok_cancel(nullptr, "Title", "Go?", MessageKind::Warning, true));
}

TEST(FitDialog, GrowsToTheLayoutHint) {
  QDialog dialog;
  auto* layout = new QVBoxLayout(&dialog);
  auto* content = new QWidget(&dialog);
  content->setMinimumSize(500, 300);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  dialog.resize(400, 350);
  fit_dialog_to_layout_minimum(&dialog);
  EXPECT_GE(dialog.minimumWidth(), 500);
  EXPECT_GE(dialog.minimumHeight(), 300);
  EXPECT_GE(dialog.width(), 500);
  EXPECT_GE(dialog.height(), 300);
}

TEST(FullTextMessage, EmptyTextShowsNothingAndLongTextFitsTheScreen) {
  EXPECT_EQ(show_full_text_non_modal_message(nullptr, "Title", QString(), "OK"), nullptr);
  QDialog* dialog = show_full_text_non_modal_message(nullptr, "Runtime failure", QString(4000, QLatin1Char('x')), "OK");
  ASSERT_NE(dialog, nullptr);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE(dialog->frameGeometry().width(), area.width() - 24);
  EXPECT_LE(dialog->frameGeometry().height(), area.height() - 24);
  EXPECT_LE(dialog->width(), 720);
  EXPECT_LE(dialog->height(), 420);
  EXPECT_EQ(dialog->objectName().toStdString(), "runtimeFailureMessage");
  EXPECT_TRUE(dialog->testAttribute(Qt::WA_DeleteOnClose));
  dialog->close();
}

TEST(NonModalMessage, CanBeUpdatedWhileOpen) {
  QDialog* box = show_non_modal_message(nullptr, "Working", "Step 1", MessageKind::Info);
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->isModal());
  update_non_modal_message(box, "Working", "Step 2");
  EXPECT_EQ(qobject_cast<QMessageBox*>(box)->text().toStdString(), "Step 2");
  QDialog plain;
  update_non_modal_message(&plain, "Other", "ignored");
  EXPECT_TRUE(plain.windowTitle().isEmpty());
  box->close();
}

TEST(ProbeConfirm, ClicksYesOnlyOnTheOwnersYesNoBox) {
  QWidget owner;
  EXPECT_FALSE(ProbeConfirmOwnedYesNo(nullptr));
  EXPECT_FALSE(ProbeConfirmOwnedYesNo(&owner));
  bool confirmed = false;
  QTimer::singleShot(0, &owner, [&owner, &confirmed] { confirmed = ProbeConfirmOwnedYesNo(&owner); });
  EXPECT_TRUE(ask_yes_no(&owner, "Confirm", "Really?", false));
  EXPECT_TRUE(confirmed);
}

TEST(DialogWindow, FixedSetupHasOnlyTitleAndClose) {
  QDialog dialog;
  apply_fixed_dialog_window(&dialog);
  const Qt::WindowFlags flags = dialog.windowFlags();
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(dialog.isSizeGripEnabled());
  apply_resizable_dialog_window(&dialog);
  EXPECT_TRUE(dialog.isSizeGripEnabled());
  set_dependency_disabled(&dialog, true);
  EXPECT_FALSE(dialog.isEnabled());
  set_dependency_disabled(nullptr, true);
}

}  // namespace
}  // namespace dtf::qtui
