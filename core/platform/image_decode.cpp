#include "core/platform/image_decode.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "core/platform/image_decode_codecs.h"

namespace dtf {
namespace {

using namespace image_codecs;

constexpr double kDefaultDpi = 96.0;
constexpr double kMaxDpi = 100000.0;
constexpr std::uint64_t kPixelLimit = 1ULL << 62;

const std::string kPrefix = "ImageDecodeServiceMac: ";

// The file must exist and be of a format we decode.
Format open_source(const std::string& path) {
  if (path.empty()) throw std::runtime_error(kPrefix + "empty path");
  const Format format = sniff_format(path);
  if (format == Format::unknown) throw std::runtime_error(kPrefix + "cannot open image: " + path);
  return format;
}

Header read_header(Format format, const std::string& path) {
  switch (format) {
    case Format::jpeg: return jpeg_header(path);
    case Format::tiff: return tiff_header(path);
    case Format::webp: return webp_header(path);
    case Format::bmp: return bmp_header(path);
    case Format::png: return png_header(path);
    default: throw CodecError("unknown format");
  }
}

Frame decode_frame(Format format, const std::string& path, std::uint32_t max_long_side) {
  switch (format) {
    case Format::jpeg: return jpeg_decode(path, max_long_side);
    case Format::tiff: return tiff_decode(path);
    case Format::webp: return webp_decode(path);
    case Format::bmp: return bmp_decode(path);
    case Format::png: return png_decode(path);
    default: throw CodecError("unknown format");
  }
}

PngImageMeta meta_of(const Header& header) {
  PngImageMeta meta;
  meta.width = header.width;
  meta.height = header.height;
  meta.has_alpha = header.alpha;
  meta.interlaced = false;
  meta.bit_depth = 0;
  double x = header.resolution.has_x && std::isfinite(header.resolution.x) ? header.resolution.x : kDefaultDpi;
  double y = header.resolution.has_y && std::isfinite(header.resolution.y) ? header.resolution.y : x;
  meta.dpi_x = x > 0.0 && x <= kMaxDpi ? static_cast<float>(x) : static_cast<float>(kDefaultDpi);
  meta.dpi_y = y > 0.0 && y <= kMaxDpi ? static_cast<float>(y) : static_cast<float>(kDefaultDpi);
  return meta;
}

void premultiply(std::vector<std::uint8_t>& rgba) {
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * a + 127) / 255);
  }
}

// Area average of premultiplied RGBA down to out_w × out_h.
std::vector<std::uint8_t> area_resample(const std::vector<std::uint8_t>& src, std::uint32_t w, std::uint32_t h,
                                        std::uint32_t out_w, std::uint32_t out_h) {
  struct Span {
    std::uint32_t first = 0;
    std::vector<float> weights;
  };
  auto spans = [](std::uint32_t in, std::uint32_t out) {
    std::vector<Span> result(out);
    const double scale = static_cast<double>(in) / out;
    for (std::uint32_t o = 0; o < out; ++o) {
      const double a = o * scale, b = (o + 1) * scale;
      Span& s = result[o];
      s.first = static_cast<std::uint32_t>(a);
      const auto last = std::min<std::uint32_t>(in - 1, static_cast<std::uint32_t>(std::ceil(b)) - 1);
      for (std::uint32_t i = s.first; i <= last; ++i) {
        const double cover = std::min<double>(b, i + 1) - std::max<double>(a, i);
        s.weights.push_back(static_cast<float>(cover / scale));
      }
    }
    return result;
  };
  const std::vector<Span> xs = spans(w, out_w), ys = spans(h, out_h);
  std::vector<float> row(static_cast<std::size_t>(out_w) * 4);
  std::vector<float> acc(static_cast<std::size_t>(out_w) * 4);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(out_w) * out_h * 4);
  for (std::uint32_t oy = 0; oy < out_h; ++oy) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const Span& sy = ys[oy];
    for (std::size_t k = 0; k < sy.weights.size(); ++k) {
      const std::uint8_t* in = src.data() + static_cast<std::size_t>(sy.first + k) * w * 4;
      for (std::uint32_t ox = 0; ox < out_w; ++ox) {
        const Span& sx = xs[ox];
        float px[4] = {0, 0, 0, 0};
        for (std::size_t j = 0; j < sx.weights.size(); ++j) {
          const std::uint8_t* p = in + static_cast<std::size_t>(sx.first + j) * 4;
          for (int c = 0; c < 4; ++c) px[c] += p[c] * sx.weights[j];
        }
        for (int c = 0; c < 4; ++c) acc[ox * 4 + c] += px[c] * sy.weights[k];
      }
    }
    std::uint8_t* dst = out.data() + static_cast<std::size_t>(oy) * out_w * 4;
    for (std::size_t i = 0; i < acc.size(); ++i) {
      dst[i] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[i]), 0L, 255L));
    }
  }
  return out;
}

