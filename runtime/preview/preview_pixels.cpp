#include "runtime/preview/preview_pixels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dtf::gui::runtime {
namespace {

std::int64_t round_half_away(double value) { return static_cast<std::int64_t>(std::llround(value)); }

std::uint32_t scaled_side(double s, std::uint32_t side) {
  return static_cast<std::uint32_t>(std::max<std::int64_t>(1, round_half_away(s * side)));
}

// One rule for both directions: the rectangle in "from" space widened to
// whole "to" pixels.
SourceCropRect scale_crop(const SourceCropRect& crop, double from_w, double from_h, std::uint32_t to_w,
                          std::uint32_t to_h) {
  if (from_w <= 0.0 || from_h <= 0.0 || to_w == 0 || to_h == 0 || crop.width == 0 || crop.height == 0) return {};
  const double kx = to_w / from_w;
  const double ky = to_h / from_h;
  const double left = std::floor(kx * crop.x);
  const double right = std::min<double>(to_w, std::ceil(kx * (static_cast<double>(crop.x) + crop.width)));
  const double top = std::min<double>(to_h, std::floor(ky * crop.y));
  const double bottom = std::min<double>(to_h, std::ceil(ky * (static_cast<double>(crop.y) + crop.height)));
  if (!(left < right) || !(top < bottom)) return {};
  return {static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top), static_cast<std::uint32_t>(right - left),
          static_cast<std::uint32_t>(bottom - top)};
}

}  // namespace

RuntimePreviewSize runtime_compute_scaled_preview_target_size(std::uint32_t width, std::uint32_t height,
                                                              std::int32_t max_short_side, std::uint64_t max_pixels,
                                                              std::int32_t max_long_side) {
  if (width == 0 || height == 0) return {0, 0};
  double s = 1.0;
  const double short_side = std::min(width, height);
  const double long_side = std::max(width, height);
  if (max_short_side > 0 && short_side > max_short_side) s = max_short_side / short_side;
  if (max_pixels != 0) {
    const double d = s * (s * static_cast<double>(width) * static_cast<double>(height));
    if (d > static_cast<double>(max_pixels)) s *= std::sqrt(static_cast<double>(max_pixels) / d);
  }
  if (max_long_side > 0) {
    const double e = s * long_side;
    if (e > max_long_side) s *= max_long_side / e;
  }
  return {scaled_side(s, width), scaled_side(s, height)};
}

RuntimePreviewSize runtime_compute_detail_preview_target_size(std::uint32_t width, std::uint32_t height) {
  return runtime_compute_scaled_preview_target_size(width, height, kRuntimeDetailPreviewMaxShortSide,
                                                    kRuntimeDetailPreviewMaxPixels, kRuntimeDetailPreviewMaxLongSide);
}

int runtime_thumbnail_long_side_cap_for_request(int request) {
  if (request <= 0) return 512;
  return static_cast<int>(std::clamp<long long>(4LL * request, 512, 4096));
}

RuntimePreviewSize runtime_compute_thumbnail_target_size(std::uint32_t width, std::uint32_t height,
                                                         std::int32_t request) {
  return runtime_compute_scaled_preview_target_size(width, height, request, kRuntimeThumbnailMaxPixels,
                                                    runtime_thumbnail_long_side_cap_for_request(request));
}

RuntimePreviewLinearSample runtime_compute_preview_linear_sample(std::int32_t index, std::int32_t count,
                                                                 std::uint32_t source_count) {
  RuntimePreviewLinearSample sample;
  if (index < 0 || count < 1 || source_count == 0) return sample;
  const std::int64_t n = count;
  const std::int64_t m = source_count;
  const std::int64_t i = std::min<std::int64_t>(index, n - 1);
  const std::int64_t e = (2 * i + 1) * m;
  if (e <= n) {
    sample.index1 = m > 1 ? 1 : 0;
    return sample;
  }
  std::int64_t q = (e - n) / (2 * n);
  if (q >= m - 1) {
    sample.index0 = sample.index1 = static_cast<std::uint32_t>(m - 1);
    return sample;
  }
  const std::int64_t r = (e - n) - q * 2 * n;
  std::int64_t w = (n + r * 65536) / (2 * n);
  if (w >= 65536) {
    ++q;
    w = 0;
  }
  sample.weight = static_cast<std::uint32_t>(w);
  sample.index0 = static_cast<std::uint32_t>(std::min(q, m - 1));
  sample.index1 = static_cast<std::uint32_t>(std::min(q + 1, m - 1));
  return sample;
}

