// The two entry points of the White-structure inspector.

#include <mutex>

#include "imaging/pdf_white/pdf_document_internal.h"
#include "imaging/pdf_white/pdf_white_structure.h"
#include "imaging/pdf_white/pdf_white_walker_internal.h"

namespace dtf {

namespace pdf_white {
std::atomic<void (*)(bool)> inspection_probe{nullptr};
}  // namespace pdf_white

namespace {

// Serialises every inspection in the process: the decoder limits and the
// LZW denial are process-wide qpdf settings, installed once under it.
std::mutex& structure_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::once_flag limits_once;

// Holds the inspector's mutex for one entry point call.
class InspectionLock {
 public:
  InspectionLock() : lock_(structure_mutex()) { notify(true); }
  ~InspectionLock() { notify(false); }
  InspectionLock(const InspectionLock&) = delete;
  InspectionLock& operator=(const InspectionLock&) = delete;

 private:
  static void notify(bool entering) {
    if (auto probe = pdf_white::inspection_probe.load()) probe(entering);
  }
  std::lock_guard<std::mutex> lock_;
};

void ensure_limits() { std::call_once(limits_once, pdf_white::initialize_qpdf_limits); }

PdfWhiteStructure unresolved(std::string reason) noexcept {
  PdfWhiteStructure result;
  result.reason = std::move(reason);
  return result;
}

// Last resort when even the failure text cannot be built (out of memory),
// or something that is no std::exception was thrown.
PdfWhiteStructure unexpected_failure() noexcept {
  PdfWhiteStructure result;
  try {
    result.reason = "PDF White: inspection failed unexpectedly";
  } catch (...) {
  }
  return result;
}

}  // namespace

PdfWhiteStructure inspect_pdf_white_structure(const std::string& path, std::uint32_t page_index,
                                              PdfWhiteReadMode mode) noexcept {
  try {
    InspectionLock lock;
    try {
      ensure_limits();
      pdf_white::Document document(path);
      PdfWhiteStructure first = pdf_white::Walker(document, mode).run(page_index);
      if (mode != PdfWhiteReadMode::Inspect || !first.uses_white || !first.separable) return first;
      // Separable White is only reported once the process page has been
      // shown to be buildable: walk again, verifying the projection.
      document.decoded_content_bytes = 0;
      return pdf_white::Walker(document, PdfWhiteReadMode::VerifySeparation).run(page_index);
    } catch (const std::exception& e) {
      return unresolved(pdf_white::exception_problem(e, path));
    }
  } catch (...) {
    return unexpected_failure();
  }
}

bool pdf_document_may_use_white(const std::string& path) noexcept {
  try {
    InspectionLock lock;
    ensure_limits();
    pdf_white::Document document(path);
    // All pages share the document's decoded-content budget.
    for (std::uint32_t page = 0; page < document.pages.size(); ++page) {
      if (pdf_white::Walker(document, PdfWhiteReadMode::Inspect).run(page).status != 0) return true;
    }
    return false;
  } catch (...) {
    return true;
  }
}

}  // namespace dtf
