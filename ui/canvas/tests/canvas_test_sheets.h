#pragma once

// A nested sheet of three solid items and a canvas fixture that places
// sheet points on the widget, shared by the canvas tests.

#include <QImage>
#include <QPointF>

#include <memory>
#include <string>

#include "ui/canvas/preview_canvas.h"

namespace dtf::qtui {
namespace {

constexpr QRgb kRed = 0xFFD02020u;
constexpr QRgb kGreen = 0xFF20B040u;
constexpr QRgb kBlue = 0xFF2040D0u;

inline PreviewItem solid_item(const std::string& id, double x, double y, double w, double h, QRgb colour) {
  PreviewItem item;
  item.id = id;
  item.source_id = "file:" + id;
  item.title = id;
  item.x_in = x;
  item.y_in = y;
  item.width_in = w;
  item.height_in = h;
  item.thumbnail_width_px = 8;
  item.thumbnail_height_px = 8;
  item.thumbnail_pixels = std::make_shared<const PreviewPixels>(64, colour);
  return item;
}

inline PreviewSheet nested_sheet() {
  PreviewSheet sheet;
  sheet.id = "nest:1";
  sheet.title = "Gang sheet";
  sheet.width_in = 23;
  sheet.height_in = 20;
  sheet.items = {solid_item("a", 1, 1, 6, 6, kRed), solid_item("b", 9, 1, 6, 6, kGreen),
                 solid_item("c", 1, 10, 12, 8, kBlue)};
  return sheet;
}

struct Canvas {
  PreviewCanvas canvas;
  int view_changes = 0;
  Canvas() {
    canvas.resize(700, 420);
    canvas.on_view_changed = [this] { ++view_changes; };
  }
  QImage paint() { return canvas.grab().toImage().convertToFormat(QImage::Format_ARGB32); }
  // The widget point of a sheet point, as the current view places it.
  QPoint at(std::size_t sheet, double x_in, double y_in) const {
    const PreviewSheetPlacement place = canvas.layout().sheets[sheet];
    return canvas.view_transform()
        .map(QPointF(place.left + place.scale * x_in, place.top + place.scale * y_in))
        .toPoint();
  }
};

}  // namespace
}  // namespace dtf::qtui
