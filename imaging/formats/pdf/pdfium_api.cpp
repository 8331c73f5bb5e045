#include "imaging/formats/pdf/pdfium_api.h"

#include <dlfcn.h>

#include <cmath>
#include <filesystem>

#include "imaging/formats/pdf/pdf_xref_precheck.h"

namespace dtf {
namespace {

constexpr int kMaxMatrixDepth = 64;
constexpr std::uint64_t kMaxVisitedObjects = 1000000;
constexpr std::int64_t kTileSize = 8192;
constexpr std::int64_t kTileMargin = 2;
// The device coordinate span PDFium places reliably within one bitmap.
constexpr std::int64_t kSafeSpan = 31997;

const char* const kGeometryMessage = "PdfRenderer(PDFium): cannot validate large-page object geometry";
const char* const kVectorGeometryMessage = "PdfRenderer(PDFium): failed to validate large-page vector geometry";

std::string last_error_text(unsigned long code) {
  switch (code) {
    case 0: return "success";
    case 1: return "unknown error";
    case 2: return "file access error";
    case 3: return "file format error";
    case 4: return "password required or incorrect password";
    case 5: return "security error";
    case 6: return "page error";
    default: return "error " + std::to_string(code);
  }
}

// The origin of the tile bitmap that holds device pixel v: tiles start at
// multiples of the tile size, their bitmaps two pixels earlier.
std::int64_t bitmap_origin(std::int64_t v) { return std::max<std::int64_t>(v - (v % kTileSize) - kTileMargin, 0); }

struct GeometryWalk {
  const PdfiumApi& api;
  PdfiumHandle page;
  std::int64_t width;
  std::int64_t height;
  std::vector<PdfiumMatrix> stack;
  std::uint64_t visits = 0;

  void check(PdfiumHandle object) {
    if (!object || ++visits > kMaxVisitedObjects || stack.size() > kMaxMatrixDepth) {
      throw std::runtime_error(kGeometryMessage);
    }
    const int type = api.FPDFPageObj_GetType(object);
    if (type == 3) return;  // images are placed by PDFium without this limit
    if (type == 5) {
      const int children = api.FPDFFormObj_CountObjects(object);
      PdfiumMatrix matrix{};
      if (children < 0 || !api.FPDFPageObj_GetMatrix(object, &matrix)) throw std::runtime_error(kVectorGeometryMessage);
      stack.push_back(matrix);
      for (int j = 0; j < children; ++j) check(api.FPDFFormObj_GetObject(object, static_cast<unsigned long>(j)));
      stack.pop_back();
      return;
    }
    if (type == 0) throw std::runtime_error(kGeometryMessage);
    check_box(object);
  }

  void check_box(PdfiumHandle object) const {
    float l = 0, b = 0, r = 0, t = 0;
    if (!api.FPDFPageObj_GetBounds(object, &l, &b, &r, &t)) throw std::runtime_error(kGeometryMessage);
    const double corners[4][2] = {{l, b}, {r, b}, {r, t}, {l, t}};
    std::int64_t min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    for (int k = 0; k < 4; ++k) {
      double x = corners[k][0];
      double y = corners[k][1];
      for (auto m = stack.rbegin(); m != stack.rend(); ++m) {
        const double nx = m->a * x + m->c * y + m->e;
        const double ny = m->b * x + m->d * y + m->f;
        x = nx;
        y = ny;
      }
      if (!std::isfinite(x) || !std::isfinite(y)) throw std::runtime_error(kGeometryMessage);
      int dx = 0, dy = 0;
      if (!api.FPDF_PageToDevice(page, 0, 0, static_cast<int>(width), static_cast<int>(height), 0, x, y, &dx, &dy)) {
        throw std::runtime_error(kGeometryMessage);
      }
      if (k == 0 || dx < min_x) min_x = dx;
      if (k == 0 || dx > max_x) max_x = dx;
      if (k == 0 || dy < min_y) min_y = dy;
      if (k == 0 || dy > max_y) max_y = dy;
    }
    if (max_x < 0 || max_y < 0 || min_x >= width || min_y >= height) return;  // off the page
    if (!fits(min_x, max_x, width) || !fits(min_y, max_y, height)) {
      throw std::runtime_error(
          "PdfRenderer(PDFium): a single vector/text object on this large PDF page exceeds the renderer's safe "
          "coordinate range at the requested DPI; rendering stopped to prevent distorted or missing artwork");
    }
  }

