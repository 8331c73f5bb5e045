#pragma once

// Small PDFs written byte by byte for the White-structure inspector tests:
// a catalogue, one page tree and one page, with whatever content,
// resources and extra objects a case needs. Cross-reference offsets are
// computed, so the files open with qpdf's recovery switched off.

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "core/tests/test_support.h"
#include "imaging/pdf_white/pdf_white_structure.h"

namespace dtf::testing {

// An indirect stream object body with its /Length filled in.
inline std::string stream_object(const std::string& dict_entries, const std::string& data) {
  return "<< " + dict_entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// zlib-wrapped deflate, as /FlateDecode expects.
inline std::string flate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), 9) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

// A whole PDF file from object bodies numbered 1, 2, ... in order; object
// 1 must be the catalogue.
inline std::string pdf_file(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    std::string number = std::to_string(offset);
    out += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// One page: object 1 catalogue, 2 page tree, 3 page, 4 content stream;
// `objects` become 5, 6, ...
struct OnePage {
  std::string content;
  std::string resources = "<< >>";
  std::string media_box = "[0 0 200 100]";
  // More entries of the page dictionary, e.g. "/Rotate 90".
  std::string page_entries;
  // More entries of the page tree node (inherited attributes).
  std::string tree_entries;
  // The page's /Contents value, and more entries of the content stream's
  // dictionary (the content is then taken as already encoded).
  std::string contents = "4 0 R";
  std::string content_entries;
  std::vector<std::string> objects;
};

inline std::string one_page_pdf(const OnePage& recipe) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 " + recipe.tree_entries + " >>",
      "<< /Type /Page /Parent 2 0 R" + (recipe.media_box.empty() ? std::string() : " /MediaBox " + recipe.media_box) +
          " /Resources " + recipe.resources + " /Contents " + recipe.contents + " " + recipe.page_entries + " >>",
      stream_object(recipe.content_entries, recipe.content),
  };
  objects.insert(objects.end(), recipe.objects.begin(), recipe.objects.end());
  return pdf_file(objects);
}

// Colour spaces used throughout. The tint transform is never examined.
inline const std::string kTint = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
inline std::string separation(const std::string& colorant) {
  return "[/Separation " + colorant + " /DeviceGray " + kTint + "]";
}
inline const std::string kWhiteSpace = separation("/White");

// Inspects the first page of a generated one-page PDF.
inline PdfWhiteStructure inspect_page(const OnePage& recipe, PdfWhiteReadMode mode = PdfWhiteReadMode::Inspect) {
  TempDir dir;
  const auto path = dir / "page.pdf";
  write_file(path, one_page_pdf(recipe));
  return inspect_pdf_white_structure(path.string(), 0, mode);
}

// Writes the bytes to a file in the folder and returns its path.
inline std::string write_pdf(const TempDir& dir, const std::string& name, const std::string& bytes) {
  const auto path = dir / name;
  write_file(path, bytes);
  return path.string();
}

// The decoded content of the only page of a PDF held in memory, read
// through qpdf.
inline std::string page_content(const std::vector<std::uint8_t>& pdf) {
  QPDF qpdf;
  qpdf.setSuppressWarnings(true);
  qpdf.processMemoryFile("process page", reinterpret_cast<const char*>(pdf.data()), pdf.size());
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(qpdf).getAllPages();
  if (pages.size() != 1) return "<" + std::to_string(pages.size()) + " pages>";
  QPDFObjectHandle contents = pages[0].getObjectHandle().getKey("/Contents");
  std::shared_ptr<Buffer> data = contents.getStreamData();
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

}  // namespace dtf::testing
