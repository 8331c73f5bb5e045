// The application owner, the theme colours and the shared style sheets.
#include <QApplication>
#include <QLineEdit>
#include <QPalette>

#include <gtest/gtest.h>

#include "testing/ui/grab_to_test_output.h"
#include "ui/dialogs/common/dialog_support.h"
#include "ui/main_window/application_owner.h"
#include "ui/main_window/theme_colors.h"

namespace dtf::qtui {
namespace {

TEST(ApplicationOwner, AdoptsTheExistingApplication) {
  QApplication* existing = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(existing, nullptr);
  {
    QtApplicationOwner owner;
    EXPECT_EQ(owner.application(), existing);
    EXPECT_FALSE(owner.owns_application());
    EXPECT_EQ(QApplication::applicationName().toStdString(), "ZUVRA");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x14, 0x17, 0x1c));
    EXPECT_EQ(QApplication::palette().color(QPalette::Disabled, QPalette::Text), QColor(0x65, 0x71, 0x7e));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QColor(0x3f, 0x7f, 0xd6));

    QtApplicationOwner moved(std::move(owner));
    EXPECT_EQ(owner.application(), nullptr);  // NOLINT: the moved-from state is what is tested
    EXPECT_FALSE(owner.owns_application());
    EXPECT_EQ(moved.application(), existing);
  }
  EXPECT_EQ(QCoreApplication::instance(), existing);  // an adopted application outlives its owner
  EXPECT_EQ(ensure_application(), existing);
}

TEST(ThemeColors, TableAndSharedValues) {
  EXPECT_EQ(zu_theme_color(ZuThemeColor::WindowBackground), QColor(0x14, 0x17, 0x1c));
  EXPECT_EQ(zu_theme_color(ZuThemeColor::DeepestShadow), QColor(0x08, 0x0a, 0x0d));
  EXPECT_EQ(zu_theme_color(ZuThemeColor::PreviewCanvasBackground).alpha(), 255);
  EXPECT_FALSE(zu_theme_color(static_cast<ZuThemeColor>(73)).isValid());
  EXPECT_FALSE(zu_theme_color(static_cast<ZuThemeColor>(-1)).isValid());
  EXPECT_EQ(zu_theme_color(static_cast<ZuThemeColor>(20)), zu_theme_color(static_cast<ZuThemeColor>(69)));
  EXPECT_EQ(zu_theme_color(static_cast<ZuThemeColor>(33)), zu_theme_color(static_cast<ZuThemeColor>(45)));
}

TEST(StyleSheets, HaveTheirDocumentedLengths) {
  EXPECT_EQ(zuvra_application_style_sheet().size(), 1605);
  EXPECT_EQ(message_box_style_sheet().size(), 537);
  EXPECT_FALSE(zuvra_application_style_sheet().contains(QLatin1Char('\n')));
  EXPECT_TRUE(zuvra_application_style_sheet().startsWith(
      QStringLiteral("QGroupBox {  border: 1px solid #2b323a;  border-radius: 4px;")));
}

TEST(ControlOutline, LineEditFrameIsDrawnFromTheOutlineColour) {
  QtApplicationOwner owner;
  QLineEdit edit;
  edit.resize(120, 28);
  edit.setStyleSheet(QString());
  const QImage image = edit.grab().toImage();
  ASSERT_FALSE(image.isNull());
  // The widget keeps the window colour as its own Window role...
  EXPECT_EQ(edit.palette().color(QPalette::Window), QColor(0x14, 0x17, 0x1c));
  // ...while its frame is lighter than the background it sits on.
  const QColor frame = image.pixelColor(0, image.height() / 2);
  const QColor inside = image.pixelColor(image.width() / 2, image.height() / 2);
  EXPECT_GT(frame.lightness(), QColor(0x14, 0x17, 0x1c).lightness());
  EXPECT_NE(frame, inside);
  dtf::testing::grab_to_test_output(edit, "line_edit_outline");
}

}  // namespace
}  // namespace dtf::qtui
