#include "runtime/preview/processed_source_result.h"

#include <algorithm>

#include "runtime/preview/preview_pixels.h"

namespace dtf::gui::runtime {

RuntimeProcessedCropAnalysisResult runtime_analyze_processed_crop_rgba(const std::vector<std::uint8_t>& rgba,
                                                                       std::uint32_t width, std::uint32_t height) {
  RuntimeProcessedCropAnalysisResult result;
  if (width == 0 || height == 0 || rgba.size() < static_cast<std::uint64_t>(width) * height * 4) {
    result.error = "Auto Crop processed pixels are not available.";
    return result;
  }
  const RuntimeAlphaDiagnostics d =
      runtime_analyze_alpha_diagnostics(rgba, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
  if (!d.has_visible_content) {
    result.error = "Auto Crop found no visible pixels after processing.";
    return result;
  }
  result.processed_width = width;
  result.processed_height = height;
  if (d.content_width > 0 && d.content_height > 0) {
    result.crop = {static_cast<std::uint32_t>(d.content_x), static_cast<std::uint32_t>(d.content_y),
                   static_cast<std::uint32_t>(d.content_width), static_cast<std::uint32_t>(d.content_height)};
  } else {
    result.crop = {0, 0, width, height};
  }
  result.ok = true;
  return result;
}

dtf::qtui::PreviewImage runtime_thumbnail_from_processed_image(const dtf::qtui::PreviewImage& image) {
  if (!image.valid()) return {};
  const auto [tw, th] = runtime_compute_thumbnail_target_size(static_cast<std::uint32_t>(image.width),
                                                              static_cast<std::uint32_t>(image.height), 512);
  if (tw < 1 || th < 1) return {};
  if (tw == static_cast<std::uint32_t>(image.width) && th == static_cast<std::uint32_t>(image.height)) return image;
  const dtf::qtui::PreviewPixels& source = image.active_pixels();
  const std::size_t words_per_row = static_cast<std::size_t>(image.stride) / 4;
  dtf::qtui::PreviewPixels pixels(static_cast<std::size_t>(tw) * th);
  std::vector<std::size_t> columns(tw);
  for (std::uint32_t tx = 0; tx < tw; ++tx) {
    columns[tx] = std::min<std::size_t>(image.width - 1,
                                        static_cast<std::size_t>((tx + 0.5) * image.width / static_cast<double>(tw)));
  }
  for (std::uint32_t ty = 0; ty < th; ++ty) {
    const std::size_t y = std::min<std::size_t>(image.height - 1,
                                                static_cast<std::size_t>((ty + 0.5) * image.height / static_cast<double>(th)));
    // A stride wider than the row is honoured, but the words must be there.
    const std::size_t row = (y * words_per_row + image.width <= source.size()) ? y * words_per_row
                                                                               : y * static_cast<std::size_t>(image.width);
    for (std::uint32_t tx = 0; tx < tw; ++tx) pixels[static_cast<std::size_t>(ty) * tw + tx] = source[row + columns[tx]];
  }
  dtf::qtui::PreviewImage thumbnail;
  thumbnail.width = static_cast<std::int32_t>(tw);
  thumbnail.height = static_cast<std::int32_t>(th);
  thumbnail.stride = static_cast<std::int32_t>(tw * 4);
  thumbnail.pixel_format = image.pixel_format;
  thumbnail.format_reserved = image.format_reserved;
  thumbnail.format_tag = image.format_tag;
  thumbnail.source_path = image.source_path;
  thumbnail.page_index = image.page_index;
  thumbnail.page_count = image.page_count;
  thumbnail.shared_pixels = std::make_shared<const dtf::qtui::PreviewPixels>(std::move(pixels));
  return thumbnail;
}

}  // namespace dtf::gui::runtime
