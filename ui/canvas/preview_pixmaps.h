#pragma once

// Pictures for the preparation cards and the preview canvas: runtime
// bitmaps turned into pixmaps, pixmap caches bounded by their size, file
// pictures, and reading a colour back from a pixmap.

#include <QCache>
#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/contract/preview_model.h"

namespace dtf::qtui {

// Whether `words` 32-bit words hold `height` rows of `width` pixels that
// lie `stride` bytes apart: the last row needs only its own pixels. A
// stride below four bytes per pixel or not a whole number of words fails.
bool preview_pixels_cover(std::int64_t width, std::int64_t height, std::int64_t stride, std::size_t words);
// The image's pixels as a pixmap (deep copy); null when they are not
// usable as declared.
QPixmap pixmap_from_preview_image(const PreviewImage& image);
// Tightly packed premultiplied BGRA words; null when too few.
QPixmap pixmap_from_bgra(const std::vector<std::uint32_t>& pixels, int width, int height);

// A pixmap's cost in KiB as the bounded caches count it (at least 1).
int pixmap_cache_cost_kib(const QPixmap& pixmap);
// Inserts when the pixmap fits the cache at all: the cached copy, else the
// pixmap itself (used, not kept).
QPixmap insert_bounded_qpixmap_cache(QCache<QString, QPixmap>& cache, const QString& key, const QPixmap& pixmap);

// A picture file with its EXIF orientation applied; null when unreadable.
QPixmap load_pixmap_via_qt(const QString& path);
// The colour (0xRRGGBB) under `point` of a pixmap drawn into `rect`, in the
// pixmap's pixels; nothing for a transparent pixel or an empty picture.
std::optional<std::uint32_t> sample_pixmap_rgb(const QPixmap& pixmap, const QRectF& rect, const QPointF& point);
std::uint32_t rgb_from_color(const QColor& color);

}  // namespace dtf::qtui
