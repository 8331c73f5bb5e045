#pragma once

// The records and interface of the PDF page renderer, as far as the
// platform image-decode service forwards to it.

#include <cstdint>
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
  std::vector<std::uint8_t> rgba;
  std::vector<std::uint8_t> process_rgba;
  std::vector<std::uint8_t> white_coverage;
  std::vector<std::uint8_t> process_alpha;
  std::vector<std::uint8_t> process_alpha_region;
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

}  // namespace dtf
