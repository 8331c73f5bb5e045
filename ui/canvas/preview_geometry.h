#pragma once

// Where the preview canvas puts its sheets, free of any widget: the fit
// layout of the sheets in a widget of a given size, the view transform,
// the view keys and anchors that keep the operator's view steady while a
// nest changes, the change signatures of a preview, and the geometry of
// rotated item content. Lengths on sheets are inches; everything else is
// widget pixels.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/contract/preview_model.h"

class QPixmap;

namespace dtf::qtui {

// The width every layout makes room for at least (a common film width).
inline constexpr double kPreviewReferenceWidthIn = 23.0;
inline constexpr int kPreviewCellGap = 14;

struct PreviewSheetPlacement {
  int left = 0;
  int top = 0;
  int drawn_width = 1;
  int drawn_height = 1;
  double scale = 1.0;             // pixels per inch of this sheet
  double display_height_in = 1.0;  // the raster's aspect for an authoritative raster
};

struct PreviewLayout {
  double base_scale = 1.0;
  std::vector<PreviewSheetPlacement> sheets;  // one per sheet, in order
};

PreviewLayout preview_fit_layout(const std::vector<PreviewSheet>& sheets, int width, int height);

// zoom about the widget centre, then pan; identity in fit mode.
struct PreviewViewTransform {
  double zoom = 1.0;
  double pan_x = 0.0;
  double pan_y = 0.0;
  double cx = 0.0;
  double cy = 0.0;

  static PreviewViewTransform for_widget(int width, int height, bool fit, double zoom, double pan_x, double pan_y);
  QPointF map(QPointF base) const { return {pan_x + zoom * (base.x() - cx) + cx, pan_y + zoom * (base.y() - cy) + cy}; }
  QRectF map(const PreviewSheetPlacement& sheet) const;
};

// "file:<source>" for the plain, light and detail previews of one file; any
// other id is its own key.
std::string preview_view_sheet_key(const std::string& id);

struct PreviewAnchor {
  bool valid = false;
  double x = 0.0;  // base layout pixels
  double y = 0.0;
  double scale = 1.0;
  std::string key;
  double px = 0.5;  // normalised point inside the anchored thing
  double py = 0.5;
};

PreviewAnchor preview_anchor_for_sheets(const std::vector<PreviewSheet>& sheets, int width, int height,
                                        const std::string& key, double px, double py);

std::uint64_t preview_content_signature(const QString& message, const std::vector<PreviewSheet>& sheets);
std::uint64_t preview_view_identity_signature(const std::vector<PreviewSheet>& sheets);
std::uint64_t preview_layout_signature(const std::vector<PreviewSheet>& sheets);

// A finite angle reduced to [0, 360), values within 1e-6 of 360 as 0; 0 for
// anything not finite.
double normalize_preview_angle(double degrees);
bool preview_rotation_near(double a, double b);
// The angle an item is drawn at: its rotation, 90 for a rotated item
// without one.
double preview_item_draw_angle(const PreviewItem& item);
// The size content rotated by `degrees` is drawn at so that it fits the
// frame; (-1, -1) for a frame not larger than half a pixel.
QSizeF rotated_content_draw_size(double content_width_in, double content_height_in, double frame_width,
                                 double frame_height, double source_width, double source_height, double degrees);
QRectF source_rect_for_preview_item(const QPixmap& pixmap, const PreviewItem& item);
QPainterPath build_preview_item_clip_path(const PreviewItem& item, const QRectF& rect, double degrees);
// A box on the sheet in widget pixels, never thinner than half a base pixel.
QSizeF preview_widget_box(const PreviewViewTransform& view, double scale, double width_in, double height_in);

}  // namespace dtf::qtui
