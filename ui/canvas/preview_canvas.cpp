// What the preview canvas keeps: the preview, the view and the picture
// caches. Painting is in preview_canvas_paint.cpp.
#include "ui/canvas/preview_canvas.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/canvas/preview_pixmaps.h"
#include "ui/main_window/qt_perf_telemetry.h"

namespace dtf::qtui {
namespace {

std::size_t item_count(const std::vector<PreviewSheet>& sheets) {
  std::size_t count = 0;
  for (const PreviewSheet& sheet : sheets) count += sheet.items.size();
  return count;
}

template <typename T>
PreviewCanvas::CacheStatistics statistics_of(const QCache<QString, T>& cache) {
  return {static_cast<int>(cache.count()), static_cast<int>(cache.totalCost()), static_cast<int>(cache.maxCost())};
}

// The raster a sheet is drawn from: its image when valid, else the shared
// or own words with the declared size.
struct RasterSource {
  const PreviewPixels* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

RasterSource raster_source(const PreviewSheet& sheet) {
  if (sheet.raster_image.valid()) {
    return {&sheet.raster_image.active_pixels(), sheet.raster_image.width, sheet.raster_image.height,
            sheet.raster_image.stride};
  }
  const PreviewPixels* pixels = sheet.shared_raster_pixels ? sheet.shared_raster_pixels.get() : &sheet.raster_pixels;
  return {pixels, sheet.raster_width_px, sheet.raster_height_px, 4 * std::max(0, sheet.raster_width_px)};
}

}  // namespace

PreviewCanvas::PreviewCanvas(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("previewCanvas"));
  setMinimumSize(420, 360);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAutoFillBackground(false);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::OpenHandCursor);
  setStyleSheet(QStringLiteral("QWidget#previewCanvas {  border: none;  background: #14171c;}"));
}

PreviewCanvas::~PreviewCanvas() = default;

void PreviewCanvas::set_background(const QString& mode, std::uint32_t rgb) {
  const QString stored = mode == QLatin1String("solid") ? QStringLiteral("solid") : QStringLiteral("checkerboard");
  rgb &= 0xFFFFFFu;
  if (stored == background_mode_ && rgb == background_rgb_) return;
  background_mode_ = stored;
  background_rgb_ = rgb;
  update();
}

void PreviewCanvas::set_display_units(DisplayUnits units) { display_units_ = units; }

void PreviewCanvas::set_language(UiLanguage language) { language_ = language; }

void PreviewCanvas::set_busy_overlay(bool busy, const QString& text) {
  busy_overlay_ = busy;
  busy_text_ = text;
  update();
}

void PreviewCanvas::set_print_progress(bool visible, double fraction) {
  const double clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  if (visible == print_progress_visible_ && clamped == print_progress_) return;
  print_progress_visible_ = visible;
  print_progress_ = clamped;
  update();
}

void PreviewCanvas::set_print_region(bool visible, bool editable, bool custom, double top, double bottom) {
  print_region_visible_ = visible;
  print_region_editable_ = editable;
  print_region_custom_ = custom;
  print_region_top_ = std::isfinite(top) ? top : 0.0;
  print_region_bottom_ = std::isfinite(bottom) ? bottom : 1.0;
  update();
}

void PreviewCanvas::set_hint_overlays_visible(bool visible) {
  if (visible == hint_overlays_visible_) return;
  hint_overlays_visible_ = visible;
  update();
}

PreviewViewTransform PreviewCanvas::view_transform() const {
  return PreviewViewTransform::for_widget(width(), height(), fit_to_view_, zoom_, pan_x_, pan_y_);
}

void PreviewCanvas::zoom_by(double factor, QPointF anchor) {
  if (!std::isfinite(factor) || factor <= 0.0) return;
  if (fit_to_view_) {
    fit_to_view_ = false;
    zoom_ = 1.0;
    pan_x_ = 0.0;
    pan_y_ = 0.0;
  }
  const double old_zoom = zoom_;
  const double new_zoom = std::clamp(old_zoom * factor, 0.15, 8.0);
  if (old_zoom > 0.0 && std::fabs(new_zoom - old_zoom) >= 0.0001) {
    const double cx = anchor.x() - (width() - 1) / 2;
    const double cy = anchor.y() - (height() - 1) / 2;
    pan_x_ = cx - (cx - pan_x_) * new_zoom / old_zoom;
    pan_y_ = cy - (cy - pan_y_) * new_zoom / old_zoom;
    live_hint_stroke_image_ = QImage();
    live_hint_mask_image_ = QImage();
  }
  zoom_ = new_zoom;
  update();
  if (on_view_changed) on_view_changed();
}

