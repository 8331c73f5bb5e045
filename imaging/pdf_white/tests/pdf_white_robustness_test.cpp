// Hostile bytes: generated PDFs covering every structure the inspector
// reads, with random bytes flipped. Nothing may crash or escape the entry
// points, results keep their invariants, and no reason shows the path.

#include <random>

#include <gtest/gtest.h>

#include "testing/fixtures/pdf_white_test_support.h"

namespace dtf::testing {
namespace {

struct Fixture {
  std::string name;
  std::string bytes;
};

std::string resources() {
  return "<< /ColorSpace << /W " + kWhiteSpace + " /D [/DeviceN [/White /Cyan] /DeviceCMYK " + kTint +
         "] /S " + separation("/Spot_1") + " /I [/Indexed /W 1 <00FF>] /PW [/Pattern /W] /ICC [/ICCBased 7 0 R] >> " +
         "/XObject << /Im 5 0 R /F 6 0 R >> /ExtGState << /G << /op true /ca 1 >> >> " +
         "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /T3 8 0 R >> " +
         "/Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] >> >> " +
         "/Pattern << /P 9 0 R >> >>";
}

std::vector<std::string> shared_objects(const std::string& image) {
  return {
      image,
      stream_object("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /F 6 0 R >> >>",
                    "0 0 1 rg 0 0 5 5 re f q Q"),
      stream_object("/N 3", "icc"),
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << /a 10 0 R >> "
      "/Encoding << /Differences [97 /a] >> >>",
      stream_object("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10", "0 0 5 5 re f"),
      stream_object("", "0 0 d0 0 0 1 1 re f"),
  };
}

// Built once for all cases of the suite.
const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> all = [] {
    const std::string white_image = stream_object(
        "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /W /BitsPerComponent 16 /Filter /FlateDecode "
        "/DecodeParms << /Predictor 2 /Columns 4 /BitsPerComponent 16 >>",
        flate(std::string(16, '\x11')));
    const std::string packed_image = stream_object(
        "/Type /XObject /Subtype /Image /Width 9 /Height 3 /ColorSpace /W /BitsPerComponent 1 /Decode [1 0]",
        std::string(6, '\x5A'));
    const std::string indexed_image = stream_object(
        "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /I /BitsPerComponent 8 /Decode [0 255]",
        std::string("\x00\x01\x01\x00", 4));
    struct PageCase {
      std::string name;
      std::string content;
      std::string image;
      bool annotated;
    };
    const std::vector<PageCase> pages = {
        {"rectangles", "0 0 1 0 k 0 0 80 80 re f /W cs 0.5 scn 10 10 50 50 re f 0 0 0 1 k 30 30 10 10 re f", white_image, false},
        {"16-bit image", "q 100 0 0 50 10 20 cm /Im Do Q 0 0 1 rg 120 0 10 10 re f", white_image, false},
        {"1-bit image", "0 1 0 rg 0 0 30 30 re f q 100 0 0 50 10 20 cm /Im Do Q", packed_image, false},
        {"indexed image", "q 100 0 0 50 10 20 cm /Im Do Q", indexed_image, false},
        {"DeviceN and Spot_1", "0 0 1 rg 0 0 9 9 re S /D cs 1 0.25 scn 10 10 20 20 re f /G gs 0 g 40 40 5 5 re f", white_image, false},
        {"Spot_1 alone", "/S cs 1 scn 40 40 5 5 re f", white_image, false},
        {"text", "BT /F1 12 Tf 2 Tc 0 -14 TD (abc) Tj [(a) -20 (b)] TJ 1 1 (x) \" ET /W cs 1 scn 0 0 200 100 re f", white_image, false},
        {"Type 3, forms and annotations", "BT /T3 1 Tf 3 Tr (aaa) Tj ET /F Do /W cs 1 scn 5 5 5 5 re f", white_image, true},
        {"patterns and shadings", "/Sh sh /PW cs 1 /P scn 0 0 30 30 re f /W cs 1 scn 50 50 5 5 re f", white_image, false},
        {"inline image and marked content", "/OC /L BDC BI /W 2 /H 1 /CS /G /BPC 8 ID ab EI EMC BX 1 foo EX q W n Q", white_image, false},
        {"clips and nesting", "q 0 0 50 50 re W n /ICC cs 1 1 1 scn 1 1 5 5 re f Q q q Q Q /W cs 1 scn 60 10 9 9 re f", white_image, false},
    };
    std::vector<Fixture> out;
    for (const PageCase& c : pages) {
      OnePage page;
      page.content = c.content;
      page.resources = resources();
      page.objects = shared_objects(c.image);
      if (c.annotated) page.page_entries = "/Annots [<< /Subtype /Square /AP << /N 6 0 R >> >> << /Subtype /Link /F 2 >>]";
      out.push_back({c.name, one_page_pdf(page)});
    }
    // qpdf's own writing: object streams, a predicted cross-reference
    // stream and compressed content.
    TempDir dir;
    const std::string plain = write_pdf(dir, "plain.pdf", out[1].bytes);
    QPDF source;
    source.processFile(plain.c_str());
    // qpdf keeps the name's pointer until it writes.
    const std::string packed = (dir / "packed.pdf").string();
    QPDFWriter writer(source, packed.c_str());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.setCompressStreams(true);
    writer.write();
    out.push_back({"object streams", read_file(dir / "packed.pdf")});
    return out;
  }();
  return all;
}

void expect_invariants(const PdfWhiteStructure& r, const std::string& folder, const std::string& what) {
  EXPECT_LE(r.status, 2u) << what;
  EXPECT_FALSE(r.reason.empty()) << what;
  EXPECT_EQ(r.reason.find(folder), std::string::npos) << what << ": " << r.reason;
  EXPECT_EQ(r.reason.find('\n'), std::string::npos) << what;
  if (r.status == 2) {
    EXPECT_FALSE(r.separable) << what;
    EXPECT_FALSE(r.plan_ready) << what;
  }
  if (r.status == 0) {
    EXPECT_TRUE(r.separable) << what;
  }
  if (!r.paints.empty()) {
    EXPECT_TRUE(r.plan_ready && r.uses_white) << what;
  }
  for (const PdfWhitePaint& p : r.paints) {
    if (p.kind == 1) {
      EXPECT_EQ(p.samples.size(), static_cast<std::size_t>(p.width) * p.height) << what;
    }
  }
}

class PdfWhiteRobustness : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PdfWhiteRobustness, RandomByteFlipsNeverCrashOrEscapeTheEntryPoints) {
  const Fixture& fixture = fixtures()[GetParam()];
  TempDir dir;
  const std::string folder = dir.path().string();
  std::mt19937 random(static_cast<unsigned>(20240611 + GetParam()));
  // Bytes that change PDF syntax rather than only values.
  const std::string syntax = "[]<>()/{}%0123456789 \n\rqQRfnTmjBEI.-#";
  for (int round = 0; round < 40; ++round) {
    std::string bytes = fixture.bytes;
    // The first round inspects the file as generated.
    const int flips = round == 0 ? 0 : 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < flips; ++i) {
      const std::size_t at = random() % bytes.size();
      bytes[at] = (random() % 2 == 0) ? static_cast<char>(random() % 256) : syntax[random() % syntax.size()];
    }
    const std::string path = write_pdf(dir, "flipped.pdf", bytes);
    const std::string what = fixture.name + " round " + std::to_string(round);
    for (PdfWhiteReadMode mode : {PdfWhiteReadMode::Inspect, PdfWhiteReadMode::ExtractWhitePlanAndProcessPage}) {
      const PdfWhiteStructure r = inspect_pdf_white_structure(path, 0, mode);
      expect_invariants(r, folder, what);
      if (r.process_page.empty()) continue;
      const std::string again_path =
          write_pdf(dir, "process.pdf", std::string(r.process_page.begin(), r.process_page.end()));
      const PdfWhiteStructure again = inspect_pdf_white_structure(again_path, 0, PdfWhiteReadMode::Inspect);
      expect_invariants(again, folder, what + " process page");
      EXPECT_FALSE(again.uses_white) << what << ": " << again.reason;
      EXPECT_EQ(again.display_width, r.display_width) << what;
      EXPECT_EQ(again.display_height, r.display_height) << what;
    }
    (void)pdf_document_may_use_white(path);
  }
}

