#include "imaging/formats/pdf/pdf_xref_precheck.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>

#include "imaging/formats/pdf/pdf_render_service.h"
#include "testing/fixtures/pdf_page_fixtures.h"

namespace dtf {
namespace {

using testing::TempDir;

const std::vector<std::string> kPageObjects = {
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] >>",
};

// One cross-reference stream entry in widths 1, 4, 2.
std::string entry(int type, std::uint32_t offset, int generation) {
  std::string e(1, static_cast<char>(type));
  for (int shift = 24; shift >= 0; shift -= 8) e += static_cast<char>(offset >> shift);
  e += static_cast<char>(generation >> 8);
  e += static_cast<char>(generation);
  return e;
}

// A page (objects 1 to 3) and, as object 4, a cross-reference stream whose
// data holds the real entries of objects 0 to 4 in widths 1, 4, 2 and whose
// dictionary says whatever the recipe says.
struct XrefStream {
  std::string w = "/W [1 4 2]";
  std::string size = "/Size 5";
  std::string index;
  std::string more = "/Type /XRef";
  bool flate = false;
};

std::string xref_stream_pdf(const XrefStream& recipe) {
  std::string pdf = "%PDF-1.5\n";
  std::string data = entry(0, 0, 65535);
  for (std::size_t i = 0; i < kPageObjects.size(); ++i) {
    data += entry(1, static_cast<std::uint32_t>(pdf.size()), 0);
    pdf += std::to_string(i + 1) + " 0 obj\n" + kPageObjects[i] + "\nendobj\n";
  }
  const std::size_t at = pdf.size();
  data += entry(1, static_cast<std::uint32_t>(at), 0);
  if (recipe.flate) data = testing::flate(data);
  pdf += "4 0 obj\n" +
         testing::stream_object(recipe.more + " " + recipe.w + " " + recipe.size + " " + recipe.index + " /Root 1 0 R" +
                                    (recipe.flate ? " /Filter /FlateDecode" : ""),
                                data) +
         "\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  return pdf;
}

std::size_t last_startxref(const std::string& pdf) { return std::stoul(pdf.substr(pdf.rfind("startxref") + 10)); }

// The byte offset of the cross-reference stream of xref_stream_pdf.
std::size_t stream_at(const std::string& pdf) { return pdf.find("4 0 obj"); }

// An incremental update: object 5 and a classic section for it whose
// trailer points back to the previous section.
std::string with_classic_update(std::string pdf, const std::string& trailer_entries = "") {
  const std::size_t prev = last_startxref(pdf);
  const std::size_t object = pdf.size();
  pdf += "5 0 obj\nnull\nendobj\n";
  const std::size_t at = pdf.size();
  const std::string offset = std::to_string(object);
  pdf += "xref\n5 1\n" + std::string(10 - offset.size(), '0') + offset +
         " 00000 n \ntrailer\n<< /Size 6 /Root 1 0 R /Prev " + std::to_string(prev) + " " + trailer_entries +
         " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  return pdf;
}

// An incremental update whose section is a cross-reference stream (object
// 6, listing itself) with the given dictionary entries.
std::string with_stream_update(std::string pdf, const std::string& entries) {
  const std::size_t prev = last_startxref(pdf);
  const std::size_t at = pdf.size();
  pdf += "6 0 obj\n" +
         testing::stream_object("/Type /XRef /Root 1 0 R /Prev " + std::to_string(prev) + " " + entries,
                                entry(1, static_cast<std::uint32_t>(at), 0)) +
         "\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  return pdf;
}

std::string with_qpdf(const std::string& pdf, bool linearize) {
  return testing::rewritten_by_qpdf(pdf, true, linearize);
}

std::string refusal_at(const std::string& pdf, const std::string& rest) {
  return "cross-reference stream at byte " + std::to_string(stream_at(pdf)) + rest;
}

TEST(PdfXrefPrecheck, WellFormedCrossReferencesPass) {
  const std::string page = testing::soft_mask_pdf(testing::SoftMaskSpec{});
  XrefStream flate;
  flate.flate = true;
  XrefStream indexed;
  indexed.index = "/Index [0 3 3 2]";
  XrefStream untyped;
  untyped.more.clear();
  XrefStream looped;
  looped.more = "/Type /XRef /Prev " + std::to_string(stream_at(xref_stream_pdf({})));
  const std::string self_referring = xref_stream_pdf(looped);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"classic table", page},
      {"stream written here", xref_stream_pdf({})},
      {"stream with Flate", xref_stream_pdf(flate)},
      {"stream with two subsections", xref_stream_pdf(indexed)},
      {"stream without /Type", xref_stream_pdf(untyped)},
      {"object streams and a predicted xref stream", with_qpdf(page, false)},
      {"linearized", with_qpdf(page, true)},
      {"classic update", with_classic_update(page)},
      {"classic update over a stream", with_classic_update(xref_stream_pdf({}))},
      {"stream update over a classic table", with_stream_update(page, "/W [1 4 2] /Size 7 /Index [6 1]")},
      {"hybrid with /XRefStm",
       with_classic_update(xref_stream_pdf({}), "/XRefStm " + std::to_string(stream_at(xref_stream_pdf({}))))},
      {"section that names itself as /Prev", self_referring},
  };
  for (const auto& [name, pdf] : files) EXPECT_EQ(pdf_cross_reference_problem(pdf), "") << name;

  // Each section of qpdf's files is read, not passed over: widening any
  // one field (the bytes keep their offsets) is refused.
  for (bool linearize : {false, true}) {
    const std::string written = with_qpdf(page, linearize);
    int sections = 0;
    for (std::size_t w = written.find("/W [ 1 2 1 ]"); w != std::string::npos;
         w = written.find("/W [ 1 2 1 ]", w + 1)) {
      std::string widened = written;
      widened[w + 7] = '9';
      EXPECT_NE(pdf_cross_reference_problem(widened).find("declares /W [ 1 9 1 ]"), std::string::npos) << linearize;
      ++sections;
    }
    EXPECT_EQ(sections, linearize ? 2 : 1);
  }
}

