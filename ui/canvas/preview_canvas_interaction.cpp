// What the canvas does with the wheel, the mouse and the keyboard. Results
// leave through the canvas's callbacks; the canvas never talks to the
// runtime.
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QTransform>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "ui/canvas/preview_canvas.h"
#include "ui/canvas/preview_pixmaps.h"

namespace dtf::qtui {
namespace {

constexpr double kWheelZoomStep = 1.15;
// Below this size the canvas shows no pictures worth pointing at.
constexpr int kMinPointableSize = 20;
// The region's ends snap within this many widget pixels.
constexpr double kRegionSnapPx = 8.0;

double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

}  // namespace

// --- hit tests ---------------------------------------------------------------------

PreviewCanvas::PrintRegionHandleHit PreviewCanvas::print_region_handle_at(QPointF pos) const {
  PrintRegionHandleHit best;
  if (!print_region_visible_ || !print_region_editable_ || sheet_screen_rects_.empty()) return best;
  double best_distance = 0.0;
  for (const QRectF& frame : sheet_screen_rects_) {
    if (!(frame.height() > 0.5)) continue;
    const double hw = std::clamp(frame.width() * 0.32, 26.0, 42.0);
    const double yt = frame.y() + frame.height() * clamp01(print_region_top_);
    const double yb = frame.y() + frame.height() * clamp01(print_region_bottom_);
    const double left = frame.x() + frame.width() / 2 - hw / 2 - 5;
    const QRectF boxes[2] = {QRectF(left, yt - 5, hw + 10, 22), QRectF(left, yb - 17, hw + 10, 22)};
    const double lines[2] = {yt, yb};
    for (int index = 0; index < 2; ++index) {
      if (!boxes[index].contains(pos)) continue;
      const double distance = std::fabs(pos.y() - lines[index]);
      if (best.handle == 0 || distance < best_distance) {
        best.handle = index + 1;
        best.frame = frame;
        best_distance = distance;
      }
    }
  }
  return best;
}

void PreviewCanvas::visit_pictures_at(QPointF pos, const std::function<void(const PictureHit&)>& visit) {
  if (sheets_.empty() || width() <= kMinPointableSize || height() <= kMinPointableSize) return;
  const PreviewLayout placed = layout();
  const PreviewViewTransform view = view_transform();
  for (std::size_t index = 0; index < sheets_.size() && index < placed.sheets.size(); ++index) {
    const PreviewSheet& sheet = sheets_[index];
    const PreviewSheetPlacement& place = placed.sheets[index];
    const QRectF r = view.map(place);
    const QPixmap raster = pixmap_from_sheet_raster(sheet);
    if (!raster.isNull() && r.contains(pos)) {
      const QPointF fraction = r.width() > 0 && r.height() > 0
                                   ? QPointF((pos.x() - r.x()) / r.width(), (pos.y() - r.y()) / r.height())
                                   : QPointF();
      const double scale = std::min(r.width() / std::max(raster.width(), 1), r.height() / std::max(raster.height(), 1));
      PictureHit hit;
      hit.picture = raster;
      hit.source = QRectF(raster.rect());
      hit.fraction = fraction;
      hit.scale = scale;
      visit(hit);
      continue;
    }
    if (sheet.raster_authoritative) continue;
    const double s = place.scale;
    for (const PreviewItem& item : sheet.items) {
      const QSizeF frame = preview_widget_box(view, s, item.width_in, item.height_in);
      if (!(frame.width() > 0.5 && frame.height() > 0.5)) continue;
      const QPixmap picture = pixmap_for_preview_item(item);
      if (picture.isNull()) continue;
      const QRectF source = source_rect_for_preview_item(picture, item);
      if (!(source.width() > 0.5 && source.height() > 0.5)) continue;
      const double angle = preview_item_draw_angle(item);
      QSizeF drawn = frame;
      if (angle != 0.0) {
        drawn = rotated_content_draw_size(item.content_width_in, item.content_height_in, frame.width(), frame.height(),
                                          source.width(), source.height(), angle);
      }
      if (!(drawn.width() > 0.5 && drawn.height() > 0.5)) continue;
      const QPointF corner = view.map(QPointF(place.left + s * item.x_in, place.top + s * item.y_in));
      const QPointF centre = corner + QPointF(frame.width() / 2, frame.height() / 2);
      // Into the item's own unrotated frame, centred on its middle.
      const QPointF local = QTransform().rotate(-angle).map(pos - centre);
      const QRectF box(-drawn.width() / 2, -drawn.height() / 2, drawn.width(), drawn.height());
      if (!box.contains(local)) continue;
      const QPainterPath clip = build_preview_item_clip_path(item, box, angle);
      if (!clip.isEmpty() && !clip.contains(local)) continue;
      PictureHit hit;
      hit.picture = picture;
      hit.source = source;
      hit.fraction = QPointF((local.x() + drawn.width() / 2) / drawn.width(),
                             (local.y() + drawn.height() / 2) / drawn.height());
      hit.scale = std::min(drawn.width() / source.width(), drawn.height() / source.height());
      hit.item = true;
      hit.centre = centre;
      hit.draw_rect = box;
      hit.angle = angle;
      hit.clip = clip;
      visit(hit);
    }
  }
}

PreviewCanvas::NormalizedPreviewPoint PreviewCanvas::normalized_point_at(QPointF pos) {
  NormalizedPreviewPoint result;
  visit_pictures_at(pos, [&result](const PictureHit& hit) {
    result = {true, clamp01(hit.fraction.x()), clamp01(hit.fraction.y()), hit.scale};
  });
  return result;
}

std::optional<std::uint32_t> PreviewCanvas::color_at(QPointF pos) {
  std::optional<std::uint32_t> colour;
  visit_pictures_at(pos, [&colour](const PictureHit& hit) {
    const QPointF sample(hit.source.x() + hit.fraction.x() * hit.source.width(),
                         hit.source.y() + hit.fraction.y() * hit.source.height());
    if (const std::optional<std::uint32_t> found = sample_pixmap_rgb(hit.picture, hit.source, sample)) colour = found;
  });
  return colour;
}

// --- print region --------------------------------------------------------------------

void PreviewCanvas::update_print_region_drag(QPointF pos) {
  const double fh = print_region_drag_frame_.height();
  if (!print_region_dragging_ || !(fh > 0.5)) return;
  double t = clamp01((pos.y() - print_region_drag_frame_.y()) / fh);
  const double snap = std::min(kRegionSnapPx / std::max(fh, 1.0), 0.25);
  if (t <= snap) t = 0.0;
  if (t >= 1.0 - snap) t = 1.0;
  const double gap = std::max(1.0 / std::max(fh, 1.0), 0.0001);
  if (print_region_drag_handle_ == 1) {
    print_region_top_ = std::min(t, std::max(print_region_bottom_ - gap, 0.0));
  } else {
    print_region_bottom_ = std::max(t, std::min(print_region_top_ + gap, 1.0));
  }
  print_region_custom_ = print_region_top_ > 1e-9 || print_region_bottom_ < 0.999999999;
  update();
}

void PreviewCanvas::update_print_region_hover(QPointF pos) {
  const int hovered = print_region_dragging_ ? print_region_drag_handle_ : print_region_handle_at(pos).handle;
  if (hovered == print_region_hover_handle_) return;
  print_region_hover_handle_ = hovered;
  update_interaction_cursor();
  update();
}

void PreviewCanvas::update_interaction_cursor() {
  if (print_region_dragging_ || print_region_hover_handle_ != 0) {
    setCursor(Qt::SizeVerCursor);
  } else if (panning_) {
    setCursor(Qt::ClosedHandCursor);
  } else if (space_pan_armed_) {
    setCursor(Qt::OpenHandCursor);
  } else if (color_pick_active_ || background_hint_mode_enabled()) {
    setCursor(Qt::CrossCursor);
  } else {
    setCursor(Qt::OpenHandCursor);
  }
}

void PreviewCanvas::set_color_pick_active(bool active) {
  if (active) panning_ = false;
  color_pick_active_ = active;
  update_interaction_cursor();
}

// --- hints -----------------------------------------------------------------------------

void PreviewCanvas::set_background_hint_brush_px(int px) { background_hint_brush_px_ = std::clamp(px, 2, 512); }

bool PreviewCanvas::background_hint_mode_enabled() const {
  return hint_mode_active_ && background_hint_mode_ != QLatin1String("off") && !background_hint_mode_.isEmpty();
}

bool PreviewCanvas::background_hint_fill_mode_enabled() const {
  return background_hint_mode_enabled() && background_hint_mode_.endsWith(QLatin1String("_fill"));
}

void PreviewCanvas::clear_live_hint_overlays() {
  if (!live_hint_stroke_image_.isNull()) live_hint_stroke_image_.fill(Qt::transparent);
  if (!live_hint_mask_image_.isNull()) live_hint_mask_image_.fill(Qt::transparent);
}

// --- events -----------------------------------------------------------------------------

void PreviewCanvas::mousePressEvent(QMouseEvent* event) {
  if (event == nullptr) return QWidget::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  const QPointF pos = event->position();
  const Qt::MouseButton button = event->button();
  event->accept();
  if (button == Qt::LeftButton && print_region_editable_) {
    const PrintRegionHandleHit hit = print_region_handle_at(pos);
    if (hit.handle != 0) {
      print_region_dragging_ = true;
      print_region_drag_handle_ = print_region_hover_handle_ = hit.handle;
      print_region_drag_frame_ = hit.frame;
      print_region_saved_custom_ = print_region_custom_;
      print_region_saved_top_ = print_region_top_;
      print_region_saved_bottom_ = print_region_bottom_;
      panning_ = false;
      update_interaction_cursor();
      update();
      return;
    }
  }
  if (color_pick_active_) {
    if (button == Qt::MiddleButton || button == Qt::RightButton) {
      set_color_pick_active(false);
      return;
    }
    if (button == Qt::LeftButton) {
      const std::optional<std::uint32_t> colour = color_at(pos);
      set_color_pick_active(false);
      if (colour && on_color_picked) {
        on_color_picked(*colour);
      } else {
        QApplication::beep();
      }
      return;
    }
  }
  if (!sheets_.empty() && (button == Qt::MiddleButton || (button == Qt::LeftButton && space_pan_armed_))) {
    panning_ = true;
    hint_stroke_active_ = false;
    hint_cursor_visible_ = false;
    pan_last_pos_ = pos;
    clear_live_hint_overlays();
    update_interaction_cursor();
    update();
    return;
  }
  if (background_hint_mode_enabled() && button == Qt::LeftButton) {
    hint_cursor_pos_ = pos;
    hint_cursor_visible_ = true;
    const NormalizedPreviewPoint point = normalized_point_at(pos);
    if (!point.hit || !on_background_hint_point) {
      update();
      QApplication::beep();
      return;
    }
    hint_cursor_scale_ = point.scale;
    if (background_hint_fill_mode_enabled()) {
      update(paint_live_background_hint_fill(pos));
      on_background_hint_point(point.x, point.y, true);
      return;
    }
    hint_stroke_active_ = true;
    hint_last_widget_pos_ = pos;
    hint_last_point_ = QPointF(point.x, point.y);
    pending_hint_points_.clear();
    add_pending_background_hint_point(point.x, point.y);
    update(paint_live_background_hint_brush(pos, pos, hint_cursor_scale_));
    return;
  }
  if (!sheets_.empty() && button == Qt::LeftButton) {
    hint_cursor_visible_ = false;
    panning_ = true;
    pan_last_pos_ = pos;
    update_interaction_cursor();
    update();
    return;
  }
  event->ignore();
  QWidget::mousePressEvent(event);
}

void PreviewCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event == nullptr) return QWidget::mouseReleaseEvent(event);
  const QPointF pos = event->position();
  if (print_region_dragging_ && event->button() == Qt::LeftButton) {
    update_print_region_drag(pos);
    const bool changed = std::fabs(print_region_top_ - print_region_saved_top_) > 1e-9 ||
                         std::fabs(print_region_bottom_ - print_region_saved_bottom_) > 1e-9;
    print_region_dragging_ = false;
    print_region_drag_handle_ = 0;
    if (changed) {
      if (on_print_region_changed) on_print_region_changed(print_region_top_, print_region_bottom_);
    } else {
      print_region_custom_ = print_region_saved_custom_;
    }
    const int hovered = print_region_handle_at(pos).handle;
    if (hovered != print_region_hover_handle_) print_region_hover_handle_ = hovered;
  } else if (panning_ && (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)) {
    panning_ = false;
    hint_cursor_visible_ = false;
  } else if (hint_stroke_active_ && event->button() == Qt::LeftButton) {
    const NormalizedPreviewPoint point = normalized_point_at(pos);
    if (point.hit) {
      update(paint_live_background_hint_brush(hint_last_widget_pos_, pos, point.scale));
      emit_interpolated_background_hint_strokes(hint_last_widget_pos_, pos, hint_last_point_, QPointF(point.x, point.y));
      hint_last_widget_pos_ = pos;
      hint_last_point_ = QPointF(point.x, point.y);
      hint_cursor_scale_ = point.scale;
    }
    hint_stroke_active_ = false;
    flush_pending_background_hint_points(true);
    update_interaction_cursor();
    event->accept();
    return;
  } else {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  update_interaction_cursor();
  update();
  event->accept();
}

void PreviewCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (event == nullptr) return QWidget::mouseMoveEvent(event);
  const QPointF pos = event->position();
  if (print_region_dragging_) {
    update_print_region_drag(pos);
    event->accept();
    return;
  }
  if (panning_) {
    fit_to_view_ = false;
    pan_x_ += pos.x() - pan_last_pos_.x();
    pan_y_ += pos.y() - pan_last_pos_.y();
    pan_last_pos_ = pos;
    clear_live_hint_overlays();
    update();
    event->accept();
    return;
  }
  if (hint_stroke_active_ && background_hint_mode_enabled()) {
    const QRect old_ring = background_hint_cursor_update_rect();
    hint_cursor_pos_ = pos;
    hint_cursor_visible_ = true;
    QRect segment;
    // A new segment only after a real move: tiny jitters add no points.
    if (std::fabs(pos.x() - hint_last_widget_pos_.x()) >= 2 || std::fabs(pos.y() - hint_last_widget_pos_.y()) >= 2) {
      const NormalizedPreviewPoint point = normalized_point_at(pos);
      if (point.hit) {
        hint_cursor_scale_ = point.scale;
        segment = paint_live_background_hint_brush(hint_last_widget_pos_, pos, point.scale);
        emit_interpolated_background_hint_strokes(hint_last_widget_pos_, pos, hint_last_point_,
                                                  QPointF(point.x, point.y));
        hint_last_widget_pos_ = pos;
        hint_last_point_ = QPointF(point.x, point.y);
      }
    }
    const QRect dirty = old_ring.united(segment).united(background_hint_cursor_update_rect());
    if (dirty.isEmpty()) {
      update();
    } else {
      update(dirty);
    }
    event->accept();
    return;
  }
  if (background_hint_mode_enabled()) {
    const QRect old_ring = background_hint_cursor_update_rect();
    hint_cursor_pos_ = pos;
    hint_cursor_visible_ = true;
    const NormalizedPreviewPoint point = normalized_point_at(pos);
    if (point.hit) hint_cursor_scale_ = point.scale;
    update(old_ring.united(background_hint_cursor_update_rect()));
    event->accept();
    return;
  }
  if (print_region_editable_) update_print_region_hover(pos);
  QWidget::mouseMoveEvent(event);
}

