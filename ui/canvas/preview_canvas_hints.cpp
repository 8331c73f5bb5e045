// Live feedback of background hints: brush segments and fill clicks are
// painted into two canvas-sized overlays at once, and the stroke's points
// are collected in image coordinates and handed out in one batch at the
// release. The runtime's processed preview replaces the feedback later.
#include <QPainter>
#include <QPainterPathStroker>
#include <QTransform>

#include <algorithm>
#include <cmath>

#include "ui/canvas/preview_canvas.h"

namespace dtf::qtui {
namespace {

constexpr double kMaxRingRadius = 180.0;
constexpr double kFillRingRadius = 14.0;

double usable_scale(double scale) { return std::isfinite(scale) && scale > 0.0 ? scale : 1.0; }

QTransform item_transform(const PreviewCanvas::PictureHit& target) {
  QTransform transform;
  transform.translate(target.centre.x(), target.centre.y());
  double angle = std::fmod(target.angle, 360.0);
  if (angle < 0) angle += 360.0;
  if (std::fabs(angle) > 1e-6 && std::fabs(angle - 360.0) > 1e-6) transform.rotate(target.angle);
  return transform;
}

QPainterPath widget_clip(const PreviewCanvas::PictureHit& target) {
  QPainterPath local = target.clip;
  if (local.isEmpty()) local.addRect(target.draw_rect);
  return item_transform(target).map(local);
}

}  // namespace

QColor PreviewCanvas::background_hint_visual_color() const {
  const QString& mode = background_hint_mode_;
  if (mode == QLatin1String("keep") || mode == QLatin1String("keep_fill")) return QColor(0x2B, 0xD6, 0x92, 118);
  if (mode == QLatin1String("remove") || mode == QLatin1String("remove_fill")) return QColor(0xFF, 0x5C, 0x5C, 132);
  return QColor(0xD2, 0xDC, 0xE6, 120);
}

double PreviewCanvas::background_hint_stroke_width(double scale) const {
  const double r = usable_scale(scale) * std::max(background_hint_brush_px_ / 2.0, 1.0);
  return r < 3.0 ? 6.0 : 2.0 * std::min(r, kMaxRingRadius);
}

double PreviewCanvas::background_hint_ring_radius(double scale) const {
  if (background_hint_fill_mode_enabled()) return kFillRingRadius;
  const double r = usable_scale(scale) * std::max(background_hint_brush_px_ / 2.0, 1.0);
  return std::clamp(r, 3.0, kMaxRingRadius);
}

void PreviewCanvas::ensure_live_background_hint_overlay() {
  if (width() <= 0 || height() <= 0) return;
  const QSize size(width(), height());
  for (QImage* overlay : {&live_hint_stroke_image_, &live_hint_mask_image_}) {
    if (overlay->isNull() || overlay->size() != size || overlay->format() != QImage::Format_ARGB32_Premultiplied) {
      *overlay = QImage(size, QImage::Format_ARGB32_Premultiplied);
      overlay->fill(Qt::transparent);
    }
  }
}

QRect PreviewCanvas::background_hint_cursor_update_rect() const {
  if (!hint_cursor_visible_) return {};
  const double side = 2 * background_hint_ring_radius(hint_cursor_scale_) + 8;
  const QRectF square(hint_cursor_pos_.x() - side / 2, hint_cursor_pos_.y() - side / 2, side, side);
  return square.toAlignedRect().intersected(rect());
}

QPainterPath PreviewCanvas::background_hint_stroke_path(QPointF from, QPointF to, double width) {
  const double w = std::max(width, 1.0);
  QPainterPath path;
  if (qFuzzyCompare(from.x() + 1.0, to.x() + 1.0) && qFuzzyCompare(from.y() + 1.0, to.y() + 1.0)) {
    path.addEllipse(from, w / 2, w / 2);
    return path;
  }
  QPainterPath line(from);
  line.lineTo(to);
  QPainterPathStroker stroker;
  stroker.setWidth(w);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  return stroker.createStroke(line);
}

PreviewCanvas::PictureHit PreviewCanvas::live_background_hint_target_at(QPointF pos) {
  PictureHit target;
  visit_pictures_at(pos, [&target](const PictureHit& hit) {
    if (hit.item) target = hit;
  });
  return target;
}

QRect PreviewCanvas::paint_live_background_hint_fill(QPointF pos) {
  if (!background_hint_fill_mode_enabled()) return {};
  ensure_live_background_hint_overlay();
  if (live_hint_stroke_image_.isNull()) return {};
  QPainter painter(&live_hint_stroke_image_);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QColor pen_colour = background_hint_visual_color();
  pen_colour.setAlpha(220);
  QColor brush_colour = background_hint_visual_color();
  brush_colour.setAlpha(85);
  painter.setPen(QPen(pen_colour, 2, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(brush_colour);
  painter.drawEllipse(pos, kFillRingRadius, kFillRingRadius);
  painter.drawLine(pos - QPointF(7, 0), pos + QPointF(7, 0));
  painter.drawLine(pos - QPointF(0, 7), pos + QPointF(0, 7));
  return QRectF(pos.x() - 18, pos.y() - 18, 36, 36).toAlignedRect().intersected(rect());
}

QRect PreviewCanvas::paint_live_background_hint_brush(QPointF from, QPointF to, double scale) {
  const QString& mode = background_hint_mode_;
  const bool brush = mode == QLatin1String("keep") || mode == QLatin1String("remove") || mode == QLatin1String("erase");
  if (!background_hint_mode_enabled() || !brush) return {};
  ensure_live_background_hint_overlay();
  if (live_hint_stroke_image_.isNull()) return {};
  const double w = background_hint_stroke_width(scale);
  const QRect area = QRectF(from, to).normalized().adjusted(-(w / 2 + 3), -(w / 2 + 3), w / 2 + 3, w / 2 + 3)
                         .toAlignedRect()
                         .intersected(rect());
  const PictureHit target = live_background_hint_target_at((from + to) / 2);
  const QPainterPath stroke = background_hint_stroke_path(from, to, w);
  {
    QPainter painter(&live_hint_stroke_image_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    bool painted = false;
    if (target.item && mode != QLatin1String("keep")) {
      // "remove" shows the backdrop where the stroke goes; "erase" puts the
      // untouched image back over it.
      bool invertible = true;
      const QTransform transform = item_transform(target);
      const QTransform inverse = transform.inverted(&invertible);
      if (mode == QLatin1String("remove") || invertible) {
        painter.save();
        painter.setClipPath(widget_clip(target));
        painter.setClipPath(stroke, Qt::IntersectClip);
        painter.setClipRect(area, Qt::IntersectClip);
        paint_sheet_background(painter, area);
        painter.restore();
        if (mode == QLatin1String("erase") && !target.picture.isNull()) {
          painter.save();
          painter.setTransform(transform, true);
          painter.setClipPath(inverse.map(stroke));
          if (!target.clip.isEmpty()) painter.setClipPath(target.clip, Qt::IntersectClip);
          painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
          painter.drawPixmap(target.draw_rect, target.picture, target.source);
          painter.restore();
        }
        painted = true;
      }
    }
    if (!painted) {
      // No image under the stroke, or no kept copy to show: a plain line.
      if (mode == QLatin1String("erase")) painter.setCompositionMode(QPainter::CompositionMode_Clear);
      painter.setPen(QPen(background_hint_visual_color(), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.drawLine(from, to);
    }
  }
  paint_live_background_hint_mask(from, to, w, area);
  return area;
}

void PreviewCanvas::paint_live_background_hint_mask(QPointF from, QPointF to, double width, const QRect& area) {
  if (live_hint_mask_image_.isNull()) return;
  const PictureHit target = live_background_hint_target_at((from + to) / 2);
  if (!target.item) return;
  QPainter painter(&live_hint_mask_image_);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setClipRect(area);
  // The mask only ever shows hint colour inside items.
  painter.setClipPath(widget_clip(target), Qt::IntersectClip);
  painter.setCompositionMode(background_hint_mode_ == QLatin1String("erase") ? QPainter::CompositionMode_Clear
                                                                              : QPainter::CompositionMode_Source);
  painter.fillPath(background_hint_stroke_path(from, to, width), background_hint_visual_color());
}

void PreviewCanvas::add_pending_background_hint_point(double x, double y) {
  const HintStrokePoint point{std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)};
  if (!pending_hint_points_.empty()) {
    const HintStrokePoint& last = pending_hint_points_.back();
    if (std::fabs(last.x - point.x) < 1e-6 && std::fabs(last.y - point.y) < 1e-6) return;
  }
  pending_hint_points_.push_back(point);
}

void PreviewCanvas::emit_interpolated_background_hint_strokes(QPointF from_widget, QPointF to_widget, QPointF from,
                                                              QPointF to) {
  const double length = std::hypot(to_widget.x() - from_widget.x(), to_widget.y() - from_widget.y());
  const double r = usable_scale(hint_cursor_scale_) * std::max(background_hint_brush_px_ / 2.0, 1.0);
  const double spacing = std::max(std::clamp(r, 3.0, kMaxRingRadius) / 2.0, 1.0);
  const int steps = std::max(1, static_cast<int>(std::ceil(length / spacing)));
  for (int k = 1; k <= steps; ++k) {
    const double t = static_cast<double>(k) / steps;
    add_pending_background_hint_point(from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t);
  }
}

void PreviewCanvas::flush_pending_background_hint_points(bool final) {
  if (pending_hint_points_.empty()) return;
  std::vector<HintStrokePoint> points = std::move(pending_hint_points_);
  pending_hint_points_.clear();
  if (on_background_hint_stroke) {
    on_background_hint_stroke(background_hint_mode_, std::clamp(background_hint_brush_px_, 2, 512), points, final);
  }
}

void PreviewCanvas::discard_background_hint_stroke() {
  hint_stroke_active_ = false;
  hint_cursor_visible_ = false;
  pending_hint_points_.clear();
}

void PreviewCanvas::paint_hint_cursor_ring(QPainter& painter) {
  if (!hint_cursor_visible_ || !background_hint_mode_enabled()) return;
  const double radius = background_hint_ring_radius(hint_cursor_scale_);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(0, 0, 0, 160), 3));
  painter.drawEllipse(hint_cursor_pos_, radius, radius);
  QColor ring = background_hint_visual_color();
  ring.setAlpha(230);
  painter.setPen(QPen(ring, 1.5));
  painter.drawEllipse(hint_cursor_pos_, radius, radius);
  painter.restore();
}

}  // namespace dtf::qtui
