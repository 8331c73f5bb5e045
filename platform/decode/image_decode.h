#pragma once

// The platform image-decode service: raster formats the system has no own
// reader for (JPEG, BMP, WebP, TIFF as a plain picture), probed, decoded
// whole or reduced, and RGBA written as PNG. On this platform the codecs are
// libjpeg-turbo (with its JFIF/Exif density, embedded ICC profiles through
// Little CMS and DCT-domain scaling), libtiff, libwebp and a small BMP
// reader. PNG paths never reach these codecs: the service routes them to the
// libpng functions of image input.

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/source_crop_rect.h"

namespace dtf {

// What a PNG or platform probe reports.
struct PngImageMeta {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float dpi_x = 0.0f;
  float dpi_y = 0.0f;
  bool has_alpha = false;
  bool interlaced = false;
  std::uint8_t bit_depth = 0;
};

// What every PNG or platform decode returns: rows top first, straight
// (not premultiplied) R, G, B, A, 4 bytes a pixel (8 in the split 16-bit
// layout of a PNG read for the RIP's ICC path).
struct RgbaRaster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float dpi = 96.0f;
  bool has_alpha = false;
  std::vector<std::uint8_t> pixels;
};
using DecodedRgbaImage = RgbaRaster;


// 0 small preview, any other value a large one; selects the caps of a
// scaled decode.
enum class WicScaledPreviewMode : std::uint32_t { small = 0, large = 1 };

struct ImageDecodeAvailability {
  bool available = false;
  bool native_row_reads = false;
  bool scaled_decodes = false;
  bool png_writes = false;
  std::string backend;
  std::string detail;
  int backend_kind = 0;
};

struct PdfPageMeta;
struct PdfRenderResult;

class ImageDecodeService {
 public:
  virtual ~ImageDecodeService() = default;
  virtual ImageDecodeAvailability raster_availability() const = 0;
  virtual ImageDecodeAvailability pdf_availability() const = 0;
  // Within max_decoded_bytes of memory (0: the default limit).
  virtual RgbaRaster load_raster_rgba(const std::string& path, std::uint64_t max_decoded_bytes) const = 0;
  RgbaRaster load_raster_rgba(const std::string& path) const { return load_raster_rgba(path, 0); }
  // Reduced so that the shorter side approaches target_short_side.
  virtual RgbaRaster load_raster_scaled_rgba(const std::string& path, int target_short_side, PngImageMeta* meta,
                                             WicScaledPreviewMode mode) const = 0;
  virtual PngImageMeta probe_raster_meta(const std::string& path) const = 0;
  virtual SourceCropRect analyze_alpha_crop(const std::string& path) const = 0;
  // Never throws: false with a sentence in error (when given).
  virtual bool write_png_rgba(const std::string& path, std::uint32_t width, std::uint32_t height, float dpi,
                              const std::vector<std::uint8_t>& rgba, std::string* error) const = 0;
  virtual PdfPageMeta probe_pdf(const std::string& path, std::uint32_t page, float dpi) const = 0;
  virtual PdfRenderResult render_pdf_rgba(const std::string& path, std::uint32_t page, float dpi) const = 0;
};

// The bounding box of the pixels whose alpha is not 0 in straight RGBA; all
// zero when no pixel is visible or the box is the whole image.
SourceCropRect find_alpha_crop(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba);

// ---------------------------------------------------------------------------
// The platform codecs, for paths that are not PNG. Only the first image of a
// file is used; pixels keep their stored orientation. Failures throw
// std::runtime_error (std::overflow_error for the 2^62-pixel limit) with
// "ImageDecodeServiceMac: " texts, the codec's reason in parentheses. A
// decode uses at most max_decoded_bytes of memory for the image and the
// decoder's buffers (0: default_decoded_image_limit_bytes()); a file that
// declares more, or more than its data could hold, is refused before its
// pixels are decoded, with a text naming the file, the claim and the limit.

// Size, alpha layout and resolution (96 dpi unless the file declares one in
// (0, 100000]); interlaced false, bit_depth 0. No pixels are decoded.
PngImageMeta platform_probe_image(const std::string& path);
// The first image as straight 8-bit RGBA in sRGB.
RgbaRaster platform_decode_image(const std::string& path, std::uint64_t max_decoded_bytes = 0);
// The first image reduced so its longer side is max_pixel_size (JPEG through
// DCT-domain scaling, never decoding more than needed), keeping the source's
// resolution value. Rows are reduced as they are decoded: memory follows the
// output, not the source (a multi-scan JPEG excepted, whose coefficients
// libjpeg buffers).
RgbaRaster platform_decode_image_thumbnail(const std::string& path, std::uint32_t max_pixel_size,
                                           std::uint64_t max_decoded_bytes = 0);

}  // namespace dtf
