// The paint pass of the preview canvas: background, every sheet (raster or
// items), contours, labels, print progress and region, outline, live hint
// images and the busy box. Slow paints are logged.
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "core/foundation/display_units.h"
#include "rip/annotations/sheet_annotations.h"
#include "ui/canvas/preview_canvas.h"
#include "ui/main_window/qt_perf_telemetry.h"

namespace dtf::qtui {
namespace {

const QColor kWidgetBackground(0x14, 0x17, 0x1C);
const QColor kMessageText(0x8E, 0xA4, 0xB8);
const QColor kCheckerLight(0xE0, 0xE5, 0xE9);
const QColor kCheckerDark(0xC6, 0xCD, 0xD3);
const QColor kPreparingText(0x77, 0xAC, 0xE0);
const QColor kPlaceholderFill(0x21, 0x28, 0x2F);
const QColor kPlaceholderText(0x73, 0x82, 0x91);
const QColor kSheetOutline(0x53, 0x95, 0xDE);
constexpr int kCheckerSquare = 12;

QColor with_alpha(int r, int g, int b, int a) { return QColor(r, g, b, a); }

QPen line_pen(const QColor& color, double width) {
  return QPen(color, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

QString localized(UiTextKey key, UiLanguage language) { return QString::fromStdString(ui_text(key, language)); }

}  // namespace

void PreviewCanvas::paint_sheet_background(QPainter& painter, const QRect& area) {
  if (background_mode_ == QLatin1String("solid")) {
    painter.fillRect(area, QColor::fromRgb(background_rgb_));
    return;
  }
  painter.save();
  painter.setClipRect(area, Qt::IntersectClip);
  for (int row = 0, y = area.top(); y <= area.bottom(); ++row, y += kCheckerSquare) {
    for (int column = 0, x = area.left(); x <= area.right(); ++column, x += kCheckerSquare) {
      painter.fillRect(QRect(x, y, kCheckerSquare, kCheckerSquare),
                       (row + column) % 2 == 0 ? kCheckerLight : kCheckerDark);
    }
  }
  painter.restore();
}

void PreviewCanvas::paint_items(QPainter& painter, const PreviewSheet& sheet, const PreviewSheetPlacement& place,
                                const PreviewViewTransform& view) {
  const double s = place.scale;
  for (const PreviewItem& item : sheet.items) {
    const QSizeF frame = preview_widget_box(view, s, item.width_in, item.height_in);
    const double iw = frame.width();
    const double ih = frame.height();
    if (!(iw > 0.5 && ih > 0.5)) continue;
    const QPixmap picture = pixmap_for_preview_item(item);
    const QRectF source = source_rect_for_preview_item(picture, item);
    const double angle = preview_item_draw_angle(item);
    QSizeF drawn(iw, ih);
    if (angle != 0.0) {
      drawn = rotated_content_draw_size(item.content_width_in, item.content_height_in, iw, ih, source.width(),
                                        source.height(), angle);
    }
    const QRectF target(-drawn.width() / 2, -drawn.height() / 2, drawn.width(), drawn.height());
    const QPointF corner = view.map(QPointF(place.left + s * item.x_in, place.top + s * item.y_in));

    painter.save();
    painter.translate(corner + QPointF(iw / 2, ih / 2));
    if (angle != 0.0) painter.rotate(angle);
    if (!picture.isNull()) {
      const bool smoothing = painter.testRenderHint(QPainter::SmoothPixmapTransform);
      // Magnified pictures show their pixels, as the print will.
      const bool smooth = item.smooth_preview_scaling ||
                          (drawn.width() <= source.width() && drawn.height() <= source.height() && smoothing);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
      painter.drawPixmap(target, picture, source);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, smoothing);
    } else {
      painter.fillRect(target, kPlaceholderFill);
      painter.setPen(kPlaceholderText);
      QString text = localized(item.thumbnail_unavailable ? UiTextKey::PreviewUnavailable
                                                          : UiTextKey::PreviewGenerating,
                               language_);
      if (!item.title.empty()) text += QLatin1Char('\n') + QString::fromStdString(item.title);
      painter.drawText(target.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, text);
    }
    if (hint_overlays_visible_) {
      const QPixmap overlay =
          hint_overlay_pixmap(item.background_hint_overlay_pixels, item.background_hint_overlay_width_px,
                              item.background_hint_overlay_height_px, item.background_hint_overlay_signature);
      if (!overlay.isNull()) painter.drawPixmap(target, overlay, QRectF(overlay.rect()));
    }
    if (sheet.draw_item_frames) {
      painter.setPen(with_alpha(0x51, 0x97, 0xE0, 170));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(QRectF(target.x() + 0.5, target.y() + 0.5, target.width() - 1, target.height() - 1));
    }
    painter.restore();
  }
}

void PreviewCanvas::paint_contours(QPainter& painter, const PreviewSheet& sheet, const PreviewSheetPlacement& place,
                                   const PreviewViewTransform& view) {
  const double s = place.scale;
  if (!(s > 0.0)) return;
  for (const PreviewItem& item : sheet.items) {
    if (!item.show_debug_contours) continue;
    const auto& polygons = item.debug_contours.empty() ? item.contours : item.debug_contours;
    if (polygons.empty()) continue;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(with_alpha(0x51, 0x97, 0xE0, 190), 0.65, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    for (const std::vector<PreviewPoint>& polygon : polygons) {
      if (polygon.size() < 2) continue;
      QPolygonF mapped;
      for (const PreviewPoint& point : polygon) {
        mapped << view.map(QPointF(place.left + s * point.x, place.top + s * point.y));
      }
      painter.drawPolygon(mapped, Qt::OddEvenFill);
    }
    painter.restore();
  }
}

void PreviewCanvas::paint_labels(QPainter& painter, const PreviewSheet& sheet, const PreviewSheetPlacement& place,
                                 const PreviewViewTransform& view) {
  const double s = place.scale;
  for (const PreviewSheetLabel& label : sheet.labels) {
    const QSizeF box = preview_widget_box(view, s, label.width_in, label.height_in);
    const double lw = box.width();
    const double lh = box.height();
    if (!(lw > 1.0 && lh > 1.0)) continue;
    const double k = label.height_in > 0.0 ? std::max(lh / label.height_in, 0.01) : s;
    const QPointF origin = view.map(QPointF(place.left + s * label.x_in, place.top + s * label.y_in));
    double text_start = origin.x();
    if (label.has_logo && !label.logo_path.empty()) {
      const QPixmap logo = logo_pixmap(label.logo_path);
      if (!logo.isNull()) {
        const double box_height = std::min(std::max(k * label.logo_height_in, 1.0), lh);
        const auto [fit_w, fit_h] = sheet_annotation_fit_logo_box(static_cast<float>(logo.width()),
                                                                  static_cast<float>(logo.height()),
                                                                  static_cast<float>(lw), static_cast<float>(box_height));
        const double w = std::max(1.0, static_cast<double>(fit_w));
        const double h = std::max(1.0, static_cast<double>(fit_h));
        painter.drawPixmap(QRectF(origin.x(), origin.y() + (lh - h) / 2, w, h), logo, QRectF(logo.rect()));
        text_start = origin.x() + w + std::max(k * label.font_height_in / 2, 2.0);
      }
    }
    const std::uint32_t n = label.data_matrix_size_modules;
    const bool symbol = n != 0 && label.data_matrix_modules.size() == static_cast<std::size_t>(n) * n;
    QFont font = painter.font();
    if (!label.font_family.empty()) font.setFamily(QString::fromStdString(label.font_family));
    font.setWeight(label.bold ? QFont::Bold : QFont::Normal);
    font.setItalic(label.italic);
    font.setUnderline(label.underline);
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(k * std::max(label.font_height_in, 0.01)))));
    const double side = symbol ? std::max(k * label.font_height_in, 1.0) : 0.0;
    const double gap = symbol ? k * 0.19685039 : 0.0;
    const double available = lw - (text_start - origin.x()) - gap - side;
    if (label.text.empty() || !(available > 1.0)) continue;
    const QColor colour = QColor::fromRgb(label.color_rgb & 0xFFFFFFu);
    const QString text = QString::fromStdString(label.text);
    painter.setFont(font);
    painter.setPen(colour);
    const QRectF text_rect(text_start, origin.y(), available, lh);
    painter.save();
    painter.setClipRect(text_rect, Qt::IntersectClip);
    painter.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter.restore();
    if (!symbol) continue;
    const double left = text_start + std::min(static_cast<double>(QFontMetrics(font).horizontalAdvance(text)), available) + gap;
    const double top = origin.y() + (lh - side) / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.fillRect(QRectF(left, top, side, side), Qt::white);
    const double module = side / (n + 2);
    for (std::uint32_t r = 0; r < n; ++r) {
      for (std::uint32_t c = 0; c < n; ++c) {
        if (label.data_matrix_modules[static_cast<std::size_t>(r) * n + c] == 0) continue;
        painter.fillRect(QRectF(left + (c + 1) * module, top + (r + 1) * module, module, module), colour);
      }
    }
    painter.restore();
  }
}

