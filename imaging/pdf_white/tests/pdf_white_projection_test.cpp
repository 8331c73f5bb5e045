// The process projection: object marks, knockout clips and the one-page
// process PDF.

#include <gtest/gtest.h>

#include "imaging/pdf_white/pdf_white_walker_internal.h"
#include "testing/fixtures/pdf_white_test_support.h"

namespace dtf::testing {
namespace {

const std::string kPagePath = "0 0 m 200 0 l 200 100 l 0 100 l h ";
const std::string kWhiteRect = "/W cs 1 scn 10 10 50 50 re f";
// The knockout path of kWhiteRect in page space.
const std::string kWhiteRectPath = "10 10 m 60 10 l 60 60 l 10 60 l h ";

std::string resources(const std::string& more = "") {
  return "<< /ColorSpace << /W " + kWhiteSpace + " /N " + separation("/None") +
         " /D [/DeviceN [/White /Cyan] /DeviceCMYK " + kTint + "] >> /XObject << /Im 5 0 R >> " +
         "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> " + more + " >>";
}

const std::string kProcessImage =
    stream_object("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", "abc");

OnePage page_with(const std::string& content, const std::string& more_resources = "") {
  OnePage page;
  page.content = content;
  page.resources = resources(more_resources);
  page.objects = {kProcessImage};
  return page;
}

// The process page's content, after checking that it is one page of the
// inspected page's displayed size in which a new inspection finds no White.
std::string process_content(const OnePage& page) {
  const PdfWhiteStructure result = inspect_page(page, PdfWhiteReadMode::ExtractWhitePlanAndProcessPage);
  EXPECT_EQ(result.status, 1u) << result.reason;
  EXPECT_TRUE(result.separable) << result.reason;
  EXPECT_FALSE(result.process_page.empty());
  if (result.process_page.empty()) return {};
  TempDir dir;
  const std::string path =
      write_pdf(dir, "process.pdf", std::string(result.process_page.begin(), result.process_page.end()));
  const PdfWhiteStructure again = inspect_pdf_white_structure(path, 0, PdfWhiteReadMode::ExtractWhitePlanAndProcessPage);
  EXPECT_EQ(again.status, 0u) << again.reason;
  EXPECT_EQ(again.display_width, result.display_width);
  EXPECT_EQ(again.display_height, result.display_height);
  EXPECT_EQ(again.rotation, result.rotation);
  EXPECT_TRUE(again.process_page.empty());
  EXPECT_EQ(inspect_pdf_white_structure(path, 1, PdfWhiteReadMode::Inspect).reason,
            "PDF White: page index is outside the document");
  return page_content(result.process_page);
}

TEST(PdfWhiteProjection, LaterOpaqueWhiteClipsTheProcessObjectsItHid) {
  // The image group collapses into one mark that keeps the image's quad.
  EXPECT_EQ(process_content(page_with("q 100 0 0 50 10 20 cm /Im Do Q " + kWhiteRect)),
            " q " + kPagePath + kWhiteRectPath + " W* n q 100 0 0 50 10 20 cm /Im Do Q Q  /W cs 1 scn  \n");

  // With overprint on, the White knocks nothing out.
  EXPECT_EQ(process_content(page_with("q 100 0 0 50 10 20 cm /Im Do Q /OP gs " + kWhiteRect,
                                       "/ExtGState << /OP << /op true >> >>")),
            "q 100 0 0 50 10 20 cm /Im Do Q /OP gs /W cs 1 scn  \n");

  // Process objects painted after the White, or only touching it, stay.
  EXPECT_EQ(process_content(page_with(kWhiteRect + " 0 0 1 rg 20 20 10 10 re f")),
            "/W cs 1 scn   0 0 1 rg 20 20 10 10 re f\n");
  EXPECT_EQ(process_content(page_with("0 0 1 rg 60 10 10 10 re f " + kWhiteRect)),
            "0 0 1 rg 60 10 10 10 re f /W cs 1 scn  \n");

  // A process object under a scaled matrix is clipped in its own space.
  EXPECT_EQ(process_content(page_with("2 0 0 2 0 0 cm 0 0 1 rg 5 5 10 10 re f 0.5 0 0 0.5 0 0 cm " + kWhiteRect)),
            "2 0 0 2 0 0 cm 0 0 1 rg  q 0 0 m 100 0 l 100 50 l 0 50 l h 5 5 m 30 5 l 30 30 l 5 30 l h  W* n 5 5 10 10 re f Q "
            " 0.5 0 0 0.5 0 0 cm /W cs 1 scn  \n");
}

TEST(PdfWhiteProjection, MarksCarryTheEditsTheProcessPageNeeds) {
  // A group holding White keeps its marks; the White rectangle goes.
  EXPECT_EQ(process_content(page_with("q " + kWhiteRect + " Q")), "q /W cs 1 scn   Q\n");

  // White with process components is repainted in DeviceCMYK.
  EXPECT_EQ(process_content(page_with("/D cs 1 0.5 scn 10 10 50 50 re f")),
            "/D cs 1 0.5 scn  q 0.5 0 0 0 k 10 10 50 50 re f Q \n");

  // A fill in a colour that paints nothing becomes a stroke (clipped, as
  // a stroke has no quadrilateral of its own).
  EXPECT_EQ(process_content(page_with("/N cs 1 scn 100 60 10 10 re B " + kWhiteRect)),
            "/N cs 1 scn  q " + kPagePath + kWhiteRectPath + " W* n 100 60 10 10 re S Q  /W cs 1 scn  \n");

  // A clipped text object replays the text state its bracket discarded.
  EXPECT_EQ(process_content(page_with("BT /F1 12 Tf 2 Tc 0 -14 TD (a) Tj ET " + kWhiteRect)),
            " q " + kPagePath + kWhiteRectPath +
                " W* n BT /F1 12 Tf 2 Tc 0 -14 TD (a) Tj ET Q  BT /F1 12 Tf 2 Tc 14 TL  ET  /W cs 1 scn  \n");
}

TEST(PdfWhiteProjection, ProjectionFailuresMakeTheWalkUnresolvedInEveryProjectingMode) {
  auto repeat = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  struct Case {
    std::string name;
    OnePage page;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"knockout over text that cannot be replayed", page_with("BT /F1 12 Tf 1 0 0 1 0 0 cm (a) Tj ET " + kWhiteRect),
       "White knockout intersects a persistent text, clipping or graphics-state operation"},
      {"path around a text object",
       page_with(kWhiteRect + " /OP gs 10 10 m BT ET 20 20 l S", "/ExtGState << /OP << /OP true >> >>"),
       "White process paint has an overlapping or incomplete native content range"},
      {"singular matrix under a later knockout",
       page_with("q 0 0 0 0 0 0 cm 0 0 10 10 re S /N cs 0 0 10 10 re f Q " + kWhiteRect),
       "White knockout overlaps an object without an invertible transform"},
      {"more intersections than the budget", page_with(repeat("150 80 5 5 re f\n", 1100) + "/W cs 1 scn " + repeat("1 1 5 5 re f\n", 1000)),
       "White process projection exceeds its 1048576 object intersection limit"},
  };
  for (const Case& c : cases) {
    for (PdfWhiteReadMode mode : {PdfWhiteReadMode::Inspect, PdfWhiteReadMode::VerifySeparation,
                                  PdfWhiteReadMode::ExtractWhitePlan, PdfWhiteReadMode::ExtractWhitePlanAndProcessPage}) {
      const PdfWhiteStructure result = inspect_page(c.page, mode);
      EXPECT_EQ(result.status, 2u) << c.name << " mode " << static_cast<int>(mode) << ": " << result.reason;
      EXPECT_EQ(result.reason, c.reason) << c.name << " mode " << static_cast<int>(mode);
      EXPECT_FALSE(result.plan_ready);
      EXPECT_TRUE(result.paints.empty());
      EXPECT_TRUE(result.process_page.empty());
    }
  }

