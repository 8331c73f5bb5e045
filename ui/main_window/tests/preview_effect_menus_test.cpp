// The halftone and knockout toggles and popups, through to the actions
// they send and the rows they send them for.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "testing/ui/grab_to_test_output.h"
#include "testing/ui/window_test_support.h"
#include "ui/canvas/preview_canvas.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/preview_panel.h"

namespace dtf::qtui {
namespace {

MainWindowSnapshot effect_rows(const std::string& row) {
  MainWindowSnapshot snapshot;
  PreviewSheet sheet;
  sheet.id = row;
  sheet.width_in = 10;
  sheet.height_in = 10;
  snapshot.preview_sheets = {sheet};
  snapshot.halftone_row_id = row;
  snapshot.halftone_present = true;
  snapshot.knockout_row_id = row;
  snapshot.knockout_present = true;
  return snapshot;
}

class EffectMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    MainWindowCallbacks callbacks;
    callbacks.preparation_row_action = [this](std::string row, std::string action, std::uint64_t) {
      actions.emplace_back(std::move(row), std::move(action));
    };
    window = std::make_unique<QtMainWindowPreview>(effect_rows("file:1"), std::move(callbacks));
    window->resize(1400, 900);
    panel()->apply_snapshot(effect_rows("file:1"));
    window->show();
  }
  PreviewPanel* panel() const { return window->preview_panel(); }
  QWidget* popup() const { return panel()->open_effect_menu(); }

  test::TempSettings settings;
  std::vector<std::pair<std::string, std::string>> actions;
  std::unique_ptr<QtMainWindowPreview> window;
};

TEST_F(EffectMenus, TogglesSendOnlyWithARow) {
  QTest::mouseClick(panel()->button("halftone"), Qt::LeftButton);
  QTest::mouseClick(panel()->button("knockout"), Qt::LeftButton);
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].second, "set_halftone_enabled:1");
  EXPECT_EQ(actions[1].second, "set_knockout_enabled:1");

  MainWindowSnapshot none = effect_rows("file:1");
  none.halftone_row_id.clear();
  panel()->apply_snapshot(none);
  panel()->show_preview_halftone_menu();
  EXPECT_EQ(popup(), nullptr);
}

TEST_F(EffectMenus, HalftonePopupSendsForTheRowItOpenedFor) {
  panel()->show_preview_halftone_menu();
  ASSERT_NE(popup(), nullptr);
  EXPECT_TRUE(actions.empty());  // building the popup sends nothing
  dtf::testing::grab_to_test_output(*popup(), "preview_halftone_menu");

  // A refresh names another row while the popup is open.
  panel()->apply_snapshot(effect_rows("file:2"));
  auto* cell = popup()->findChild<QDoubleSpinBox*>();
  ASSERT_NE(cell, nullptr);
  cell->setValue(12);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0], (std::pair<std::string, std::string>{"file:1", "set_halftone_cell_px:12.0"}));

  QAbstractButton* lines = nullptr;
  for (QToolButton* tool : popup()->findChildren<QToolButton*>(QStringLiteral("previewPatternButton"))) {
    if (tool->property("patternKey").toString() == QLatin1String("lines")) lines = tool;
  }
  ASSERT_NE(lines, nullptr);
  lines->click();
  EXPECT_EQ(actions.back().second, "set_halftone_pattern:lines");
  EXPECT_EQ(panel()->processing_settings().halftone_pattern, QStringLiteral("lines"));
  popup()->findChild<QCheckBox*>()->setChecked(true);
  EXPECT_EQ(actions.back().second, "set_halftone_from_center:1");
}

TEST_F(EffectMenus, KnockoutSwatchesAndEyedropper) {
  panel()->show_preview_knockout_menu();
  ASSERT_NE(popup(), nullptr);
  QToolButton* white = nullptr;
  for (QToolButton* tool : popup()->findChildren<QToolButton*>(QStringLiteral("previewPatternButton"))) {
    if (tool->property("knockoutColorRgb").toUInt() == 0xFFFFFFu) white = tool;
  }
  ASSERT_NE(white, nullptr);
  white->click();
  EXPECT_EQ(actions.back().second, "set_knockout_color_rgb:FFFFFF");
  auto* colour = popup()->findChild<QPushButton*>(QStringLiteral("previewKnockoutColorButton"));
  EXPECT_EQ(colour->text(), QStringLiteral("#FFFFFF"));
  EXPECT_TRUE(colour->styleSheet().contains(QStringLiteral("color: #111820")));
  EXPECT_TRUE(white->styleSheet().contains(QStringLiteral("2px solid #5ca7ff")));
  dtf::testing::grab_to_test_output(*popup(), "preview_knockout_menu");

  QToolButton* eyedropper = nullptr;
  for (QToolButton* tool : popup()->findChildren<QToolButton*>()) {
    if (tool->objectName().isEmpty()) eyedropper = tool;
  }
  ASSERT_NE(eyedropper, nullptr);
  eyedropper->click();
  QApplication::processEvents();
  EXPECT_TRUE(window->preview_canvas()->color_pick_active());
}