bool PreviewCanvas::zoom_from_wheel(QWheelEvent* event) {
  // A purely sideways scroll (trackpads send them while panning) must not
  // zoom; the zoom follows the pointer so what is under it stays there.
  if (event == nullptr || sheets_.empty() || event->angleDelta().y() == 0) return false;
  const double factor = event->angleDelta().y() > 0 ? kWheelZoomStep : 1.0 / kWheelZoomStep;
  const QRect old_ring = background_hint_cursor_update_rect();
  zoom_by(factor, mapFromGlobal(event->globalPosition()));
  if (background_hint_mode_enabled() && hint_cursor_visible_) {
    const NormalizedPreviewPoint point = normalized_point_at(hint_cursor_pos_);
    if (point.hit) hint_cursor_scale_ = point.scale;
    update(old_ring.united(background_hint_cursor_update_rect()));
  }
  event->accept();
  return true;
}

void PreviewCanvas::wheelEvent(QWheelEvent* event) {
  if (event != nullptr && zoom_from_wheel(event)) return;
  QWidget::wheelEvent(event);
}

void PreviewCanvas::keyPressEvent(QKeyEvent* event) {
  if (event == nullptr) return QWidget::keyPressEvent(event);
  if (event->key() == Qt::Key_Escape && print_region_dragging_) {
    print_region_custom_ = print_region_saved_custom_;
    print_region_top_ = print_region_saved_top_;
    print_region_bottom_ = print_region_saved_bottom_;
    print_region_dragging_ = false;
    print_region_drag_handle_ = 0;
    print_region_drag_frame_ = QRectF();
    update_interaction_cursor();
    update();
    event->accept();
    return;
  }
  const bool brush_mode = background_hint_mode_ == QLatin1String("keep") ||
                          background_hint_mode_ == QLatin1String("remove") ||
                          background_hint_mode_ == QLatin1String("erase");
  if ((event->key() == Qt::Key_BracketRight || event->key() == Qt::Key_BracketLeft) &&
      background_hint_mode_enabled() && brush_mode) {
    const int step = (event->modifiers() & Qt::ShiftModifier) ? 16 : 4;
    const int wanted = std::clamp(background_hint_brush_px_ + (event->key() == Qt::Key_BracketRight ? step : -step), 2, 512);
    if (wanted != background_hint_brush_px_) {
      const QRect old_ring = background_hint_cursor_update_rect();
      background_hint_brush_px_ = wanted;
      update(old_ring.united(background_hint_cursor_update_rect()));
      if (on_background_hint_brush_changed) on_background_hint_brush_changed(wanted);
    }
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    space_pan_armed_ = true;
    update_interaction_cursor();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PreviewCanvas::keyReleaseEvent(QKeyEvent* event) {
  if (event != nullptr && event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    space_pan_armed_ = false;
    update_interaction_cursor();
    event->accept();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

void PreviewCanvas::leaveEvent(QEvent* event) {
  if (hint_cursor_visible_) {
    const QRect ring = background_hint_cursor_update_rect();
    hint_cursor_visible_ = false;
    update(ring);
  }
  if (!print_region_dragging_) print_region_hover_handle_ = 0;
  if (!panning_ && !hint_stroke_active_) update_interaction_cursor();
  QWidget::leaveEvent(event);
}

void PreviewCanvas::contextMenuEvent(QContextMenuEvent* event) {
  if (event != nullptr && hint_mode_active_ && on_background_hint_context_menu) {
    on_background_hint_context_menu(event->globalPos());
    event->accept();
    return;
  }
  QWidget::contextMenuEvent(event);
}

}  // namespace dtf::qtui
