// A nested sheet travels from a window snapshot to the canvas's pixels.
#include <QImage>

#include <gtest/gtest.h>

#include "testing/ui/grab_to_test_output.h"
#include "testing/ui/window_test_support.h"
#include "ui/canvas/preview_canvas.h"
#include "ui/main_window/main_window.h"

namespace dtf::qtui {
namespace {

PreviewItem artwork(const std::string& id, double x, double y, QRgb colour) {
  PreviewItem item;
  item.id = id;
  item.source_id = "file:" + id;
  item.x_in = x;
  item.y_in = y;
  item.width_in = 5;
  item.height_in = 4;
  item.thumbnail_image.width = 10;
  item.thumbnail_image.height = 8;
  item.thumbnail_image.stride = 40;
  item.thumbnail_image.shared_pixels = std::make_shared<const PreviewPixels>(80, colour);
  return item;
}

TEST(PreviewFromSnapshot, NestedSheetOfASnapshotIsPaintedWhereItsItemsLie) {
  test::TempSettings settings;
  auto runtime = std::make_shared<test::RecordingRuntime>();
  MainWindowSnapshot snapshot;
  PreviewSheet sheet;
  sheet.id = "nest:7";
  sheet.width_in = 23;
  sheet.height_in = 12;
  sheet.items = {artwork("a", 1, 1, 0xFFE03030u), artwork("b", 8, 6, 0xFF30A0E0u)};
  snapshot.preview_caption = "Gang sheet 1";
  snapshot.preview_sheets = {sheet};
  runtime->snapshot = snapshot;
  MainWindowCallbacks callbacks;
  callbacks.runtime = runtime;
  callbacks.auto_refresh = false;
  QtMainWindowPreview window(snapshot, std::move(callbacks));
  window.resize(1400, 900);
  window.show();
  window.refresh_from_runtime(RuntimeRefreshSource::Explicit);

  PreviewCanvas& canvas = *window.preview_canvas();
  ASSERT_EQ(canvas.sheets().size(), 1u);
  const QImage image = canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  dtf::testing::grab_to_test_output(canvas, "preview_canvas_from_snapshot");
  const PreviewSheetPlacement place = canvas.layout().sheets[0];
  const auto at = [&](double x, double y) {
    return canvas.view_transform().map(QPointF(place.left + place.scale * x, place.top + place.scale * y)).toPoint();
  };
  EXPECT_EQ(image.pixel(at(3.5, 3)), 0xFFE03030u);
  EXPECT_EQ(image.pixel(at(10.5, 8)), 0xFF30A0E0u);
  const QRgb between = image.pixel(at(18, 3));
  EXPECT_TRUE(between == 0xFFE0E5E9u || between == 0xFFC6CDD3u);  // the sheet's checkerboard
  // The frame outline of an item sits on its edge.
  const QRgb edge = image.pixel(at(1, 3));
  EXPECT_GT(qBlue(edge), qRed(edge));
}

}  // namespace
}  // namespace dtf::qtui