  // Every tile bitmap the span touches must see both of its ends within
  // the safe range of its own origin.
  static bool fits(std::int64_t lo, std::int64_t hi, std::int64_t extent) {
    const std::int64_t first = bitmap_origin(std::max<std::int64_t>(lo - kTileMargin, 0));
    const std::int64_t last = bitmap_origin(std::min<std::int64_t>(hi + kTileMargin, extent - 1));
    return hi - first <= kSafeSpan && lo - last >= -kSafeSpan;
  }
};

}  // namespace

PdfiumApi::PdfiumApi(const PlatformPathResult& executable_dir) {
  const std::string name = kPdfiumLibraryName;
  if (!executable_dir.ok || executable_dir.path.empty()) {
    error_ = name + " was not loaded because the executable path could not be resolved; looked only for " + name +
             " next to the executable";
    return;
  }
  const std::filesystem::path candidate = std::filesystem::path(executable_dir.path) / name;
  const std::filesystem::file_status status = std::filesystem::status(candidate);  // throws on I/O errors
  if (status.type() == std::filesystem::file_type::not_found || status.type() == std::filesystem::file_type::unknown) {
    error_ = name + " was not found next to the executable at " + candidate.string();
    return;
  }
  handle_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error_ = name + " next to the executable could not be loaded from " + candidate.string() +
             (why && *why ? std::string(": ") + why : std::string());
    return;
  }
  bool missing = false;
  auto bind = [&](const char* symbol, auto& slot) {
    if (missing) return;
    dlerror();
    void* address = dlsym(handle_, symbol);
    const char* why = dlerror();
    if (!address || why) {
      error_ = name + " is missing required public API symbol " + symbol +
               (why && *why ? std::string(": ") + why : std::string());
      missing = true;
      return;
    }
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(address);
  };
  bind("FPDF_InitLibrary", FPDF_InitLibrary);
  bind("FPDF_DestroyLibrary", FPDF_DestroyLibrary);
  bind("FPDF_LoadMemDocument64", FPDF_LoadMemDocument64);
  bind("FPDF_CloseDocument", FPDF_CloseDocument);
  bind("FPDF_GetPageCount", FPDF_GetPageCount);
  bind("FPDF_LoadPage", FPDF_LoadPage);
  bind("FPDF_ClosePage", FPDF_ClosePage);
  bind("FPDF_GetPageWidth", FPDF_GetPageWidth);
  bind("FPDF_GetPageHeight", FPDF_GetPageHeight);
  bind("FPDFBitmap_CreateEx", FPDFBitmap_CreateEx);
  bind("FPDFBitmap_Destroy", FPDFBitmap_Destroy);
  bind("FPDFBitmap_FillRect", FPDFBitmap_FillRect);
  bind("FPDF_RenderPageBitmap", FPDF_RenderPageBitmap);
  bind("FPDFPage_CountObjects", FPDFPage_CountObjects);
  bind("FPDFPage_GetObject", FPDFPage_GetObject);
  bind("FPDFPageObj_GetType", FPDFPageObj_GetType);
  bind("FPDFPageObj_GetBounds", FPDFPageObj_GetBounds);
  bind("FPDFPageObj_GetMatrix", FPDFPageObj_GetMatrix);
  bind("FPDFFormObj_CountObjects", FPDFFormObj_CountObjects);
  bind("FPDFFormObj_GetObject", FPDFFormObj_GetObject);
  bind("FPDF_PageToDevice", FPDF_PageToDevice);
  bind("FPDF_GetLastError", FPDF_GetLastError);
  if (missing) {
    dlclose(handle_);
    handle_ = nullptr;
    return;
  }
  FPDF_InitLibrary();
  initialized_ = true;
  available_ = true;
}

PdfiumApi::~PdfiumApi() {
  if (initialized_) FPDF_DestroyLibrary();
  if (handle_) dlclose(handle_);
}

const PdfiumApi& PdfiumApi::instance() {
  // A throwing construction leaves the static unset, so the next call
  // tries again; a completed one, available or not, is final.
  static const PdfiumApi api(platform_current_executable_dir());
  return api;
}

std::runtime_error PdfiumApi::make_error(const std::string& context) const {
  return std::runtime_error("PdfRenderer(PDFium): " + context + ": " + last_error_text(FPDF_GetLastError()));
}

void PdfiumApi::validate_tile_coordinates(PdfiumHandle page, std::uint32_t width, std::uint32_t height) const {
  const int count = FPDFPage_CountObjects(page);
  if (count < 0) throw std::runtime_error(kVectorGeometryMessage);
  GeometryWalk walk{*this, page, width, height, {}, 0};
  for (int i = 0; i < count; ++i) walk.check(FPDFPage_GetObject(page, i));
}

PdfiumDocumentHandle::PdfiumDocumentHandle(const PdfiumApi& api, std::vector<std::uint8_t> bytes,
                                           const std::string& context)
    : api_(api), bytes_(std::move(bytes)) {
  // Before MuPDF sees the bytes: what a cross-reference claims costs MuPDF
  // time and memory before it can tell that the claim is false.
  const std::string problem =
      pdf_cross_reference_problem(std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()));
  if (!problem.empty()) throw std::runtime_error("PdfRenderer(PDFium): " + context + ": " + problem);
  document_ = api_.FPDF_LoadMemDocument64(bytes_.data(), bytes_.size(), nullptr);
  if (!document_) throw api_.make_error(context);
}

PdfiumDocumentHandle::~PdfiumDocumentHandle() {
  if (document_) api_.FPDF_CloseDocument(document_);
}

PdfRenderServiceAvailability pdfium_availability(const PdfiumApi& api) {
  PdfRenderServiceAvailability a;
  a.available = a.usable = api.available();
  a.backend = "pdfium";
  a.backend_kind = 2;
  a.message = api.available()
                  ? "PDF renderer: packaged PDFium runtime is required and available."
                  : "PDF renderer: packaged PDFium runtime is required but unavailable: " + api.error();
  return a;
}

}  // namespace dtf
