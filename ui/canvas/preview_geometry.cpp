#include "ui/canvas/preview_geometry.h"

#include <QPixmap>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace dtf::qtui {
namespace {

constexpr std::uint64_t kBasis = 0x14650FB0739D0383ULL;
constexpr std::uint64_t kPrime = 0x100000001B3ULL;

bool positive(double value) { return std::isfinite(value) && value > 0.0; }

// Halves away from zero, as std::lround does.
int round_int(double value) { return static_cast<int>(std::lround(value)); }

double sheet_width(const PreviewSheet& sheet, double reference) {
  return positive(sheet.width_in) ? sheet.width_in : reference;
}

double display_height(const PreviewSheet& sheet, double reference) {
  if (sheet.raster_authoritative && sheet.raster_width_px > 0 && sheet.raster_height_px > 0) {
    return sheet_width(sheet, reference) * sheet.raster_height_px / sheet.raster_width_px;
  }
  return positive(sheet.height_in) ? sheet.height_in : 1.0;
}

class Signature {
 public:
  void mix(std::uint64_t value) { hash_ = (hash_ ^ value) * kPrime; }
  void flag(bool value) { mix(value ? 1 : 0); }
  void text(const std::string& value) {
    std::uint64_t hash = kBasis;
    for (const char byte : value) hash = (hash ^ static_cast<unsigned char>(byte)) * kPrime;
    mix(hash);
  }
  void inches(double value) { mix(static_cast<std::uint64_t>(std::llround(finite(value) * 10000.0))); }
  void fraction(double value) { mix(static_cast<std::uint64_t>(std::llround(finite(value) * 1000000.0))); }
  void size(std::int64_t value) { mix(static_cast<std::uint64_t>(std::max<std::int64_t>(0, value))); }
  void image(const PreviewImage& image) {
    flag(image.valid());
    size(image.width);
    size(image.height);
    size(image.stride);
    mix(image.active_pixels().size());
    text(image.source_path);
    size(image.page_index);
    size(image.page_count);
    size(image.pixel_format);
    size(image.format_reserved);
  }
  std::uint64_t value() const { return hash_; }

 private:
  static double finite(double value) { return std::isfinite(value) ? value : 0.0; }
  std::uint64_t hash_ = kBasis;
};

void mix_label(Signature& signature, const PreviewSheetLabel& label, bool full) {
  signature.text(label.text);
  signature.text(label.logo_path);
  signature.mix(label.data_matrix_size_modules);
  for (const std::uint8_t module : label.data_matrix_modules) signature.mix(module);
  for (const double value : {label.x_in, label.y_in, label.width_in, label.height_in, label.font_height_in,
                             label.logo_height_in}) {
    signature.inches(value);
  }
  if (full) {
    signature.mix(label.color_rgb);
    signature.text(label.font_family);
    signature.flag(label.bold);
    signature.flag(label.italic);
    signature.flag(label.underline);
  }
  signature.flag(label.has_logo);
}

void mix_crop(Signature& signature, const PreviewSheet& sheet) {
  signature.text(sheet.source_anchor_key);
  signature.flag(sheet.source_anchor_mapping);
  for (const double value :
       {sheet.source_crop_x_norm, sheet.source_crop_y_norm, sheet.source_crop_w_norm, sheet.source_crop_h_norm}) {
    signature.fraction(value);
  }
}

}  // namespace