void PreviewCanvas::fit() {
  fit_to_view_ = true;
  zoom_ = 1.0;
  pan_x_ = 0.0;
  pan_y_ = 0.0;
  update();
  if (on_view_changed) on_view_changed();
}

void PreviewCanvas::set_preview(const QString& message, std::vector<PreviewSheet> sheets, const QString& context) {
  QElapsedTimer clock;
  clock.start();
  const std::size_t items = item_count(sheets);
  const std::uint64_t content = preview_content_signature(message, sheets);
  const std::uint64_t identity = preview_view_identity_signature(sheets);
  const std::uint64_t geometry = preview_layout_signature(sheets);
  const auto telemetry = [&](const char* result, const std::string& extra) {
    append_qt_runtime_perf_telemetry("event=preview_canvas_set_preview ms=" + std::to_string(clock.elapsed()) +
                                     " result=" + result + " sheets=" + std::to_string(sheets_.size()) +
                                     " items=" + std::to_string(items) + extra);
  };

  if (content == preview_signature_ && context == view_context_) {
    if (clock.elapsed() > 39) telemetry("unchanged", {});
    return;
  }

  const bool preserve = context == view_context_ && view_identity_signature_ != 0 && view_identity_signature_ == identity;
  PreviewAnchor old_anchor;
  if (preserve && fit_to_view_ && layout_signature_ != 0 && layout_signature_ != geometry) {
    old_anchor = preview_anchor_for_sheets(sheets_, width(), height(), {}, 0.5, 0.5);
  }
  if (!hint_stroke_active_) {
    if (!live_hint_stroke_image_.isNull()) live_hint_stroke_image_.fill(Qt::transparent);
    if (!live_hint_mask_image_.isNull()) live_hint_mask_image_.fill(Qt::transparent);
  }
  thumbnail_pixmap_cache_.clear();
  sheet_raster_pixmap_cache_.clear();
  sheet_alpha_cache_.clear();
  hint_overlay_pixmap_cache_.clear();
  ++content_invalidation_generation_;
  preview_message_ = message;
  sheets_ = std::move(sheets);
  preview_signature_ = content;
  view_identity_signature_ = identity;
  layout_signature_ = geometry;
  view_context_ = context;

  if (!preserve) {
    fit_to_view_ = true;
    zoom_ = 1.0;
    pan_x_ = 0.0;
    pan_y_ = 0.0;
  } else if (old_anchor.valid) {
    PreviewAnchor new_anchor =
        preview_anchor_for_sheets(sheets_, width(), height(), old_anchor.key, old_anchor.px, old_anchor.py);
    if (!new_anchor.valid) new_anchor = preview_anchor_for_sheets(sheets_, width(), height(), {}, 0.5, 0.5);
    if (new_anchor.valid && old_anchor.scale > 0.0 && new_anchor.scale > 0.0) {
      // Leave fit mode at the magnification and place the operator saw.
      const PreviewViewTransform centre = view_transform();
      fit_to_view_ = false;
      zoom_ = std::clamp(old_anchor.scale / new_anchor.scale, 0.15, 8.0);
      pan_x_ = old_anchor.x - ((new_anchor.x - centre.cx) * zoom_ + centre.cx);
      pan_y_ = old_anchor.y - ((new_anchor.y - centre.cy) * zoom_ + centre.cy);
    }
  }
  update();
  if (on_view_changed) on_view_changed();

  // Only slow calls are logged: a large nest that changes quickly while it
  // is recalculated would otherwise add a line on every refresh.
  if (clock.elapsed() > 39) {
    telemetry("changed", std::string(" preserve_view=") + (preserve ? "1" : "0"));
  }
}

// --- pictures -----------------------------------------------------------------------

QString PreviewCanvas::sheet_raster_cache_key(const PreviewSheet& sheet) {
  const RasterSource source = raster_source(sheet);
  return QStringLiteral("%1|%2|%3x%4|%5")
      .arg(QString::fromStdString(sheet.id))
      .arg(sheet.content_signature)
      .arg(source.width)
      .arg(source.height)
      .arg(source.pixels->size());
}

QPixmap PreviewCanvas::pixmap_from_sheet_raster(const PreviewSheet& sheet) {
  const QString key = sheet_raster_cache_key(sheet);
  if (const QPixmap* cached = sheet_raster_pixmap_cache_.object(key)) return *cached;
  const RasterSource source = raster_source(sheet);
  if (!preview_pixels_cover(source.width, source.height, source.stride, source.pixels->size())) return {};
  const QImage wrapped(reinterpret_cast<const uchar*>(source.pixels->data()), source.width, source.height,
                       source.stride, QImage::Format_ARGB32_Premultiplied);
  return insert_bounded_qpixmap_cache(sheet_raster_pixmap_cache_, key, QPixmap::fromImage(wrapped));
}