TEST(PdfXrefPrecheck, StreamsThatClaimMoreThanTheirDataAreRefused) {
  struct Case {
    const char* name;
    XrefStream recipe;
    std::string problem;  // after "cross-reference stream at byte N"; empty: accepted
  };
  const std::string widths_rule = "; it must give three field widths of 0 to 8 bytes, not all 0";
  auto with = [](std::string XrefStream::*field, std::string value) {
    XrefStream r;
    r.*field = std::move(value);
    return r;
  };
  XrefStream flate_huge;
  flate_huge.flate = true;
  flate_huge.size = "/Size 8388607";
  const std::vector<Case> cases = {
      {"width of 9 bytes", with(&XrefStream::w, "/W [1 9 2]"), " declares /W [ 1 9 2 ]" + widths_rule},
      {"width of 2^31 - 1 bytes", with(&XrefStream::w, "/W [1 2147483647 2]"),
       " declares /W [ 1 2147483647 2 ]" + widths_rule},
      {"width beyond 64 bits", with(&XrefStream::w, "/W [1 99999999999999999999999 2]"),
       " declares /W [ 1 99999999999999999999999 2 ]" + widths_rule},
      {"negative width", with(&XrefStream::w, "/W [1 -4 2]"), " declares /W [ 1 -4 2 ]" + widths_rule},
      {"real width", with(&XrefStream::w, "/W [1 4.0 2]"), " declares /W [ 1 4.0 2 ]" + widths_rule},
      {"zero widths", with(&XrefStream::w, "/W [0 0 0]"), " declares /W [ 0 0 0 ]" + widths_rule},
      {"two widths", with(&XrefStream::w, "/W [1 4]"), " declares /W [ 1 4 ]" + widths_rule},
      {"widths by reference", with(&XrefStream::w, "/W 9 0 R"), " declares /W 9 0 R" + widths_rule},
      {"escaped key", with(&XrefStream::w, "/#57 [1 2147483647 2]"), " declares /W [ 1 2147483647 2 ]" + widths_rule},
      {"repeated key, last wins", with(&XrefStream::w, "/W [1 4 2] /W [1 64 2]"),
       " declares /W [ 1 64 2 ]" + widths_rule},
      {"no widths", with(&XrefStream::w, ""), " has no /W field widths"},
      {"Size of 2^23", with(&XrefStream::size, "/Size 8388607"),
       " claims 8388607 entries of 7 bytes, more than its 35 bytes of data can hold"},
      {"Size of 2^31", with(&XrefStream::size, "/Size 2147483647"),
       " claims 2147483647 entries of 7 bytes, more than its 35 bytes of data can hold"},
      {"Size a little over the data", with(&XrefStream::size, "/Size 6"), ""},
      {"negative Size", with(&XrefStream::size, "/Size -1"), " has no valid /Size"},
      {"no Size", with(&XrefStream::size, ""), " has no valid /Size"},
      {"Index count of 2^23", with(&XrefStream::index, "/Index [0 8388607]"),
       " claims 8388607 entries of 7 bytes, more than its 35 bytes of data can hold"},
      {"Index counts adding up", with(&XrefStream::index, "/Index [0 5000 9000 5000]"),
       " claims 10000 entries of 7 bytes, more than its 35 bytes of data can hold"},
      {"odd Index", with(&XrefStream::index, "/Index [0 5 7]"),
       " declares /Index [ 0 5 7 ]; it must list pairs of non-negative integers"},
      {"negative Index", with(&XrefStream::index, "/Index [0 -5]"),
       " declares /Index [ 0 -5 ]; it must list pairs of non-negative integers"},
  };
  for (const Case& c : cases) {
    const std::string pdf = xref_stream_pdf(c.recipe);
    EXPECT_EQ(pdf_cross_reference_problem(pdf), c.problem.empty() ? "" : refusal_at(pdf, c.problem)) << c.name;
  }
  // Flate lets a few bytes hold about a thousand times as many, no more.
  const std::string flated = xref_stream_pdf(flate_huge);
  const std::string length = flated.substr(flated.find("/Length ") + 8,
                                           flated.find(" >>", flated.find("/Length ")) - flated.find("/Length ") - 8);
  EXPECT_EQ(
      pdf_cross_reference_problem(flated),
      refusal_at(flated, " claims 8388607 entries of 7 bytes, more than its " + length + " bytes of data can hold"));
  flate_huge.size = "/Size 2000";
  EXPECT_EQ(pdf_cross_reference_problem(xref_stream_pdf(flate_huge)), "");
}

