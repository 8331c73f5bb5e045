// The paint judges: the White plan in display space, White images of every
// bit depth, nested content, text, shadings and patterns.

#include <gtest/gtest.h>

#include "testing/fixtures/pdf_white_test_support.h"

namespace dtf::testing {
namespace {

constexpr std::uint32_t kNoWhite = 0;
constexpr std::uint32_t kWhite = 1;
constexpr std::uint32_t kUnresolved = 2;
const std::string kWhiteVerdict = "standard PDF structure has a supported finite White plan";
const std::string kNoWhiteVerdict = "complete standard PDF walk found no dedicated White paint";
const std::string kWhiteRect = "/W cs 1 scn 10 10 50 50 re f";

std::string resources(const std::string& more = "") {
  return "<< /ColorSpace << /W " + kWhiteSpace + " /D [/DeviceN [/White /Cyan] /DeviceCMYK " + kTint +
         "] /PW [/Pattern /W] >> " + more + " >>";
}

OnePage page_with(const std::string& content, const std::string& more_resources = "",
                  std::vector<std::string> objects = {}) {
  OnePage page;
  page.content = content;
  page.resources = resources(more_resources);
  page.objects = std::move(objects);
  return page;
}

// An image XObject; its colour space is the White Separation unless the
// entries name another.
std::string image(const std::string& entries, const std::string& data) {
  const bool has_space = entries.find("/ColorSpace") != std::string::npos || entries.find("/ImageMask") != std::string::npos;
  return stream_object("/Type /XObject /Subtype /Image " + std::string(has_space ? "" : "/ColorSpace /W ") + entries,
                       data);
}

// A page that draws object 5 as /Im, scaled to 100 x 50 at (10, 20).
OnePage image_page(const std::string& image_object, const std::string& before = "", const std::string& after = "") {
  return page_with(before + " q 100 0 0 50 10 20 cm /Im Do Q " + after, "/XObject << /Im 5 0 R >>", {image_object});
}

struct PaintCase {
  std::string name;
  OnePage page;
  std::uint32_t status;
  bool separable;
  std::string reason;
};

void expect_cases(const std::vector<PaintCase>& cases) {
  for (const PaintCase& c : cases) {
    const PdfWhiteStructure result = inspect_page(c.page, PdfWhiteReadMode::ExtractWhitePlan);
    EXPECT_EQ(result.status, c.status) << c.name << ": " << result.reason;
    EXPECT_EQ(result.separable, c.separable) << c.name;
    EXPECT_EQ(result.reason, c.reason) << c.name;
    EXPECT_EQ(result.plan_ready, c.status != kUnresolved && c.separable) << c.name;
    if (!result.plan_ready) {
      EXPECT_TRUE(result.paints.empty()) << c.name;
    }
  }
}

void expect_point(const PdfWhitePoint& p, double x, double y) {
  EXPECT_DOUBLE_EQ(p.x, x);
  EXPECT_DOUBLE_EQ(p.y, y);
}

TEST(PdfWhitePaints, RectanglesBecomePlanRecordsInDisplaySpace) {
  const PdfWhiteStructure knockout = inspect_page(
      page_with("0 0 1 0 k 0 0 5 5 re f /W cs 0.5 scn 10 10 50 50 re f 0 0 0 1 k 30 30 50 50 re f"),
      PdfWhiteReadMode::ExtractWhitePlan);
  ASSERT_EQ(knockout.status, kWhite) << knockout.reason;
  EXPECT_TRUE(knockout.plan_ready);
  ASSERT_EQ(knockout.paints.size(), 2u);
  const PdfWhitePaint& white = knockout.paints[0];
  EXPECT_EQ(white.kind, 0u);
  EXPECT_TRUE(white.white);
  EXPECT_EQ(white.coverage, 128);
  EXPECT_FALSE(white.overprint);
  expect_point(white.quad[0], 10, 90);
  expect_point(white.quad[1], 60, 90);
  expect_point(white.quad[2], 60, 40);
  expect_point(white.quad[3], 10, 40);
  EXPECT_FALSE(knockout.paints[1].white);
  EXPECT_EQ(knockout.paints[1].coverage, 0);

  // An overprinting process paint leaves the White beneath it.
  const PdfWhiteStructure overprint = inspect_page(
      page_with(kWhiteRect + " /OP gs 0 0 0 1 k 30 30 50 50 re f", "/ExtGState << /OP << /op true >> >>"),
      PdfWhiteReadMode::ExtractWhitePlan);
  ASSERT_EQ(overprint.paints.size(), 1u);

  // A rotated matrix gives a parallelogram; the page rotation and user
  // unit map it into display space.
  OnePage rotated = page_with("/W cs 2 scn 0 1 -1 0 100 0 cm 0 0 100 200 re f");
  rotated.page_entries = "/Rotate 90 /UserUnit 2";
  const PdfWhiteStructure turned = inspect_page(rotated, PdfWhiteReadMode::ExtractWhitePlan);
  ASSERT_EQ(turned.paints.size(), 1u) << turned.reason;
  EXPECT_EQ(turned.paints[0].coverage, 255);
  // The CTM images of (0, 0), (100, 0) and (0, 200) are (100, 0), (100, 100)
  // and (-100, 0); rotation 90 and user unit 2 take them to display space.
  expect_point(turned.paints[0].quad[0], 0, 200);
  expect_point(turned.paints[0].quad[1], 200, 200);
  expect_point(turned.paints[0].quad[3], 0, -200);
  EXPECT_DOUBLE_EQ(turned.display_width, 200);
  EXPECT_DOUBLE_EQ(turned.display_height, 400);

  // Lower-left and upper-right corners of a rotated visible box.
  OnePage corners = page_with("/W cs 1 scn 20 30 180 60 re f");
  corners.media_box = "[20 30 200 90]";
  corners.page_entries = "/Rotate 90";
  const PdfWhiteStructure box = inspect_page(corners, PdfWhiteReadMode::ExtractWhitePlan);
  ASSERT_EQ(box.paints.size(), 1u) << box.reason;
  expect_point(box.paints[0].quad[0], 0, 0);
  expect_point(box.paints[0].quad[2], 60, 180);

  // Nothing is recorded for process paints before any White, and no plan
  // at all in read mode Inspect.
  EXPECT_TRUE(inspect_page(page_with("0 0 0 1 k 0 0 5 5 re f"), PdfWhiteReadMode::ExtractWhitePlan).paints.empty());
  EXPECT_TRUE(inspect_page(page_with(kWhiteRect), PdfWhiteReadMode::Inspect).paints.empty());
}

TEST(PdfWhitePaints, WhiteImagesOfEveryBitDepthBecomeCoverageSamples) {
  struct ImageCase {
    std::string name;
    std::string entries;
    std::string data;
    std::vector<std::uint8_t> samples;
  };
  const std::vector<ImageCase> cases = {
      {"1 bit, rows padded", "/Width 3 /Height 2 /BitsPerComponent 1", std::string("\xA0\x40", 2), {255, 0, 255, 0, 255, 0}},
      {"1 bit with Decode [1 0]", "/Width 3 /Height 1 /BitsPerComponent 1 /Decode [1 0]", "\xA0", {0, 255, 0}},
      {"2 bits", "/Width 4 /Height 1 /BitsPerComponent 2", "\x1B", {0, 85, 170, 255}},
      {"4 bits", "/Width 3 /Height 1 /BitsPerComponent 4", std::string("\x0F\x80", 2), {0, 255, 136}},
      {"8 bits", "/Width 2 /Height 2 /BitsPerComponent 8 /Decode [0 1]", std::string("\x00\x40\x80\xFF", 4), {0, 64, 128, 255}},
      {"16 bits", "/Width 3 /Height 1 /BitsPerComponent 16", std::string("\xFF\xFF\x00\x80\x00\x81", 6), {255, 0, 1}},
      {"Flate", "/Width 2 /Height 1 /BitsPerComponent 8 /Filter /FlateDecode", flate("\x10\x20"), {16, 32}},
      {"Flate with TIFF predictor", "/Width 3 /Height 1 /BitsPerComponent 8 /Filter [/FlateDecode] /DecodeParms << /Predictor 2 /Columns 3 >>",
       flate(std::string("\x10\x10\x10", 3)), {16, 32, 48}},
      {"Indexed through its lookup", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Indexed /W 1 <33CC>] /Decode [0 255]",
       std::string("\x01\x07", 2), {204, 204}},
  };
  for (const ImageCase& c : cases) {
    const PdfWhiteStructure result =
        inspect_page(image_page(image(c.entries, c.data)), PdfWhiteReadMode::ExtractWhitePlan);
    ASSERT_EQ(result.status, kWhite) << c.name << ": " << result.reason;
    ASSERT_EQ(result.paints.size(), 1u) << c.name;
    const PdfWhitePaint& paint = result.paints[0];
    EXPECT_EQ(paint.kind, 1u) << c.name;
    EXPECT_TRUE(paint.white) << c.name;
    EXPECT_EQ(paint.samples, c.samples) << c.name;
    EXPECT_EQ(paint.width * paint.height, c.samples.size()) << c.name;
    // The unit square under 100 0 0 50 10 20 cm, in display space.
    expect_point(paint.quad[0], 10, 80);
    expect_point(paint.quad[1], 110, 80);
    expect_point(paint.quad[2], 110, 30);
    expect_point(paint.quad[3], 10, 30);
  }
}

TEST(PdfWhitePaints, WhiteImagesOutsideTheSimplePlanNeedASeparationRenderer) {
  const std::string one = "/Width 1 /Height 1 /BitsPerComponent 8";
  const std::string byte = "\x80";
  const std::string sep = "White image mask, alternate, visibility, interpolation or clipping requires a separation renderer";
  const std::vector<PaintCase> cases = {
      {"soft mask", image_page(image(one + " /SMask 5 0 R", byte)), kWhite, false, sep},
      {"interpolated", image_page(image(one + " /Interpolate true", byte)), kWhite, false, sep},
      {"clipped", image_page(image(one, byte), "0 0 50 50 re W n"), kWhite, false, sep},
      {"stencil mask in White", image_page(image("/ImageMask true /Width 1 /Height 1", byte), "/W cs 1 scn"), kWhite, false, sep},
      {"Separation None paints nothing", image_page(image(one + " /ColorSpace [/Separation /None /DeviceGray " + kTint + "]", byte)), kNoWhite, true, kNoWhiteVerdict},
      {"second White image", page_with("/Im Do /Im Do", "/XObject << /Im 5 0 R >>", {image(one, byte)}), kWhite, false, "multiple or mixed White images require a separation renderer"},
      {"White image after White rectangle", image_page(image(one, byte), kWhiteRect), kWhite, false, "multiple or mixed White images require a separation renderer"},
      {"White rectangle after White image", image_page(image(one, byte), "", kWhiteRect), kWhite, false, "mixed White image/vector composition requires a separation renderer"},
      {"process rectangle touching the image edge", image_page(image(one, byte), "", "0 0 1 rg 110 20 30 30 re f"), kWhite, true, kWhiteVerdict},
      {"process rectangle over the image", image_page(image(one, byte), "", "0 0 1 rg 100 20 30 30 re f"), kWhite, false, "mixed White image/vector composition requires a separation renderer"},
      {"process image after White", page_with(kWhiteRect + " /Im Do", "/XObject << /Im 5 0 R >>", {image(one + " /ColorSpace /DeviceRGB", "abc")}), kWhite, false, "process image after White requires separation knockout compositing"},
      {"degenerate image", page_with("0 0 0 0 0 0 cm /Im Do", "/XObject << /Im 5 0 R >>", {image(one, byte)}), kWhite, false, "White image has no finite invertible sample mapping"},
      {"DeviceN image", image_page(image("/Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /D", std::string(16, 'x'))), kWhite, false,
       "White image sample layout requires a one-component Separation with 1, 2, 4, 8 or 16 bits; Width=4; Height=2; BitsPerComponent=8; spot_base=DeviceN; components=2; indexed=false; complex_white=false"},
      {"real bits per component", image_page(image("/Width 1 /BitsPerComponent 8.0", byte)), kWhite, false,
       "White image sample layout requires a one-component Separation with 1, 2, 4, 8 or 16 bits; Width=1; Height=null; BitsPerComponent=real; spot_base=Separation; components=1; indexed=false; complex_white=false"},
      {"8000 x 8001 samples", image_page(image("/Width 8000 /Height 8001 /BitsPerComponent 1", "")), kWhite, false, "White image exceeds the 64,000,000-pixel extraction limit"},
      {"Indexed with 4-bit indices", image_page(image("/Width 2 /Height 1 /BitsPerComponent 4 /ColorSpace [/Indexed /W 1 <33CC>]", byte)), kWhite, false, "Indexed White supports 8-bit indices only"},
      {"packed ImageMask as a number", image_page(image("/Width 2 /Height 1 /BitsPerComponent 4 /ImageMask 1 /ColorSpace /W", byte)), kUnresolved, false, "invalid packed White ImageMask flag"},
      {"packed with mask data", image_page(image("/Width 2 /Height 1 /BitsPerComponent 4 /SMaskInData 1", byte)), kWhite, false, "packed White image with embedded mask data requires a separation renderer"},
      {"packed Decode [0 2]", image_page(image("/Width 2 /Height 1 /BitsPerComponent 4 /Decode [0 2]", byte)), kWhite, false, "packed White image supports only Decode [0 1] or [1 0]"},
      {"8-bit Decode [1 0]", image_page(image(one + " /Decode [1 0]", byte)), kWhite, false, "White image has a non-default Decode mapping"},
      {"Indexed Decode [0 1]", image_page(image(one + " /ColorSpace [/Indexed /W 1 <33CC>] /Decode [0 1]", byte)), kWhite, false, "White image has a non-default Decode mapping"},
      {"DCT", image_page(image(one + " /Filter /DCTDecode", byte)), kWhite, false, "White image uses a filter outside the established Flate/unfiltered subset"},
      {"two filters", image_page(image(one + " /Filter [/FlateDecode /FlateDecode]", byte)), kWhite, false, "White image uses a filter outside the established Flate/unfiltered subset"},
      {"DecodeParms not a dictionary", image_page(image(one + " /Filter /FlateDecode /DecodeParms 5", flate(byte))), kUnresolved, false, "invalid White image DecodeParms"},
      {"real predictor", image_page(image(one + " /Filter /FlateDecode /DecodeParms << /Predictor 2.0 >>", flate(byte))), kUnresolved, false, "PDF White: non-integer image predictor parameter"},
      {"packed with a predictor", image_page(image("/Width 2 /Height 1 /BitsPerComponent 4 /Filter /FlateDecode /DecodeParms << /Predictor 2 /Columns 2 /BitsPerComponent 4 >>", flate(byte))), kWhite, false, "packed White image requires unpredicted samples (Predictor 1)"},
      {"PNG predictor", image_page(image(one + " /Filter /FlateDecode /DecodeParms << /Predictor 12 >>", flate(std::string("\x00\x80", 2)))), kWhite, false, "White image predictor is outside the established none/TIFF subset"},
      {"predictor geometry", image_page(image(one + " /Filter /FlateDecode /DecodeParms << /Predictor 2 /Columns 2 >>", flate(byte))), kUnresolved, false, "White image predictor geometry does not match its samples"},
      {"short data", image_page(image("/Width 2 /Height 2 /BitsPerComponent 8", "abc")), kUnresolved, false, "White image decoded byte count does not match its dimensions"},
      {"lookup of the wrong length", image_page(image(one + " /ColorSpace [/Indexed /W 2 <33CC>]", byte)), kUnresolved, false, "White Indexed lookup byte count does not match its range"},
      {"lookup as a number", image_page(image(one + " /ColorSpace [/Indexed /W 2 7]", byte)), kUnresolved, false, "White Indexed lookup is not a string or stream"},
  };
  expect_cases(cases);

  // 8000 x 8000 one-bit samples fit the extraction limit.
  const std::string big = flate(std::string(1000 * 8000, '\xFF'));
  const PdfWhiteStructure accepted =
      inspect_page(image_page(image("/Width 8000 /Height 8000 /BitsPerComponent 1 /Filter /FlateDecode", big)));
  EXPECT_EQ(accepted.status, kWhite) << accepted.reason;
  EXPECT_TRUE(accepted.separable);
}

TEST(PdfWhitePaints, NestedContentTextShadingsAndPatternsAreJudged) {
  auto form = [](const std::string& content, const std::string& more = "") {
    return stream_object("/Type /XObject /Subtype /Form /BBox [0 0 100 100] " + more, content);
  };
  std::vector<std::string> chain;
  for (int i = 0; i < 130; ++i) {
    chain.push_back(form("/F Do", "/Resources << /XObject << /F " + std::to_string(i + 6) + " 0 R >> >>"));
  }
  chain.push_back(form(""));
  const std::string type3 = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
                            "/CharProcs << /a 6 0 R >> /Encoding << /Differences [97 /a] >> /Resources " +
                            resources() + " >>";
  const std::string white_glyph = stream_object("", "0 0 d0 " + kWhiteRect);
  const std::string cell = "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>";
  const std::string nested_sep = "White inside a Form, pattern or annotation requires separate compositing";
  const std::string used_sep = "used White or its knockout requires non-rectangular, clipped, nested or transparent compositing";
  const std::vector<PaintCase> cases = {
      {"process Form", page_with("/F Do " + kWhiteRect, "/XObject << /F 5 0 R >>", {form("0 0 1 rg 0 0 5 5 re f")}), kWhite, true, kWhiteVerdict},
      {"White in a Form", page_with("/F Do", "/XObject << /F 5 0 R >>", {form(kWhiteRect, "/Resources " + resources())}), kWhite, false, nested_sep},
      {"White through the caller's resources", page_with("/F Do", "/XObject << /F 5 0 R >>", {form(kWhiteRect)}), kWhite, false, nested_sep},
      {"Form invoking itself", page_with("/F Do", "/XObject << /F 5 0 R >>", {form("/F Do", "/Resources << /XObject << /F 5 0 R >> >>")}), kUnresolved, false, "circular invoked Form"},
      {"129 nested Forms", page_with("/F Do", "/XObject << /F 5 0 R >>", chain), kUnresolved, false, "nested content depth exceeded"},
      {"Form leaving q open", page_with("/F Do", "/XObject << /F 5 0 R >>", {form("q")}), kUnresolved, false, "incomplete nested graphics/marked/inline/text state"},
      {"Form failing to decode", page_with("/F Do", "/XObject << /F 5 0 R >>", {stream_object("/Subtype /Form /Filter /LZWDecode", "x")}), kUnresolved, false, ""},
      {"White text", page_with("BT /F1 12 Tf /W cs 1 scn (a) Tj ET", "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"), kWhite, false, used_sep},
      {"White text in render mode 3", page_with("BT /F1 12 Tf 3 Tr /W cs 1 scn (a) Tj ET", "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"), kNoWhite, true, kNoWhiteVerdict},
      {"text knocking out White", page_with(kWhiteRect + " BT /F1 12 Tf 0 g (a) Tj ET", "/Font << /F1 << /Type /Font /Subtype /TrueType /BaseFont /Arial >> >>"), kWhite, false, used_sep},
      {"text with a CID font dictionary", page_with("BT /F1 12 Tf (a) Tj ET", "/Font << /F1 << /Type /Font /Subtype /CIDFontType2 >> >>"), kUnresolved, false, "painted text uses an unresolved font subtype"},
      {"invisible Type 3 text still walks its glyphs", page_with("BT /T3 1 Tf 3 Tr (a) Tj ET", "/Font << /T3 5 0 R >>", {type3, white_glyph}), kWhite, false, nested_sep},
      {"Type 3 Differences starting with a name", page_with("BT /T3 1 Tf (a) Tj ET", "/Font << /T3 << /Subtype /Type3 /CharProcs << >> /Encoding << /Differences [/a] >> >> >>"), kUnresolved, false, "painted Type3 font Encoding has an invalid Differences entry"},
      {"Type 3 code 256", page_with("BT /T3 1 Tf (a) Tj ET", "/Font << /T3 << /Subtype /Type3 /CharProcs << >> /Encoding << /Differences [256 /a] >> >> >>"), kUnresolved, false, "painted Type3 font Encoding has an invalid Differences code"},
      {"Type 3 code without a name", page_with("BT /T3 1 Tf (b) Tj ET", "/Font << /T3 5 0 R >>", {type3, white_glyph}), kUnresolved, false, "painted Type3 character has no explicit Differences mapping"},
      {"Type 3 without CharProcs", page_with("BT /T3 1 Tf (a) Tj ET", "/Font << /T3 << /Subtype /Type3 /Encoding << /Differences [97 /a] >> >> >>"), kUnresolved, false, "painted Type3 font has no explicit Encoding/CharProcs dictionary"},
      {"Type 3 with a base encoding only", page_with("BT /T3 1 Tf (a) Tj ET", "/Font << /T3 << /Subtype /Type3 /CharProcs << >> /Encoding << /BaseEncoding /WinAnsiEncoding >> >> >>"), kUnresolved, false, "painted Type3 font Encoding has no complete Differences array"},
      {"Type 3 CharProc not a stream", page_with("BT /T3 1 Tf (a) Tj ET", "/Font << /T3 << /Subtype /Type3 /CharProcs << /a 3 >> /Encoding << /Differences [97 /a] >> >> >>"), kUnresolved, false, "painted Type3 CharProc is not a content stream"},
      {"White shading", page_with("/Sh sh", "/Shading << /Sh << /ShadingType 2 /ColorSpace /W /Coords [0 0 1 1] /Function " + kTint + " >> >>"), kWhite, false, "shading interacting with White requires a separation renderer"},
      {"process shading before White", page_with("/Sh sh " + kWhiteRect, "/Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB >> >>"), kWhite, true, kWhiteVerdict},
      {"process shading after White", page_with(kWhiteRect + " /Sh sh", "/Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB >> >>"), kWhite, false, "shading interacting with White requires a separation renderer"},
      {"uncoloured pattern in White", page_with("/PW cs 1 /P scn 0 0 10 10 re f", "/Pattern << /P 5 0 R >>", {stream_object(cell, "0 0 5 5 re f")}), kWhite, false, nested_sep},
      {"coloured pattern after White", page_with(kWhiteRect + " /Pattern cs /P scn 0 0 10 10 re f", "/Pattern << /P 5 0 R >>", {stream_object("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10", "1 0 0 rg 0 0 5 5 re f")}), kWhite, false, used_sep},
      {"coloured pattern before White", page_with("/Pattern cs /P scn 0 0 10 10 re f " + kWhiteRect, "/Pattern << /P 5 0 R >>", {stream_object("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10", "1 0 0 rg 0 0 5 5 re f")}), kWhite, true, kWhiteVerdict},
      {"missing pattern", page_with("/Pattern cs /P scn 0 0 10 10 re f"), kUnresolved, false, "unresolved used Pattern"},
      {"tiling paint type 3", page_with("/Pattern cs /P scn 0 0 10 10 re f", "/Pattern << /P 5 0 R >>", {stream_object("/PatternType 1 /PaintType 3", "")}), kUnresolved, false, "unresolved tiling-pattern paint type"},
      {"pattern type 3", page_with("/Pattern cs /P scn 0 0 10 10 re f", "/Pattern << /P << /PatternType 3 >> >>"), kUnresolved, false, "unresolved used Pattern type"},
      {"White shading pattern", page_with("/Pattern cs /P scn 0 0 10 10 re f", "/Pattern << /P << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /W >> >> >>"), kWhite, false, "shading interacting with White requires a separation renderer"},
  };
  for (const PaintCase& c : cases) {
    const PdfWhiteStructure result = inspect_page(c.page, PdfWhiteReadMode::ExtractWhitePlan);
    EXPECT_EQ(result.status, c.status) << c.name << ": " << result.reason;
    EXPECT_EQ(result.separable, c.separable) << c.name;
    if (!c.reason.empty()) {
      EXPECT_EQ(result.reason, c.reason) << c.name;
    }
  }
}

}  // namespace
}  // namespace dtf::testing
