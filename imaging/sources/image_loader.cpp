#include "imaging/sources/image_loader.h"

#include <stdexcept>

#include "core/foundation/logger.h"
#include "core/foundation/source_identity.h"
#include "imaging/formats/pdf/pdf_render_service.h"
#include "imaging/formats/pdf/pdf_spot_white.h"
#include "imaging/formats/png/png_io.h"
#include "imaging/formats/psd/psd_reader.h"
#include "imaging/formats/tiff/tiff_reader.h"
#include "imaging/sources/channel_layout.h"
#include "imaging/sources/checked_size.h"
#include "imaging/sources/image_decode_service.h"
#include "imaging/sources/image_input_formats_internal.h"
#include "imaging/sources/raster_sources.h"
#include "platform/decode/image_decode_limit.h"

namespace dtf {
namespace {

std::uint64_t checked_mul_size(std::uint64_t a, std::uint64_t b, const char* quantity) {
  std::uint64_t product = 0;
  if (!checked_mul_u64(a, b, product)) throw std::runtime_error(std::string("ImageLoader: ") + quantity + " size overflow");
  return product;
}

LoadedImage described(const std::string& path, SourceKind kind) {
  LoadedImage image;
  image.path = path;
  image.normalized_path = ImageLoader::normalize_path(path);
  image.file_name = ImageLoader::file_name_from_path(path);
  image.safe_name = ImageLoader::make_safe_name(image.file_name);
  image.kind = static_cast<std::uint8_t>(kind);
  return image;
}

// The reader's own text after the file's name, for every reader failure.
template <typename F>
auto wrapped(const std::string& prefix, const std::string& path, F&& read) {
  try {
    return read();
  } catch (const std::exception& e) {
    throw std::runtime_error(prefix + path + "': " + e.what());
  }
}

void report_pdf_white(LoadedImage& image, const PdfRenderResult& r, const std::string& path) {
  if (r.has_white_coverage) {
    Logger::instance().log(LogLevel::DEBUG, "ImageLoader(PDF): extracted spot-white mask from '", path,
                           "' and mapped it to explicit white coverage. Status: ",
                           r.white_detail.empty() ? std::string("extracted spot-white mask") : r.white_detail, ".");
    return;
  }
  if (!r.meta.has_spot_white || r.white_detail.find("no spot-white candidate") != std::string::npos) return;
  const std::string detail = r.white_detail.empty() ? "unknown" : r.white_detail;
  image.warnings.push_back(make_pdf_spot_white_degraded_warning(detail));
  Logger::instance().log(LogLevel::WARN, "ImageLoader(PDF): possible spot-white separation detected; ",
                         pdf_spot_white_degraded_event(), " in '", path,
                         "'. Best-effort PDF spot parser did not extract a supported spot mask; status: ", detail,
                         ". Process RGBA remains available. Auto/Spot White output is prohibited; Alpha/None remain "
                         "explicit user choices.");
}

LoadedImage load_as(const ImageSourceRef& ref, const ImageInputRequest& request) {
  const ImageInputFormat* format = find_image_input_format(ref.path);
  if (format == nullptr) throw std::runtime_error("ImageLoader: unsupported image extension: " + ref.path);
  return format->load(ref, request);
}

}  // namespace

bool is_png_file(const std::string& path) { return is_image_input_kind(path, SourceKind::raster); }

bool ImageLoader::is_tiff_file(const std::string& path) { return is_image_input_kind(path, SourceKind::tiff); }
bool ImageLoader::is_wic_file(const std::string& path) { return is_png_file(path); }
bool ImageLoader::is_pdf_file(const std::string& path) { return is_image_input_kind(path, SourceKind::pdf); }
bool ImageLoader::is_psd_file(const std::string& path) { return is_image_input_kind(path, SourceKind::photoshop); }

bool ImageLoader::is_supported_file(const std::string& path) { return find_image_input_format(path) != nullptr; }

std::string ImageLoader::normalize_path(const std::string& path) { return normalize_path_utf8(path); }
std::string ImageLoader::file_name_from_path(const std::string& path) { return dtf::file_name_from_path(path); }
std::string ImageLoader::make_safe_name(const std::string& name) { return dtf::make_safe_name(name); }

LoadedImage ImageLoader::load(const ImageSourceRef& ref) { return load_as(ref, ImageInputRequest{}); }

LoadedImage ImageLoader::load(const std::string& path) { return load(ImageSourceRef{path, 0}); }
LoadedImage ImageLoader::load(const std::string& path, std::uint32_t page) { return load(ImageSourceRef{path, page}); }

LoadedImage ImageLoader::load_for_rip(const ImageSourceRef& ref) {
  return load_as(ref, ImageInputRequest{.for_rip = true});
}

LoadedImage ImageLoader::load_for_rip(const ImageSourceRef& ref, PngRgbUse use, std::uint64_t max_decoded_bytes) {
  return load_as(ref, ImageInputRequest{.for_rip = true, .use = use, .max_decoded_bytes = max_decoded_bytes});
}

LoadedImage ImageLoader::load_pdf(const std::string& path, std::uint32_t page, float dpi) {
  return load_pdf_channels(path, page, false, dpi);
}

LoadedImage ImageLoader::load_pdf_for_rip(const std::string& path, std::uint32_t page, float dpi) {
  return load_pdf_channels(path, page, true, dpi);
}

LoadedImage ImageLoader::load_tiff(const std::string& path, std::uint64_t max_decoded_bytes) {
  struct Read {
    ImageMeta meta;
    std::vector<std::uint8_t> composite;
    bool layered = false;
    std::vector<std::uint8_t> pixels;
  };
  Read read = wrapped("ImageLoader: failed to load TIFF '", path, [&] {
    Read r;
    TiffReader reader;
    reader.open(path, max_decoded_bytes);
    r.meta = reader.read_meta();
    // The stored samples and, for gray, their RGB expansion are held at
    // once; layer data gives RGBA.
    const std::uint64_t held = r.meta.is_grayscale ? r.meta.samples_per_pixel + 4u : r.meta.samples_per_pixel;
    require_decoded_size_within(path, r.meta.width, r.meta.height, std::max<std::uint64_t>(held, 4),
                                max_decoded_bytes);
    reader.require_data_for_claim();
    r.layered = reader.read_photoshop_layer_rgba(r.meta, r.composite);
    if (!r.layered) r.pixels = reader.read_all();
    reader.close();
    return r;
  });
  const ImageMeta& meta = read.meta;
  LoadedImage image = described(path, SourceKind::tiff);
  describe_tiff_file(image, meta);

  if (read.layered) {
    image.bytes_per_pixel = 4;
    image.channels = rgb_channels(true);
    image.is_rgb = image.has_alpha = true;
    image.is_cmyk = image.is_grayscale = false;
    image.pixels = std::move(read.composite);
  } else if (!meta.is_grayscale) {
    image.bytes_per_pixel = meta.samples_per_pixel;
    image.channels = meta.channels;
    image.pixels = std::move(read.pixels);
    if (meta.inverse_spot && image.width && image.height && image.bytes_per_pixel && !image.pixels.empty()) {
      const std::uint64_t pixels = checked_mul_size(image.width, image.height, "inverse spot TIFF");
      if (image.pixels.size() != checked_mul_size(pixels, image.bytes_per_pixel, "inverse spot TIFF buffer")) {
        throw std::runtime_error("ImageLoader: inverse spot TIFF pixel buffer size mismatch");
      }
      invert_spot_samples(image.channels, image.bytes_per_pixel, image.pixels);
    }
  } else {
    image.bytes_per_pixel = image.has_alpha ? 4 : 3;
    image.channels = rgb_channels(image.has_alpha);
    const std::uint64_t pixels = checked_mul_size(image.width, image.height, "grayscale TIFF");
    checked_mul_size(pixels, meta.samples_per_pixel, "grayscale TIFF raw buffer");
    checked_mul_size(pixels, image.bytes_per_pixel, "grayscale TIFF RGB buffer");
    image.pixels =
        expand_grayscale_to_rgb(meta, pixels, read.pixels, "ImageLoader: grayscale TIFF pixel buffer size mismatch");
  }
  image.white_coverage = build_white_coverage(image);
  return image;
}

LoadedImage ImageLoader::load_wic(const std::string& path, PngRgbUse use, std::uint64_t max_decoded_bytes) {
  RgbaRaster raster = wrapped("ImageLoader: failed to load raster image '", path, [&] {
    return use == PngRgbUse::standard ? default_image_decode_service().load_raster_rgba(path, max_decoded_bytes)
                                      : read_png_libpng(path, use, max_decoded_bytes);
  });
  LoadedImage image = described(path, SourceKind::raster);
  image.width = raster.width;
  image.height = raster.height;
  image.dpi_x = image.dpi_y = raster.dpi > 0.0f ? raster.dpi : 96.0f;
  const std::uint64_t pixels = checked_mul_size(raster.width, raster.height, "raster image");
  image.bytes_per_pixel = use != PngRgbUse::standard && raster.pixels.size() == checked_mul_size(pixels, 8, "raster image buffer") ? 8 : 4;
  image.is_rgb = true;
  image.has_alpha = raster.has_alpha;
  image.channels = rgb_channels(raster.has_alpha);
  image.pixels = std::move(raster.pixels);
  image.white_coverage = build_white_coverage(image);
  return image;
}

LoadedImage ImageLoader::load_psd(const std::string& path, std::uint64_t max_decoded_bytes) {
  PsdImageData document = wrapped("ImageLoader: failed to load Photoshop file '", path,
                                  [&] { return PsdReader().read(path, max_decoded_bytes); });
  const ImageMeta& meta = document.meta;
  LoadedImage image = described(path, SourceKind::photoshop);
  image.width = meta.width;
  image.height = meta.height;
  image.dpi_x = meta.dpi_x > 0.0f ? meta.dpi_x : 300.0f;
  image.dpi_y = meta.dpi_y > 0.0f ? meta.dpi_y : image.dpi_x;
  image.bytes_per_pixel = meta.samples_per_pixel;
  image.channels = meta.channels;
  image.is_cmyk = has_channel_role(meta.channels, ChannelRole::cyan) &&
                  has_channel_role(meta.channels, ChannelRole::magenta) &&
                  has_channel_role(meta.channels, ChannelRole::yellow) &&
                  has_channel_role(meta.channels, ChannelRole::black);
  image.has_alpha = has_channel_role(meta.channels, ChannelRole::alpha);
  image.pixels = std::move(document.pixels);
  image.white_coverage = build_white_coverage(image);
  return image;
}

LoadedImage ImageLoader::load_pdf_channels(const std::string& path, std::uint32_t page, bool for_rip, float dpi) {
  PdfRenderResult r = wrapped("ImageLoader: failed to rasterize PDF '", path,
                              [&] { return default_pdf_render_service().render_page_rgba(path, page, dpi); });
  LoadedImage image = described(path, SourceKind::pdf);
  image.page_index = r.meta.page_index;
  image.page_count = std::max<std::uint32_t>(r.meta.page_count, 1);
  image.pdf_spot_white_status = static_cast<std::uint32_t>(r.white_status);
  image.pdf_spot_white_detail = r.white_detail;
  report_pdf_white(image, r, path);

  image.width = r.meta.width;
  image.height = r.meta.height;
  image.dpi_x = r.meta.dpi_x > 0.0f ? r.meta.dpi_x : dpi;
  image.dpi_y = r.meta.dpi_y > 0.0f ? r.meta.dpi_y : image.dpi_x;
  // For the RIP a separated page keeps its process colours, its White and
  // the opacity of the composed preview apart.
  const bool separated = for_rip && !r.process_rgba.empty();
  image.bytes_per_pixel = separated ? 6 : (r.has_white_coverage ? 5 : 4);
  image.is_rgb = true;

  if (image.width == 0 || image.height == 0) {
    throw std::runtime_error("ImageLoader(PDF): renderer produced empty raster geometry");
  }
  const std::uint64_t pixels = checked_mul_size(image.width, image.height, "PDF pixel geometry");
  const std::uint64_t rgba_bytes = checked_mul_size(pixels, 4, "PDF RGBA buffer");
  if (r.rgba.size() != rgba_bytes || (separated && r.process_rgba.size() != rgba_bytes)) {
    throw std::runtime_error("ImageLoader(PDF): renderer RGBA buffer size mismatch");
  }
  if (!r.process_alpha.empty() && r.process_alpha.size() != pixels) {
    throw std::runtime_error("ImageLoader(PDF): renderer process alpha coverage size mismatch");
  }
  if (!r.process_alpha_region.empty() && r.process_alpha_region.size() != pixels) {
    throw std::runtime_error("ImageLoader(PDF): renderer process alpha coverage mask size mismatch");
  }
  if (r.has_white_coverage && r.white_coverage.size() != pixels) {
    throw std::runtime_error("ImageLoader(PDF): renderer spot white coverage size mismatch");
  }
  if (!r.has_white_coverage && !r.white_coverage.empty()) {
    throw std::runtime_error("ImageLoader(PDF): renderer spot white coverage flag mismatch");
  }

  if (!r.process_alpha.empty() && r.process_rgba.empty()) {
    bool translucent = false;
    for (std::size_t i = 0; i < pixels; ++i) {
      std::uint8_t& a = r.rgba[i * 4 + 3];
      if (r.process_alpha_region.empty() || r.process_alpha_region[i] != 0) a = r.process_alpha[i];
      translucent |= a != 255;
    }
    r.has_alpha = translucent;
  }
  image.has_alpha = r.has_white_coverage || r.has_alpha;

  if (!r.has_white_coverage) {
    image.pixels = std::move(r.rgba);
  } else {
    image.pixels.resize(checked_mul_size(pixels, image.bytes_per_pixel, "PDF pixel buffer"));
    const std::uint8_t* colour = separated ? r.process_rgba.data() : r.rgba.data();
    std::uint8_t* out = image.pixels.data();
    for (std::size_t i = 0; i < pixels; ++i, out += image.bytes_per_pixel) {
      std::copy_n(colour + i * 4, 4, out);
      out[4] = static_cast<std::uint8_t>(255 - r.white_coverage[i]);
      if (separated) out[5] = r.rgba[i * 4 + 3];
    }
  }
  image.channels = rgb_channels(image.has_alpha);
  if (r.has_white_coverage) image.channels.push_back(make_channel(ChannelRole::white, "White", 4));
  if (separated) image.channels.push_back(make_channel(ChannelRole::opacity, "Source opacity", 5));
  image.white_coverage = r.has_white_coverage ? std::move(r.white_coverage) : build_white_coverage(image);
  return image;
}

std::vector<std::uint8_t> ImageLoader::build_white_coverage(const LoadedImage& image) {
  if (image.width == 0 && image.height == 0 && image.bytes_per_pixel == 0 && image.pixels.empty()) return {};
  if (image.width == 0 || image.height == 0 || image.bytes_per_pixel == 0) {
    throw std::runtime_error("ImageLoader: inconsistent LoadedImage geometry for white coverage");
  }
  const std::uint64_t pixels = checked_mul_size(image.width, image.height, "white coverage pixel");
  const std::size_t bpp = image.bytes_per_pixel;
  if (image.pixels.size() != checked_mul_size(pixels, bpp, "white coverage pixel buffer")) {
    throw std::runtime_error("ImageLoader: interleaved pixel buffer size mismatch for white coverage");
  }
  const ChannelInfo* white = nullptr;
  const ChannelInfo* alpha = nullptr;
  for (const ChannelInfo& c : image.channels) {
    const ChannelRole role = c.channel_role();
    if (role != ChannelRole::white && role != ChannelRole::alpha) continue;
    if (c.index >= bpp) throw std::runtime_error("ImageLoader: channel map index out of range for white coverage");
    if (role == ChannelRole::white && !white) white = &c;
    if (role == ChannelRole::alpha && !alpha) alpha = &c;
  }
  std::vector<std::uint8_t> coverage(static_cast<std::size_t>(pixels), 255);
  const ChannelInfo* source = white ? white : alpha;
  if (source) {
    const std::uint8_t* p = image.pixels.data() + source->index;
    for (std::size_t i = 0; i < coverage.size(); ++i, p += bpp) coverage[i] = white ? static_cast<std::uint8_t>(255 - *p) : *p;
  }
  return coverage;
}

std::vector<std::uint8_t> ImageLoader::build_white_coverage_for_tests(const LoadedImage& image) {
  return build_white_coverage(image);
}

}  // namespace dtf