TEST(PdfXrefPrecheck, ObjectNumbersBeyondTheListedEntriesAreRefused) {
  XrefStream far;
  far.index = "/Index [8000000 5]";
  far.size = "/Size 8000005";
  EXPECT_EQ(pdf_cross_reference_problem(xref_stream_pdf(far)),
            "cross-reference sections name object numbers up to 8000004 but list only 5 entries");
  // The same through a classic table's subsection.
  std::string classic = testing::pdf_file(kPageObjects);
  const std::size_t table = classic.find("0000000000 65535 f");
  classic.insert(table - 4, "8000000 1\n0000000009 00000 n \n");
  EXPECT_EQ(pdf_cross_reference_problem(classic),
            "cross-reference sections name object numbers up to 8000000 but list only 5 entries");
  // An update may continue numbers that older sections list...
  XrefStream hundred;
  hundred.index = "/Index [0 5 100000 0]";
  hundred.size = "/Size 100000";
  EXPECT_EQ(pdf_cross_reference_problem(xref_stream_pdf(hundred)),
            "cross-reference sections name object numbers up to 99999 but list only 5 entries");
  EXPECT_EQ(pdf_cross_reference_problem(
                with_stream_update(testing::pdf_file(kPageObjects), "/W [1 4 2] /Size 70000 /Index [69999 1]")),
            "cross-reference sections name object numbers up to 69999 but list only 5 entries");
  EXPECT_EQ(pdf_cross_reference_problem(
                with_stream_update(testing::pdf_file(kPageObjects), "/W [1 4 2] /Size 60000 /Index [59999 1]")),
            "");
  // ...but a chain that MuPDF cannot read to its end is rebuilt from the
  // objects, whatever its sections named.
  std::string broken =
      with_stream_update(testing::pdf_file(kPageObjects), "/W [1 4 2] /Size 8000001 /Index [8000000 1]");
  const std::size_t prev = broken.find("/Prev ") + 6;
  broken.replace(prev, broken.find(' ', prev) - prev, "3");  // into the header
  EXPECT_EQ(pdf_cross_reference_problem(broken), "");
  // Counts MuPDF gives up on before it allocates anything are left to it.
  std::string long_count = testing::pdf_file(kPageObjects);
  long_count.replace(long_count.find("xref\n0 4"), 8, "xref\n0 8000000");
  EXPECT_EQ(pdf_cross_reference_problem(long_count), "");
}

