// Probing and rendering PDF pages on the PDFium binding: request checks,
// page geometry, tiled rendering and the separation of process colours and
// White.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "core/foundation/logger.h"
#include "imaging/formats/pdf/pdf_process_alpha.h"
#include "imaging/formats/pdf/pdf_render_service.h"
#include "imaging/formats/pdf/pdf_spot_white.h"
#include "imaging/formats/pdf/pdfium_api.h"
#include "imaging/sources/path_extension.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMaxPdfBytes = 536870912;  // 512 MiB
constexpr std::uint64_t kMaxRenderPixels = 268435456;  // 1 GiB of RGBA
constexpr std::uint32_t kLargePageSide = 32000;
constexpr std::uint32_t kTileSize = 8192;
constexpr std::uint32_t kTileMargin = 2;
constexpr std::size_t kHeaderWindow = 1024;
constexpr int kBgraFormat = 4;
// Annotations drawn (1) with LCD-optimised text (2).
constexpr int kRenderFlags = 3;

// Serialises all PDFium work of the process. The White-structure walk that
// runs under it takes the inspector's own lock, never the other way round.
std::mutex& renderer_lock() {
  static std::mutex mutex;
  return mutex;
}

// Lines already logged: backend choices per operation and file version,
// failures per file version.
struct PdfBackendRuntimeCache {
  std::mutex mutex;
  std::set<std::string> choices;
  std::set<std::string> failures;
};

PdfBackendRuntimeCache& runtime_cache() {
  static PdfBackendRuntimeCache cache;
  return cache;
}

std::string pdf_backend_cache_key(const std::string& path) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(path, ec);
  if (ec) {
    canonical = fs::absolute(path, ec);
    if (ec) canonical = path;
  }
  const std::uintmax_t size = fs::file_size(path, ec);
  const std::uintmax_t bytes = ec ? 0 : size;
  const fs::file_time_type time = fs::last_write_time(path, ec);
  const std::int64_t ticks = ec ? 0 : static_cast<std::int64_t>(time.time_since_epoch().count());
  return canonical.string() + "|" + std::to_string(bytes) + "|" + std::to_string(ticks);
}

bool should_log_backend_choice(const std::string& key, const std::string& operation) {
  PdfBackendRuntimeCache& cache = runtime_cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  return cache.choices.insert(operation + "|PDFium|" + key).second;
}

bool should_log_pdfium_failure(const std::string& key) {
  PdfBackendRuntimeCache& cache = runtime_cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  return cache.failures.insert(key).second;
}

std::vector<std::uint8_t> read_file_bytes_limited(const std::string& path, std::uintmax_t cap, bool& ok) {
  ok = false;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<std::uintmax_t>(size) > cap) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  if (size > 0 && (!in.read(reinterpret_cast<char*>(bytes.data()), size) || in.gcount() != size)) return {};
  ok = true;
  return bytes;
}

std::unique_ptr<PdfiumDocumentHandle> load_pdfium_document(const PdfiumApi& api, const std::string& path) {
  bool ok = false;
  std::vector<std::uint8_t> bytes = read_file_bytes_limited(path, kMaxPdfBytes, ok);
  if (!ok) {
    throw std::runtime_error("PdfRenderer(PDFium): failed to read PDF bytes or file exceeds " +
                             std::to_string(kMaxPdfBytes >> 20) + " MiB cap: " + path);
  }
  if (bytes.empty()) throw std::runtime_error("PdfRenderer(PDFium): PDF file is empty: " + path);
  return std::make_unique<PdfiumDocumentHandle>(api, std::move(bytes), "failed to load PDF '" + path + "'");
}

std::uint32_t checked_page_count(const PdfiumApi& api, PdfiumHandle document, const std::string& path,
                                 std::uint32_t page_index) {
  const int count = api.FPDF_GetPageCount(document);
  if (count < 1) throw std::runtime_error("PdfRenderer(PDFium): PDF has no pages: " + path);
  if (page_index >= static_cast<std::uint32_t>(count)) {
    throw std::runtime_error("PdfRenderer(PDFium): page index " + std::to_string(page_index) +
                             " is out of range for " + std::to_string(count) + " page PDF: " + path);
  }
  return static_cast<std::uint32_t>(count);
}

