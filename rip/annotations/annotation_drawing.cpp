// Drawing sheet annotation labels into compositor strips: logo, text and
// Data Matrix symbol in the label colour, at the label box's pixel geometry
// on the compositor grid; the cache of rendered text; one-label local strips
// for the print-locked pipeline.

#include <cmath>
#include <stdexcept>

#include "imaging/colour/icc_converter.h"
#include "rip/compositor/compositor_internal.h"
#include "rip/compositor/strip_compositor.h"

namespace dtf {
namespace {

constexpr std::size_t kTextCacheEntries = 64;
constexpr std::uint64_t kTextCacheBytes = 16777216;  // 16 MiB
constexpr double kSymbolGapIn = 0.19685039;          // 5 mm between text and symbol

// Pixels of a length on the grid: at least 1.
std::int64_t px(double inches, double dpi) {
  const double v = std::ceil(inches * dpi - 0.0001);
  return v > 0.0 ? static_cast<std::int64_t>(std::min(v, 4294967295.0)) : 1;
}

std::int64_t position(double inches, double dpi) { return std::llround(inches * dpi); }

bool valid_symbol(const SheetAnnotationLabel& label) {
  const std::uint32_t n = label.data_matrix_size_modules;
  return n >= 10 && n <= 144 && label.data_matrix_modules.size() == static_cast<std::size_t>(n) * n;
}

[[noreturn]] void symbol_failure(const char* message) { throw std::runtime_error(message); }

bool plane_is(const StripBuffer& strip, std::size_t plane, OutputChannelAssignment ink) {
  if (strip.assignments.empty()) {
    const auto v = static_cast<std::size_t>(ink);
    return v <= 4 && plane == v;
  }
  return plane < strip.assignments.size() && strip.assignments[plane] == ink;
}

}  // namespace

void write_annotation_color_pixel(StripBuffer& strip, std::int64_t x, std::int64_t y, std::uint8_t r, std::uint8_t g,
                                  std::uint8_t b, std::uint8_t c, std::uint8_t m, std::uint8_t yy, std::uint8_t k,
                                  std::uint8_t a) {
  if (x < 0 || a == 0 || x >= strip.width || y < strip.y || y - strip.y >= strip.height) return;
  const auto p = static_cast<std::size_t>(x + static_cast<std::int64_t>(strip.width) * (y - strip.y));
  const std::uint32_t o = p < strip.alpha.size() ? strip.alpha[p] : 0;
  if (p * 3 + 2 < strip.srgb.size()) {
    // Label over what is already drawn, in premultiplied terms.
    const std::uint32_t t = o * (255u - a);
    const std::uint32_t u = a * 255u;
    const std::uint32_t v = t + u;
    const std::uint8_t fresh[3] = {r, g, b};
    for (int ch = 0; ch < 3; ++ch) {
      std::uint8_t& old = strip.srgb[p * 3 + static_cast<std::size_t>(ch)];
      old = static_cast<std::uint8_t>(v == 0 ? 0 : (v / 2 + u * fresh[ch] + t * old) / v);
    }
    if (p < strip.alpha.size()) strip.alpha[p] = static_cast<std::uint8_t>((v + 127) / 255);
  } else if (p < strip.alpha.size()) {
    strip.alpha[p] = static_cast<std::uint8_t>(std::max<std::uint32_t>(o, a));
  }
  // Labels never lighten ink already present.
  const std::uint8_t inks[4] = {c, m, yy, k};
  for (std::size_t l = 0; l < strip.planes.size(); ++l) {
    if (p >= strip.planes[l].size()) continue;
    std::uint32_t value;
    if (plane_is(strip, l, OutputChannelAssignment::W)) {
      value = a;
    } else {
      int ink = -1;
      for (int i = 0; i < 4; ++i) {
        if (plane_is(strip, l, static_cast<OutputChannelAssignment>(i))) ink = i;
      }
      if (ink < 0) continue;
      value = (static_cast<std::uint32_t>(inks[ink]) * a + 127) / 255;
    }
    std::uint8_t& current = strip.planes[l][p];
    current = static_cast<std::uint8_t>(std::max<std::uint32_t>(current, value));
  }
}

std::vector<SheetAnnotationLabel> StripCompositor::annotation_labels() const {
  return build_sheet_annotation_labels(sheet_, config_.annotations, config_.sheet_width_in, config_.source_dpi);
}

void StripCompositor::draw_sheet_annotations(StripBuffer& strip) const {
  draw_annotation_labels(strip, annotation_labels(), 0, 0);
}

void StripCompositor::draw_annotation_labels(StripBuffer& strip, const std::vector<SheetAnnotationLabel>& labels,
                                             std::int64_t origin_x, std::int64_t origin_y) const {
  if (strip.width == 0 || strip.height == 0 || config_.source_dpi == 0 || labels.empty()) return;
  for (const SheetAnnotationLabel& label : labels) draw_label(strip, label, origin_x, origin_y);
}

void StripCompositor::draw_label(StripBuffer& strip, const SheetAnnotationLabel& label, std::int64_t origin_x,
                                 std::int64_t origin_y) const {
  const double d = config_.source_dpi;
  const std::int64_t wpx = px(label.width_in, d);
  const std::int64_t hpx = px(label.height_in, d);
  const std::int64_t X = position(label.x_in, d) - origin_x;
  const std::int64_t Y = position(label.y_in, d) - origin_y;
  const std::int64_t strip_first = strip.y;
  const std::int64_t strip_end = strip_first + strip.height;
  const std::uint8_t R = static_cast<std::uint8_t>(label.color_rgb >> 16);
  const std::uint8_t G8 = static_cast<std::uint8_t>(label.color_rgb >> 8);
  const std::uint8_t B = static_cast<std::uint8_t>(label.color_rgb);
  std::uint8_t ink[4];
  const std::uint8_t rgb[3] = {R, G8, B};
  IccConverter::fallback_rgb_to_cmyk(rgb, ink, 1);  // text and symbol are never colour-managed

  std::int64_t T = 0;
  if (label.has_logo && !label.logo_path.empty()) {
    const ImageSourceRef ref{label.logo_path, 0};
    std::shared_ptr<const LoadedImage> image;
    try {
      image = get_or_load_image(ref, make_source_cache_key(ref, false), false);
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("Sheet annotation logo rendering failed: ") + e.what());
    }
    if (!image || image->width == 0 || image->height == 0 || image->bytes_per_pixel == 0 || image->pixels.empty()) {
      throw std::runtime_error("Sheet annotation logo rendering failed: empty logo image");
    }
    const IccSettings icc = icc_settings();
    const bool managed = icc.enabled && !icc.output_profile.empty();
    const std::uint32_t bpp = image->bytes_per_pixel;
    const bool rgb_image = (image->is_rgb || !image->is_cmyk) && bpp >= 3;
    const std::shared_ptr<const PngDeviceColour> declared = declared_png_colour(icc, label.logo_path);
    std::uint32_t out_channels = 4;
    if (rgb_image && managed) {
      std::string error;
      if (!ensure_rgb_icc_converter(nullptr, &error)) {
        throw_icc_fail_closed("RGB->CMYK ICC conversion failed for sheet logo: " + error);
      }
      out_channels = rgb_icc_output_channels(nullptr);
    }
    const std::int64_t logo_box_h =
        std::max<std::int64_t>(std::min(px(std::max(label.logo_height_in, 0.01f), d), hpx), 1);
    const auto fit = sheet_annotation_fit_logo_box(static_cast<float>(image->width), static_cast<float>(image->height),
                                                   static_cast<float>(wpx), static_cast<float>(logo_box_h));
    const std::int64_t lw = std::clamp<std::int64_t>(std::llround(fit.first), 1, wpx);
    const std::int64_t lh = std::clamp<std::int64_t>(std::llround(fit.second), 1, hpx);
    const std::int64_t top = Y + std::max<std::int64_t>((hpx - lh) / 2, 0);
    const int alpha = channel_index_of(image->channels, ChannelRole::alpha);
    const bool has_alpha = image->has_alpha && alpha >= 0 && static_cast<std::uint32_t>(alpha) < bpp;
    const int inks[4] = {
        channel_index_of(image->channels, ChannelRole::cyan), channel_index_of(image->channels, ChannelRole::magenta),
        channel_index_of(image->channels, ChannelRole::yellow), channel_index_of(image->channels, ChannelRole::black)};
    const bool cmyk_image = std::all_of(std::begin(inks), std::end(inks),
                                        [&](int i) { return i >= 0 && static_cast<std::uint32_t>(i) < bpp; });
    const bool png16 = bpp == 8 && image->kind == 2;
    const std::int64_t x_begin = std::max<std::int64_t>(0, -X);
    const std::int64_t x_end = std::min<std::int64_t>(lw, static_cast<std::int64_t>(strip.width) - X);
    std::vector<std::uint8_t> row_rgb, row_out;
    std::vector<std::uint16_t> row_rgb16;
    for (std::int64_t ly = std::max<std::int64_t>(0, strip_first - top); ly < lh && top + ly < strip_end; ++ly) {
      if (x_begin >= x_end) break;
      const auto sy = static_cast<std::uint64_t>(std::min<std::int64_t>(ly * image->height / lh, image->height - 1));
      auto source_pixel = [&](std::int64_t lx) {
        const auto sx = static_cast<std::uint64_t>(std::min<std::int64_t>(lx * image->width / lw, image->width - 1));
        return image->pixels.data() + (sy * image->width + sx) * bpp;
      };
      const auto count = static_cast<std::size_t>(x_end - x_begin);
      if (rgb_image) {
        // One conversion per logo row; every pixel converts independently.
        row_rgb.resize(count * 3);
        row_out.resize(count * std::max<std::uint32_t>(4, out_channels));
        if (png16) row_rgb16.resize(count * 3);
        for (std::size_t i = 0; i < count; ++i) {
          const std::uint8_t* src = source_pixel(x_begin + static_cast<std::int64_t>(i));
          for (int ch = 0; ch < 3; ++ch) {
            row_rgb[i * 3 + static_cast<std::size_t>(ch)] = src[ch];
            if (png16)
              row_rgb16[i * 3 + static_cast<std::size_t>(ch)] = static_cast<std::uint16_t>(src[ch] * 256 + src[4 + ch]);
          }
        }
        if (managed) {
          if (!convert_rgb_to_cmyk_icc(nullptr, row_rgb.data(), row_out.data(), static_cast<std::uint32_t>(count),
                                       png16 ? row_rgb16.data() : nullptr, declared)) {
            throw_icc_fail_closed("RGB->CMYK ICC conversion failed for sheet logo");
          }
        } else {
          IccConverter::fallback_rgb_to_cmyk(row_rgb.data(), row_out.data(), static_cast<std::uint32_t>(count));
        }
      }
      const std::size_t stride = std::max<std::uint32_t>(4, out_channels);
      for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t lx = x_begin + static_cast<std::int64_t>(i);
        const std::uint8_t* src = source_pixel(lx);
        const std::uint8_t a = has_alpha ? src[alpha] : 255;
        if (a == 0) continue;
        std::uint8_t pr, pg, pb, c, m, yv, k;
        if (rgb_image) {
          pr = src[0], pg = src[1], pb = src[2];
          const std::uint8_t* o = &row_out[i * stride];
          c = o[0], m = o[1], yv = o[2], k = o[3];
        } else if (cmyk_image) {
          c = src[inks[0]], m = src[inks[1]], yv = src[inks[2]], k = src[inks[3]];
          const std::uint32_t inv_k = 255u - k;
          pr = static_cast<std::uint8_t>(((255u - c) * inv_k + 127) / 255);
          pg = static_cast<std::uint8_t>(((255u - m) * inv_k + 127) / 255);
          pb = static_cast<std::uint8_t>(((255u - yv) * inv_k + 127) / 255);
        } else {
          pr = pg = pb = src[0];
          c = m = yv = 0;
          k = static_cast<std::uint8_t>(255 - src[0]);
        }
        write_annotation_color_pixel(strip, X + lx, top + ly, pr, pg, pb, c, m, yv, k, a);
      }
    }
    T = std::min(lw + px(std::max(0.5 * label.font_height_in, 0.01), d), wpx);
  }

  const bool symbol = valid_symbol(label);
  const std::int64_t P = symbol ? px(std::max(label.font_height_in, 0.01f), d) : 0;
  const std::int64_t G = symbol ? px(kSymbolGapIn, d) : 0;
  if (symbol && !(P < wpx - T && G < wpx - (T + P))) {
    symbol_failure("Data Matrix ECC200 and the human-readable label do not fit in the available label width");
  }
  const std::int64_t available = wpx - (T + P + G);
  std::int64_t text_width = 0;
  if (available <= 0 || label.text.empty()) {
    if (symbol) symbol_failure("Data Matrix ECC200 requires a visible human-readable label");
    return;
  }
  const auto text_size =
      static_cast<std::uint32_t>(std::max<std::int64_t>(px(std::max(label.font_height_in, 0.01f), d), 5));
  const auto raster =
      annotation_text_raster(label, text_size, static_cast<std::uint32_t>(available), static_cast<std::uint32_t>(hpx));
  if (raster && !raster->alpha.empty()) {
    text_width = raster->width;
    const std::int64_t tx = X + T;
    const std::int64_t ty = Y + std::max<std::int64_t>((hpx - static_cast<std::int64_t>(raster->height)) / 2, 0);
    const std::int64_t row_begin = std::max<std::int64_t>(0, strip_first - ty);
    const std::int64_t row_end = std::min<std::int64_t>(raster->height, strip_end - ty);
    for (std::int64_t r = row_begin; r < row_end; ++r) {
      const std::uint8_t* coverage = raster->alpha.data() + static_cast<std::size_t>(r) * raster->width;
      for (std::uint32_t c = 0; c < raster->width; ++c) {
        if (coverage[c] != 0)
          write_annotation_color_pixel(strip, tx + c, ty + r, R, G8, B, ink[0], ink[1], ink[2], ink[3], coverage[c]);
      }
    }
  }
  if (!symbol) return;
  if (text_width == 0) symbol_failure("Data Matrix ECC200 requires a visible human-readable label");
  const std::int64_t n = label.data_matrix_size_modules;
  const std::int64_t Q = n + 2;  // one quiet-zone module on each side
  if (P < Q)
    symbol_failure("Data Matrix ECC200 label height is too small for its content at the selected RIP resolution");
  const std::int64_t sx = X + T + text_width + G;
  const std::int64_t sy = Y + std::max<std::int64_t>((hpx - P) / 2, 0);
  // White background: the quiet zone and light modules must read as light
  // on any film, so they get white ink and a white preview.
  const int white_plane = strip_white_plane_index(strip);
  for (std::int64_t y = std::max(sy, strip_first); y < std::min(sy + P, strip_end); ++y) {
    for (std::int64_t x = std::max<std::int64_t>(sx, 0); x < std::min<std::int64_t>(sx + P, strip.width); ++x) {
      const auto p = static_cast<std::size_t>(x + static_cast<std::int64_t>(strip.width) * (y - strip_first));
      if (p * 3 + 2 < strip.srgb.size()) strip.srgb[p * 3] = strip.srgb[p * 3 + 1] = strip.srgb[p * 3 + 2] = 255;
      if (p < strip.alpha.size()) strip.alpha[p] = 255;
      for (std::size_t l = 0; l < strip.planes.size(); ++l) {
        if ((static_cast<int>(l) == white_plane || plane_is(strip, l, OutputChannelAssignment::W)) &&
            p < strip.planes[l].size()) {
          strip.planes[l][p] = 255;
        }
      }
    }
  }
  for (std::int64_t r = 0; r < n; ++r) {
    const std::int64_t y0 = sy + (r + 1) * P / Q;
    const std::int64_t y1 = sy + (r + 2) * P / Q;
    if (y1 <= strip_first || y0 >= strip_end) continue;
    for (std::int64_t c = 0; c < n; ++c) {
      if (label.data_matrix_modules[static_cast<std::size_t>(r * n + c)] == 0) continue;
      const std::int64_t x0 = sx + (c + 1) * P / Q;
      const std::int64_t x1 = sx + (c + 2) * P / Q;
      for (std::int64_t y = y0; y < y1; ++y) {
        for (std::int64_t x = x0; x < x1; ++x)
          write_annotation_color_pixel(strip, x, y, R, G8, B, ink[0], ink[1], ink[2], ink[3], 255);
      }
    }
  }
}