class BackgroundMenu : public EffectMenus {
 protected:
  void open(MainWindowSnapshot snapshot) {
    panel()->apply_snapshot(snapshot);
    panel()->show_preview_background_removal_menu();
    ASSERT_NE(popup(), nullptr);
  }
  static MainWindowSnapshot removal(const std::string& row) {
    MainWindowSnapshot snapshot = effect_rows(row);
    snapshot.background_removal_row_id = row;
    snapshot.background_removal_present = true;
    snapshot.background_removal_active = true;
    return snapshot;
  }
};

TEST_F(BackgroundMenu, OpeningSendsNothingAndControlsSendForTheRow) {
  MainWindowSnapshot snapshot = removal("file:5");
  snapshot.background_device = "gpu";  // no GPU provider: shown as Auto
  snapshot.background_tolerance = 150;  // beyond the field: shown as 120
  open(snapshot);
  EXPECT_TRUE(actions.empty());
  dtf::testing::grab_to_test_output(*popup(), "preview_background_removal_menu");

  const QList<QComboBox*> combos = popup()->findChildren<QComboBox*>();
  ASSERT_EQ(combos.size(), 4);
  QComboBox* method = combos[0];
  QComboBox* device = combos[1];
  EXPECT_EQ(device->currentText(), QStringLiteral("Auto"));
  EXPECT_TRUE(method->itemText(3).endsWith(QStringLiteral(" (AI pack missing)")));
  EXPECT_EQ(panel()->processing_settings().tolerance, 150.0);

  panel()->apply_snapshot(removal("file:6"));  // a refresh while the popup is open
  device->setCurrentIndex(1);
  ASSERT_FALSE(actions.empty());
  EXPECT_EQ(actions.back(), (std::pair<std::string, std::string>{"file:5", "set_background_device:cpu"}));
  method->setCurrentIndex(1);
  EXPECT_EQ(actions.back().second, "set_background_ai_model:flat_background|");
  method->setCurrentIndex(3);  // the AI method without its pack does nothing
  EXPECT_EQ(actions.back().second, "set_background_ai_model:flat_background|");

  QDoubleSpinBox* tolerance = popup()->findChildren<QDoubleSpinBox*>().front();
  tolerance->setValue(18);
  EXPECT_EQ(actions.back().second, "set_background_tolerance:18.0");
  for (QCheckBox* box : popup()->findChildren<QCheckBox*>()) {
    if (box->text() == QStringLiteral("Keep largest object only")) box->setChecked(true);
  }
  EXPECT_EQ(actions.back().second, "set_background_keep_largest:1");
}

TEST_F(BackgroundMenu, HintSectionFollowsRemovalAndEyedropperArmsThePick) {
  MainWindowSnapshot off = removal("file:5");
  off.background_removal_active = false;
  open(off);
  for (QToolButton* tool : popup()->findChildren<QToolButton*>()) {
    if (tool->text() == QStringLiteral("Keep brush")) {
      EXPECT_FALSE(tool->isVisibleTo(popup()));
    }
  }
  popup()->close();
  QApplication::processEvents();

  open(removal("file:5"));
  auto* eyedropper = popup()->findChild<QToolButton*>(QStringLiteral("previewBackgroundEyedropper"));
  ASSERT_NE(eyedropper, nullptr);
  eyedropper->click();
  QApplication::processEvents();
  EXPECT_EQ(popup(), nullptr);
  EXPECT_TRUE(window->preview_canvas()->color_pick_active());
  window->preview_canvas()->on_color_picked(0x123456);
  EXPECT_EQ(actions.back(), (std::pair<std::string, std::string>{"file:5", "set_background_manual_rgb:123456"}));
}

TEST_F(BackgroundMenu, ColourDialogSurvivesThePopupClosingMeanwhile) {
  open(removal("file:5"));
  QPointer<QWidget> menu(popup());
  auto* colour = popup()->findChild<QPushButton*>(QStringLiteral("previewBackgroundColorButton"));
  ASSERT_NE(colour, nullptr);
  test::answer_next_modal([menu](QWidget* modal) {
    if (menu) menu->close();  // the popup deletes itself while the dialog runs
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* dialog = qobject_cast<QColorDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->setCurrentColor(QColor(0x00, 0x80, 0xFF));
    dialog->accept();
  });
  colour->click();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(menu, nullptr);
  EXPECT_EQ(actions.back(), (std::pair<std::string, std::string>{"file:5", "set_background_manual_rgb:0080FF"}));
}

}  // namespace
}  // namespace dtf::qtui