std::unique_ptr<PdfiumPageHandle> load_page(const PdfiumApi& api, PdfiumHandle document, std::uint32_t index) {
  PdfiumHandle page = api.FPDF_LoadPage(document, static_cast<int>(index));
  if (!page) throw api.make_error("failed to load page " + std::to_string(index));
  return std::make_unique<PdfiumPageHandle>(api, page);
}

std::uint32_t checked_render_dimension_from_points(double points, float dpi, const char* name) {
  if (!std::isfinite(points) || !(points > 0.0)) {
    throw std::runtime_error(std::string("PdfRenderer(PDFium): invalid PDF page ") + name + " in points");
  }
  const double pixels = std::round(points * static_cast<double>(dpi) / 72.0);
  if (!std::isfinite(pixels) || pixels > 4294967295.0) {
    throw std::runtime_error(std::string("PdfRenderer(PDFium): requested PDF render ") + name +
                             " is too large; lower DPI or use a smaller page");
  }
  return std::max<std::uint32_t>(static_cast<std::uint32_t>(pixels), 1);
}

void validate_pdfium_bitmap_size(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) throw std::runtime_error("PdfRenderer: rendered PDF dimensions are empty");
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  if (pixels >= (1ULL << 62)) throw std::runtime_error("PdfRenderer: PDF render buffer size overflow");
  if (pixels > kMaxRenderPixels) {
    throw std::runtime_error(
        "PdfRenderer: requested PDF render exceeds 1 GiB RGBA buffer; lower DPI or render a smaller page");
  }
}

PdfPageMeta make_pdfium_page_meta(const PdfiumApi& api, PdfiumHandle page, std::uint32_t page_count,
                                  const std::string& path, std::uint32_t page_index, float dpi) {
  PdfPageMeta meta;
  meta.page_count = page_count;
  meta.page_index = page_index;
  const double width_pt = api.FPDF_GetPageWidth(page);
  const double height_pt = api.FPDF_GetPageHeight(page);
  meta.width = checked_render_dimension_from_points(width_pt, dpi, "width");
  meta.height = checked_render_dimension_from_points(height_pt, dpi, "height");
  meta.dpi_x = meta.dpi_y = dpi;
  meta.width_inches = static_cast<float>(width_pt / 72.0);
  meta.height_inches = static_cast<float>(height_pt / 72.0);
  meta.has_spot_white = inspect_pdf_spot_white_support(path, page_index).status != PdfSpotWhiteStatus::none;
  validate_pdfium_bitmap_size(meta.width, meta.height);
  return meta;
}

// Copies a BGRA window row range into RGBA output, swapping blue and red;
// answers whether some alpha is below opaque.
bool copy_bgra_to_rgba(const std::uint8_t* src, std::size_t src_stride, std::uint8_t* dst, std::size_t dst_stride,
                       std::uint32_t columns, std::uint32_t rows) {
  bool translucent = false;
  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::uint8_t* s = src + r * src_stride;
    std::uint8_t* d = dst + r * dst_stride;
    for (std::uint32_t c = 0; c < columns; ++c, s += 4, d += 4) {
      const std::uint8_t b = s[0];
      d[0] = s[2];
      d[1] = s[1];
      d[2] = b;
      d[3] = s[3];
      translucent |= s[3] != 255;
    }
  }
  return translucent;
}

