#pragma once

// The preview canvas ("previewCanvas"): the selected file or the nested
// sheets side by side, zoomed and panned, with labels, print region,
// print progress and busy overlays. It keeps what the window gives it, the
// view the operator chose, and bounded caches of the pictures it draws.

#include <QCache>
#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/display_units.h"
#include "runtime/contract/preview_model.h"
#include "settings/ui_text/ui_language.h"
#include "ui/canvas/preview_geometry.h"

class QContextMenuEvent;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QColor;
class QWheelEvent;

namespace dtf::qtui {

class PreviewCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewCanvas(QWidget* parent = nullptr);
  ~PreviewCanvas() override;

  // "solid" or "checkerboard" (anything else), and the solid colour (24-bit
  // RGB); repaints only on a change.
  void set_background(const QString& mode, std::uint32_t rgb);
  // Takes a new preview. An equal preview in the same context changes
  // nothing. Otherwise the caches are emptied; the view is kept when the
  // context and the sheets' identities stay (steadied on the first item when
  // only geometry moved in fit mode), else it returns to fit.
  void set_preview(const QString& message, std::vector<PreviewSheet> sheets, const QString& context);
  const std::vector<PreviewSheet>& sheets() const { return sheets_; }
  const QString& preview_message() const { return preview_message_; }
  const QString& view_context() const { return view_context_; }

  DisplayUnits display_units() const { return display_units_; }
  void set_display_units(DisplayUnits units);
  UiLanguage language() const { return language_; }
  void set_language(UiLanguage language);
  const QString& background_mode() const { return background_mode_; }
  std::uint32_t background_rgb() const { return background_rgb_; }

  bool busy_overlay() const { return busy_overlay_; }
  const QString& busy_text() const { return busy_text_; }
  // Stores both and repaints; the caller notifies on_view_changed.
  void set_busy_overlay(bool busy, const QString& text);

  // Print progress band and print region (fractions of the sheet height).
  void set_print_progress(bool visible, double fraction);
  void set_print_region(bool visible, bool editable, bool custom, double top, double bottom);
  bool print_region_visible() const { return print_region_visible_; }
  bool print_region_editable() const { return print_region_editable_; }
  bool print_region_custom() const { return print_region_custom_; }
  double print_region_top() const { return print_region_top_; }
  double print_region_bottom() const { return print_region_bottom_; }
  bool print_progress_visible() const { return print_progress_visible_; }
  double print_progress() const { return print_progress_; }

  // --- view -------------------------------------------------------------------
  bool fit_to_view() const { return fit_to_view_; }
  double zoom() const { return zoom_; }
  QPointF pan() const { return {pan_x_, pan_y_}; }
  // Zooms about a widget point (leaves fit mode); nothing for a factor that
  // is not finite and positive.
  void zoom_by(double factor, QPointF anchor);
  void fit();
  // Wheel zoom at the pointer (the event may come from any widget over the
  // canvas); false, and the event left alone, without sheets or without a
  // vertical delta.
  bool zoom_from_wheel(QWheelEvent* event);
  PreviewViewTransform view_transform() const;
  PreviewLayout layout() const { return preview_fit_layout(sheets_, width(), height()); }
  // Widget rectangle of every sheet, as the last paint placed them.
  const std::vector<QRectF>& sheet_screen_rects() const { return sheet_screen_rects_; }
  bool hint_overlays_visible() const { return hint_overlays_visible_; }
  void set_hint_overlays_visible(bool visible);

  // --- pictures ---------------------------------------------------------------
  QPixmap pixmap_from_sheet_raster(const PreviewSheet& sheet);
  QPixmap pixmap_for_preview_item(const PreviewItem& item);
  static QString sheet_raster_cache_key(const PreviewSheet& sheet);
  // Whether a sheet's raster has a pixel that is not fully opaque (cached).
  bool sheet_raster_has_transparency(const PreviewSheet& sheet);
  std::uint64_t content_invalidation_generation() const { return content_invalidation_generation_; }

  struct CacheStatistics {
    int entries = 0;
    int total_cost = 0;
    int max_cost = 0;
  };
  CacheStatistics thumbnail_cache_statistics() const;
  CacheStatistics sheet_raster_cache_statistics() const;
  CacheStatistics sheet_alpha_cache_statistics() const;
  CacheStatistics source_cache_statistics() const;