constexpr std::size_t kFixtureCount = 12;
// Named after the fixture ("16-bit image" runs as 16BitImage).
std::string fixture_test_name(const ::testing::TestParamInfo<std::size_t>& info) {
  std::string name;
  bool word_start = true;
  for (const char c : fixtures()[info.param].name) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (alnum) name += word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    word_start = !alnum;
  }
  return name;
}
INSTANTIATE_TEST_SUITE_P(Fixtures, PdfWhiteRobustness, ::testing::Range<std::size_t>(0, kFixtureCount),
                         fixture_test_name);

// The unflipped fixtures reach every outcome, so the flips start from
// separable pages with process pages as well as from refused ones.
TEST(PdfWhiteRobustnessFixtures, ReachSeparableAndRefusedPages) {
  ASSERT_EQ(fixtures().size(), kFixtureCount);
  TempDir dir;
  int process_pages = 0, refused = 0, without_white = 0;
  for (const Fixture& fixture : fixtures()) {
    const PdfWhiteStructure r = inspect_pdf_white_structure(write_pdf(dir, "fixture.pdf", fixture.bytes), 0,
                                                            PdfWhiteReadMode::ExtractWhitePlanAndProcessPage);
    if (!r.process_page.empty()) ++process_pages;
    if (r.status == 1 && !r.separable) ++refused;
    if (r.status == 0) ++without_white;
  }
  EXPECT_GE(process_pages, 8);
  EXPECT_GE(refused, 2);
  EXPECT_GE(without_white, 2);
}