// The whole page at width × height, transparent where nothing is painted.
// Pages with a side of 32000 pixels or more are drawn as 8192-pixel tiles,
// each through a bitmap window two pixels wider on every inner side so that
// anti-aliased edges at tile seams see their neighbours.
std::vector<std::uint8_t> render_pdf_page_pdfium_visual(const PdfiumApi& api, PdfiumHandle page, std::uint32_t width,
                                                        std::uint32_t height, bool& has_alpha) {
  validate_pdfium_bitmap_size(width, height);
  const bool large = width >= kLargePageSide || height >= kLargePageSide;
  if (large) api.validate_tile_coordinates(page, width, height);
  const std::uint32_t tile_w = large ? kTileSize : width;
  const std::uint32_t tile_h = large ? kTileSize : height;
  const std::uint32_t margin = large ? kTileMargin : 0;
  const std::size_t out_stride = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> out(out_stride * height, 0);
  has_alpha = false;
  std::vector<std::uint8_t> window;
  for (std::uint32_t y0 = 0; y0 < height; y0 += tile_h) {
    const std::uint32_t th = std::min(tile_h, height - y0);
    for (std::uint32_t x0 = 0; x0 < width; x0 += tile_w) {
      const std::uint32_t tw = std::min(tile_w, width - x0);
      const std::uint32_t bx = large && x0 > kTileMargin ? x0 - kTileMargin : 0;
      const std::uint32_t by = large && y0 > kTileMargin ? y0 - kTileMargin : 0;
      const std::uint32_t ex = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{x0} + tw + margin, width));
      const std::uint32_t ey = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{y0} + th + margin, height));
      const std::uint32_t bw = ex - bx;
      const std::uint32_t bh = ey - by;
      // A page drawn in one piece is drawn straight into the output, so it
      // never needs a second full-size buffer.
      const bool in_place = !large;
      std::uint8_t* buffer = out.data();
      if (!in_place) {
        window.assign(static_cast<std::size_t>(bw) * bh * 4, 0);
        buffer = window.data();
      }
      const int stride = static_cast<int>(bw * 4);
      PdfiumHandle bitmap = api.FPDFBitmap_CreateEx(static_cast<int>(bw), static_cast<int>(bh), kBgraFormat, buffer,
                                                    stride);
      if (!bitmap) throw api.make_error("failed to create BGRA tile bitmap");
      api.FPDFBitmap_FillRect(bitmap, 0, 0, static_cast<int>(bw), static_cast<int>(bh), 0);
      api.FPDF_RenderPageBitmap(bitmap, page, -static_cast<int>(bx), -static_cast<int>(by), static_cast<int>(width),
                                static_cast<int>(height), 0, kRenderFlags);
      api.FPDFBitmap_Destroy(bitmap);
      const std::uint8_t* src = buffer + (static_cast<std::size_t>(y0 - by) * bw + (x0 - bx)) * 4;
      std::uint8_t* dst = out.data() + static_cast<std::size_t>(y0) * out_stride + static_cast<std::size_t>(x0) * 4;
      has_alpha |= copy_bgra_to_rgba(src, static_cast<std::size_t>(stride), dst, out_stride, tw, th);
    }
  }
  window.clear();
  window.shrink_to_fit();
  return out;
}

struct PdfAuxCoverage {
  std::vector<std::uint8_t> white_coverage;
  std::vector<std::uint8_t> process_pdf;
  std::vector<std::uint8_t> process_alpha;
  std::vector<std::uint8_t> process_alpha_region;
  std::string detail;
};

