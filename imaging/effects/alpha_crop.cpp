#include "imaging/effects/alpha_crop.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "core/foundation/string_util.h"
#include "imaging/sources/image_decode_service.h"
#include "imaging/sources/image_loader.h"

namespace dtf {
namespace {

int first_channel(const LoadedImage& image, ChannelRole role) {
  for (const ChannelInfo& channel : image.channels) {
    if (channel.channel_role() == role) return channel.index;
  }
  return -1;
}

// Bounds of the pixels `visible` accepts; empty for none or the whole image.
template <typename Visible>
SourceCropRect bounds(std::uint32_t width, std::uint32_t height, Visible visible) {
  std::uint32_t x0 = width;
  std::uint32_t y0 = height;
  std::uint32_t x1 = 0;
  std::uint32_t y1 = 0;
  bool any = false;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      if (!visible(std::size_t{y} * width + x)) continue;
      any = true;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  if (!any || (x0 == 0 && y0 == 0 && x1 == width - 1 && y1 == height - 1)) return {};
  return SourceCropRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

}  // namespace

SourceCropRect analyze_source_alpha_crop(const LoadedImage& image) {
  const std::uint32_t channels = image.bytes_per_pixel;
  if (image.width == 0 || image.height == 0 || channels == 0) return {};
  const std::size_t pixels = std::size_t{image.width} * image.height;
  const int alpha = first_channel(image, ChannelRole::alpha);
  const int white = first_channel(image, ChannelRole::white);
  const bool cmyk_white = image.kind == static_cast<std::uint8_t>(SourceKind::tiff) && image.is_cmyk &&
                          ((channels == 6 && ((alpha == 5 && white == 4) || (alpha == 4 && white == 5))) ||
                           (channels == 5 && white == 4 && alpha < 0));
  const bool whole = image.pixels.size() >= pixels * channels;
  if (cmyk_white && !whole) throw std::runtime_error("TIFF auto crop: incomplete CMYK and White samples");
  const std::uint8_t* px = image.pixels.data();
  if (image.has_alpha && alpha >= 0 && static_cast<std::uint32_t>(alpha) < channels && whole) {
    return bounds(image.width, image.height, [&](std::size_t i) { return px[i * channels + alpha] != 0; });
  }
  if (image.white_coverage.size() < pixels) return {};
  const std::uint8_t* coverage = image.white_coverage.data();
  return bounds(image.width, image.height, [&](std::size_t i) {
    if (coverage[i] != 0) return true;
    if (!cmyk_white) return false;
    const std::uint8_t* p = px + i * channels;
    return (p[0] | p[1] | p[2] | p[3]) != 0;
  });
}

SourceCropRect analyze_source_alpha_crop_file(const ImageSourceRef& ref) {
  const std::string ext = lower_ascii(std::filesystem::path(ref.path).extension().string());
  if (ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".bmp" || ext == ".webp") {
    return default_image_decode_service().analyze_alpha_crop(ref.path);
  }
  return analyze_source_alpha_crop(ImageLoader::load(ref));
}

SourceCropRect analyze_source_alpha_crop_file(const std::string& path) {
  return analyze_source_alpha_crop_file(ImageSourceRef{path, 0});
}

}  // namespace dtf