// qpdf 11 recurses once per level of the page tree and of the object graph
// it copies into the process page; structures deep enough to overflow the
// stack are refused before qpdf walks them.
TEST(PdfWhiteDeepStructureRobustness, DeepPageTreesAndObjectGraphsAreRefusedBeforeQpdfRecurses) {
  TempDir dir;
  auto page_tree = [](int depth, bool shared) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    for (int i = 0; i < depth; ++i) {
      const int self = 2 + i;
      const std::string next = std::to_string(self + 1) + " 0 R";
      objects.push_back("<< /Type /Pages /Kids [" + next + (shared && i == 0 ? " " + next : "") + "] /Count 1 " +
                        (i > 0 ? "/Parent " + std::to_string(self - 1) + " 0 R" : "") + " >>");
    }
    const int page = 2 + depth;
    objects.push_back("<< /Type /Page /Parent " + std::to_string(page - 1) + " 0 R /MediaBox [0 0 10 10] >>");
    return pdf_file(objects);
  };
  auto reason = [&](const std::string& bytes) {
    return inspect_pdf_white_structure(write_pdf(dir, "tree.pdf", bytes), 0, PdfWhiteReadMode::Inspect).reason;
  };
  EXPECT_EQ(reason(page_tree(128, false)), "complete standard PDF walk found no dedicated White paint");
  EXPECT_EQ(reason(page_tree(129, false)), "PDF White: page tree nesting limit exceeded");
  EXPECT_EQ(reason(page_tree(20000, false)), "PDF White: page tree nesting limit exceeded");
  EXPECT_EQ(reason(page_tree(3, true)), "PDF White: page tree node is reached more than once");

  // A separable page whose resources lead into a long chain of objects.
  OnePage page;
  page.resources = "<< /ColorSpace << /W " + kWhiteSpace + " >> /Properties << /Chain 5 0 R >> >>";
  page.content = "/W cs 1 scn 10 10 5 5 re f";
  for (int i = 0; i < 20000; ++i) page.objects.push_back("<< /Next " + std::to_string(6 + i) + " 0 R >>");
  page.objects.push_back("<< >>");
  const std::string chain = write_pdf(dir, "chain.pdf", one_page_pdf(page));
  EXPECT_EQ(inspect_pdf_white_structure(chain, 0, PdfWhiteReadMode::ExtractWhitePlan).status, 1u);
  const PdfWhiteStructure copied =
      inspect_pdf_white_structure(chain, 0, PdfWhiteReadMode::ExtractWhitePlanAndProcessPage);
  EXPECT_EQ(copied.status, 2u);
  EXPECT_EQ(copied.reason, "White process page could not be serialized completely");
  page.objects.resize(100);
  page.objects.push_back("<< >>");
  EXPECT_FALSE(inspect_page(page, PdfWhiteReadMode::ExtractWhitePlanAndProcessPage).process_page.empty());
}

}  // namespace
}  // namespace dtf::testing