void runtime_blend_preview_rgba_bilinear(const std::uint8_t* top_left, const std::uint8_t* top_right,
                                         const std::uint8_t* bottom_left, const std::uint8_t* bottom_right,
                                         std::uint32_t fx, std::uint32_t fy, std::uint8_t* out) {
  if (!top_left || !top_right || !bottom_left || !bottom_right || !out) return;
  const std::uint64_t x = std::min<std::uint32_t>(fx, 65536);
  const std::uint64_t y = std::min<std::uint32_t>(fy, 65536);
  const std::uint64_t weights[4] = {(65536 - y) * (65536 - x), (65536 - y) * x, y * (65536 - x), y * x};
  const std::uint8_t* pixels[4] = {top_left, top_right, bottom_left, bottom_right};
  std::uint64_t a = 0;
  for (int k = 0; k < 4; ++k) a += weights[k] * pixels[k][3];
  out[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (a + (1ULL << 31)) >> 32));
  if (a == 0) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  for (int c = 0; c < 3; ++c) {
    // weight x alpha x channel stays below 2^32 x 255 x 255 < 2^48.
    std::uint64_t sum = 0;
    for (int k = 0; k < 4; ++k) sum += weights[k] * pixels[k][3] * pixels[k][c];
    out[c] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (sum + a / 2) / a));
  }
}

RuntimeRgbaImage runtime_detail_preview_rgba(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                             std::uint32_t height) {
  RuntimeRgbaImage result;
  if (width == 0 || height == 0 ||
      rgba.size() != static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4) {
    result.error = "Processed detail source RGBA dimensions are invalid.";
    return result;
  }
  const auto [w, h] = runtime_compute_detail_preview_target_size(width, height);
  result.rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
  std::vector<RuntimePreviewLinearSample> columns(w);
  for (std::uint32_t x = 0; x < w; ++x) {
    columns[x] = runtime_compute_preview_linear_sample(static_cast<std::int32_t>(x), static_cast<std::int32_t>(w), width);
  }
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  for (std::uint32_t y = 0; y < h; ++y) {
    const RuntimePreviewLinearSample row =
        runtime_compute_preview_linear_sample(static_cast<std::int32_t>(y), static_cast<std::int32_t>(h), height);
    const std::uint8_t* upper = rgba.data() + row.index0 * row_bytes;
    const std::uint8_t* lower = rgba.data() + row.index1 * row_bytes;
    std::uint8_t* out = result.rgba.data() + static_cast<std::size_t>(y) * w * 4;
    for (std::uint32_t x = 0; x < w; ++x) {
      const RuntimePreviewLinearSample& c = columns[x];
      runtime_blend_preview_rgba_bilinear(upper + c.index0 * 4, upper + c.index1 * 4, lower + c.index0 * 4,
                                          lower + c.index1 * 4, c.weight, row.weight, out + x * 4);
    }
  }
  result.width = w;
  result.height = h;
  return result;
}

RuntimeAlphaDiagnostics runtime_analyze_alpha_diagnostics(const std::vector<std::uint8_t>& rgba, std::int32_t width,
                                                          std::int32_t height) {
  RuntimeAlphaDiagnostics d;
  if (width <= 0 || height <= 0 ||
      rgba.size() < static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4) {
    return d;
  }
  std::uint64_t soft = 0;
  std::uint64_t visible = 0;
  std::int32_t min_x = width, min_y = height, max_x = -1, max_y = -1;
  const std::uint8_t* p = rgba.data() + 3;
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x, p += 4) {
      const std::uint8_t a = *p;
      if (a < 255) d.has_transparency = true;
      if (a == 0) continue;
      if (a >= 15 && a <= 240) {
        d.has_soft_alpha = true;
        ++soft;
      }
      ++visible;
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
  }
  d.has_visible_content = visible != 0;
  if (visible == 0) return d;
  d.soft_alpha_percent = static_cast<float>(static_cast<double>(soft) * 100.0 / static_cast<double>(visible));
  if (min_x > 0 || min_y > 0 || max_x < width - 1 || max_y < height - 1) {
    d.content_x = min_x;
    d.content_y = min_y;
    d.content_width = max_x - min_x + 1;
    d.content_height = max_y - min_y + 1;
  }
  return d;
}