TEST(PdfXrefPrecheck, EverySectionMuPdfReadsIsChecked) {
  XrefStream absurd;
  absurd.w = "/W [1 2147483647 2]";
  const std::string bad = xref_stream_pdf(absurd);
  const std::string expected =
      refusal_at(bad, " declares /W [ 1 2147483647 2 ]; it must give three field widths of 0 to 8 bytes, not all 0");
  // Reached through /Prev of a newer classic section, and through the
  // /XRefStm of a hybrid file's trailer.
  EXPECT_EQ(pdf_cross_reference_problem(with_classic_update(bad)), expected);
  std::string hybrid = testing::pdf_file(kPageObjects);
  const std::size_t stm = hybrid.size();
  hybrid +=
      "7 0 obj\n" + testing::stream_object("/Type /XRef /W [1 2147483647 2] /Size 5", entry(0, 0, 0)) + "\nendobj\n";
  EXPECT_EQ(pdf_cross_reference_problem(with_classic_update(hybrid, "/XRefStm " + std::to_string(stm))),
            "cross-reference stream at byte " + std::to_string(stm) +
                " declares /W [ 1 2147483647 2 ]; it must give three field widths of 0 to 8 bytes, not all 0");
  EXPECT_EQ(pdf_cross_reference_problem(with_classic_update(hybrid)), "");
  // MuPDF reads startxref from the last kilobyte only; a section it never
  // reaches costs it nothing.
  EXPECT_EQ(pdf_cross_reference_problem(bad + std::string(1100, ' ')), "");
  // White space before a section is skipped, as MuPDF does.
  std::string shifted = bad;
  const std::size_t at = stream_at(bad);
  shifted.replace(shifted.rfind("startxref\n") + 10, std::string::npos, std::to_string(at - 1) + "\n%%EOF\n");
  EXPECT_EQ(pdf_cross_reference_problem(shifted), expected);
  // An offset at another stream is MuPDF's to repair, even when that
  // stream has a /Size of its own (a sampled function)...
  std::string function = bad;
  function.replace(function.find("/Type /XRef /W [1 2147483647 2] /Size 5"), 39,
                   "/FunctionType 0 /Size [5] /Domain [0 1]");
  EXPECT_EQ(pdf_cross_reference_problem(function), "");
  // ...and so is an offset at something else.
  shifted.replace(shifted.rfind("startxref\n") + 10, std::string::npos, std::to_string(at + 2) + "\n%%EOF\n");
  EXPECT_EQ(pdf_cross_reference_problem(shifted), "");
}

TEST(PdfXrefPrecheck, TheWalkItselfIsBounded) {
  // A chain of 1025 classic sections, each pointing to the one before.
  std::string chain = testing::pdf_file(kPageObjects);
  for (int i = 0; i < 1024; ++i) {
    const std::size_t prev = last_startxref(chain);
    const std::size_t at = chain.size();
    chain += "xref\n0 0\ntrailer\n<< /Size 4 /Root 1 0 R /Prev " + std::to_string(prev) + " >>\nstartxref\n" +
             std::to_string(at) + "\n%%EOF\n";
  }
  EXPECT_EQ(pdf_cross_reference_problem(chain), "the file chains more than 1024 cross-reference sections");

  // 8193 subsections of one object each.
  std::string pairs;
  for (int i = 0; i < 8193; ++i) pairs += std::to_string(10 + 2 * i) + " 1 ";
  XrefStream many;
  many.index = "/Index [0 5 " + pairs + "]";
  const std::string many_pdf = xref_stream_pdf(many);
  EXPECT_EQ(
      pdf_cross_reference_problem(many_pdf),
      "cross-reference section at byte " + std::to_string(stream_at(many_pdf)) + " lists more than 8192 subsections");

  // A section whose dictionary never ends.
  XrefStream endless;
  endless.more = "/Type /XRef /Junk [" + std::string(300000, '1') + " ";
  std::string endless_pdf = xref_stream_pdf(endless);
  endless_pdf.erase(endless_pdf.find("stream\n"), 7);
  endless_pdf.erase(endless_pdf.rfind("endobj"), 6);
  EXPECT_EQ(pdf_cross_reference_problem(endless_pdf), "cross-reference section at byte " +
                                                          std::to_string(stream_at(endless_pdf)) +
                                                          " has a dictionary longer than 256 KiB");
}