  // Called when the view (zoom, pan, overlays) or the preview changed.
  std::function<void()> on_view_changed;

  // --- interaction ----------------------------------------------------------
  // One picture under a widget point: a sheet raster or a placed item.
  struct PictureHit {
    QPixmap picture;
    QRectF source;       // the part of `picture` that is drawn
    QPointF fraction;    // the point's place in the drawn box, 0..1
    double scale = 1.0;  // widget pixels per source pixel
    bool item = false;
    // Items only: the frame's centre on the widget, the drawn box centred
    // on (0, 0), the display angle and the clip in that frame.
    QPointF centre;
    QRectF draw_rect;
    double angle = 0.0;
    QPainterPath clip;
  };
  struct PrintRegionHandleHit {
    int handle = 0;  // 0 none, 1 top, 2 bottom
    QRectF frame;
  };
  struct NormalizedPreviewPoint {
    bool hit = false;
    double x = 0.0;
    double y = 0.0;
    double scale = 1.0;  // widget pixels per source pixel there
  };
  PrintRegionHandleHit print_region_handle_at(QPointF pos) const;
  // Not const: reading the pictures fills the caches.
  NormalizedPreviewPoint normalized_point_at(QPointF pos);
  // The colour (0xRRGGBB) of the topmost opaque preview pixel at a point.
  std::optional<std::uint32_t> color_at(QPointF pos);
  void update_print_region_drag(QPointF pos);
  void update_print_region_hover(QPointF pos);
  void update_interaction_cursor();
  bool panning() const { return panning_; }
  bool print_region_dragging() const { return print_region_dragging_; }
  int print_region_hover_handle() const { return print_region_hover_handle_; }
  bool color_pick_active() const { return color_pick_active_; }
  void set_color_pick_active(bool active);
  bool space_pan_armed() const { return space_pan_armed_; }
  // Hint editing: allowed for the shown row, its mode ("off", "keep",
  // "remove", "erase", "keep_fill", "remove_fill") and brush (2..512 px).
  void set_hint_mode_active(bool active) { hint_mode_active_ = active; }
  bool hint_mode_active() const { return hint_mode_active_; }
  void set_background_hint_mode(const QString& mode) { background_hint_mode_ = mode; }
  const QString& background_hint_mode() const { return background_hint_mode_; }
  int background_hint_brush_px() const { return background_hint_brush_px_; }
  void set_background_hint_brush_px(int px);
  bool background_hint_mode_enabled() const;
  bool background_hint_fill_mode_enabled() const;

  // --- background hints -------------------------------------------------------
  struct HintStrokePoint {
    double x = 0.0;  // 0..1 across the image under the stroke
    double y = 0.0;
  };
  QColor background_hint_visual_color() const;
  // Stroke width in widget pixels and the cursor ring's radius at a display
  // scale (widget pixels per source pixel).
  double background_hint_stroke_width(double scale) const;
  double background_hint_ring_radius(double scale) const;
  void ensure_live_background_hint_overlay();
  QRect background_hint_cursor_update_rect() const;
  static QPainterPath background_hint_stroke_path(QPointF from, QPointF to, double width);
  // The item a stroke paints into; invalid (no `item`) over empty space.
  PictureHit live_background_hint_target_at(QPointF pos);
  QRect paint_live_background_hint_fill(QPointF pos);
  QRect paint_live_background_hint_brush(QPointF from, QPointF to, double scale);
  void add_pending_background_hint_point(double x, double y);
  void emit_interpolated_background_hint_strokes(QPointF from_widget, QPointF to_widget, QPointF from, QPointF to);
  void flush_pending_background_hint_points(bool final);
  // Ends a stroke without delivering its points (the tool was switched off).
  void discard_background_hint_stroke();
  const std::vector<HintStrokePoint>& pending_hint_points() const { return pending_hint_points_; }
  bool hint_stroke_active() const { return hint_stroke_active_; }
  bool hint_cursor_visible() const { return hint_cursor_visible_; }
  const QImage& live_hint_mask_image() const { return live_hint_mask_image_; }
  const QImage& live_hint_stroke_image() const { return live_hint_stroke_image_; }