RuntimeRgbaImage runtime_crop_rgba_to_rect(std::vector<std::uint8_t> rgba, std::uint32_t width,
                                           std::uint32_t height, const SourceCropRect& crop) {
  RuntimeRgbaImage result;
  result.width = width;
  result.height = height;
  const std::uint64_t needed = static_cast<std::uint64_t>(width) * height * 4;
  const std::uint64_t right = std::min<std::uint64_t>(static_cast<std::uint64_t>(crop.x) + crop.width, width);
  const std::uint64_t bottom = std::min<std::uint64_t>(static_cast<std::uint64_t>(crop.y) + crop.height, height);
  const bool unchanged = width == 0 || height == 0 || rgba.size() < needed || crop.width == 0 || crop.height == 0 ||
                         right <= crop.x || bottom <= crop.y ||
                         (crop.x == 0 && crop.y == 0 && right == width && bottom == height);
  if (unchanged) {
    result.rgba = std::move(rgba);
    return result;
  }
  const std::uint32_t cw = static_cast<std::uint32_t>(right - crop.x);
  const std::uint32_t ch = static_cast<std::uint32_t>(bottom - crop.y);
  result.rgba.resize(static_cast<std::size_t>(cw) * ch * 4);
  for (std::uint32_t row = 0; row < ch; ++row) {
    const std::uint8_t* from = rgba.data() + ((static_cast<std::size_t>(crop.y) + row) * width + crop.x) * 4;
    std::copy(from, from + static_cast<std::size_t>(cw) * 4, result.rgba.data() + static_cast<std::size_t>(row) * cw * 4);
  }
  result.width = cw;
  result.height = ch;
  result.cropped = true;
  return result;
}

SourceCropRect runtime_scale_crop_to_source(const SourceCropRect& bitmap_crop, std::uint32_t source_width,
                                            std::uint32_t source_height, std::int32_t bitmap_width,
                                            std::int32_t bitmap_height) {
  if (bitmap_width <= 0 || bitmap_height <= 0) return {};
  return scale_crop(bitmap_crop, bitmap_width, bitmap_height, source_width, source_height);
}

SourceCropRect runtime_scale_crop_to_bitmap(const SourceCropRect& source_crop, std::uint32_t source_width,
                                            std::uint32_t source_height, std::uint32_t bitmap_width,
                                            std::uint32_t bitmap_height) {
  return scale_crop(source_crop, source_width, source_height, bitmap_width, bitmap_height);
}

SourceCropRect runtime_normalized_bitmap_crop(std::uint32_t width, std::uint32_t height, const SourceCropRect& crop) {
  if (width == 0 || height == 0) return {};
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  if (crop.width == 0 || crop.height == 0 || crop.x >= width || crop.y >= height ||
      static_cast<std::uint64_t>(crop.x) + crop.width > kMax ||
      static_cast<std::uint64_t>(crop.y) + crop.height > kMax) {
    return {0, 0, width, height};
  }
  return {crop.x, crop.y, std::min(crop.x + crop.width, width) - crop.x, std::min(crop.y + crop.height, height) - crop.y};
}

bool runtime_crop_is_smaller_than_bitmap(const SourceCropRect& crop, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || crop.width == 0 || crop.height == 0) return false;
  const SourceCropRect n = runtime_normalized_bitmap_crop(width, height, crop);
  if (n.width == 0 || n.height == 0) return false;
  return !(n == SourceCropRect{0, 0, width, height});
}

std::vector<std::uint32_t> rgba_to_bgra_premultiplied(const std::vector<std::uint8_t>& rgba, std::int32_t width,
                                                      std::int32_t height) {
  std::vector<std::uint32_t> words;
  const std::uint64_t count = static_cast<std::uint64_t>(std::max(0, width)) * std::max(0, height);
  if (count == 0 || rgba.size() < count * 4) return words;
  words.reserve(count);
  const std::uint8_t* p = rgba.data();
  for (std::uint64_t i = 0; i < count; ++i, p += 4) {
    const std::uint32_t a = p[3];
    const std::uint32_t r = (p[0] * a + 127) / 255;
    const std::uint32_t g = (p[1] * a + 127) / 255;
    const std::uint32_t b = (p[2] * a + 127) / 255;
    words.push_back(b | (g << 8) | (r << 16) | (a << 24));
  }
  return words;
}

std::vector<std::uint8_t> preview_image_to_rgba_unpremultiplied(const dtf::qtui::PreviewImage& image) {
  std::vector<std::uint8_t> rgba;
  if (!image.valid()) return rgba;
  const std::uint64_t count = static_cast<std::uint64_t>(image.width) * image.height;
  const dtf::qtui::PreviewPixels& words = image.active_pixels();
  rgba.resize(count * 4);
  std::uint8_t* out = rgba.data();
  for (std::uint64_t i = 0; i < count; ++i, out += 4) {
    const std::uint32_t word = words[i];
    const std::uint32_t a = word >> 24;
    if (a == 0) {
      out[0] = out[1] = out[2] = out[3] = 0;
      continue;
    }
    const auto channel = [a](std::uint32_t c) {
      return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (a / 2 + c * 255) / a));
    };
    out[0] = channel((word >> 16) & 0xFF);
    out[1] = channel((word >> 8) & 0xFF);
    out[2] = channel(word & 0xFF);
    out[3] = static_cast<std::uint8_t>(a);
  }
  return rgba;
}

}  // namespace dtf::gui::runtime
