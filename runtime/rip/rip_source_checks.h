#pragma once

// Checks the RIP worker makes around a job: PDF pages whose separate White
// layer cannot be prepared stop the job before any output exists; after a
// failure, a source file that disappeared is named instead of the raw
// error; vendor-printer settings errors become operator sentences.

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/types/sheet.h"
#include "imaging/formats/pdf/pdf_spot_white.h"
#include "imaging/sources/image_types.h"
#include "settings/job/job_settings.h"
#include "settings/ui_text/ui_language.h"

namespace dtf::gui::runtime {

// A PDF page's White layer cannot be prepared for this job; the text names
// the file and the page.
class PdfWhitePreparationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using PdfWhiteInspector = std::function<PdfSpotWhiteSupport(const std::string& path, std::uint32_t page)>;

// Probes each distinct (path, page) once, in order. A page whose White
// layer cannot be prepared stops the job when the job prints White (Auto or
// Spot White with a W plane) or when its White paint cannot be told apart
// from the process colours, which no White mode can print. Throws
// RipCancelledError "RIP cancelled" when `cancel_requested` says so before a
// source or after a probe; `inspect` must be set.
void validate_original_pdf_white_sources(const std::vector<ImageSourceRef>& sources, const JobSettings& job,
                                         const std::function<bool()>& cancel_requested,
                                         const PdfWhiteInspector& inspect, const std::string& message_template);

// "{file}", "{page}" (1-based) and "{detail}" filled in, every occurrence,
// left to right; inserted text is not scanned again.
std::string format_pdf_white_preflight_message(const std::string& message_template, const std::string& file_name,
                                               std::uint32_t page_index, const std::string& detail);

// The single source, then every placed item's source, that the file system
// reports as absent; a status query that fails otherwise counts as present.
std::optional<std::string> first_missing_rip_source_path(const std::string& single_source_path,
                                                         const std::vector<Sheet>& sheets);

}  // namespace dtf::gui::runtime

namespace dtf {

// The operator sentence for an error of the vendor-printer settings code in
// the given language: the exception's text through the inline catalogue
// (English as is when it has no entry).
std::string tavik_settings_error_text(const std::exception& error, UiLanguage language);

}  // namespace dtf
