// The log pane opens and closes keeping its height, colours its lines, and
// the splitters grab only near their one-pixel lines.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "testing/ui/grab_to_test_output.h"
#include "testing/ui/window_test_support.h"
#include "ui/main_window/log_pane.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/resize_splitter.h"

namespace dtf::qtui {
namespace {

TEST(LogLineColour, FirstMatchingRuleWins) {
  struct Case {
    const char* line;
    const char* colour;
  };
  const Case cases[] = {
      {"[ERROR] rip done with faults", "#ff6b6b"},
      {"Error: disk full", "#ff6b6b"},
      {"[WARN ] low ink", "#ffc659"},
      {"RIP progress 40", "#71beff"},
      {"[OK] saved", "#5ad691"},
      {"[INFO ] selection updated", "#bdd8ef"},
      {"selection updated", "#53606d"},
      {"command routed: open", "#53606d"},
      {"[12%] nesting", "#71beff"},
      {"nesting [12%]", "#d6e8f8"},
      {"plain line", "#d6e8f8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(log_line_color(QString::fromLatin1(c.line)).name(), QString::fromLatin1(c.colour)) << c.line;
  }
}

TEST(LogLineColour, HighlighterColoursTheWholeLine) {
  QPlainTextEdit view;
  new LogLineHighlighter(view.document());
  view.setPlainText(QStringLiteral("[WARN ] low ink\nplain"));
  const QTextBlock first = view.document()->firstBlock();
  const QList<QTextLayout::FormatRange> ranges = first.layout()->formats();
  ASSERT_EQ(ranges.size(), 1);
  EXPECT_EQ(ranges[0].start, 0);
  EXPECT_EQ(ranges[0].length, first.text().size());
  EXPECT_EQ(ranges[0].format.foreground().color().name(), QStringLiteral("#ffc659"));
}

TEST(LogPane, ClosingKeepsHeightAndLocksTheHandle) {
  test::TempSettings settings;
  QtMainWindowPreview window(MainWindowSnapshot{}, MainWindowCallbacks{});
  window.resize(1400, 900);
  window.show();
  LogPane* pane = window.log_pane();
  pane->set_log_visible(true);
  window.vertical_splitter()->setSizes({600, 220});
  QApplication::processEvents();
  const int open_height = window.vertical_splitter()->sizes()[1];
  ASSERT_GT(open_height, 150);

  pane->set_log_visible(false);
  QApplication::processEvents();
  EXPECT_FALSE(window.log_visible());
  EXPECT_EQ(window.last_log_height(), open_height);
  EXPECT_EQ(pane->height(), 24);
  EXPECT_EQ(window.vertical_splitter()->handleWidth(), 0);
  EXPECT_FALSE(window.vertical_splitter()->handle(1)->isEnabled());
  EXPECT_EQ(pane->toggle->text(), QStringLiteral("+"));
  EXPECT_EQ(pane->toggle->accessibleName(), QStringLiteral("Log [+]"));
  EXPECT_FALSE(pane->toggle->isChecked());
  EXPECT_FALSE(pane->toggle->property("expanded").toBool());
  dtf::testing::grab_to_test_output(window, "log_pane_closed");

  QTest::mouseClick(pane->toggle, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(window.log_visible());
  EXPECT_TRUE(pane->view->isVisible());
  EXPECT_TRUE(window.vertical_splitter()->handle(1)->isEnabled());
  EXPECT_EQ(pane->toggle->accessibleName(), QStringLiteral("Log [-]"));
  EXPECT_TRUE(pane->toggle->property("expanded").toBool());
  const QList<int> reopened = window.vertical_splitter()->sizes();
  // The sizes are proportions of the available height.
  EXPECT_NEAR(static_cast<double>(reopened[1]) / (reopened[0] + reopened[1]),
              static_cast<double>(open_height) / (690 + open_height), 0.04);
  window.append_log_line_from_runtime("[ERROR] sample failure");
  window.append_log_line_from_runtime("[INFO ] sample information");
  dtf::testing::grab_to_test_output(window, "log_pane_open");
}

TEST(LogPane, NearlyShutPaneReopensAtTheFloor) {
  test::TempSettings settings;
  QtMainWindowPreview window(MainWindowSnapshot{}, MainWindowCallbacks{});
  window.resize(1400, 900);
  window.show();
  window.log_pane()->set_log_visible(true);
  window.vertical_splitter()->setSizes({800, 50});
  window.log_pane()->set_log_visible(false);
  // 50 px is not remembered; the older height (at least 80) stays.
  EXPECT_GE(window.last_log_height(), 80);
  EXPECT_NE(window.last_log_height(), 50);
}

class SplitterFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    splitter.addWidget(new QLabel(QStringLiteral("left")));
    splitter.addWidget(new QLabel(QStringLiteral("right")));
    splitter.resize(300, 100);
    splitter.show();
  }
  ResizeSplitterHandle* handle() { return qobject_cast<ResizeSplitterHandle*>(splitter.handle(1)); }
  ResizeSplitter splitter{Qt::Horizontal};
};

TEST_F(SplitterFixture, WideHandleGrabsOnlyNearTheLine) {
  QApplication::processEvents();
  ResizeSplitterHandle* h = handle();
  ASSERT_NE(h, nullptr);
  // The splitter lays its handles out one pixel thick; size one by hand.
  h->resize(40, 100);
  EXPECT_FALSE(h->on_line({11, 5}));
  EXPECT_TRUE(h->on_line({12, 5}));
  EXPECT_TRUE(h->on_line({28, 5}));
  EXPECT_FALSE(h->on_line({29, 5}));

  h->update_cursor_for_pos({20, 5});
  EXPECT_EQ(h->cursor().shape(), Qt::SizeHorCursor);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), h->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(h, &press);
  EXPECT_FALSE(press.isAccepted());
  EXPECT_EQ(h->cursor().shape(), Qt::ArrowCursor);

  h->update_cursor_for_pos({20, 5});
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(h, &leave);
  EXPECT_EQ(h->cursor().shape(), Qt::ArrowCursor);

  const QImage image = h->grab().toImage();
  EXPECT_EQ(image.pixelColor(19, 10).name(), QStringLiteral("#242a31"));
  EXPECT_NE(image.pixelColor(5, 10).name(), QStringLiteral("#242a31"));
}

TEST_F(SplitterFixture, OnePixelHandleIsAllLine) {
  splitter.setHandleWidth(1);
  QApplication::processEvents();
  ResizeSplitterHandle* h = handle();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->sizeHint().width(), 1);
  EXPECT_EQ(h->width(), 1);
  EXPECT_TRUE(h->on_line({0, 50}));
  h->update_cursor_for_pos({0, 50});
  EXPECT_EQ(h->cursor().shape(), Qt::SizeHorCursor);
  const int before = splitter.sizes()[0];
  QTest::mousePress(h, Qt::LeftButton, Qt::NoModifier, QPoint(0, 50));
  QMouseEvent move(QEvent::MouseMove, QPointF(30, 50), h->mapToGlobal(QPointF(30, 50)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(h, &move);
  QTest::mouseRelease(h, Qt::LeftButton, Qt::NoModifier, QPoint(30, 50));
  EXPECT_GT(splitter.sizes()[0], before);
}

}  // namespace
}  // namespace dtf::qtui
