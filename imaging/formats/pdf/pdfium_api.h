#pragma once

// The run-time binding of PDFium: the library is looked for only next to the
// executable, its entry points are resolved once per process, and the
// binding's outcome is final. Owning wrappers close documents, pages and
// bitmaps on every path.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/formats/pdf/pdf_render_service.h"
#include "platform/paths/platform_paths.h"

namespace dtf {

// The file name of the PDF renderer library in the executable's folder.
inline constexpr const char* kPdfiumLibraryName = "libpdfium.so";

using PdfiumHandle = void*;

// a, b, c, d, e, f: (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
struct PdfiumMatrix {
  float a, b, c, d, e, f;
};

class PdfiumApi {
 public:
  // Binds the library in the folder that `executable_dir` names.
  explicit PdfiumApi(const PlatformPathResult& executable_dir);
  ~PdfiumApi();
  PdfiumApi(const PdfiumApi&) = delete;
  PdfiumApi& operator=(const PdfiumApi&) = delete;

  // The binding of the process, made on first use next to the running
  // executable. A file-system error while looking for the library throws,
  // and the next call tries again.
  static const PdfiumApi& instance();

  bool available() const { return available_; }
  const std::string& error() const { return error_; }

  // "PdfRenderer(PDFium): " + context + ": " + the text of the last error.
  std::runtime_error make_error(const std::string& context) const;
  // Refuses a large page when one of its objects could not be placed within
  // the coordinate range PDFium handles reliably in a tile bitmap.
  void validate_tile_coordinates(PdfiumHandle page, std::uint32_t width, std::uint32_t height) const;

  void (*FPDF_InitLibrary)() = nullptr;
  void (*FPDF_DestroyLibrary)() = nullptr;
  PdfiumHandle (*FPDF_LoadMemDocument64)(const void* data, std::size_t size, const char* password) = nullptr;
  void (*FPDF_CloseDocument)(PdfiumHandle document) = nullptr;
  int (*FPDF_GetPageCount)(PdfiumHandle document) = nullptr;
  PdfiumHandle (*FPDF_LoadPage)(PdfiumHandle document, int index) = nullptr;
  void (*FPDF_ClosePage)(PdfiumHandle page) = nullptr;
  double (*FPDF_GetPageWidth)(PdfiumHandle page) = nullptr;
  double (*FPDF_GetPageHeight)(PdfiumHandle page) = nullptr;
  PdfiumHandle (*FPDFBitmap_CreateEx)(int width, int height, int format, void* buffer, int stride) = nullptr;
  void (*FPDFBitmap_Destroy)(PdfiumHandle bitmap) = nullptr;
  void (*FPDFBitmap_FillRect)(PdfiumHandle bitmap, int left, int top, int width, int height,
                              unsigned long colour) = nullptr;
  void (*FPDF_RenderPageBitmap)(PdfiumHandle bitmap, PdfiumHandle page, int start_x, int start_y, int size_x,
                                int size_y, int rotate, int flags) = nullptr;
  int (*FPDFPage_CountObjects)(PdfiumHandle page) = nullptr;
  PdfiumHandle (*FPDFPage_GetObject)(PdfiumHandle page, int index) = nullptr;
  int (*FPDFPageObj_GetType)(PdfiumHandle object) = nullptr;
  int (*FPDFPageObj_GetBounds)(PdfiumHandle object, float* left, float* bottom, float* right, float* top) = nullptr;
  int (*FPDFPageObj_GetMatrix)(PdfiumHandle object, PdfiumMatrix* matrix) = nullptr;
  int (*FPDFFormObj_CountObjects)(PdfiumHandle form) = nullptr;
  PdfiumHandle (*FPDFFormObj_GetObject)(PdfiumHandle form, unsigned long index) = nullptr;
  int (*FPDF_PageToDevice)(PdfiumHandle page, int start_x, int start_y, int size_x, int size_y, int rotate,
                           double page_x, double page_y, int* device_x, int* device_y) = nullptr;
  unsigned long (*FPDF_GetLastError)() = nullptr;

 private:
  void* handle_ = nullptr;
  bool initialized_ = false;
  bool available_ = false;
  std::string error_;
};

// An open document and the bytes it reads from, which must outlive it.
class PdfiumDocumentHandle {
 public:
  PdfiumDocumentHandle(const PdfiumApi& api, std::vector<std::uint8_t> bytes, const std::string& context);
  ~PdfiumDocumentHandle();
  PdfiumDocumentHandle(const PdfiumDocumentHandle&) = delete;
  PdfiumDocumentHandle& operator=(const PdfiumDocumentHandle&) = delete;
  PdfiumHandle get() const { return document_; }

 private:
  const PdfiumApi& api_;
  std::vector<std::uint8_t> bytes_;
  PdfiumHandle document_ = nullptr;
};

class PdfiumPageHandle {
 public:
  PdfiumPageHandle(const PdfiumApi& api, PdfiumHandle page) : api_(api), page_(page) {}
  ~PdfiumPageHandle() {
    if (page_) api_.FPDF_ClosePage(page_);
  }
  PdfiumPageHandle(const PdfiumPageHandle&) = delete;
  PdfiumPageHandle& operator=(const PdfiumPageHandle&) = delete;
  PdfiumHandle get() const { return page_; }

 private:
  const PdfiumApi& api_;
  PdfiumHandle page_;
};

// The checks every probe and render makes before PDFium is touched: the
// extension, the DPI, the 512 MiB file cap and the "%PDF-" signature within
// the first kilobyte.
void validate_pdf_request(const std::string& path, float dpi);
void validate_pdf_header_signature(const std::string& path);

// The availability answer for a binding.
PdfRenderServiceAvailability pdfium_availability(const PdfiumApi& api);
// The probe and render on a given binding (the process's one in service).
PdfPageMeta probe_pdf_page_with(const PdfiumApi& api, const std::string& path, std::uint32_t page_index, float dpi);
PdfRenderResult render_pdf_page_rgba_with(const PdfiumApi& api, const std::string& path, std::uint32_t page_index,
                                          float dpi);

}  // namespace dtf
