// Widget tests run on Qt's offscreen platform with the one application of
// testing/ui, and what a widget draws can be kept as a PNG and read back.
#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include "testing/ui/grab_to_test_output.h"

namespace dtf::testing {
namespace {

TEST(UiTestHarness, RunsOffscreenWithOneApplication) {
  ASSERT_NE(QApplication::instance(), nullptr);
  EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
}

TEST(UiTestHarness, GrabbedWidgetIsWrittenAsAPngThatReadsBack) {
  QWidget widget;
  widget.resize(64, 48);
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, QColor(0x11, 0x18, 0x20));
  widget.setPalette(palette);
  widget.setAutoFillBackground(true);

  const std::filesystem::path path = grab_to_test_output(widget, "ui harness/empty widget");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.filename(), "ui_harness_empty_widget.png");
  EXPECT_EQ(path.parent_path(), test_output_dir());

  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(path.string()), "PNG"));
  EXPECT_EQ(image.width(), 64);
  EXPECT_EQ(image.height(), 48);
  EXPECT_EQ(image.pixelColor(32, 24), QColor(0x11, 0x18, 0x20));
}

}  // namespace
}  // namespace dtf::testing
