#pragma once

// PDF pages for the renderer, loader and probe tests, written byte by byte
// (pdf_white_test_support.h) or rewritten through qpdf: transparent pages,
// a White separation, a Photoshop-style page with a soft-masked image, and
// the same file with a cross-reference stream.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/tests/pdf_white_test_support.h"

namespace dtf::testing {

// A page of the given size in points whose content paints what `content`
// says, on a transparent background.
inline std::string page_pdf(double width_pt, double height_pt, const std::string& content,
                            const std::string& resources = "<< >>") {
  OnePage recipe;
  recipe.media_box = "[0 0 " + std::to_string(width_pt) + " " + std::to_string(height_pt) + "]";
  recipe.content = content;
  recipe.resources = resources;
  return one_page_pdf(recipe);
}

// A page of `pages` pages, each painting a small grey square.
inline std::string pages_pdf(int pages) {
  std::string kids;
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  for (int i = 0; i < pages; ++i) {
    kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] /Resources << >> /Contents " +
                      std::to_string(4 + 2 * i) + " 0 R >>");
    objects.push_back(stream_object("", "0.5 g 0 0 10 10 re f"));
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return pdf_file(objects);
}

inline const std::string kWhiteResources = "<< /ColorSpace << /CS0 " + kWhiteSpace + " >> >>";

// A 200 × 100 pt page: a red process rectangle at x 100..150, and White
// from x 10.2 to 20.7 pt over y 20..50 (display rows 50..80).
inline std::string white_separation_pdf() {
  return page_pdf(200, 100, "1 0 0 rg 100 10 50 30 re f\n/CS0 cs 1 scn 10.2 20 10.5 30 re f", kWhiteResources);
}

struct SoftMaskSpec {
  std::uint32_t width = 40;   // image samples; the page is as many points wide
  std::uint32_t height = 20;
  std::string mask_colour_space = "/DeviceGray";  // empty: no /ColorSpace
  bool photoshop_marker = true;
  std::function<std::uint8_t(std::uint32_t, std::uint32_t)> mask = [](std::uint32_t x, std::uint32_t) {
    return static_cast<std::uint8_t>(x * 5);
  };
  bool flate = true;
};

// A Photoshop-style page: one red full-page image with a soft mask, drawn
// at 72 dpi so that one sample is one pixel. Objects: 5 the image, 6 its
// mask.
inline std::string soft_mask_pdf(const SoftMaskSpec& recipe) {
  std::string rgb, mask;
  for (std::uint32_t y = 0; y < recipe.height; ++y) {
    for (std::uint32_t x = 0; x < recipe.width; ++x) {
      rgb += std::string("\xFF\x00\x00", 3);
      mask += static_cast<char>(recipe.mask(x, y));
    }
  }
  const std::string filter = recipe.flate ? "/Filter /FlateDecode " : "";
  const std::string w = std::to_string(recipe.width);
  const std::string h = std::to_string(recipe.height);
  OnePage page;
  page.media_box = "[0 0 " + w + " " + h + "]";
  page.resources = "<< /XObject << /Im0 5 0 R >> >>";
  page.content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q";
  if (recipe.photoshop_marker) page.page_entries = "/PieceInfo << /AdobePhotoshop << /Private 7 0 R >> >>";
  page.objects = {
      stream_object("/Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
                        " /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R " + filter,
                    recipe.flate ? flate(rgb) : rgb),
      stream_object("/Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
                        (recipe.mask_colour_space.empty() ? "" : " /ColorSpace " + recipe.mask_colour_space) +
                        " /BitsPerComponent 8 " + filter,
                    recipe.flate ? flate(mask) : mask),
      "<< >>",
  };
  return one_page_pdf(page);
}

// The same document written by qpdf with object streams, so its
// cross-reference is a stream (Flate with a PNG predictor when compressed);
// linearized, it has two cross-reference sections.
inline std::string rewritten_by_qpdf(const std::string& pdf, bool compress, bool linearize) {
  QPDF qpdf;
  qpdf.processMemoryFile("in", pdf.data(), pdf.size());
  QPDFWriter writer(qpdf);
  writer.setOutputMemory();
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.setCompressStreams(compress);
  writer.setLinearization(linearize);
  writer.write();
  std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
}

// The document with its cross-reference as a stream instead of an "xref"
// table, streams left uncompressed.
inline std::string with_xref_stream(const std::string& pdf) { return rewritten_by_qpdf(pdf, false, false); }

}  // namespace dtf::testing
