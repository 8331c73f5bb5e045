#pragma once

// A PDF page's White spot layer in the terms the rest of the system uses: a
// three-valued status per page, a White coverage plane rasterised from the
// page's White paints, a preview of process colours over White, and the
// sentences shown when a PDF's White layer cannot be trusted. The page
// structure itself is walked by the White-structure inspector.

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/formats/pdf/pdf_render_service.h"
#include "imaging/pdf_white/pdf_white_structure.h"

namespace dtf {

struct PdfSpotWhiteSupport {
  PdfSpotWhiteStatus status = PdfSpotWhiteStatus::none;
  std::string detail;
  bool white_paint_found = false;
};

// A path that is not a PDF by its extension is `none` without being opened.
PdfSpotWhiteSupport inspect_pdf_spot_white_support(const std::string& path, std::uint32_t page_index);
// True when any page has White paint or cannot be walked, or the document
// cannot be opened.
bool pdf_may_contain_spot_white(const std::string& path);

// The structure's White paints as a width × height coverage plane (0 none,
// 255 full White), later paints overwriting earlier ones. False with the
// reason in `failure` and an empty plane when the plan cannot be rasterised
// at this size.
bool rasterize_pdf_white_plan(const PdfWhiteStructure& structure, std::uint32_t width, std::uint32_t height,
                              std::vector<std::uint8_t>& coverage, std::string& failure);

// RGBA over White: transparent areas above White coverage show White ink as
// white. Throws std::invalid_argument unless there is one coverage byte per
// RGBA pixel.
std::vector<std::uint8_t> compose_pdf_white_preview(const std::vector<std::uint8_t>& rgba,
                                                    const std::vector<std::uint8_t>& coverage);

std::string pdf_process_separation_error(const std::string& detail);
// Empty (no objection) for `none` and `supported`.
std::string pdf_spot_white_requirement_error(PdfSpotWhiteStatus status, const std::string& detail);
const char* pdf_spot_white_degraded_event();
std::string make_pdf_spot_white_degraded_warning(const std::string& detail);

}  // namespace dtf
