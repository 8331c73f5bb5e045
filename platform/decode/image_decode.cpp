#include "platform/decode/image_decode.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "platform/decode/image_decode_codecs_internal.h"
#include "platform/decode/image_decode_limit.h"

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

void decode_into(Format format, const std::string& path, std::uint32_t max_long_side, const DecodeBudget& budget,
                 RowSink& sink) {
  switch (format) {
    case Format::jpeg: return jpeg_decode(path, max_long_side, budget, sink);
    case Format::tiff: return tiff_decode(path, budget, sink);
    case Format::webp: return webp_decode(path, budget, sink);
    case Format::bmp: return bmp_decode(path, budget, sink);
    case Format::png: return png_decode(path, budget, sink);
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

void premultiply(std::uint8_t* rgba, std::size_t pixels) {
  for (std::size_t i = 0; i < 4 * pixels; i += 4) {
    const unsigned a = rgba[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * a + 127) / 255);
  }
}

// The image as drawn into a premultiplied RGBA buffer, grown row by row as
// the codec delivers them.
class DrawnImage final : public RowSink {
 public:
  void begin(std::uint32_t width, std::uint32_t height, bool premultiplied) override {
    width_ = width;
    height_ = height;
    premultiplied_ = premultiplied;
    pixels_.clear();
    // Address space only: pages are taken as rows arrive.
    pixels_.reserve(static_cast<std::size_t>(width) * height * 4);
  }
  void row(std::uint8_t* rgba) override {
    if (!premultiplied_) premultiply(rgba, width_);
    pixels_.insert(pixels_.end(), rgba, rgba + static_cast<std::size_t>(width_) * 4);
  }
  bool complete() const { return pixels_.size() == static_cast<std::size_t>(width_) * height_ * 4; }

  std::uint32_t width_ = 0, height_ = 0;
  bool premultiplied_ = false;
  std::vector<std::uint8_t> pixels_;
};

// Box-filter weights of every output sample over the input samples it
// covers.
struct Span {
  std::uint32_t first = 0;
  std::vector<float> weights;
};

std::vector<Span> area_spans(std::uint32_t in, std::uint32_t out) {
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
}

// Area average of the premultiplied rows down to out_w × out_h, taken row
// by row as the codec delivers them: only the output and the few output
// rows an input row still adds to are held.
class ReducedImage final : public RowSink {
 public:
  ReducedImage(std::uint32_t out_w, std::uint32_t out_h) : out_w_(out_w), out_h_(out_h) {}

  void begin(std::uint32_t width, std::uint32_t height, bool premultiplied) override {
    in_w_ = width;
    in_h_ = height;
    premultiplied_ = premultiplied;
    next_in_ = next_out_ = 0;
    open_.clear();
    if (width == 0 || height == 0) return;
    xs_ = area_spans(width, out_w_);
    ys_ = area_spans(height, out_h_);
    reduced_row_.assign(static_cast<std::size_t>(out_w_) * 4, 0.0f);
    pixels_.assign(static_cast<std::size_t>(out_w_) * out_h_ * 4, 0);
  }

  void row(std::uint8_t* rgba) override {
    if (!premultiplied_) premultiply(rgba, in_w_);
    const std::uint32_t y = next_in_++;
    for (std::uint32_t ox = 0; ox < out_w_; ++ox) {
      const Span& sx = xs_[ox];
      float px[4] = {0, 0, 0, 0};
      for (std::size_t j = 0; j < sx.weights.size(); ++j) {
        const std::uint8_t* p = rgba + static_cast<std::size_t>(sx.first + j) * 4;
        for (int c = 0; c < 4; ++c) px[c] += p[c] * sx.weights[j];
      }
      for (int c = 0; c < 4; ++c) reduced_row_[ox * 4 + c] = px[c];
    }
    // Open every output row whose span starts here, add this row to each
    // open row it lies in, and close the rows it ends.
    while (next_out_ + open_.size() < out_h_ && ys_[next_out_ + open_.size()].first <= y) {
      open_.emplace_back(static_cast<std::size_t>(out_w_) * 4, 0.0f);
    }
    for (std::size_t k = 0; k < open_.size(); ++k) {
      const Span& sy = ys_[next_out_ + k];
      const std::size_t at = y - sy.first;
      if (at >= sy.weights.size()) continue;
      std::vector<float>& acc = open_[k];
      for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += reduced_row_[i] * sy.weights[at];
    }
    while (!open_.empty() && ys_[next_out_].first + ys_[next_out_].weights.size() - 1 <= y) {
      std::uint8_t* dst = pixels_.data() + static_cast<std::size_t>(next_out_) * out_w_ * 4;
      const std::vector<float>& acc = open_.front();
      for (std::size_t i = 0; i < acc.size(); ++i) {
        dst[i] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[i]), 0L, 255L));
      }
      open_.erase(open_.begin());
      ++next_out_;
    }
  }

  bool complete() const { return in_w_ != 0 && next_in_ == in_h_ && next_out_ == out_h_; }

  std::uint32_t out_w_, out_h_;
  std::uint32_t in_w_ = 0, in_h_ = 0;
  bool premultiplied_ = false;
  std::vector<Span> xs_, ys_;
  std::vector<float> reduced_row_;
  std::vector<std::vector<float>> open_;
  std::uint32_t next_in_ = 0, next_out_ = 0;
  std::vector<std::uint8_t> pixels_;
};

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

