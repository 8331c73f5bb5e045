#pragma once

// The process-wide image-decode service: PNG paths go to the libpng
// functions of image input, PDF requests to the PDF render service, and
// every other raster format to the platform codecs (platform/decode).

#include "imaging/formats/pdf/pdf_render_service.h"
#include "platform/decode/image_decode.h"

namespace dtf {

class PlatformImageDecodeService final : public ImageDecodeService {
 public:
  // `pdf` may be null (a service without PDF support): PDF requests then
  // report the renderer unavailable.
  explicit PlatformImageDecodeService(const PdfRenderService* pdf = nullptr) : pdf_(pdf) {}

  ImageDecodeAvailability raster_availability() const override;
  ImageDecodeAvailability pdf_availability() const override;
  using ImageDecodeService::load_raster_rgba;
  RgbaRaster load_raster_rgba(const std::string& path, std::uint64_t max_decoded_bytes) const override;
  RgbaRaster load_raster_scaled_rgba(const std::string& path, int target_short_side, PngImageMeta* meta,
                                     WicScaledPreviewMode mode) const override;
  PngImageMeta probe_raster_meta(const std::string& path) const override;
  SourceCropRect analyze_alpha_crop(const std::string& path) const override;
  bool write_png_rgba(const std::string& path, std::uint32_t width, std::uint32_t height, float dpi,
                      const std::vector<std::uint8_t>& rgba, std::string* error) const override;
  PdfPageMeta probe_pdf(const std::string& path, std::uint32_t page, float dpi) const override;
  PdfRenderResult render_pdf_rgba(const std::string& path, std::uint32_t page, float dpi) const override;

 private:
  const PdfRenderService* pdf_;
};

// Created on first use (thread-safe) and kept until the process exits.
const ImageDecodeService& default_image_decode_service();
ImageDecodeAvailability raster_decode_availability();
ImageDecodeAvailability pdf_decode_availability();

}  // namespace dtf
