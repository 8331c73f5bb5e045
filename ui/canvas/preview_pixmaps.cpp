#include "ui/canvas/preview_pixmaps.h"

#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <climits>
#include <cmath>

namespace dtf::qtui {

bool preview_pixels_cover(std::int64_t width, std::int64_t height, std::int64_t stride, std::size_t words) {
  if (width <= 0 || height <= 0 || stride < 4 * width || stride % 4 != 0) return false;
  // Rows lie stride bytes apart; a stride wider than the row must still find
  // every row inside the vector, or the image would read past its end.
  const std::int64_t needed = stride / 4 * (height - 1) + width;
  return static_cast<std::uint64_t>(needed) <= words;
}

QPixmap pixmap_from_preview_image(const PreviewImage& image) {
  const PreviewPixels& pixels = image.active_pixels();
  if (!image.valid() || !preview_pixels_cover(image.width, image.height, image.stride, pixels.size())) return {};
  const QImage wrapped(reinterpret_cast<const uchar*>(pixels.data()), image.width, image.height, image.stride,
                       QImage::Format_ARGB32_Premultiplied);
  return QPixmap::fromImage(wrapped.copy());
}

QPixmap pixmap_from_bgra(const std::vector<std::uint32_t>& pixels, int width, int height) {
  if (width <= 0 || height <= 0 ||
      static_cast<std::uint64_t>(pixels.size()) < static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height)) {
    return {};
  }
  const QImage wrapped(reinterpret_cast<const uchar*>(pixels.data()), width, height, 4 * width,
                       QImage::Format_ARGB32_Premultiplied);
  return QPixmap::fromImage(wrapped.copy());
}

int pixmap_cache_cost_kib(const QPixmap& pixmap) {
  if (pixmap.isNull() || pixmap.width() <= 0 || pixmap.height() <= 0) return 1;
  const std::int64_t bytes = static_cast<std::int64_t>(std::max(1, pixmap.depth())) * pixmap.width() *
                             pixmap.height() / 8;
  const std::int64_t kib = (bytes + 1023) / 1024;
  return static_cast<int>(std::clamp<std::int64_t>(kib, 1, INT_MAX));
}

QPixmap insert_bounded_qpixmap_cache(QCache<QString, QPixmap>& cache, const QString& key, const QPixmap& pixmap) {
  const int cost = pixmap_cache_cost_kib(pixmap);
  if (cost > cache.maxCost()) return pixmap;
  auto* copy = new QPixmap(pixmap);
  if (!cache.insert(key, copy, cost)) return pixmap;
  if (const QPixmap* cached = cache.object(key)) return *cached;
  return pixmap;
}

QPixmap load_pixmap_via_qt(const QString& path) {
  if (path.isEmpty()) return {};
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (!image.isNull()) return QPixmap::fromImage(image);
  QPixmap pixmap;
  pixmap.load(path);
  return pixmap;
}

std::optional<std::uint32_t> sample_pixmap_rgb(const QPixmap& pixmap, const QRectF& rect, const QPointF& point) {
  if (pixmap.isNull() || !(rect.width() > 0.5 && rect.height() > 0.5)) return std::nullopt;
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  const int x = std::clamp(static_cast<int>(std::floor(point.x())), 0, image.width() - 1);
  const int y = std::clamp(static_cast<int>(std::floor(point.y())), 0, image.height() - 1);
  const QRgb pixel = image.pixel(x, y);
  if (qAlpha(pixel) == 0) return std::nullopt;
  return static_cast<std::uint32_t>(pixel & 0xFFFFFFu);
}

std::uint32_t rgb_from_color(const QColor& color) {
  const auto channel = [](int value) { return static_cast<std::uint32_t>(std::clamp(value, 0, 255)); };
  return channel(color.red()) << 16 | channel(color.green()) << 8 | channel(color.blue());
}

}  // namespace dtf::qtui