PdfRenderResult render_pdf_page_pdfium(const PdfiumApi& api, const std::string& path, std::uint32_t page_index,
                                       float dpi) {
  const auto document = load_pdfium_document(api, path);
  const std::uint32_t count = checked_page_count(api, document->get(), path, page_index);
  const auto page = load_page(api, document->get(), page_index);
  PdfRenderResult result;
  result.meta = make_pdfium_page_meta(api, page->get(), count, path, page_index, dpi);
  const std::uint32_t width = result.meta.width;
  const std::uint32_t height = result.meta.height;

  PdfAuxCoverage aux;
  PdfSpotWhiteStatus status = PdfSpotWhiteStatus::unsupported;
  PdfWhiteStructure structure = inspect_pdf_white_structure(
      path, page_index,
      result.meta.has_spot_white ? PdfWhiteReadMode::ExtractWhitePlanAndProcessPage : PdfWhiteReadMode::Inspect);
  if (structure.uses_white && !(result.meta.has_spot_white && structure.separable)) {
    throw PdfProcessSeparationError(pdf_process_separation_error(
        structure.separable ? "this renderer cannot separate named White from process artwork" : structure.reason));
  }
  aux.process_pdf = std::move(structure.process_page);
  aux.detail = structure.reason;

  bool look_for_alpha = false;
  if (structure.status == 0) {
    status = PdfSpotWhiteStatus::none;
    look_for_alpha = true;
  } else if (structure.status == 1 && structure.separable && structure.plan_ready) {
    std::string failure;
    if (rasterize_pdf_white_plan(structure, width, height, aux.white_coverage, failure)) {
      status = PdfSpotWhiteStatus::supported;
      aux.detail = "extracted supported finite White plan: " + structure.reason;
      look_for_alpha = true;
    } else {
      aux.detail = failure;
    }
  }
  if (look_for_alpha) {
    if (auto alpha = find_photoshop_process_alpha(path, page_index, width, height)) {
      aux.process_alpha = std::move(alpha->alpha);
      aux.process_alpha_region = std::move(alpha->region);
    }
  }

  if (!aux.process_pdf.empty()) {
    if (status != PdfSpotWhiteStatus::supported || aux.white_coverage.empty()) {
      throw PdfProcessSeparationError(pdf_process_separation_error(aux.detail));
    }
    const double width_pt = api.FPDF_GetPageWidth(page->get());
    const double height_pt = api.FPDF_GetPageHeight(page->get());
    PdfiumDocumentHandle process_document(api, std::move(aux.process_pdf), "failed to load separated process page");
    PdfiumPageHandle process_page(api, api.FPDF_LoadPage(process_document.get(), 0));
    if (!process_page.get() || api.FPDF_GetPageCount(process_document.get()) != 1 ||
        api.FPDF_GetPageWidth(process_page.get()) != width_pt ||
        api.FPDF_GetPageHeight(process_page.get()) != height_pt) {
      throw std::runtime_error("PdfRenderer: separated process page has invalid geometry");
    }
    bool ignored = false;
    result.process_rgba = render_pdf_page_pdfium_visual(api, process_page.get(), width, height, ignored);
    if (!aux.process_alpha.empty()) {
      for (std::size_t i = 0; i < aux.process_alpha.size(); ++i) {
        if (aux.process_alpha_region.empty() || aux.process_alpha_region[i] != 0) {
          std::uint8_t& a = result.process_rgba[i * 4 + 3];
          a = std::min(a, aux.process_alpha[i]);
        }
      }
    }
    result.rgba = compose_pdf_white_preview(result.process_rgba, aux.white_coverage);
    result.has_alpha = false;
    for (std::size_t i = 3; i < result.rgba.size() && !result.has_alpha; i += 4) result.has_alpha = result.rgba[i] != 255;
  } else {
    result.rgba = render_pdf_page_pdfium_visual(api, page->get(), width, height, result.has_alpha);
  }
  result.white_coverage = std::move(aux.white_coverage);
  result.process_alpha = std::move(aux.process_alpha);
  result.process_alpha_region = std::move(aux.process_alpha_region);
  result.has_white_coverage = !result.white_coverage.empty();
  result.white_status = status;
  result.white_detail = std::move(aux.detail);
  return result;
}

// Request checks and the binding, common to probe and render.
std::string begin_operation(const PdfiumApi& api, const std::string& path, float dpi, const char* operation) {
  validate_pdf_request(path, dpi);
  validate_pdf_header_signature(path);
  const std::string key = pdf_backend_cache_key(path);
  if (!api.available()) {
    throw std::runtime_error(std::string("PdfRenderer(PDFium): PDFium is required but unavailable for ") + operation +
                             " '" + path + "': " + api.error());
  }
  if (should_log_backend_choice(key, operation)) {
    Logger::instance().log(LogLevel::DEBUG, "PdfRenderer: selected PDFium backend for ", operation, " '", path, "'");
  }
  return key;
}

class DefaultPdfRenderService final : public PdfRenderService {
 public:
  PdfRenderServiceAvailability availability() const override { return pdfium_availability(PdfiumApi::instance()); }
  PdfPageMeta probe_page(const std::string& path, std::uint32_t page_index, float dpi) const override {
    return probe_pdf_page_impl(path, page_index, dpi);
  }
  PdfRenderResult render_page_rgba(const std::string& path, std::uint32_t page_index, float dpi) const override {
    return render_pdf_page_rgba_impl(path, page_index, dpi);
  }
};

}  // namespace

