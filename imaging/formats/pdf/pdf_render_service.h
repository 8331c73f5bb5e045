#pragma once

// PDF pages probed and rasterised through PDFium, which is loaded at run time
// from the executable's folder only; there is no other PDF renderer. Around
// it: strict request checks, page sizes converted to pixels within hard
// limits, tiled rendering of very large pages, and the separation of a page
// into process colours and White ink.
//
// All PDFium work of the process runs under one renderer lock; the
// White-structure walk runs under it and takes its own lock after it.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace dtf {

enum class PdfSpotWhiteStatus : std::uint32_t { none = 0, supported = 1, unsupported = 2 };

struct PdfPageMeta {
  std::uint32_t page_count = 0;
  std::uint32_t page_index = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float dpi_x = 0.0f;
  float dpi_y = 0.0f;
  float width_inches = 0.0f;
  float height_inches = 0.0f;
  bool has_spot_white = false;
};

struct PdfRenderResult {
  PdfPageMeta meta;
  // The page as it should look: for a separated page, process colours over
  // the White preview.
  std::vector<std::uint8_t> rgba;
  // Empty, or the separated process page with the Photoshop alpha applied.
  std::vector<std::uint8_t> process_rgba;
  std::vector<std::uint8_t> white_coverage;  // 0 none .. 255 full White
  std::vector<std::uint8_t> process_alpha;
  std::vector<std::uint8_t> process_alpha_region;  // non-zero where process_alpha applies
  bool has_alpha = false;
  bool has_white_coverage = false;
  std::string white_detail;
  PdfSpotWhiteStatus white_status = PdfSpotWhiteStatus::none;
};

struct PdfRenderServiceAvailability {
  bool available = false;
  bool usable = false;
  std::string backend = "pdfium";
  std::string message;
  std::int32_t backend_kind = 2;
};

class PdfRenderService {
 public:
  virtual ~PdfRenderService() = default;
  virtual PdfRenderServiceAvailability availability() const = 0;
  virtual PdfPageMeta probe_page(const std::string& path, std::uint32_t page_index, float dpi) const = 0;
  virtual PdfRenderResult render_page_rgba(const std::string& path, std::uint32_t page_index, float dpi) const = 0;
};

// A page's process colours and White could not be separated; the text
// begins with the sentence of pdf_process_separation_error.
class PdfProcessSeparationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text after the path's last '.' is "pdf" in any letter case.
bool is_pdf_file(const std::string& path);
// The tag raster caches store with PDF rasters, so that rasters made under
// another White contract are not reused; null for other paths.
const char* pdf_raster_cache_revision(const std::string& path);

// The one service of the process, created on first use.
const PdfRenderService& default_pdf_render_service();
PdfRenderServiceAvailability pdf_render_service_availability();
PdfPageMeta probe_pdf_page(const std::string& path, std::uint32_t page_index, float dpi);
PdfRenderResult render_pdf_page_rgba(const std::string& path, std::uint32_t page_index, float dpi);

// The PDFium implementations behind the service. Every failure throws a
// std::runtime_error (or PdfProcessSeparationError) with the whole message.
PdfPageMeta probe_pdf_page_impl(const std::string& path, std::uint32_t page_index, float dpi);
PdfRenderResult render_pdf_page_rgba_impl(const std::string& path, std::uint32_t page_index, float dpi);

}  // namespace dtf
