// Pointer and keyboard on the canvas: print-region handles, panning, colour
// picking and the hint brush keys, through to the callbacks they call.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

#include <optional>
#include <vector>

#include "testing/ui/grab_to_test_output.h"
#include "ui/canvas/preview_canvas.h"
#include "ui/canvas/tests/canvas_test_sheets.h"

namespace dtf::qtui {
namespace {

class CanvasInteraction : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture.canvas.set_preview(QStringLiteral("Nest"), {nested_sheet()}, QStringLiteral("direct\nnest:1"));
    fixture.canvas.on_print_region_changed = [this](double top, double bottom) { regions.emplace_back(top, bottom); };
    fixture.canvas.on_color_picked = [this](std::uint32_t rgb) { picked = rgb; };
    fixture.paint();  // places the sheets
  }
  void region(double top, double bottom, bool custom) {
    fixture.canvas.set_print_region(true, true, custom, top, bottom);
    fixture.paint();
  }
  QRectF sheet_rect() const { return fixture.canvas.sheet_screen_rects().at(0); }
  QPoint handle_point(double fraction, bool top) const {
    const QRectF r = sheet_rect();
    const double y = r.y() + r.height() * fraction + (top ? 3 : -3);
    return QPointF(r.center().x(), y).toPoint();
  }
  void drag(QPoint from, QPoint to) {
    QTest::mousePress(&fixture.canvas, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&fixture.canvas, to);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), fixture.canvas.mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&fixture.canvas, &move);
  }

  Canvas fixture;
  std::vector<std::pair<double, double>> regions;
  std::optional<std::uint32_t> picked;
};

TEST_F(CanvasInteraction, DraggingTheTopHandleSendsTheNewRegion) {
  region(0.0, 1.0, false);
  const QRectF r = sheet_rect();
  const QPoint start = handle_point(0.0, true);
  EXPECT_EQ(fixture.canvas.print_region_handle_at(start).handle, 1);
  const QPoint middle(start.x(), static_cast<int>(r.y() + r.height() * 0.25));
  drag(start, middle);
  EXPECT_TRUE(fixture.canvas.print_region_dragging());
  EXPECT_EQ(fixture.canvas.cursor().shape(), Qt::SizeVerCursor);
  QTest::mouseRelease(&fixture.canvas, Qt::LeftButton, Qt::NoModifier, middle);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_NEAR(regions[0].first, (middle.y() - r.y()) / r.height(), 1e-9);
  EXPECT_DOUBLE_EQ(regions[0].second, 1.0);
  EXPECT_TRUE(fixture.canvas.print_region_custom());
  dtf::testing::grab_to_test_output(fixture.canvas, "preview_canvas_print_region_dragged");
}

TEST_F(CanvasInteraction, TopHandleStopsShortOfTheBottomAndEndsSnap) {
  region(0.2, 0.5, true);
  const QRectF r = sheet_rect();
  const QPoint start = handle_point(0.2, true);
  drag(start, QPoint(start.x(), static_cast<int>(r.bottom()) - 2));
  QTest::mouseRelease(&fixture.canvas, Qt::LeftButton, Qt::NoModifier, QPoint(start.x(), static_cast<int>(r.bottom()) - 2));
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_NEAR(regions[0].first, 0.5 - std::max(1.0 / r.height(), 0.0001), 1e-9);

  // Released within 8 px of the top edge: snaps to 0.
  region(0.3, 0.5, true);
  const QPoint from = handle_point(0.3, true);
  drag(from, QPoint(from.x(), static_cast<int>(r.y()) + 5));
  QTest::mouseRelease(&fixture.canvas, Qt::LeftButton, Qt::NoModifier, QPoint(from.x(), static_cast<int>(r.y()) + 5));
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_DOUBLE_EQ(regions[1].first, 0.0);
}

TEST_F(CanvasInteraction, DragBackToStartOrEscapeSendsNothing) {
  region(0.2, 0.8, true);
  const QPoint start = handle_point(0.8, false);
  EXPECT_EQ(fixture.canvas.print_region_handle_at(start).handle, 2);
  drag(start, start + QPoint(0, -60));
  QTest::keyClick(&fixture.canvas, Qt::Key_Escape);
  EXPECT_FALSE(fixture.canvas.print_region_dragging());
  EXPECT_DOUBLE_EQ(fixture.canvas.print_region_bottom(), 0.8);
  QTest::mouseRelease(&fixture.canvas, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, -60));

  EXPECT_TRUE(regions.empty());

  // A press and release right on the line sends nothing and keeps the flag.
  const QRectF r = sheet_rect();
  const int line_y = static_cast<int>(std::lround(r.y() + r.height() * 0.8));
  region(0.2, (line_y - r.y()) / r.height(), false);
  const QPoint on_line(static_cast<int>(r.center().x()), line_y);
  ASSERT_EQ(fixture.canvas.print_region_handle_at(on_line).handle, 2);
  QTest::mouseClick(&fixture.canvas, Qt::LeftButton, Qt::NoModifier, on_line);
  EXPECT_TRUE(regions.empty());
  EXPECT_FALSE(fixture.canvas.print_region_custom());
}