PreviewLayout preview_fit_layout(const std::vector<PreviewSheet>& sheets, int width, int height) {
  PreviewLayout layout;
  double reference = kPreviewReferenceWidthIn;
  for (const PreviewSheet& sheet : sheets) {
    if (positive(sheet.width_in)) reference = std::max(reference, sheet.width_in);
  }
  if (!positive(reference)) reference = kPreviewReferenceWidthIn;
  double tallest = 1.0;
  for (const PreviewSheet& sheet : sheets) tallest = std::max(tallest, display_height(sheet, reference));
  double base = std::min(width / reference, height / tallest);
  if (!positive(base)) base = 1.0;
  layout.base_scale = base;

  const int cell = std::max(static_cast<int>(std::ceil(reference * base)), 140);
  const int pitch = cell + kPreviewCellGap;
  const int count = static_cast<int>(sheets.size());
  const int columns = std::max(1, (width + kPreviewCellGap) / pitch);
  const int rows = std::max(1, (count + columns - 1) / columns);
  const int tallest_cell = std::max(1, round_int(tallest * base));
  const int left_margin = std::max(0, (width + kPreviewCellGap - std::min(columns, count) * pitch) / 2);
  const int top_margin = std::max(0, (height + kPreviewCellGap - rows * (tallest_cell + kPreviewCellGap)) / 2);

  int x = left_margin;
  int y = top_margin;
  int row_height = 0;
  int column = 0;
  for (const PreviewSheet& sheet : sheets) {
    if (column == columns) {
      column = 0;
      x = left_margin;
      y += row_height + kPreviewCellGap;
      row_height = 0;
    }
    PreviewSheetPlacement placement;
    const double sheet_w = sheet_width(sheet, reference);
    placement.display_height_in = display_height(sheet, reference);
    placement.scale = std::min(cell / sheet_w, base);
    placement.drawn_width = std::max(1, round_int(sheet_w * placement.scale));
    placement.drawn_height = std::max(1, round_int(placement.scale * placement.display_height_in));
    placement.left = x + (cell - placement.drawn_width) / 2;
    placement.top = y;
    row_height = std::max(row_height, placement.drawn_height);
    layout.sheets.push_back(placement);
    x += pitch;
    ++column;
  }
  return layout;
}

PreviewViewTransform PreviewViewTransform::for_widget(int width, int height, bool fit, double zoom, double pan_x,
                                                      double pan_y) {
  PreviewViewTransform transform;
  transform.cx = (width - 1) / 2;
  transform.cy = (height - 1) / 2;
  if (!fit) {
    transform.zoom = zoom;
    transform.pan_x = pan_x;
    transform.pan_y = pan_y;
  }
  return transform;
}

QRectF PreviewViewTransform::map(const PreviewSheetPlacement& sheet) const {
  const QPointF top_left = map(QPointF(sheet.left, sheet.top));
  return {top_left, QSizeF(zoom * sheet.drawn_width, zoom * sheet.drawn_height)};
}

std::string preview_view_sheet_key(const std::string& id) {
  const std::size_t colon = id.find(':');
  if (colon == std::string::npos) return id;
  const std::string prefix = id.substr(0, colon);
  if (prefix != "file" && prefix != "file-detail" && prefix != "file-light") return id;
  const std::size_t second = id.find(':', colon + 1);
  return "file:" + id.substr(colon + 1, second == std::string::npos ? std::string::npos : second - colon - 1);
}

PreviewAnchor preview_anchor_for_sheets(const std::vector<PreviewSheet>& sheets, int width, int height,
                                        const std::string& key, double px, double py) {
  PreviewAnchor anchor;
  if (sheets.empty() || width - 1 < 20 || height - 1 < 20) return anchor;
  px = std::clamp(std::isfinite(px) ? px : 0.5, 0.0, 1.0);
  py = std::clamp(std::isfinite(py) ? py : 0.5, 0.0, 1.0);
  const PreviewLayout layout = preview_fit_layout(sheets, width, height);
  for (std::size_t index = 0; index < sheets.size(); ++index) {
    const PreviewSheet& sheet = sheets[index];
    const PreviewSheetPlacement& place = layout.sheets[index];
    const std::string sheet_key =
        sheet.source_anchor_key.empty() ? preview_view_sheet_key(sheet.id) : sheet.source_anchor_key;
    if (sheet.source_anchor_mapping) {
      if (!key.empty() && key != sheet_key) continue;
      const double cx = std::clamp(sheet.source_crop_x_norm, 0.0, 1.0);
      const double cy = std::clamp(sheet.source_crop_y_norm, 0.0, 1.0);
      const double cw = std::clamp(sheet.source_crop_w_norm, 1e-6, 1.0);
      const double ch = std::clamp(sheet.source_crop_h_norm, 1e-6, 1.0);
      double nx = px;
      double ny = py;
      if (key.empty()) {
        nx = std::clamp(cx + cw / 2, 0.0, 1.0);
        ny = std::clamp(cy + ch / 2, 0.0, 1.0);
      }
      anchor.valid = true;
      anchor.x = place.left + std::clamp((nx - cx) / cw, 0.0, 1.0) * place.drawn_width;
      anchor.y = place.top + std::clamp((ny - cy) / ch, 0.0, 1.0) * place.drawn_height;
      anchor.scale = layout.base_scale;
      anchor.key = sheet_key;
      anchor.px = nx;
      anchor.py = ny;
      return anchor;
    }
    if (!sheet.items.empty()) {
      const PreviewItem& first = sheet.items.front();
      const std::string item_key = first.id.empty() ? sheet_key : first.id;
      if (!key.empty() && key != item_key) continue;
      anchor.valid = true;
      anchor.x = place.left + place.scale * (first.x_in + first.width_in / 2);
      anchor.y = place.top + place.scale * (first.y_in + first.height_in / 2);
      anchor.scale = layout.base_scale;
      anchor.key = item_key;
      return anchor;
    }
    if (!key.empty() && key != sheet_key) continue;
    anchor.valid = true;
    anchor.x = place.left + place.drawn_width / 2.0;
    anchor.y = place.top + place.drawn_height / 2.0;
    anchor.scale = layout.base_scale;
    anchor.key = sheet_key;
    return anchor;
  }
  return anchor;
}