std::shared_ptr<const AnnotationTextRaster> StripCompositor::annotation_text_raster(const SheetAnnotationLabel& label,
                                                                                    std::uint32_t text_size_px,
                                                                                    std::uint32_t available_width_px,
                                                                                    std::uint32_t box_height_px) const {
  TextKey key{label.text,    label.font_family, text_size_px, available_width_px,
              box_height_px, label.bold,        label.italic, label.underline};
  // Rendering runs under the lock: the same text of the many strips a label
  // crosses is rendered once.
  std::lock_guard<std::mutex> lock(annotation_text_mutex_);
  if (auto it = annotation_text_cache_.find(key); it != annotation_text_cache_.end()) {
    add_profile_count(&StripCompositorProfileStats::annotation_text_hits, 1);
    return it->second;
  }
  auto raster = std::make_shared<const AnnotationTextRaster>(
      rasterize_annotation_text_alpha(label.text, label.font_family, text_size_px, available_width_px, box_height_px,
                                      label.bold, label.italic, label.underline, false));
  add_profile_count(&StripCompositorProfileStats::annotation_text_builds, 1);
  const std::uint64_t bytes = raster->alpha.size();
  if (bytes <= kTextCacheBytes) {
    // The smallest key goes first; the bounds matter, not recency.
    while (!annotation_text_cache_.empty() &&
           (annotation_text_cache_.size() >= kTextCacheEntries || annotation_text_bytes_ + bytes > kTextCacheBytes)) {
      auto first = annotation_text_cache_.begin();
      annotation_text_bytes_ -= std::min<std::uint64_t>(annotation_text_bytes_, first->second->alpha.size());
      annotation_text_cache_.erase(first);
    }
    annotation_text_cache_.emplace(std::move(key), raster);
    annotation_text_bytes_ += bytes;
  }
  return raster;
}

LocalPlacementGeometry StripCompositor::local_annotation_geometry(const SheetAnnotationLabel& label,
                                                                  std::uint32_t margin) const {
  PlacedItem box;
  box.width_in = label.width_in;
  box.height_in = label.height_in;
  return local_placement_geometry(box, margin);
}

LocalStripResult StripCompositor::compose_local_annotation_strip(const SheetAnnotationLabel& label,
                                                                 std::uint32_t margin, std::uint32_t y,
                                                                 std::uint32_t rows) const {
  const LocalPlacementGeometry g = local_annotation_geometry(label, margin);
  if (rows == 0 || y >= g.local_height || g.local_height - y < rows) {
    throw std::invalid_argument("StripCompositor: local annotation strip bounds are invalid");
  }
  LocalStripResult result{make_strip(g.local_width, y, rows), g.local_width, g.local_height, margin};
  const double d = config_.source_dpi;
  draw_annotation_labels(result.strip, {label}, position(label.x_in, d) - margin, position(label.y_in, d) - margin);
  apply_white_underbase(result.strip);
  return result;
}

}  // namespace dtf