TEST_F(CanvasInteraction, ColourPickTakesTheArtworkUnderThePointer) {
  fixture.canvas.set_color_pick_active(true);
  EXPECT_EQ(fixture.canvas.cursor().shape(), Qt::CrossCursor);
  QTest::mouseClick(&fixture.canvas, Qt::LeftButton, Qt::NoModifier, fixture.at(0, 12, 4));
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(*picked, kGreen & 0xFFFFFFu);
  EXPECT_FALSE(fixture.canvas.color_pick_active());

  // Nothing under the pointer: no colour, pick mode ends all the same.
  picked.reset();
  fixture.canvas.set_color_pick_active(true);
  QTest::mouseClick(&fixture.canvas, Qt::LeftButton, Qt::NoModifier, fixture.at(0, 20, 15));
  EXPECT_FALSE(picked.has_value());
  EXPECT_FALSE(fixture.canvas.color_pick_active());

  // A right press cancels an armed pick.
  fixture.canvas.set_color_pick_active(true);
  QTest::mouseClick(&fixture.canvas, Qt::RightButton, Qt::NoModifier, fixture.at(0, 12, 4));
  EXPECT_FALSE(picked.has_value());
  EXPECT_FALSE(fixture.canvas.color_pick_active());
}

TEST_F(CanvasInteraction, NormalizedPointFollowsTheItem) {
  const PreviewCanvas::NormalizedPreviewPoint point = fixture.canvas.normalized_point_at(fixture.at(0, 4, 4));
  ASSERT_TRUE(point.hit);
  EXPECT_NEAR(point.x, 0.5, 0.05);
  EXPECT_NEAR(point.y, 0.5, 0.05);
  EXPECT_FALSE(fixture.canvas.normalized_point_at(fixture.at(0, 20, 15)).hit);
}

TEST_F(CanvasInteraction, LeftDragPansAndLeavesFit) {
  const QPoint from = fixture.at(0, 20, 15);
  QTest::mousePress(&fixture.canvas, Qt::LeftButton, Qt::NoModifier, from);
  EXPECT_TRUE(fixture.canvas.panning());
  EXPECT_EQ(fixture.canvas.cursor().shape(), Qt::ClosedHandCursor);
  QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(30, 10)), fixture.canvas.mapToGlobal(QPointF(from)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&fixture.canvas, &move);
  QTest::mouseRelease(&fixture.canvas, Qt::LeftButton, Qt::NoModifier, from + QPoint(30, 10));
  EXPECT_FALSE(fixture.canvas.panning());
  EXPECT_FALSE(fixture.canvas.fit_to_view());
  EXPECT_DOUBLE_EQ(fixture.canvas.pan().x(), 30.0);
  EXPECT_DOUBLE_EQ(fixture.canvas.pan().y(), 10.0);
}

TEST_F(CanvasInteraction, BracketKeysStepTheBrushWithinLimits) {
  std::vector<int> changes;
  fixture.canvas.on_background_hint_brush_changed = [&changes](int px) { changes.push_back(px); };
  fixture.canvas.set_hint_mode_active(true);
  fixture.canvas.set_background_hint_mode(QStringLiteral("keep"));
  QTest::keyClick(&fixture.canvas, Qt::Key_BracketRight);
  QTest::keyClick(&fixture.canvas, Qt::Key_BracketRight, Qt::ShiftModifier);
  EXPECT_EQ(changes, (std::vector<int>{40, 56}));
  fixture.canvas.set_background_hint_brush_px(2);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_BracketLeft, Qt::NoModifier);
  QApplication::sendEvent(&fixture.canvas, &down);
  EXPECT_TRUE(down.isAccepted());
  EXPECT_EQ(fixture.canvas.background_hint_brush_px(), 2);
  EXPECT_EQ(changes.size(), 2u);

  // Fill modes have no brush.
  fixture.canvas.set_background_hint_mode(QStringLiteral("keep_fill"));
  QTest::keyClick(&fixture.canvas, Qt::Key_BracketRight);
  EXPECT_EQ(fixture.canvas.background_hint_brush_px(), 2);
}

TEST_F(CanvasInteraction, SpaceArmsPanning) {
  QTest::keyPress(&fixture.canvas, Qt::Key_Space);
  EXPECT_TRUE(fixture.canvas.space_pan_armed());
  QTest::keyRelease(&fixture.canvas, Qt::Key_Space);
  EXPECT_FALSE(fixture.canvas.space_pan_armed());
  EXPECT_EQ(fixture.canvas.cursor().shape(), Qt::OpenHandCursor);
}

}  // namespace
}  // namespace dtf::qtui