std::string with_reason(const std::string& text, const char* reason) {
  return reason && *reason ? text + " (" + reason + ")" : text;
}

// Decodes the first frame, reduced to max_long_side when that is below its
// longer side, within `limit` bytes (0: the default); `failure` is the text
// for an undecodable file.
RgbaRaster render(const std::string& path, std::uint32_t max_long_side, std::uint64_t limit,
                  const std::string& failure) {
  const Format format = open_source(path);
  Header header;
  try {
    header = read_header(format, path);
  } catch (const CodecError& e) {
    throw std::runtime_error(with_reason(kPrefix + failure + path, e.what()));
  }
  const PngImageMeta meta = meta_of(header);
  std::uint32_t out_w = header.width, out_h = header.height;
  const bool reduce = max_long_side > 0 && max_long_side < std::max(header.width, header.height);
  if (reduce) {
    // The thumbnail keeps the source's aspect with its longer side at the
    // maximum pixel size.
    const double scale = static_cast<double>(max_long_side) / std::max(header.width, header.height);
    out_w = header.width >= header.height ? max_long_side
                                          : static_cast<std::uint32_t>(std::max(1.0, std::round(header.width * scale)));
    out_h = header.height > header.width ? max_long_side
                                         : static_cast<std::uint32_t>(std::max(1.0, std::round(header.height * scale)));
  }
  DecodeBudget budget;
  budget.limit = effective_decoded_image_limit_bytes(limit);
  budget.sink_bytes = decoded_image_bytes(out_w, out_h, 4);
  if (reduce) budget.sink_bytes += decoded_image_bytes(out_w, 3, 4 * sizeof(float));
  DrawnImage drawn;
  ReducedImage reduced(out_w, out_h);
  RowSink& sink = reduce ? static_cast<RowSink&>(reduced) : drawn;
  try {
    decode_into(format, path, max_long_side, budget, sink);
  } catch (const CodecError& e) {
    throw std::runtime_error(with_reason(kPrefix + failure + path, e.what()));
  } catch (const std::bad_alloc&) {
    throw std::runtime_error(with_reason(kPrefix + failure + path, "out of memory"));
  } catch (const std::runtime_error& e) {
    // The refusals of image_decode_limit.h name the file and the claim.
    throw std::runtime_error(kPrefix + e.what());
  }
  if (reduce) {
    check_size(reduced.in_w_, reduced.in_h_);
    if (!reduced.complete()) throw std::runtime_error(with_reason(kPrefix + failure + path, "incomplete image"));
    return finish_raster(std::move(reduced.pixels_), out_w, out_h, meta.dpi_x, meta.has_alpha);
  }
  check_size(drawn.width_, drawn.height_);
  if (!drawn.complete()) throw std::runtime_error(with_reason(kPrefix + failure + path, "incomplete image"));
  return finish_raster(std::move(drawn.pixels_), drawn.width_, drawn.height_, meta.dpi_x, meta.has_alpha);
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
  } catch (const CodecError& e) {
    throw std::runtime_error(with_reason(kPrefix + "cannot probe image: " + path, e.what()));
  }
}

RgbaRaster platform_decode_image(const std::string& path, std::uint64_t max_decoded_bytes) {
  return render(path, 0, max_decoded_bytes, "cannot decode image: ");
}

RgbaRaster platform_decode_image_thumbnail(const std::string& path, std::uint32_t max_pixel_size,
                                           std::uint64_t max_decoded_bytes) {
  return render(path, max_pixel_size, max_decoded_bytes, "cannot create scaled decode: ");
}

}  // namespace dtf