TEST(PdfXrefPrecheck, TheRendererRefusesAnAbsurdCrossReferenceBeforeOpeningIt) {
  TempDir dir;
  XrefStream absurd;
  absurd.w = "/W [1 2147483647 2]";
  const std::string bytes = xref_stream_pdf(absurd);
  const std::string path = testing::write_pdf(dir, "absurd.pdf", bytes);
  try {
    probe_pdf_page(path, 0, 72);
    FAIL() << "probe accepted the file";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(
        std::string(e.what()),
        "PdfRenderer(PDFium): failed to load PDF '" + path + "': " +
            refusal_at(bytes,
                       " declares /W [ 1 2147483647 2 ]; it must give three field widths of 0 to 8 bytes, not all 0"));
  }
  // The same page with honest widths opens.
  const std::string honest = testing::write_pdf(dir, "honest.pdf", xref_stream_pdf({}));
  EXPECT_EQ(probe_pdf_page(honest, 0, 72).width, 100u);
  const std::string rewritten =
      testing::write_pdf(dir, "rewritten.pdf", with_qpdf(testing::white_separation_pdf(), true));
  EXPECT_EQ(render_pdf_page_rgba(rewritten, 0, 36).meta.width, 100u);
}

// Mutations aimed at what the walk reads: the numbers of /W, /Size, /Index,
// /Length, /Prev and startxref replaced by huge, negative, real or empty
// values, and random bytes anywhere.
TEST(PdfXrefPrecheckRobustness, MutatedCrossReferencesNeverBreakTheWalk) {
  std::mt19937 rng(2024);
  const std::vector<std::string> bases = {
      with_qpdf(testing::soft_mask_pdf(testing::SoftMaskSpec{}), false),
      with_qpdf(testing::white_separation_pdf(), true),
      with_classic_update(xref_stream_pdf({}), "/XRefStm " + std::to_string(stream_at(xref_stream_pdf({})))),
      with_stream_update(testing::pdf_file(kPageObjects), "/W [1 4 2] /Size 7 /Index [6 1]"),
  };
  const std::vector<std::string> values = {
      "99999999999999999999999999", "-1", "2147483648", "0", "8388608", "1.5", "", "[", "<<", "9 0 R", "[0 0 0]", "-0"};
  const std::vector<std::string> keys = {"/W", "/Size", "/Index", "/Length", "/Prev", "/XRefStm", "startxref"};
  std::size_t refused = 0;
  for (int round = 0; round < 600; ++round) {
    std::string bytes = bases[static_cast<std::size_t>(round) % bases.size()];
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::string& key = keys[rng() % keys.size()];
      const std::size_t at = bytes.find(key, rng() % bytes.size());
      const std::size_t where = at == std::string::npos ? bytes.find(key) : at;
      if (where != std::string::npos && rng() % 3 != 0) {
        std::size_t value = where + key.size();
        while (value < bytes.size() && (bytes[value] == ' ' || bytes[value] == '\n' || bytes[value] == '[')) ++value;
        std::size_t end = value;
        while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == '-')) ++end;
        bytes.replace(value, end - value, values[rng() % values.size()]);
      } else {
        bytes[rng() % bytes.size()] = static_cast<char>(rng());
      }
    }
    if (round % 7 == 0) bytes.resize(rng() % bytes.size());
    const std::string problem = pdf_cross_reference_problem(bytes);
    if (!problem.empty()) {
      ++refused;
      EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    }
  }
  EXPECT_GT(refused, 0u);
  // Small files that claim huge sizes, through the renderer as a whole:
  // each either opens or is refused with a message.
  TempDir dir;
  const std::string path = (dir / "claims.pdf").string();
  for (int round = 0; round < 40; ++round) {
    XrefStream recipe;
    recipe.flate = round % 2 == 0;
    const std::string& value = values[rng() % values.size()];
    switch (round % 3) {
      case 0:
        recipe.w = "/W [1 " + value + " 2]";
        break;
      case 1:
        recipe.size = "/Size " + value;
        break;
      default:
        recipe.index = "/Index [" + value + " 5]";
        break;
    }
    testing::write_file(path, xref_stream_pdf(recipe));
    try {
      EXPECT_EQ(probe_pdf_page(path, 0, 72).width, 100u);
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()), "");
    }
  }
}

}  // namespace
}  // namespace dtf