// The drawn (premultiplied) buffer back to straight alpha, as a bitmap
// context read-back does: alpha 0 keeps the drawn zeros.
RgbaRaster finish_raster(std::vector<std::uint8_t>&& drawn, std::uint32_t w, std::uint32_t h, float dpi,
                         bool declared_alpha) {
  RgbaRaster raster;
  raster.width = w;
  raster.height = h;
  raster.dpi = dpi;
  raster.has_alpha = declared_alpha;
  for (std::size_t i = 0; i < drawn.size(); i += 4) {
    const unsigned a = drawn[i + 3];
    if (a == 255) continue;
    raster.has_alpha = true;
    if (a == 0) continue;
    for (int c = 0; c < 3; ++c) {
      drawn[i + c] = static_cast<std::uint8_t>(std::min(255u, (drawn[i + c] * 255u + a / 2) / a));
    }
  }
  raster.pixels = std::move(drawn);
  return raster;
}

void check_size(std::uint32_t w, std::uint32_t h) {
  if (w == 0 || h == 0) throw std::runtime_error(kPrefix + "decoded image is empty");
  if (static_cast<std::uint64_t>(w) * h >= kPixelLimit) throw std::overflow_error(kPrefix + "decoded image is too large");
}

// Decodes the first frame, reduced to max_long_side when that is below its
// longer side; `failure` is the text for an undecodable file.
RgbaRaster render(const std::string& path, std::uint32_t max_long_side, const std::string& failure) {
  const Format format = open_source(path);
  Header header;
  Frame frame;
  try {
    header = read_header(format, path);
    frame = decode_frame(format, path, max_long_side);
  } catch (const CodecError&) {
    throw std::runtime_error(kPrefix + failure + path);
  } catch (const std::bad_alloc&) {
    throw std::runtime_error(kPrefix + failure + path);
  }
  const std::uint32_t w = frame.header.width, h = frame.header.height;
  check_size(w, h);
  const PngImageMeta meta = meta_of(header);
  if (!frame.premultiplied) premultiply(frame.rgba);
  std::uint32_t out_w = w, out_h = h;
  if (max_long_side > 0 && max_long_side < std::max(header.width, header.height)) {
    // The thumbnail keeps the source's aspect with its longer side at the
    // maximum pixel size.
    const double scale = static_cast<double>(max_long_side) / std::max(header.width, header.height);
    out_w = header.width >= header.height ? max_long_side
                                          : static_cast<std::uint32_t>(std::max(1.0, std::round(header.width * scale)));
    out_h = header.height > header.width ? max_long_side
                                         : static_cast<std::uint32_t>(std::max(1.0, std::round(header.height * scale)));
  }
  if (out_w != w || out_h != h) frame.rgba = area_resample(frame.rgba, w, h, out_w, out_h);
  return finish_raster(std::move(frame.rgba), out_w, out_h, meta.dpi_x, meta.has_alpha);
}

}  // namespace

SourceCropRect find_alpha_crop(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba) {
  std::uint32_t min_x = width, min_y = height, max_x = 0, max_y = 0;
  bool any = false;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = rgba + static_cast<std::size_t>(y) * width * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      if (row[4 * x + 3] == 0) continue;
      any = true;
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
  }
  if (!any) return {};
  SourceCropRect rect{min_x, min_y, max_x - min_x + 1, max_y - min_y + 1};
  if (rect.x == 0 && rect.y == 0 && rect.width == width && rect.height == height) return {};
  return rect;
}

PngImageMeta platform_probe_image(const std::string& path) {
  const Format format = open_source(path);
  try {
    return meta_of(read_header(format, path));
  } catch (const CodecError&) {
    throw std::runtime_error(kPrefix + "cannot probe image: " + path);
  }
}

RgbaRaster platform_decode_image(const std::string& path) { return render(path, 0, "cannot decode image: "); }

RgbaRaster platform_decode_image_thumbnail(const std::string& path, std::uint32_t max_pixel_size) {
  return render(path, max_pixel_size, "cannot create scaled decode: ");
}

}  // namespace dtf