std::uint64_t preview_content_signature(const QString& message, const std::vector<PreviewSheet>& sheets) {
  Signature signature;
  signature.text(message.toStdString());
  signature.mix(sheets.size());
  for (const PreviewSheet& sheet : sheets) {
    signature.text(sheet.id);
    signature.text(sheet.title);
    signature.mix(sheet.content_signature);
    signature.inches(sheet.width_in);
    signature.inches(sheet.height_in);
    signature.flag(sheet.raster_authoritative);
    signature.size(sheet.raster_width_px);
    signature.size(sheet.raster_height_px);
    signature.mix(sheet.raster_pixels.size());
    signature.mix(sheet.shared_raster_pixels ? sheet.shared_raster_pixels->size() : 0);
    signature.image(sheet.raster_image);
    signature.size(sheet.background_hint_overlay_width_px);
    signature.size(sheet.background_hint_overlay_height_px);
    signature.mix(sheet.background_hint_overlay_signature);
    mix_crop(signature, sheet);
    signature.flag(sheet.draw_item_frames);
    signature.mix(sheet.labels.size());
    for (const PreviewSheetLabel& label : sheet.labels) mix_label(signature, label, true);
    signature.mix(sheet.items.size());
    for (const PreviewItem& item : sheet.items) {
      signature.text(item.id);
      signature.text(item.source_id);
      signature.text(item.image_path);
      for (const double value : {item.x_in, item.y_in, item.width_in, item.height_in}) signature.inches(value);
      signature.flag(item.rotated);
      signature.inches(item.rotation_degrees);
      signature.inches(item.content_width_in);
      signature.inches(item.content_height_in);
      signature.flag(item.does_not_fit_width);
      signature.flag(item.show_debug_contours);
      signature.flag(item.smooth_preview_scaling);
      signature.flag(item.thumbnail_unavailable);
      signature.mix(item.debug_contours.size());
      for (const std::int32_t value : {item.thumbnail_width_px, item.thumbnail_height_px, item.thumbnail_crop_x_px,
                                       item.thumbnail_crop_y_px, item.thumbnail_crop_w_px, item.thumbnail_crop_h_px,
                                       item.background_hint_overlay_width_px, item.background_hint_overlay_height_px}) {
        signature.size(value);
      }
      signature.mix(item.background_hint_overlay_signature);
      signature.mix(item.page_index);
      signature.mix(item.page_count);
      signature.mix(item.thumbnail_pixels ? item.thumbnail_pixels->size() : 0);
      signature.image(item.thumbnail_image);
    }
  }
  return signature.value();
}

std::uint64_t preview_view_identity_signature(const std::vector<PreviewSheet>& sheets) {
  Signature signature;
  signature.mix(sheets.size());
  for (const PreviewSheet& sheet : sheets) {
    signature.text(preview_view_sheet_key(sheet.id));
    signature.mix(sheet.items.size());
    for (const PreviewItem& item : sheet.items) {
      signature.text(item.id);
      signature.text(item.source_id);
    }
  }
  return signature.value();
}

std::uint64_t preview_layout_signature(const std::vector<PreviewSheet>& sheets) {
  Signature signature;
  signature.mix(sheets.size());
  for (const PreviewSheet& sheet : sheets) {
    signature.text(preview_view_sheet_key(sheet.id));
    signature.inches(sheet.width_in);
    signature.inches(sheet.height_in);
    mix_crop(signature, sheet);
    signature.mix(sheet.labels.size());
    for (const PreviewSheetLabel& label : sheet.labels) mix_label(signature, label, false);
    signature.mix(sheet.items.size());
    for (const PreviewItem& item : sheet.items) {
      signature.text(item.id);
      signature.text(item.source_id);
      for (const double value : {item.x_in, item.y_in, item.width_in, item.height_in}) signature.inches(value);
    }
  }
  return signature.value();
}

