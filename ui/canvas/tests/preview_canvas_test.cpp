// The canvas with a preview: what set_preview keeps or resets, and what a
// paint shows at the items' places.
#include <QImage>

#include <gtest/gtest.h>

#include "testing/ui/grab_to_test_output.h"
#include "ui/canvas/preview_canvas.h"
#include "ui/canvas/tests/canvas_test_sheets.h"

namespace dtf::qtui {
namespace {

bool near(QRgb a, QRgb b, int tolerance = 6) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

bool checker(QRgb pixel) { return near(pixel, 0xFFE0E5E9u, 2) || near(pixel, 0xFFC6CDD3u, 2); }

TEST(PreviewCanvasPaint, NestedSheetShowsArtworkAtItemsBackgroundElsewhereAndFrames) {
  Canvas fixture;
  fixture.canvas.set_preview(QStringLiteral("Nest"), {nested_sheet()}, QStringLiteral("preview\nnest:1"));
  const QImage image = fixture.paint();
  dtf::testing::grab_to_test_output(fixture.canvas, "preview_canvas_nested_sheet");

  EXPECT_TRUE(near(image.pixel(fixture.at(0, 4, 4)), kRed));
  EXPECT_TRUE(near(image.pixel(fixture.at(0, 12, 4)), kGreen));
  EXPECT_TRUE(near(image.pixel(fixture.at(0, 7, 14)), kBlue));
  EXPECT_TRUE(checker(image.pixel(fixture.at(0, 20, 15))));  // the sheet between items
  EXPECT_TRUE(near(image.pixel(2, 2), 0xFF14171Cu, 0));       // the widget outside the sheet
  // The frame of an item is outlined in blue over its artwork.
  const QPoint corner = fixture.at(0, 1, 1);
  const QRgb frame = image.pixel(corner.x(), fixture.at(0, 1, 4).y());
  EXPECT_GT(qBlue(frame), qRed(frame));
  ASSERT_EQ(fixture.canvas.sheet_screen_rects().size(), 1u);

  PreviewSheet frameless = nested_sheet();
  frameless.draw_item_frames = false;
  fixture.canvas.set_preview(QStringLiteral("Nest"), {frameless}, QStringLiteral("preview\nnest:1"));
  const QImage plain = fixture.paint();
  EXPECT_TRUE(near(plain.pixel(corner.x(), fixture.at(0, 1, 4).y()), kRed, 40));
}

TEST(PreviewCanvasPaint, AuthoritativeSheetWithoutRasterNeverDrawsItems) {
  Canvas fixture;
  PreviewSheet sheet = nested_sheet();
  sheet.raster_authoritative = true;
  fixture.canvas.set_preview(QStringLiteral("RIP output"), {sheet}, QStringLiteral("ripout\nripout:1"));
  const QImage image = fixture.paint();
  EXPECT_FALSE(near(image.pixel(fixture.at(0, 4, 4)), kRed, 40));
}

TEST(PreviewCanvasPaint, RasterTransparencyDecidesTheBackground) {
  Canvas fixture;
  PreviewSheet sheet;
  sheet.id = "ripout:1";
  sheet.width_in = 23;
  sheet.height_in = 23;
  sheet.raster_width_px = 4;
  sheet.raster_height_px = 4;
  sheet.raster_pixels.assign(16, 0xFF3060A0u);
  fixture.canvas.set_preview({}, {sheet}, QStringLiteral("ripout"));
  EXPECT_FALSE(fixture.canvas.sheet_raster_has_transparency(fixture.canvas.sheets()[0]));
  QImage image = fixture.paint();
  EXPECT_TRUE(near(image.pixel(fixture.at(0, 11, 11)), 0xFF3060A0u, 2));

  sheet.raster_pixels[0] = 0x00000000u;  // one transparent pixel in the corner
  sheet.content_signature = 2;
  fixture.canvas.set_preview({}, {sheet}, QStringLiteral("ripout"));
  EXPECT_TRUE(fixture.canvas.sheet_raster_has_transparency(fixture.canvas.sheets()[0]));
  image = fixture.paint();
  EXPECT_TRUE(checker(image.pixel(fixture.at(0, 2, 2))));

  fixture.canvas.set_background(QStringLiteral("solid"), 0xFF204060u);
  EXPECT_EQ(fixture.canvas.background_rgb(), 0x204060u);
  image = fixture.paint();
  EXPECT_TRUE(near(image.pixel(fixture.at(0, 2, 2)), 0xFF204060u, 2));
  fixture.canvas.set_background(QStringLiteral("Solid"), 0x204060u);
  EXPECT_EQ(fixture.canvas.background_mode(), QStringLiteral("checkerboard"));
}

TEST(PreviewCanvasPaint, BusyBoxPrintRegionAndProgress) {
  Canvas fixture;
  fixture.canvas.set_preview({}, {nested_sheet()}, QStringLiteral("direct_print\ndirect:1"));
  fixture.canvas.set_print_region(true, true, true, 0.25, 0.75);
  fixture.canvas.set_print_progress(true, 0.5);
  fixture.canvas.set_busy_overlay(true, {});
  const QImage image = fixture.paint();
  dtf::testing::grab_to_test_output(fixture.canvas, "preview_canvas_print_region_busy");
  // Outside the region the sheet is darkened; the busy box sits in the middle.
  const QRgb shaded = image.pixel(fixture.at(0, 20, 1));
  EXPECT_LT(qRed(shaded), 0xC6 - 20);
  const QRgb box = image.pixel(fixture.canvas.rect().center() - QPoint(124, 0));
  EXPECT_LT(std::max({qRed(box), qGreen(box), qBlue(box)}), 70);
}

TEST(PreviewCanvasModel, EqualPreviewChangesNothingAndAnotherContextReturnsToFit) {
  Canvas fixture;
  fixture.canvas.set_preview(QStringLiteral("Nest"), {nested_sheet()}, QStringLiteral("prep\nnest:1"));
  const std::uint64_t generation = fixture.canvas.content_invalidation_generation();
  const int changes = fixture.view_changes;
  fixture.canvas.set_preview(QStringLiteral("Nest"), {nested_sheet()}, QStringLiteral("prep\nnest:1"));
  EXPECT_EQ(fixture.canvas.content_invalidation_generation(), generation);
  EXPECT_EQ(fixture.view_changes, changes);

  fixture.canvas.zoom_by(2.0, QPointF(100, 100));
  EXPECT_FALSE(fixture.canvas.fit_to_view());
  EXPECT_DOUBLE_EQ(fixture.canvas.zoom(), 2.0);
  // A geometry change in the same context keeps the operator's zoom.
  PreviewSheet moved = nested_sheet();
  moved.items[0].x_in = 2;
  fixture.canvas.set_preview(QStringLiteral("Nest"), {moved}, QStringLiteral("prep\nnest:1"));
  EXPECT_DOUBLE_EQ(fixture.canvas.zoom(), 2.0);
  fixture.canvas.set_preview(QStringLiteral("Nest"), {moved}, QStringLiteral("prep\nfile:9"));
  EXPECT_TRUE(fixture.canvas.fit_to_view());
  EXPECT_DOUBLE_EQ(fixture.canvas.zoom(), 1.0);
  EXPECT_EQ(fixture.canvas.pan(), QPointF(0, 0));
}

TEST(PreviewCanvasModel, FitViewHoldsTheFirstItemStillWhenTheNestGrows) {
  Canvas fixture;
  fixture.canvas.set_preview({}, {nested_sheet()}, QStringLiteral("prep\nnest:1"));
  const QPointF before = fixture.at(0, 1 + 3, 1 + 3);
  const double old_scale = fixture.canvas.layout().base_scale;
  PreviewSheet longer = nested_sheet();
  longer.height_in = 40;  // the nest got longer: the base scale shrinks
  fixture.canvas.set_preview({}, {longer}, QStringLiteral("prep\nnest:1"));
  EXPECT_FALSE(fixture.canvas.fit_to_view());
  EXPECT_NEAR(fixture.canvas.zoom(), old_scale / fixture.canvas.layout().base_scale, 1e-9);
  const QPointF after = fixture.at(0, 1 + 3, 1 + 3);
  EXPECT_NEAR(after.x(), before.x(), 1.0);
  EXPECT_NEAR(after.y(), before.y(), 1.0);
}

TEST(PreviewCanvasModel, PicturesAreCachedPerPreview) {
  Canvas fixture;
  fixture.canvas.set_preview({}, {nested_sheet()}, QStringLiteral("prep"));
  fixture.paint();
  EXPECT_EQ(fixture.canvas.thumbnail_cache_statistics().entries, 3);
  PreviewItem blank;
  EXPECT_TRUE(fixture.canvas.pixmap_for_preview_item(blank).isNull());
  EXPECT_EQ(fixture.canvas.thumbnail_cache_statistics().entries, 3);
  PreviewSheet other = nested_sheet();
  other.title = "Renamed";
  fixture.canvas.set_preview({}, {other}, QStringLiteral("prep"));
  EXPECT_EQ(fixture.canvas.thumbnail_cache_statistics().entries, 0);
}

}  // namespace
}  // namespace dtf::qtui

