#pragma once

// Whether a PDF page paints the dedicated White ink, judged from the PDF's
// structure alone (no rendering), and, when that White can be separated
// from the process colours by a simple plan, the plan itself and a one-page
// copy of the page that paints only the process artwork.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace dtf {

enum class PdfWhiteReadMode : std::uint32_t {
  // Classification only.
  Inspect = 0,
  // Also checks that the process-only page can be built, without building it.
  VerifySeparation = 1,
  // As VerifySeparation, and records the White plan (`paints`).
  ExtractWhitePlan = 2,
  // As ExtractWhitePlan, and emits the process-only page (`process_page`).
  ExtractWhitePlanAndProcessPage = 3,
};

// Display space: the visible page as displayed (after /Rotate), origin at
// its top-left corner, x to the right, y downwards, in PDF units times the
// page's UserUnit.
struct PdfWhitePoint {
  double x = 0.0;
  double y = 0.0;
};

// One entry of the White plan, in content order.
struct PdfWhitePaint {
  // 0: a filled rectangle (any orientation); 1: an image.
  std::uint32_t kind = 0;
  // Rectangle: its corners as painted. Image: where the corners (0,0),
  // (1,0), (1,1), (0,1) of its unit square land, in that order.
  std::array<PdfWhitePoint, 4> quad{};
  // Rectangle: White level painted, or 0 for a knockout. Image: 0.
  std::uint8_t coverage = 0;
  // True: puts White down. False: clears the White beneath (a knockout).
  bool white = false;
  bool overprint = false;
  // Image sample grid; 0 for a rectangle.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Image White levels 0..255, width x height, in the image's own sample
  // order: the first row lies along the unit square's edge y = 1.
  std::vector<std::uint8_t> samples;
};

struct PdfWhiteStructure {
  // 0: complete walk, no dedicated White; 1: complete walk, White found;
  // 2: unresolved (not understood, or failed).
  std::uint32_t status = 2;
  bool uses_white = false;
  // Status 1: the plan separates the White; status 0: true; status 2: false.
  bool separable = false;
  // The walk was complete, White is absent or separable, and the read mode
  // asked for the plan.
  bool plan_ready = false;
  // One line, never containing the source path.
  std::string reason;
  // MediaBox intersected with CropBox in default user space: x0, y0, x1, y1.
  std::array<double, 4> visible_box{};
  // 0, 90, 180 or 270.
  std::int32_t rotation = 0;
  double user_unit = 1.0;
  double display_width = 0.0;
  double display_height = 0.0;
  std::vector<PdfWhitePaint> paints;
  // A complete one-page PDF: the page without its White paints, with process
  // objects clipped away under later White knockouts.
  std::vector<std::uint8_t> process_page;
};

// Inspects one page (counted from 0). Never throws: every failure becomes
// status 2 with the diagnostic as `reason`. Inspections of all PDFs in the
// process run one at a time. In read mode Inspect, a page found to have
// separable White is walked again to verify that its process-only page can
// be built, and that second walk's result is returned.
PdfWhiteStructure inspect_pdf_white_structure(const std::string& path, std::uint32_t page_index,
                                              PdfWhiteReadMode mode) noexcept;

// True when some page paints dedicated White or cannot be classified, or
// the document cannot be read; false when every page (possibly none) was
// walked completely without White. Never throws.
bool pdf_document_may_use_white(const std::string& path) noexcept;

}  // namespace dtf