  // A million clip paths pass 32 MiB of projected content; the verifying
  // mode counts the bytes without building them and fails alike.
  const OnePage clips = page_with("3 0 0 3 0 0 cm " + repeat("0 0 9 9 re f\n", 1000) +
                                  "0.333333333333 0 0 0.333333333333 0 0 cm /W cs 1 scn " +
                                  repeat("1.1 1.1 5.3 5.3 re f\n", 1000));
  for (PdfWhiteReadMode mode : {PdfWhiteReadMode::VerifySeparation, PdfWhiteReadMode::ExtractWhitePlanAndProcessPage}) {
    EXPECT_EQ(inspect_page(clips, mode).reason, "White process projection exceeds the page content limit");
  }

  // Paint problems the projection brings to light are separation findings.
  const PdfWhiteStructure gs = inspect_page(page_with("/W cs 1 scn 0 0 10 10 re /G gs f", "/ExtGState << /G << >> >>"),
                                            PdfWhiteReadMode::ExtractWhitePlan);
  EXPECT_EQ(gs.status, 1u);
  EXPECT_FALSE(gs.separable);
  EXPECT_EQ(gs.reason, "named White path changes graphics state inside its paint object");
  const PdfWhiteStructure mixed = inspect_page(
      page_with("0 0 1 rg 0 0 50 50 re f /OP gs /D cs 1 0.5 scn 10 10 50 50 re f", "/ExtGState << /OP << /OP true >> >>"),
      PdfWhiteReadMode::ExtractWhitePlan);
  EXPECT_EQ(mixed.status, 1u);
  EXPECT_EQ(mixed.reason, "overprinting mixed DeviceN over prior process requires per-ink composition");

  // Marks are only kept in the projecting modes: the object limit does not
  // touch read mode Inspect.
  OnePage many = page_with(repeat("/Sh sh\n", 100001), "/Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB >> >>");
  EXPECT_EQ(inspect_page(many, PdfWhiteReadMode::Inspect).status, 0u);
  EXPECT_EQ(inspect_page(many, PdfWhiteReadMode::ExtractWhitePlan).reason,
            "White process projection exceeds the graphics object limit");
}

TEST(PdfWhiteProjection, KnockoutPathsAndNumbersAreWrittenExactly) {
  using pdf_white::Quad;
  const Quad q{PdfWhitePoint{0, 0}, PdfWhitePoint{10, 0}, PdfWhitePoint{10, 5}, PdfWhitePoint{0, 5}};
  EXPECT_EQ(pdf_white::local_quad_path(q, pdf_white::kIdentity), "0 0 m 10 0 l 10 5 l 0 5 l h ");
  EXPECT_EQ(pdf_white::local_quad_path(q, {2, 0, 0, 4, 10, 0}), "-5 0 m 0 0 l 0 1.25 l -5 1.25 l h ");
  EXPECT_THROW(pdf_white::local_quad_path(q, {1, 2, 2, 4, 0, 0}), std::runtime_error);
  EXPECT_EQ(pdf_white::pdf_number(0.5), "0.5");
  EXPECT_EQ(pdf_white::pdf_number(14), "14");
  EXPECT_EQ(pdf_white::pdf_number(1.0 / 3.0), "0.333333333333");
  EXPECT_EQ(pdf_white::pdf_number(-2.5e-13), "-0");
  EXPECT_EQ(pdf_white::pdf_number(1e20), "100000000000000000000");
}

}  // namespace
}  // namespace dtf::testing