  std::function<void(double, double, bool)> on_background_hint_point;
  std::function<void(const QString&, int, const std::vector<HintStrokePoint>&, bool)> on_background_hint_stroke;
  std::function<void(std::uint32_t)> on_color_picked;
  std::function<void(int)> on_background_hint_brush_changed;
  std::function<void(QPoint)> on_background_hint_context_menu;
  std::function<void(double, double)> on_print_region_changed;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Calls `visit` for every picture under a widget point, in paint order.
  void visit_pictures_at(QPointF pos, const std::function<void(const PictureHit&)>& visit);
  void clear_live_hint_overlays();
  void paint_live_background_hint_mask(QPointF from, QPointF to, double width, const QRect& area);
  void paint_hint_cursor_ring(QPainter& painter);

  void paint_sheet(QPainter& painter, std::size_t index, const PreviewSheetPlacement& place,
                   const PreviewViewTransform& view);
  void paint_sheet_background(QPainter& painter, const QRect& area);
  void paint_items(QPainter& painter, const PreviewSheet& sheet, const PreviewSheetPlacement& place,
                   const PreviewViewTransform& view);
  void paint_contours(QPainter& painter, const PreviewSheet& sheet, const PreviewSheetPlacement& place,
                      const PreviewViewTransform& view);
  void paint_labels(QPainter& painter, const PreviewSheet& sheet, const PreviewSheetPlacement& place,
                    const PreviewViewTransform& view);
  void paint_print_region(QPainter& painter, const QRectF& sheet_rect, double display_height_in);
  void paint_measurements(QPainter& painter, const QRectF& sheet_rect, double display_height_in, double top,
                          double bottom);
  void draw_busy_overlay(QPainter& painter, const QRect& area);
  static void draw_print_region_handle(QPainter& painter, const QRectF& rect, bool active);
  QPixmap hint_overlay_pixmap(const SharedPreviewPixels& pixels, int width, int height, std::uint64_t signature);
  QPixmap logo_pixmap(const std::string& path);

  QString preview_message_;
  std::vector<PreviewSheet> sheets_;
  bool busy_overlay_ = false;
  QString busy_text_;
  bool print_progress_visible_ = false;
  double print_progress_ = 0.0;
  bool print_region_visible_ = false;
  bool print_region_editable_ = false;
  bool print_region_custom_ = false;
  double print_region_top_ = 0.0;
  double print_region_bottom_ = 1.0;
  int print_region_drag_handle_ = 0;
  int print_region_hover_handle_ = 0;
  bool print_region_dragging_ = false;
  QRectF print_region_drag_frame_;
  bool print_region_saved_custom_ = false;
  double print_region_saved_top_ = 0.0;
  double print_region_saved_bottom_ = 1.0;
  bool panning_ = false;
  QPointF pan_last_pos_;
  bool space_pan_armed_ = false;
  bool color_pick_active_ = false;
  bool hint_mode_active_ = false;
  QString background_hint_mode_ = QStringLiteral("off");
  int background_hint_brush_px_ = 36;
  bool hint_cursor_visible_ = false;
  QPointF hint_cursor_pos_;
  double hint_cursor_scale_ = 1.0;
  QPointF hint_last_widget_pos_;
  QPointF hint_last_point_;
  std::vector<HintStrokePoint> pending_hint_points_;
  std::vector<QRectF> sheet_screen_rects_;
  DisplayUnits display_units_ = DisplayUnits::Inches;
  UiLanguage language_ = UiLanguage::English;

  QCache<QString, QPixmap> source_pixmap_cache_{65536};
  QCache<QString, QPixmap> thumbnail_pixmap_cache_{32768};
  QCache<QString, QPixmap> sheet_raster_pixmap_cache_{131072};
  QCache<QString, QPixmap> hint_overlay_pixmap_cache_{32768};
  QCache<QString, bool> sheet_alpha_cache_{2048};
  std::uint64_t content_invalidation_generation_ = 0;

  std::uint64_t preview_signature_ = 0;
  std::uint64_t view_identity_signature_ = 0;
  std::uint64_t layout_signature_ = 0;
  QString view_context_;
  double zoom_ = 1.0;
  double pan_x_ = 0.0;
  double pan_y_ = 0.0;
  bool fit_to_view_ = true;
  bool hint_stroke_active_ = false;
  bool hint_overlays_visible_ = true;
  QString background_mode_ = QStringLiteral("checkerboard");
  std::uint32_t background_rgb_ = 0x111820;
  QImage live_hint_stroke_image_;
  QImage live_hint_mask_image_;
};

}  // namespace dtf::qtui