void PreviewCanvas::draw_print_region_handle(QPainter& painter, const QRectF& rect, bool active) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setBrush(with_alpha(0x5C, 0xA7, 0xFF, active ? 255 : 225));
  painter.setPen(line_pen(QColor(0x3F, 0x7F, 0xD6), active ? 2 : 1));
  painter.drawRoundedRect(rect, 3, 3);
  painter.setPen(line_pen(with_alpha(255, 255, 255, active ? 245 : 205), 1));
  const double cx = rect.center().x();
  const double cy = rect.center().y();
  for (const double dy : {-2.0, 0.0, 2.0}) painter.drawLine(QPointF(cx - 7, cy + dy), QPointF(cx + 7, cy + dy));
  painter.restore();
}

void PreviewCanvas::paint_measurements(QPainter& painter, const QRectF& r, double display_height_in, double top,
                                       double bottom) {
  const double t = std::clamp(top, 0.0, 1.0);
  const double b = std::clamp(bottom, 0.0, 1.0);
  const int decimals = display_length_decimals(display_units_);
  const QString texts[3] = {
      QString::fromStdString(format_length_for_display(display_height_in * t, display_units_, decimals)),
      QString::fromStdString(format_length_for_display(display_height_in * (b - t), display_units_, decimals)),
      QString::fromStdString(format_length_for_display(display_height_in * (1 - b), display_units_, decimals))};
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  QFont font = painter.font();
  if (font.pointSizeF() > 8) font.setPointSizeF(font.pointSizeF() - 1);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  int widest = 0;
  for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
  const double right_room = width() - (r.x() + r.width());
  const bool on_right = right_room >= widest + 29 || r.x() < widest + 29;
  const double line_x = on_right ? r.x() + r.width() + 14 : r.x() - 14;
  const double edge_x = on_right ? r.x() + r.width() : r.x();
  painter.setPen(line_pen(with_alpha(0x7F, 0x8B, 0x96, 220), 1));
  painter.setBrush(Qt::NoBrush);
  const double yt = r.y() + t * r.height();
  const double yb = std::max(yt, r.y() + b * r.height());
  for (const double y : {r.y(), yt, yb, r.y() + r.height()}) painter.drawLine(QPointF(edge_x, y), QPointF(line_x, y));
  const double spans[3][2] = {{r.y(), yt}, {yt, yb}, {yb, r.y() + r.height()}};
  for (int index = 0; index < 3; ++index) {
    const double from = spans[index][0];
    const double to = spans[index][1];
    if (to - from >= 10) {
      painter.drawLine(QPointF(line_x, from), QPointF(line_x, to));
      painter.drawLine(QPointF(line_x, from), QPointF(line_x - 4, from + 4));
      painter.drawLine(QPointF(line_x, from), QPointF(line_x + 4, from + 4));
      painter.drawLine(QPointF(line_x, to), QPointF(line_x - 4, to - 4));
      painter.drawLine(QPointF(line_x, to), QPointF(line_x + 4, to - 4));
    } else {
      const double middle = (from + to) / 2;
      painter.drawLine(QPointF(line_x - 3, middle), QPointF(line_x + 3, middle));
    }
    const double middle = (from + to) / 2;
    const QRectF box(on_right ? line_x + 7 : r.x() - 21 - widest, middle - metrics.height() / 2.0, widest,
                     metrics.height());
    painter.drawText(box, (on_right ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, texts[index]);
  }
  painter.restore();
}

void PreviewCanvas::paint_print_region(QPainter& painter, const QRectF& r, double display_height_in) {
  if (print_progress_visible_ && print_progress_ > 0.0) {
    double from = r.y();
    double to = r.y() + r.height();
    if (print_region_visible_ && print_region_custom_) {
      from = r.y() + print_region_top_ * r.height();
      to = r.y() + print_region_bottom_ * r.height();
    }
    const double fraction = std::min(print_progress_, 1.0);
    const double band_top = to - fraction * (to - from);
    painter.fillRect(QRectF(r.x(), band_top, r.width(), to - band_top), with_alpha(0x3F, 0x7F, 0xD6, 96));
    if (print_progress_ < 1.0) {
      painter.setPen(line_pen(with_alpha(0x5C, 0xA7, 0xFF, 210), 2));
      painter.drawLine(QPointF(r.x(), band_top), QPointF(r.x() + r.width(), band_top));
    }
  }
  if (!print_region_visible_ || !(print_region_custom_ || print_region_editable_)) return;
  const double t = std::clamp(print_region_top_, 0.0, 1.0);
  const double b = std::clamp(print_region_bottom_, 0.0, 1.0);
  if (t >= b) return;
  const double yt = r.y() + t * r.height();
  const double yb = std::max(yt, r.y() + b * r.height());
  const QColor shade(0, 0, 0, 118);
  painter.fillRect(QRectF(r.x(), r.y(), r.width(), yt - r.y()), shade);
  painter.fillRect(QRectF(r.x(), yb, r.width(), r.y() + r.height() - yb), shade);
  painter.setPen(line_pen(with_alpha(0x5C, 0xA7, 0xFF, 235), 2));
  painter.drawLine(QPointF(r.x(), yt), QPointF(r.x() + r.width(), yt));
  painter.drawLine(QPointF(r.x(), yb), QPointF(r.x() + r.width(), yb));
  if (print_region_editable_) {
    const double hw = std::clamp(0.32 * r.width(), 26.0, 42.0);
    const double hx = r.x() + (r.width() - hw) / 2;
    const auto active = [this](int handle) {
      return print_region_drag_handle_ == handle || print_region_hover_handle_ == handle;
    };
    draw_print_region_handle(painter, QRectF(hx, yt, hw, 12), active(1));
    draw_print_region_handle(painter, QRectF(hx, yb - 12, hw, 12), active(2));
  }
  if (print_region_custom_ && (print_region_top_ > 1e-9 || print_region_bottom_ < 0.999999999) &&
      std::isfinite(display_height_in) && display_height_in > 0.0) {
    paint_measurements(painter, r, display_height_in, print_region_top_, print_region_bottom_);
  }
}

void PreviewCanvas::paint_sheet(QPainter& painter, std::size_t index, const PreviewSheetPlacement& place,
                                const PreviewViewTransform& view) {
  const PreviewSheet& sheet = sheets_[index];
  const QRectF r = view.map(place);
  const QRect aligned = r.toAlignedRect();
  sheet_screen_rects_.push_back(r);

  const QPixmap raster = pixmap_from_sheet_raster(sheet);
  painter.save();
  painter.setClipRect(r, Qt::IntersectClip);
  if (raster.isNull() || sheet_raster_has_transparency(sheet)) paint_sheet_background(painter, aligned);
  if (!raster.isNull()) {
    const bool smoothing = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawPixmap(r, raster, QRectF(raster.rect()));
    if (hint_overlays_visible_ && r.width() > 0.5 && r.height() > 0.5) {
      const QPixmap overlay =
          hint_overlay_pixmap(sheet.background_hint_overlay_pixels, sheet.background_hint_overlay_width_px,
                              sheet.background_hint_overlay_height_px, sheet.background_hint_overlay_signature);
      if (!overlay.isNull()) painter.drawPixmap(r, overlay, QRectF(overlay.rect()));
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smoothing);
  } else if (!sheet.raster_authoritative) {
    paint_items(painter, sheet, place, view);
  } else {
    painter.setPen(kPreparingText);
    painter.drawText(r.adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                     tr("Preview is preparing..."));
  }
  painter.restore();

  paint_contours(painter, sheet, place, view);
  painter.save();
  painter.setClipRect(r, Qt::IntersectClip);
  if (place.scale > 0.0 && !sheet.labels.empty()) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    paint_labels(painter, sheet, place, view);
    painter.restore();
  }
  painter.restore();
  paint_print_region(painter, r, place.display_height_in);
  painter.setPen(QPen(kSheetOutline, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(r);
}

void PreviewCanvas::draw_busy_overlay(QPainter& painter, const QRect& area) {
  if (!busy_overlay_) return;
  const QString text = busy_text_.isEmpty() ? tr("Recalculating nest...") : busy_text_;
  const int cx = area.center().x();
  const int cy = area.center().y();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setBrush(with_alpha(0x0D, 0x12, 0x18, 218));
  painter.setPen(line_pen(QColor(0x48, 0x93, 0xEB), 1.5));
  painter.drawRoundedRect(QRectF(cx - 130, cy - 27, 260, 54), 6, 6);
  painter.setPen(QColor(0xA6, 0xCD, 0xFF));
  painter.drawText(QRectF(cx - 114, cy - 19, 228, 38), Qt::AlignCenter | Qt::TextWordWrap, text);
  painter.restore();
}

void PreviewCanvas::paintEvent(QPaintEvent*) {
  QElapsedTimer clock;
  clock.start();
  std::size_t items = 0;
  for (const PreviewSheet& sheet : sheets_) items += sheet.items.size();
  {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRect area = rect();
    painter.fillRect(area, kWidgetBackground);
    sheet_screen_rects_.clear();
    if (width() >= 21 && height() >= 21) {
      if (sheets_.empty()) {
        if (!preview_message_.isEmpty()) {
          painter.setPen(kMessageText);
          painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, preview_message_);
        }
      } else {
        const PreviewLayout layout = preview_fit_layout(sheets_, width(), height());
        const PreviewViewTransform view = view_transform();
        painter.save();
        painter.setClipRect(area);
        for (std::size_t index = 0; index < sheets_.size(); ++index) {
          paint_sheet(painter, index, layout.sheets[index], view);
        }
        painter.restore();
        if (!live_hint_stroke_image_.isNull()) painter.drawImage(QPoint(0, 0), live_hint_stroke_image_);
        if (hint_overlays_visible_ && !live_hint_mask_image_.isNull()) {
          painter.drawImage(QPoint(0, 0), live_hint_mask_image_);
        }
        paint_hint_cursor_ring(painter);
      }
      draw_busy_overlay(painter, area);
    }
  }
  const qint64 elapsed = clock.elapsed();
  if (elapsed > 24) {
    append_qt_runtime_perf_telemetry("event=preview_canvas_paint ms=" + std::to_string(elapsed) +
                                     " sheets=" + std::to_string(sheets_.size()) + " items=" + std::to_string(items) +
                                     " busy=" + (busy_overlay_ ? "1" : "0"));
  }
}

}  // namespace dtf::qtui
