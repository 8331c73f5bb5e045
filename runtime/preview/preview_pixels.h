#pragma once

// Size rules, resampling, crops and pixel conversions every preview path
// shares. Pure functions: no state, no locks, any thread.
//
// Straight RGBA buffers are bytes R, G, B, A per pixel, alpha not
// premultiplied, rows tightly packed. Preview words are premultiplied BGRA
// as the preview model describes them.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/types/source_crop_rect.h"
#include "runtime/contract/preview_model.h"

namespace dtf::gui::runtime {

struct RuntimeRgbaImage {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool cropped = false;
  std::string error;  // non-empty: failed, the other fields mean nothing
  float dpi_x = 0.0f;  // set by the export path only
  float dpi_y = 0.0f;
};

// Blend index1 with weight/65536, index0 with the rest.
struct RuntimePreviewLinearSample {
  std::uint32_t index0 = 0;
  std::uint32_t index1 = 0;
  std::uint32_t weight = 0;
};

struct RuntimeAlphaDiagnostics {
  bool has_transparency = false;
  bool has_soft_alpha = false;
  bool has_visible_content = false;
  float soft_alpha_percent = 0.0f;
  std::int32_t content_x = 0;
  std::int32_t content_y = 0;
  std::int32_t content_width = 0;
  std::int32_t content_height = 0;
};

// (width, height); (0, 0) means no preview is possible.
using RuntimePreviewSize = std::pair<std::uint32_t, std::uint32_t>;

// The detail limits; the detail preview cache key carries them, so changing
// one invalidates cached detail previews.
inline constexpr std::int32_t kRuntimeDetailPreviewMaxShortSide = 2048;
inline constexpr std::uint64_t kRuntimeDetailPreviewMaxPixels = 16000000;
inline constexpr std::int32_t kRuntimeDetailPreviewMaxLongSide = 8192;
inline constexpr std::uint64_t kRuntimeThumbnailMaxPixels = 2000000;

// Limits of 0 (or less) are absent. Only ever shrinks.
RuntimePreviewSize runtime_compute_scaled_preview_target_size(std::uint32_t width, std::uint32_t height,
                                                              std::int32_t max_short_side, std::uint64_t max_pixels,
                                                              std::int32_t max_long_side);
RuntimePreviewSize runtime_compute_detail_preview_target_size(std::uint32_t width, std::uint32_t height);
// 512 for a request of 0 or less; else 4 x the request within 512..4096.
int runtime_thumbnail_long_side_cap_for_request(int request);
RuntimePreviewSize runtime_compute_thumbnail_target_size(std::uint32_t width, std::uint32_t height,
                                                         std::int32_t request);

// Centre-aligned: output i of n covers source position (i + 0.5) m / n - 0.5.
RuntimePreviewLinearSample runtime_compute_preview_linear_sample(std::int32_t index, std::int32_t count,
                                                                 std::uint32_t source_count);
// Colours are averaged with alpha as extra weight so transparent neighbours
// add no colour (no dark fringes). Writes nothing when a pointer is null.
void runtime_blend_preview_rgba_bilinear(const std::uint8_t* top_left, const std::uint8_t* top_right,
                                         const std::uint8_t* bottom_left, const std::uint8_t* bottom_right,
                                         std::uint32_t fx, std::uint32_t fy, std::uint8_t* out);
RuntimeRgbaImage runtime_detail_preview_rgba(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                             std::uint32_t height);
RuntimeAlphaDiagnostics runtime_analyze_alpha_diagnostics(const std::vector<std::uint8_t>& rgba, std::int32_t width,
                                                          std::int32_t height);
RuntimeRgbaImage runtime_crop_rgba_to_rect(std::vector<std::uint8_t> rgba, std::uint32_t width,
                                           std::uint32_t height, const SourceCropRect& crop);

// Scaled rectangles are widened (floor/ceil) to cover all of the given one.
SourceCropRect runtime_scale_crop_to_source(const SourceCropRect& bitmap_crop, std::uint32_t source_width,
                                            std::uint32_t source_height, std::int32_t bitmap_width,
                                            std::int32_t bitmap_height);
SourceCropRect runtime_scale_crop_to_bitmap(const SourceCropRect& source_crop, std::uint32_t source_width,
                                            std::uint32_t source_height, std::uint32_t bitmap_width,
                                            std::uint32_t bitmap_height);
SourceCropRect runtime_normalized_bitmap_crop(std::uint32_t width, std::uint32_t height, const SourceCropRect& crop);
bool runtime_crop_is_smaller_than_bitmap(const SourceCropRect& crop, std::uint32_t width, std::uint32_t height);

std::vector<std::uint32_t> rgba_to_bgra_premultiplied(const std::vector<std::uint8_t>& rgba, std::int32_t width,
                                                      std::int32_t height);
// Empty for an image that is not valid.
std::vector<std::uint8_t> preview_image_to_rgba_unpremultiplied(const dtf::qtui::PreviewImage& image);

}  // namespace dtf::gui::runtime
