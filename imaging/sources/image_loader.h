#pragma once

// Whole images: which files are supported images, and any of them (or one
// page of a PDF) loaded into a LoadedImage with its channels, its
// white-coverage plane and its warnings. Loading is all or nothing; every
// failure is a std::runtime_error naming the file.

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/formats/png/png_colour_transform.h"
#include "imaging/sources/image_types.h"

namespace dtf {

// png, jpg, jpeg, bmp, webp: the formats decoded as RGBA rasters. A path of
// fewer than four characters never is one.
bool is_png_file(const std::string& path);

class ImageLoader {
 public:
  // The default resolution of PDF pages loaded without one.
  static constexpr float kPdfDpi = 300.0f;

  static bool is_tiff_file(const std::string& path);
  static bool is_wic_file(const std::string& path);
  static bool is_pdf_file(const std::string& path);
  static bool is_psd_file(const std::string& path);
  static bool is_supported_file(const std::string& path);

  static LoadedImage load(const ImageSourceRef& ref);
  static LoadedImage load(const std::string& path);
  static LoadedImage load(const std::string& path, std::uint32_t page);
  // PDF pages in the RIP's layout (process colours, White and the page's own
  // opacity apart); everything else as load.
  static LoadedImage load_for_rip(const ImageSourceRef& ref);
  // A PNG read for the RIP's ICC path keeps its own samples. A file whose
  // decoded size exceeds max_decoded_bytes (0: the default limit), or whose
  // data cannot hold what its header declares, is refused before its pixels
  // are decoded.
  static LoadedImage load_for_rip(const ImageSourceRef& ref, PngRgbUse use, std::uint64_t max_decoded_bytes = 0);
  static LoadedImage load_pdf(const std::string& path, std::uint32_t page, float dpi);
  static LoadedImage load_pdf_for_rip(const std::string& path, std::uint32_t page, float dpi);

  static LoadedImage load_tiff(const std::string& path, std::uint64_t max_decoded_bytes = 0);
  static LoadedImage load_wic(const std::string& path, PngRgbUse use, std::uint64_t max_decoded_bytes = 0);
  static LoadedImage load_psd(const std::string& path, std::uint64_t max_decoded_bytes = 0);
  static LoadedImage load_pdf_channels(const std::string& path, std::uint32_t page, bool for_rip, float dpi);

  // One byte per pixel, 255 = full White: from the first White channel
  // (which holds 255 minus the coverage), else the first alpha channel,
  // else 255 everywhere.
  static std::vector<std::uint8_t> build_white_coverage(const LoadedImage& image);
  static std::vector<std::uint8_t> build_white_coverage_for_tests(const LoadedImage& image);

  static std::string normalize_path(const std::string& path);
  static std::string file_name_from_path(const std::string& path);
  static std::string make_safe_name(const std::string& name);
};

}  // namespace dtf