bool PreviewCanvas::sheet_raster_has_transparency(const PreviewSheet& sheet) {
  const QString key = sheet_raster_cache_key(sheet);
  if (const bool* cached = sheet_alpha_cache_.object(key)) return *cached;
  const RasterSource source = raster_source(sheet);
  bool transparent = true;
  if (preview_pixels_cover(source.width, source.height, source.stride, source.pixels->size())) {
    transparent = false;
    const std::size_t row_words = static_cast<std::size_t>(source.stride) / 4;
    for (int y = 0; y < source.height && !transparent; ++y) {
      const std::uint32_t* row = source.pixels->data() + row_words * static_cast<std::size_t>(y);
      for (int x = 0; x < source.width; ++x) {
        if ((row[x] >> 24) != 0xFFu) {
          transparent = true;
          break;
        }
      }
    }
  }
  sheet_alpha_cache_.insert(key, new bool(transparent), 1);
  return transparent;
}

QPixmap PreviewCanvas::pixmap_for_preview_item(const PreviewItem& item) {
  QString key;
  if (item.thumbnail_image.valid()) {
    const PreviewPixels& pixels = item.thumbnail_image.active_pixels();
    key = QStringLiteral("thumbsurface:%1:%2x%3:%4")
              .arg(reinterpret_cast<quintptr>(pixels.data()))
              .arg(item.thumbnail_image.width)
              .arg(item.thumbnail_image.height)
              .arg(pixels.size());
  } else if (item.thumbnail_pixels && item.thumbnail_width_px > 0 && item.thumbnail_height_px > 0) {
    key = QStringLiteral("thumb:%1:%2x%3:%4")
              .arg(reinterpret_cast<quintptr>(item.thumbnail_pixels.get()))
              .arg(item.thumbnail_width_px)
              .arg(item.thumbnail_height_px)
              .arg(item.thumbnail_pixels->size());
  } else {
    return {};
  }
  if (const QPixmap* cached = thumbnail_pixmap_cache_.object(key)) return *cached;
  const QPixmap made = item.thumbnail_image.valid()
                           ? pixmap_from_preview_image(item.thumbnail_image)
                           : pixmap_from_bgra(*item.thumbnail_pixels, item.thumbnail_width_px, item.thumbnail_height_px);
  if (made.isNull()) return made;
  return insert_bounded_qpixmap_cache(thumbnail_pixmap_cache_, key, made);
}

QPixmap PreviewCanvas::hint_overlay_pixmap(const SharedPreviewPixels& pixels, int width, int height,
                                           std::uint64_t signature) {
  if (!pixels || width <= 0 || height <= 0) return {};
  const QString key = QStringLiteral("hint:%1:%2x%3:%4")
                          .arg(reinterpret_cast<quintptr>(pixels.get()))
                          .arg(width)
                          .arg(height)
                          .arg(signature);
  if (const QPixmap* cached = hint_overlay_pixmap_cache_.object(key)) return *cached;
  const QPixmap made = pixmap_from_bgra(*pixels, width, height);
  if (made.isNull()) return made;
  return insert_bounded_qpixmap_cache(hint_overlay_pixmap_cache_, key, made);
}

QPixmap PreviewCanvas::logo_pixmap(const std::string& path) {
  const QString key = QString::fromStdString(path);
  if (const QPixmap* cached = source_pixmap_cache_.object(key); cached != nullptr && !cached->isNull()) return *cached;
  const QPixmap loaded = load_pixmap_via_qt(key);
  if (loaded.isNull()) return loaded;  // tried again at the next paint
  return insert_bounded_qpixmap_cache(source_pixmap_cache_, key, loaded);
}

PreviewCanvas::CacheStatistics PreviewCanvas::thumbnail_cache_statistics() const {
  return statistics_of(thumbnail_pixmap_cache_);
}

PreviewCanvas::CacheStatistics PreviewCanvas::sheet_raster_cache_statistics() const {
  return statistics_of(sheet_raster_pixmap_cache_);
}

PreviewCanvas::CacheStatistics PreviewCanvas::sheet_alpha_cache_statistics() const {
  return statistics_of(sheet_alpha_cache_);
}

PreviewCanvas::CacheStatistics PreviewCanvas::source_cache_statistics() const {
  return statistics_of(source_pixmap_cache_);
}

}  // namespace dtf::qtui