void validate_pdf_request(const std::string& path, float dpi) {
  if (!is_pdf_file(path)) throw std::runtime_error("PdfRenderer: expected a .pdf file: " + path);
  if (!(dpi > 0.0f) || !std::isfinite(dpi)) throw std::runtime_error("PdfRenderer: dpi must be a positive finite value");
  try {
    if (fs::exists(path) && fs::is_regular_file(path)) {
      std::error_code ec;
      const std::uintmax_t size = fs::file_size(path, ec);
      if (ec) throw std::runtime_error("PdfRenderer: cannot inspect PDF file size before render: " + path);
      if (size > kMaxPdfBytes) {
        throw std::runtime_error("PdfRenderer: PDF file exceeds " + std::to_string(kMaxPdfBytes >> 20) +
                                 " MiB safety cap: " + path);
      }
    }
  } catch (const fs::filesystem_error& e) {
    throw std::runtime_error(std::string("PdfRenderer: cannot inspect PDF file before render: ") + e.what());
  }
}

// The signature may start anywhere in the first kilobyte, after junk that
// some producers put before it.
void validate_pdf_header_signature(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;  // reading fails later with its own message
  char window[kHeaderWindow];
  in.read(window, sizeof window);
  const std::string_view head(window, static_cast<std::size_t>(in.gcount()));
  if (head.empty() || head.find("%PDF-") == std::string_view::npos) {
    throw std::runtime_error("PdfRenderer: file is not a valid PDF or is corrupted (missing %PDF header): " + path);
  }
}

bool is_pdf_file(const std::string& path) { return lower_extension(path) == "pdf"; }

const char* pdf_raster_cache_revision(const std::string& path) {
  return is_pdf_file(path) ? "pdf-qpdf-typed-white-contract-v7" : nullptr;
}

PdfPageMeta probe_pdf_page_with(const PdfiumApi& api, const std::string& path, std::uint32_t page_index, float dpi) {
  const std::string key = begin_operation(api, path, dpi, "probe");
  try {
    std::lock_guard<std::mutex> lock(renderer_lock());
    const auto document = load_pdfium_document(api, path);
    const std::uint32_t count = checked_page_count(api, document->get(), path, page_index);
    const auto page = load_page(api, document->get(), page_index);
    return make_pdfium_page_meta(api, page->get(), count, path, page_index, dpi);
  } catch (const std::exception& e) {
    if (should_log_pdfium_failure(key)) {
      Logger::instance().log(LogLevel::WARN, "PdfRenderer: PDFium probe failed for '", path,
                             "'; PDFium is required, fallback disabled: ", e.what());
    }
    throw;
  }
}

PdfRenderResult render_pdf_page_rgba_with(const PdfiumApi& api, const std::string& path, std::uint32_t page_index,
                                          float dpi) {
  const std::string key = begin_operation(api, path, dpi, "render");
  try {
    std::lock_guard<std::mutex> lock(renderer_lock());
    return render_pdf_page_pdfium(api, path, page_index, dpi);
  } catch (const PdfProcessSeparationError& e) {
    Logger::instance().log(LogLevel::ERROR, "PdfRenderer: ", e.what());
    throw;
  } catch (const std::exception& e) {
    if (should_log_pdfium_failure(key)) {
      Logger::instance().log(LogLevel::WARN, "PdfRenderer: PDFium render failed for '", path,
                             "'; PDFium is required, fallback disabled: ", e.what());
    }
    throw;
  }
}

PdfPageMeta probe_pdf_page_impl(const std::string& path, std::uint32_t page_index, float dpi) {
  return probe_pdf_page_with(PdfiumApi::instance(), path, page_index, dpi);
}

PdfRenderResult render_pdf_page_rgba_impl(const std::string& path, std::uint32_t page_index, float dpi) {
  return render_pdf_page_rgba_with(PdfiumApi::instance(), path, page_index, dpi);
}

const PdfRenderService& default_pdf_render_service() {
  static const DefaultPdfRenderService service;
  return service;
}

PdfRenderServiceAvailability pdf_render_service_availability() { return default_pdf_render_service().availability(); }

PdfPageMeta probe_pdf_page(const std::string& path, std::uint32_t page_index, float dpi) {
  return default_pdf_render_service().probe_page(path, page_index, dpi);
}

PdfRenderResult render_pdf_page_rgba(const std::string& path, std::uint32_t page_index, float dpi) {
  return default_pdf_render_service().render_page_rgba(path, page_index, dpi);
}

}  // namespace dtf
