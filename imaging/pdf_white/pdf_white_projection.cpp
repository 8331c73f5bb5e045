// The process projection: the page content rewritten, byte for byte from
// its own decoded text, with White paints removed and process objects
// clipped away where a later opaque White hid them; in the last read mode
// packed with the page into a one-page PDF.

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string_view>

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "imaging/pdf_white/pdf_white_walker_internal.h"

namespace dtf::pdf_white {

namespace {

constexpr std::uint64_t kMaxProjectedBytes = 33554432;  // 32 MiB

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

const std::string kIncomplete = "White process page could not be serialized completely";

// qpdf 11 copies a page into another document by recursing once per level
// of the object graph below it (QPDF::reserveObjects): a chain of
// dictionaries tens of thousands of links long overflows the stack. This
// walk visits the graph in the same order without recursing and refuses
// graphs deeper than any real page's (resources, fonts, annotations and
// their appearances nest a few dozen levels at most).
constexpr std::size_t kMaxCopyDepth = 2048;

void check_copy_depth(QPDFObjectHandle page) {
  std::set<QPDFObjGen> reserved;
  std::vector<std::vector<QPDFObjectHandle>> path;
  auto enter = [&](QPDFObjectHandle object, bool top) {
    if (object.isPagesObject()) return;
    if (object.isIndirect()) {
      if (!top && object.isPageObject()) return;
      if (!reserved.insert(object.getObjGen()).second) return;
    }
    std::vector<QPDFObjectHandle> children;
    if (object.isArray()) {
      children = object.getArrayAsVector();
    } else if (object.isDictionary()) {
      for (const auto& item : object.getDictAsMap()) children.push_back(item.second);
    } else if (object.isStream()) {
      children.push_back(object.getDict());
    } else {
      return;
    }
    if (path.size() >= kMaxCopyDepth) fail(kIncomplete);
    // Children are taken from the back: reversed, they come in qpdf's order.
    std::reverse(children.begin(), children.end());
    path.push_back(std::move(children));
  };
  enter(page, true);
  while (!path.empty()) {
    if (path.back().empty()) {
      path.pop_back();
      continue;
    }
    QPDFObjectHandle child = path.back().back();
    path.back().pop_back();
    enter(child, false);
  }
}

}  // namespace

void Walker::project() {
  // Only the last read mode builds text; the others run every check and
  // limit on a byte count alone.
  const bool emit = mode == PdfWhiteReadMode::ExtractWhitePlanAndProcessPage;
  std::vector<std::size_t> knockouts;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (marks[i].white && !marks[i].white_overprint) knockouts.push_back(i);
  }
  const auto& [x0, y0, x1, y1] = result.visible_box;
  const Quad page_quad{PdfWhitePoint{x0, y0}, PdfWhitePoint{x1, y0}, PdfWhitePoint{x1, y1}, PdfWhitePoint{x0, y1}};

  std::string out;
  std::uint64_t count = 0;
  auto append = [&](std::string_view text) {
    if (text.size() > kMaxProjectedBytes - count) fail("White process projection exceeds the page content limit");
    count += text.size();
    if (emit) out.append(text);
  };
  const std::string_view source(content);
  static const std::string kOverlap = "White process paint has an overlapping or incomplete native content range";

  std::uint64_t previous_end = 0;
  std::vector<std::size_t> hits;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const ProcessMark& m = marks[i];
    if (m.range.start < previous_end || m.range.end < m.range.start || m.range.end > source.size()) fail(kOverlap);
    append(source.substr(previous_end, m.range.start - previous_end));
    previous_end = m.range.end;
    if (m.white && m.prefix.empty()) {
      // A pure White paint: gone from the process page.
      append(" ");
      continue;
    }

    // Knockouts painted after m hid it where they overlap it.
    const auto first = std::upper_bound(knockouts.begin(), knockouts.end(), i);
    charge_intersections(static_cast<std::uint64_t>(knockouts.end() - first));
    hits.clear();
    for (auto it = first; it != knockouts.end(); ++it) {
      if (!m.has_quad || !disjoint(m.quad, marks[*it].quad)) hits.push_back(*it);
    }
    bool bracketed = false;
    bool clipped = false;
    if (hits.empty()) {
      if (m.white) {
        append(" q ");
        bracketed = true;
      }
    } else {
      if (!m.clippable) fail("White knockout intersects a persistent text, clipping or graphics-state operation");
      append(" q ");
      // The even-odd clip of the page rectangle plus a knockout quad
      // excludes the knockout; successive clips exclude every hit.
      const std::string page_path = local_quad_path(page_quad, m.ctm);
      for (std::size_t hit : hits) {
        append(page_path);
        append(local_quad_path(marks[hit].quad, m.ctm));
        append(" W* n ");
      }
      clipped = true;
    }
    if (m.white) append(m.prefix);
    if (!m.operator_replacement.empty()) {
      if (m.operator_offset < m.range.start || m.operator_offset > m.range.end) fail(kOverlap);
      append(source.substr(m.range.start, m.operator_offset - m.range.start));
      append(m.operator_replacement);
    } else {
      append(source.substr(m.range.start, m.range.end - m.range.start));
    }
    if (bracketed || clipped) {
      append(" Q ");
      // The Q discarded the text state the object set; replay it.
      if (clipped) append(m.suffix);
    }
  }
  append(source.substr(previous_end));
  if (emit) emit_process_page(std::move(out));
}

void Walker::emit_process_page(std::string projected) {
  QPDF& pdf = document.qpdf();
  QPDFObjectHandle page = document.pages[page_index_].getObjectHandle();
  // The inspected document is changed in memory only; the file is not.
  page.replaceKey("/Contents", pdf.newStream(projected));

  check_copy_depth(page);
  QPDF single;
  single.setSuppressWarnings(true);
  single.emptyPDF();
  QPDFPageDocumentHelper(single).addPage(QPDFPageObjectHelper(page), false);

  BoundedSink sink(kMaxInputBytes);
  try {
    QPDFWriter writer(single);
    writer.setOutputPipeline(&sink);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
  } catch (const std::exception&) {
    if (sink.overflowed) fail(kIncomplete);
    throw;
  }
  // Every warning fails: on the new document, and on the inspected one,
  // whose stream data the writer copies as stored (an object read for the
  // first time here may turn out damaged).
  if (single.anyWarnings() || pdf.anyWarnings() || sink.bytes.empty()) fail(kIncomplete);
  result.process_page.assign(sink.bytes.begin(), sink.bytes.end());
}

}  // namespace dtf::pdf_white
