// Background-hint feedback on the canvas: brush sizes, live overlays, the
// stroke's points and their delivery at the release.
#include <gtest/gtest.h>

#include <QTest>

#include <vector>

#include "testing/ui/grab_to_test_output.h"
#include "ui/canvas/preview_canvas.h"
#include "ui/canvas/tests/canvas_test_sheets.h"

namespace dtf::qtui {
namespace {

struct Stroke {
  QString mode;
  int brush = 0;
  std::vector<PreviewCanvas::HintStrokePoint> points;
  bool final = false;
};

class CanvasHints : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture.canvas.set_preview(QStringLiteral("Nest"), {nested_sheet()}, QStringLiteral("prep\nnest:1"));
    fixture.canvas.on_background_hint_stroke = [this](const QString& mode, int brush,
                                                      const std::vector<PreviewCanvas::HintStrokePoint>& points,
                                                      bool final) { strokes.push_back({mode, brush, points, final}); };
    fixture.canvas.on_background_hint_point = [this](double x, double y, bool commit) {
      fills.push_back({x, y});
      EXPECT_TRUE(commit);
    };
    fixture.canvas.set_hint_mode_active(true);
    fixture.canvas.set_background_hint_mode(QStringLiteral("remove"));
    fixture.paint();
  }
  void move_to(QPoint to) {
    QMouseEvent move(QEvent::MouseMove, QPointF(to), fixture.canvas.mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&fixture.canvas, &move);
  }

  Canvas fixture;
  std::vector<Stroke> strokes;
  std::vector<PreviewCanvas::HintStrokePoint> fills;
};

TEST_F(CanvasHints, BrushWidthAndRingFollowTheDisplayScale) {
  PreviewCanvas& canvas = fixture.canvas;
  canvas.set_background_hint_brush_px(36);
  EXPECT_DOUBLE_EQ(canvas.background_hint_stroke_width(0.1), 6.0);
  EXPECT_DOUBLE_EQ(canvas.background_hint_ring_radius(0.1), 3.0);
  EXPECT_DOUBLE_EQ(canvas.background_hint_stroke_width(12), 360.0);
  EXPECT_DOUBLE_EQ(canvas.background_hint_ring_radius(12), 180.0);
  canvas.set_background_hint_mode(QStringLiteral("keep_fill"));
  EXPECT_DOUBLE_EQ(canvas.background_hint_ring_radius(12), 14.0);
  EXPECT_EQ(canvas.background_hint_visual_color(), QColor(0x2B, 0xD6, 0x92, 118));
}

TEST_F(CanvasHints, PressAndReleaseInPlaceDeliversOnePoint) {
  const QPoint at = fixture.at(0, 4, 4);
  QTest::mousePress(&fixture.canvas, Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_TRUE(fixture.canvas.hint_stroke_active());
  move_to(at + QPoint(1, 0));  // under 2 px: no new segment
  EXPECT_EQ(fixture.canvas.pending_hint_points().size(), 1u);
  QTest::mouseRelease(&fixture.canvas, Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_EQ(strokes[0].mode, QStringLiteral("remove"));
  EXPECT_EQ(strokes[0].points.size(), 1u);
  EXPECT_TRUE(strokes[0].final);
  EXPECT_NEAR(strokes[0].points[0].x, 0.5, 0.05);
  EXPECT_TRUE(fixture.canvas.pending_hint_points().empty());
}

TEST_F(CanvasHints, StrokeMaskStaysInsideTheItem) {
  const QPoint inside = fixture.at(0, 4, 4);
  const QPoint outside = fixture.at(0, 20, 4);  // empty sheet area right of the items
  QTest::mousePress(&fixture.canvas, Qt::LeftButton, Qt::NoModifier, inside);
  move_to(fixture.at(0, 6.5, 4));
  move_to(outside);
  QTest::mouseRelease(&fixture.canvas, Qt::LeftButton, Qt::NoModifier, outside);
  ASSERT_EQ(strokes.size(), 1u);
  // Off the image the pointer adds no points: the stroke ends at the last hit.
  ASSERT_EQ(strokes[0].points.size(), 2u);
  EXPECT_NEAR(strokes[0].points[1].x, 5.5 / 6.0, 0.05);
  for (const PreviewCanvas::HintStrokePoint& point : strokes[0].points) {
    EXPECT_GE(point.x, 0.0);
    EXPECT_LE(point.x, 1.0);
  }
  const QImage& mask = fixture.canvas.live_hint_mask_image();
  ASSERT_FALSE(mask.isNull());
  EXPECT_GT(qAlpha(mask.pixel(inside)), 0);
  EXPECT_EQ(qAlpha(mask.pixel(outside)), 0);
  dtf::testing::grab_to_test_output(fixture.canvas, "preview_canvas_hint_stroke");
}

TEST_F(CanvasHints, FillClickSendsOnePointOrBeepsOffTheImage) {
  fixture.canvas.set_background_hint_mode(QStringLiteral("remove_fill"));
  QTest::mouseClick(&fixture.canvas, Qt::LeftButton, Qt::NoModifier, fixture.at(0, 12, 4));
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_NEAR(fills[0].x, 0.5, 0.05);
  QTest::mouseClick(&fixture.canvas, Qt::LeftButton, Qt::NoModifier, fixture.at(0, 20, 15));
  EXPECT_EQ(fills.size(), 1u);
  EXPECT_TRUE(strokes.empty());
}

TEST_F(CanvasHints, PendingPointsDropRepeatsAndClamp) {
  PreviewCanvas& canvas = fixture.canvas;
  canvas.add_pending_background_hint_point(1.4, -0.2);
  canvas.add_pending_background_hint_point(1.0, 0.0);
  ASSERT_EQ(canvas.pending_hint_points().size(), 1u);
  EXPECT_DOUBLE_EQ(canvas.pending_hint_points()[0].x, 1.0);
  EXPECT_DOUBLE_EQ(canvas.pending_hint_points()[0].y, 0.0);
  canvas.discard_background_hint_stroke();
  EXPECT_TRUE(canvas.pending_hint_points().empty());
  canvas.flush_pending_background_hint_points(true);
  EXPECT_TRUE(strokes.empty());
}

}  // namespace
}  // namespace dtf::qtui