double normalize_preview_angle(double degrees) {
  if (!std::isfinite(degrees)) return 0.0;
  double angle = std::fmod(degrees, 360.0);
  if (angle < 0.0) angle += 360.0;
  if (std::fabs(angle - 360.0) < 1e-6) angle = 0.0;
  return angle;
}

bool preview_rotation_near(double a, double b) {
  return std::fabs(normalize_preview_angle(a) - normalize_preview_angle(b)) < 1e-6;
}

double preview_item_draw_angle(const PreviewItem& item) {
  double angle = normalize_preview_angle(item.rotation_degrees);
  if (item.rotated && angle < 1e-6) angle = 90.0;
  return normalize_preview_angle(angle);
}

QSizeF rotated_content_draw_size(double content_width_in, double content_height_in, double frame_width,
                                 double frame_height, double source_width, double source_height, double degrees) {
  if (!(frame_width > 0.5 && frame_height > 0.5)) return {-1.0, -1.0};
  if (!std::isfinite(degrees)) return {frame_width, frame_height};
  double angle = std::fmod(degrees, 360.0);
  if (angle < 0.0) angle += 360.0;
  if (std::fabs(angle) < 1e-6 || std::fabs(angle - 360.0) < 1e-6 || std::fabs(angle - 180.0) < 1e-6) {
    return {frame_width, frame_height};
  }
  double aspect = 0.0;
  if (content_width_in > 0.0 && content_height_in > 0.0) {
    aspect = content_width_in / content_height_in;
  } else if (source_width > 0.5 && source_height > 0.5) {
    aspect = source_width / source_height;
  } else if (std::fabs(angle - 90.0) < 1e-6 || std::fabs(angle - 270.0) < 1e-6) {
    aspect = frame_height / frame_width;
  } else {
    aspect = frame_width / frame_height;
  }
  if (!positive(aspect)) aspect = 1.0;
  const double radians = angle * M_PI / 180.0;
  const double s = std::fabs(std::sin(radians));
  const double c = std::fabs(std::cos(radians));
  const double height =
      std::max(std::min(frame_height / (aspect * s + c), frame_width / (aspect * c + s)), 0.5);
  return {std::max(aspect * height, 0.5), height};
}

QRectF source_rect_for_preview_item(const QPixmap& pixmap, const PreviewItem& item) {
  const QRectF full(0, 0, pixmap.width(), pixmap.height());
  if (pixmap.isNull() || item.thumbnail_crop_w_px <= 0 || item.thumbnail_crop_h_px <= 0) return full;
  const QRectF crop = QRectF(item.thumbnail_crop_x_px, item.thumbnail_crop_y_px, item.thumbnail_crop_w_px,
                             item.thumbnail_crop_h_px)
                          .intersected(full);
  return crop.width() > 0.5 && crop.height() > 0.5 ? crop : full;
}

QPainterPath build_preview_item_clip_path(const PreviewItem& item, const QRectF& rect, double degrees) {
  QPainterPath path;
  if (item.contours.empty() || !(rect.width() > 0.5 && rect.height() > 0.5) || !(item.width_in > 0.0) ||
      !(item.height_in > 0.0)) {
    return path;
  }
  path.setFillRule(Qt::WindingFill);
  const double angle = normalize_preview_angle(degrees) * M_PI / 180.0;
  const double cosine = std::cos(angle);
  const double sine = std::sin(angle);
  for (const std::vector<PreviewPoint>& polygon : item.contours) {
    if (polygon.size() < 3) continue;
    QPolygonF mapped;
    for (const PreviewPoint& point : polygon) {
      const double gx = rect.width() / item.width_in * (point.x - item.x_in) - rect.width() / 2;
      const double gy = rect.height() / item.height_in * (point.y - item.y_in) - rect.height() / 2;
      mapped << QPointF(gx * cosine + gy * sine, -gx * sine + gy * cosine);
    }
    path.addPolygon(mapped);
    path.closeSubpath();
  }
  return path;
}

QSizeF preview_widget_box(const PreviewViewTransform& view, double scale, double width_in, double height_in) {
  return {view.zoom * std::max(scale * width_in, 0.5), view.zoom * std::max(scale * height_in, 0.5)};
}

}  // namespace dtf::qtui
