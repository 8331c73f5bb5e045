#include "imaging/sources/image_decode_service.h"

#include <cmath>
#include <stdexcept>

#include "imaging/formats/png/png_io.h"

namespace dtf {
namespace {

const std::string kPdfUnavailable = "no PDF renderer is part of this build";

}  // namespace

ImageDecodeAvailability PlatformImageDecodeService::raster_availability() const {
  ImageDecodeAvailability a;
  a.available = true;
  a.native_row_reads = false;
  a.scaled_decodes = true;
  a.png_writes = true;
  a.backend = "shared-libpng-linux-codecs";
  a.detail =
      "PNG decode/probe/write uses the shared libpng path; non-PNG raster formats use libjpeg-turbo, libtiff, "
      "libwebp and the BMP reader. Native row reads are not implemented yet.";
  a.backend_kind = 2;
  return a;
}

ImageDecodeAvailability PlatformImageDecodeService::pdf_availability() const {
  ImageDecodeAvailability a;
  if (!pdf_) {
    a.backend = "pdfium";
    a.detail = "PDF renderer: packaged PDFium runtime is required but unavailable: " + kPdfUnavailable;
    return a;
  }
  const PdfRenderServiceAvailability pdf = pdf_->availability();
  a.available = pdf.usable;
  a.backend = pdf.backend;
  a.detail = pdf.message;
  a.backend_kind = pdf.backend_kind >= 1 && pdf.backend_kind <= 3 ? pdf.backend_kind + 2 : 0;
  return a;
}

RgbaRaster PlatformImageDecodeService::load_raster_rgba(const std::string& path,
                                                        std::uint64_t max_decoded_bytes) const {
  if (is_png_extension(path)) return read_png_libpng(path, PngRgbUse::standard, max_decoded_bytes);
  return platform_decode_image(path, max_decoded_bytes);
}

RgbaRaster PlatformImageDecodeService::load_raster_scaled_rgba(const std::string& path, int target,
                                                               PngImageMeta* meta_out,
                                                               WicScaledPreviewMode mode) const {
  if (is_png_extension(path)) return read_png_libpng_scaled(path, target, meta_out, mode);
  const PngImageMeta meta = probe_raster_meta(path);
  if (meta_out) *meta_out = meta;
  const std::uint32_t shorter = std::min(meta.width, meta.height);
  const std::uint32_t longer = std::max(meta.width, meta.height);
  if (target > 0 && shorter > 0 && shorter > static_cast<std::uint32_t>(target)) {
    const double size = std::ceil(static_cast<double>(target) / shorter * longer);
    return platform_decode_image_thumbnail(path, static_cast<std::uint32_t>(std::max(1.0, size)));
  }
  return platform_decode_image(path);
}

PngImageMeta PlatformImageDecodeService::probe_raster_meta(const std::string& path) const {
  if (is_png_extension(path)) return probe_png_libpng_meta(path);
  return platform_probe_image(path);
}

SourceCropRect PlatformImageDecodeService::analyze_alpha_crop(const std::string& path) const {
  if (is_png_extension(path)) return analyze_png_alpha_crop_streaming(path);
  const RgbaRaster raster = platform_decode_image(path);
  if (!raster.has_alpha || raster.width == 0 || raster.height == 0) return {};
  return find_alpha_crop(raster.width, raster.height, raster.pixels.data());
}

bool PlatformImageDecodeService::write_png_rgba(const std::string& path, std::uint32_t width, std::uint32_t height,
                                                float dpi, const std::vector<std::uint8_t>& rgba,
                                                std::string* error) const {
  if (is_png_extension(path)) return write_png_libpng(path, width, height, dpi, rgba, error);
  // Any other extension still gets PNG data, written straight to the path.
  const std::string prefix = "ImageDecodeServiceMac::write_png_rgba";
  auto fail = [&](const std::string& message) {
    if (error) *error = message;
    return false;
  };
  if (width == 0 || height == 0) return fail(prefix + ": empty dimensions");
  if (static_cast<std::uint64_t>(width) * height >= (1ULL << 62)) return fail(prefix + ": image size overflow");
  if (rgba.size() != static_cast<std::uint64_t>(width) * height * 4) return fail(prefix + ": RGBA buffer size mismatch");
  return write_png_libpng(path, width, height, std::isfinite(dpi) && dpi > 0.0f ? dpi : 96.0f, rgba, error);
}

PdfPageMeta PlatformImageDecodeService::probe_pdf(const std::string& path, std::uint32_t page, float dpi) const {
  if (!pdf_) {
    throw std::runtime_error("PdfRenderer(PDFium): PDFium is required but unavailable for probe '" + path +
                             "': " + kPdfUnavailable);
  }
  return pdf_->probe_page(path, page, dpi);
}

PdfRenderResult PlatformImageDecodeService::render_pdf_rgba(const std::string& path, std::uint32_t page,
                                                             float dpi) const {
  if (!pdf_) {
    throw std::runtime_error("PdfRenderer(PDFium): PDFium is required but unavailable for render '" + path +
                             "': " + kPdfUnavailable);
  }
  return pdf_->render_page_rgba(path, page, dpi);
}

const ImageDecodeService& default_image_decode_service() {
  static const PlatformImageDecodeService service(&default_pdf_render_service());
  return service;
}

ImageDecodeAvailability raster_decode_availability() { return default_image_decode_service().raster_availability(); }

ImageDecodeAvailability pdf_decode_availability() { return default_image_decode_service().pdf_availability(); }

}  // namespace dtf