namespace dtf::qtui {
namespace {

// Sheets and items whose pictures claim more pixels than they carry are
// painted with placeholders instead of reading past their pixels.
TEST(PreviewCanvasRobustness, PicturesClaimingMoreThanTheyHoldArePaintedAsPlaceholders) {
  PreviewCanvas canvas;
  canvas.resize(500, 400);
  PreviewSheet sheet;
  sheet.id = "ripout:x";
  sheet.width_in = 23;
  sheet.height_in = 10;
  sheet.raster_image.width = 100;
  sheet.raster_image.height = 50;
  sheet.raster_image.stride = 4000;  // rows far apart, pixels for only a few
  sheet.raster_image.pixels.assign(100 * 50, 0xFFFFFFFFu);
  sheet.raster_width_px = 1 << 16;
  sheet.raster_height_px = 1 << 16;
  sheet.raster_pixels.assign(16, 0xFF000000u);
  PreviewItem item;
  item.id = "i";
  item.width_in = 5;
  item.height_in = 5;
  item.thumbnail_image.width = 64;
  item.thumbnail_image.height = 64;
  item.thumbnail_image.stride = 1024;
  item.thumbnail_image.pixels.assign(64 * 64, 0xFF00FF00u);
  item.thumbnail_width_px = 1000;
  item.thumbnail_height_px = 1000;
  item.thumbnail_pixels = std::make_shared<const PreviewPixels>(10, 0xFF00FF00u);
  sheet.items.push_back(item);
  canvas.set_preview({}, {sheet}, QStringLiteral("prep"));
  EXPECT_TRUE(canvas.pixmap_from_sheet_raster(canvas.sheets()[0]).isNull());
  EXPECT_TRUE(canvas.sheet_raster_has_transparency(canvas.sheets()[0]));
  EXPECT_TRUE(canvas.pixmap_for_preview_item(canvas.sheets()[0].items[0]).isNull());
  EXPECT_FALSE(canvas.grab().isNull());
}

}  // namespace
}  // namespace dtf::qtui
