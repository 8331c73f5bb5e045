// The page walk: page geometry, colour resolution, the operator dispatcher
// and its graphics state, annotations and the final state check.

#include <gtest/gtest.h>

#include "testing/fixtures/pdf_white_test_support.h"

namespace dtf::testing {
namespace {

constexpr std::uint32_t kNoWhite = 0;
constexpr std::uint32_t kWhite = 1;
constexpr std::uint32_t kUnresolved = 2;

const std::string kNoWhiteVerdict = "complete standard PDF walk found no dedicated White paint";
const std::string kWhiteVerdict = "standard PDF structure has a supported finite White plan";

// Resources with the White Separation as /W and whatever else a case adds.
std::string with_white(const std::string& more_spaces = "", const std::string& more_resources = "") {
  return "<< /ColorSpace << /W " + kWhiteSpace + " " + more_spaces + " >> " + more_resources + " >>";
}

struct WalkCase {
  std::string name;
  OnePage page;
  std::uint32_t status;
  bool separable;
  std::string reason;
};

void expect_case(const WalkCase& c) {
  const PdfWhiteStructure result = inspect_page(c.page);
  EXPECT_EQ(result.status, c.status) << c.name << ": " << result.reason;
  EXPECT_EQ(result.separable, c.separable) << c.name;
  EXPECT_EQ(result.reason, c.reason) << c.name;
  EXPECT_EQ(result.uses_white, c.status == kWhite || (c.status == kUnresolved && result.uses_white)) << c.name;
}

OnePage page_with(const std::string& content, const std::string& resources = with_white(),
                  std::vector<std::string> objects = {}) {
  OnePage page;
  page.content = content;
  page.resources = resources;
  page.objects = std::move(objects);
  return page;
}

const std::string kWhiteRect = "/W cs 1 scn 10 10 50 50 re f";

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(PdfWhiteWalk, PageGeometryIsReadWithInheritanceAndChecked) {
  struct Geometry {
    std::string name;
    std::string media_box;
    std::string page_entries;
    std::string tree_entries;
    std::string reason;  // empty: accepted
    std::array<double, 4> box;
    std::int32_t rotation;
    double width, height;
  };
  const std::vector<Geometry> cases = {
      {"plain", "[0 0 612 792]", "", "", "", {0, 0, 612, 792}, 0, 612, 792},
      {"reversed media box is not reordered", "[612 792 0 0]", "", "", "PDF White: page has no finite visible rectangle"},
      {"crop box larger than media box", "[0 0 612 792]", "/CropBox [-10 -10 700 800]", "", "", {0, 0, 612, 792}, 0, 612, 792},
      {"crop box inside media box", "[0 0 612 792]", "/CropBox [10 20 110 220]", "", "", {10, 20, 110, 220}, 0, 100, 200},
      {"crop box disjoint", "[0 0 612 792]", "/CropBox [700 800 900 900]", "", "PDF White: page has no finite visible rectangle"},
      {"rotate 90 exchanges the display size", "[0 0 612 792]", "/Rotate 90", "", "", {0, 0, 612, 792}, 90, 792, 612},
      {"rotate -90 is 270", "[0 0 612 792]", "/Rotate -90", "", "", {0, 0, 612, 792}, 270, 792, 612},
      {"rotate 45", "[0 0 612 792]", "/Rotate 45", "", "PDF White: invalid page rotation"},
      {"rotate as a real", "[0 0 612 792]", "/Rotate 90.0", "", "PDF White: invalid page rotation"},
      {"user unit 2 doubles the display size", "[0 0 612 792]", "/UserUnit 2", "", "", {0, 0, 612, 792}, 0, 1224, 1584},
      {"user unit 0", "[0 0 612 792]", "/UserUnit 0", "", "PDF White: invalid UserUnit"},
      {"media box with three numbers", "[0 0 612]", "", "", "PDF White: invalid MediaBox"},
      {"media box inherited, rotation inherited", "", "", "/MediaBox [0 0 300 150] /Rotate 180", "", {0, 0, 300, 150}, 180, 300, 150},
      {"no media box at all", "", "", "", "PDF White: invalid MediaBox"},
      {"invalid crop box", "[0 0 612 792]", "/CropBox /Full", "", "PDF White: invalid CropBox"},
      {"resources not a dictionary", "[0 0 612 792]", "", "", "PDF White: page resources are not a dictionary"},
  };
  for (const Geometry& g : cases) {
    OnePage page;
    page.media_box = g.media_box;
    page.page_entries = g.page_entries;
    page.tree_entries = g.tree_entries;
    if (g.name == "resources not a dictionary") page.resources = "[/PDF]";
    const PdfWhiteStructure result = inspect_page(page);
    if (!g.reason.empty()) {
      EXPECT_EQ(result.status, kUnresolved) << g.name;
      EXPECT_EQ(result.reason, g.reason) << g.name;
      EXPECT_EQ(result.display_width, 0.0) << g.name;
      continue;
    }
    EXPECT_EQ(result.status, kNoWhite) << g.name << ": " << result.reason;
    EXPECT_EQ(result.visible_box, g.box) << g.name;
    EXPECT_EQ(result.rotation, g.rotation) << g.name;
    EXPECT_EQ(result.display_width, g.width) << g.name;
    EXPECT_EQ(result.display_height, g.height) << g.name;
  }
}

TEST(PdfWhiteWalk, PageIndexOutsideTheDocumentIsUnresolved) {
  TempDir dir;
  const std::string path = write_pdf(dir, "one.pdf", one_page_pdf({}));
  const PdfWhiteStructure result = inspect_pdf_white_structure(path, 1, PdfWhiteReadMode::Inspect);
  EXPECT_EQ(result.status, kUnresolved);
  EXPECT_EQ(result.reason, "PDF White: page index is outside the document");
  EXPECT_EQ(result.user_unit, 1.0);
}

TEST(PdfWhiteWalk, ColorSpacesResolveToWhiteProcessOrUnresolved) {
  auto chain = [](int names) {
    std::string spaces;
    for (int i = 0; i < names - 1; ++i) spaces += "/C" + std::to_string(i) + " /C" + std::to_string(i + 1) + " ";
    return spaces + "/C" + std::to_string(names - 1) + " " + kWhiteSpace;
  };
  const std::string lookup = "<" + std::string(512, 'F') + ">";
  const std::vector<WalkCase> cases = {
      {"White Separation", page_with(kWhiteRect), kWhite, true, kWhiteVerdict},
      {"White spelled with blanks and case", page_with("/S cs 1 scn 10 10 5 5 re f", with_white("/S " + separation("/Spot#20WHITE"))), kWhite, true, kWhiteVerdict},
      {"White_Ink", page_with("/S cs 1 scn 10 10 5 5 re f", with_white("/S " + separation("/White_Ink"))), kWhite, true, kWhiteVerdict},
      {"White1 is a process spot", page_with("/S cs 1 scn 10 10 5 5 re f", with_white("/S " + separation("/White1"))), kNoWhite, true, kNoWhiteVerdict},
      {"Opaque White is a process spot", page_with("/S cs 1 scn 10 10 5 5 re f", with_white("/S " + separation("/Opaque#20White"))), kNoWhite, true, kNoWhiteVerdict},
      {"circular alias", page_with("/CS0 cs 10 10 5 5 re f", "<< /ColorSpace << /CS0 /CS1 /CS1 /CS0 >> >>"), kUnresolved, false, "circular color-space alias /CS0"},
      {"missing alias", page_with("/Nope cs 10 10 5 5 re f"), kUnresolved, false, "unresolved used color-space alias /Nope"},
      {"Separation All", page_with("/A cs 10 10 5 5 re f", with_white("/A " + separation("/All"))), kUnresolved, false, "Separation All paints every device colorant; dedicated White semantics are unresolved"},
      {"Separation None paints nothing", page_with("/N cs 1 scn 10 10 5 5 re f", with_white("/N " + separation("/None"))), kNoWhite, true, kNoWhiteVerdict},
      {"Separation with a string colorant", page_with("/S cs 10 10 5 5 re f", with_white("/S [/Separation (White) /DeviceGray " + kTint + "]")), kUnresolved, false, "invalid Separation colorant"},
      {"DeviceN White and Cyan", page_with("/D cs 1 0 scn 10 10 5 5 re f", with_white("/D [/DeviceN [/White /Cyan] /DeviceCMYK " + kTint + "]")), kWhite, true, kWhiteVerdict},
      {"DeviceN White and Gold is complex", page_with("/D cs 1 0 scn 10 10 5 5 re f", with_white("/D [/DeviceN [/White /Gold] /DeviceCMYK " + kTint + "]")), kWhite, false, "used White or its knockout requires non-rectangular, clipped, nested or transparent compositing"},
      {"DeviceN Cyan twice knocking out White is complex", page_with(kWhiteRect + " /D cs 1 1 scn 20 20 5 5 re f", with_white("/D [/DeviceN [/Cyan /Cyan] /DeviceCMYK " + kTint + "]")), kWhite, false, "used White or its knockout requires non-rectangular, clipped, nested or transparent compositing"},
      {"DeviceN All", page_with("/D cs 1 scn 10 10 5 5 re f", with_white("/D [/DeviceN [/All] /DeviceCMYK " + kTint + "]")), kUnresolved, false, "DeviceN All is not a permitted colorant"},
      {"DeviceN of 33 colorants", page_with("/D cs 10 10 5 5 re f", with_white("/D [/DeviceN [" + [] { std::string n; for (int i = 0; i < 33; ++i) n += "/C" + std::to_string(i) + " "; return n; }() + "] /DeviceCMYK " + kTint + "]")), kUnresolved, false, "invalid DeviceN colorants"},
      {"DeviceN with a number colorant", page_with("/D cs 10 10 5 5 re f", with_white("/D [/DeviceN [/Cyan 3] /DeviceCMYK " + kTint + "]")), kUnresolved, false, "invalid DeviceN colorant name"},
      {"Indexed White rectangle", page_with("/I cs 1 sc 10 10 5 5 re f", with_white("/I [/Indexed /W 255 " + lookup + "]")), kWhite, false, "Indexed vector White needs color-index evaluation"},
      {"Indexed range 256", page_with("/I cs 10 10 5 5 re f", with_white("/I [/Indexed /W 256 " + lookup + "]")), kUnresolved, false, "invalid Indexed lookup range"},
      {"Indexed of three entries", page_with("/I cs 10 10 5 5 re f", with_white("/I [/Indexed /W 255]")), kUnresolved, false, "invalid Indexed color space"},
      {"lone Spot_1 is White", page_with("/S cs 1 scn 10 10 5 5 re f", "<< /ColorSpace << /S " + separation("/Spot_1") + " >> >>"), kWhite, true, kWhiteVerdict},
      {"two Spot_1 compete", page_with("/S cs 1 scn 10 10 5 5 re f", "<< /ColorSpace << /S " + separation("/Spot_1") + " /T " + separation("/SPOT_1") + " >> >>"), kUnresolved, false, "multiple Spot_1 aliases do not identify a unique dedicated White layer"},
      {"Spot_1 beside an explicit White is process", page_with("/S cs 1 scn 10 10 5 5 re f", with_white("/S " + separation("/Spot_1"))), kNoWhite, true, kNoWhiteVerdict},
      {"Spot_1 reached twice through an alias counts twice", page_with("/S cs 1 scn 10 10 5 5 re f", "<< /ColorSpace << /S " + separation("/Spot_1") + " /T /S >> >>"), kUnresolved, false, "multiple Spot_1 aliases do not identify a unique dedicated White layer"},
      {"alias chain of 128 names", page_with("/C0 cs 1 scn 10 10 5 5 re f", "<< /ColorSpace << " + chain(128) + " >> >>"), kWhite, true, kWhiteVerdict},
      {"alias chain of 129 names", page_with("/C0 cs 10 10 5 5 re f", "<< /ColorSpace << " + chain(129) + " >> >>"), kUnresolved, false, "color-space resolution depth exceeded"},
      {"DefaultGray names a White space", page_with("0.5 g 10 10 5 5 re f", "<< /ColorSpace << /DefaultGray /W /W " + kWhiteSpace + " >> >>"), kWhite, true, kWhiteVerdict},
      {"ICC profile with 2 components", page_with("/P cs 10 10 5 5 re f", with_white("/P [/ICCBased 5 0 R]"), {stream_object("/N 2", "")}), kUnresolved, false, "invalid ICC color component count"},
      {"ICC profile as a dictionary", page_with("/P cs 10 10 5 5 re f", with_white("/P [/ICCBased << /N 3 >>]")), kUnresolved, false, "invalid ICC color-space profile"},
      {"ICC and calibrated process spaces", page_with(kWhiteRect + " /P cs 1 1 1 scn 50 50 5 5 re f /L cs 1 1 1 scn 70 70 5 5 re f", with_white("/P [/ICCBased 5 0 R] /L [/Lab << /WhitePoint [1 1 1] >>]"), {stream_object("/N 3", "")}), kWhite, true, kWhiteVerdict},
      {"unknown family", page_with("/X cs 10 10 5 5 re f", with_white("/X [/JPX 1]")), kUnresolved, false, "unresolved used color-space family /JPX"},
      {"colour space as a number", page_with("/X cs 10 10 5 5 re f", with_white("/X 7")), kUnresolved, false, "invalid used color-space object"},
  };
  for (const WalkCase& c : cases) expect_case(c);
}

TEST(PdfWhiteWalk, OperatorsAreCheckedAgainstTheirSignatures) {
  const std::string form = stream_object("/Type /XObject /Subtype /PS", "");
  const std::vector<WalkCase> cases = {
      {"128 saved states", page_with(repeat("q ", 128) + repeat("Q ", 128)), kNoWhite, true, kNoWhiteVerdict},
      {"129th q", page_with(repeat("q ", 129)), kUnresolved, false, "invalid or unresolved PDF operator q: more than 128 nested q, the graphics-state nesting limit"},
      {"129th marked-content section", page_with(repeat("/P BMC ", 128) + "/P << >> BDC"), kUnresolved, false, "invalid or unresolved PDF operator BDC: more than 128 nested marked-content sections, the marked-content nesting limit"},
      {"129th BX", page_with(repeat("BX ", 129)), kUnresolved, false, "invalid or unresolved PDF operator BX: more than 128 nested BX sections, the compatibility-section nesting limit"},
      {"q with an operand", page_with("1 q Q"), kUnresolved, false, "invalid or unresolved PDF operator q"},
      {"Q with nothing saved", page_with("Q"), kUnresolved, false, "invalid or unresolved PDF operator Q"},
      {"cm of zeros then White", page_with("0 0 0 0 0 0 cm " + kWhiteRect), kWhite, false, "degenerate White rectangle has device-dependent coverage"},
      {"cm overflow from reals", page_with(std::string("1") + std::string(300, '0') + ".0 0 0 1 0 0 cm 1" + std::string(300, '0') + ".0 0 0 1 0 0 cm"), kUnresolved, false, "PDF White: non-finite transform"},
      {"m then re is not a rectangle", page_with("/W cs 1 scn 10 10 m 50 50 l 10 10 100 100 re f"), kWhite, false, "used White or its knockout requires non-rectangular, clipped, nested or transparent compositing"},
      {"two re are not a rectangle", page_with("/W cs 1 scn 10 10 5 5 re 30 30 5 5 re f"), kWhite, false, "used White or its knockout requires non-rectangular, clipped, nested or transparent compositing"},
      {"a clip applies to later White", page_with("0 0 100 100 re W n " + kWhiteRect), kWhite, false, "used White or its knockout requires non-rectangular, clipped, nested or transparent compositing"},
      {"Q lifts the clip", page_with("q 0 0 100 100 re W n Q " + kWhiteRect), kWhite, true, kWhiteVerdict},
      {"White fill and stroke", page_with("/W cs 1 scn 10 10 5 5 re B"), kWhite, false, "combined named White fill and stroke requires per-ink composition"},
      {"gs with ca 0.5", page_with("/G gs " + kWhiteRect, with_white("", "/ExtGState << /G << /ca 0.5 >> >>")), kWhite, false, "White transparency or transfer state requires separate compositing"},
      {"gs with neutral entries", page_with("/G gs " + kWhiteRect, with_white("", "/ExtGState << /G << /ca 1 /CA 1.0 /BM /Normal /SMask /None /OPM 1 /LW 3 /Type /ExtGState >> >>")), kWhite, true, kWhiteVerdict},
      {"gs with blend mode array", page_with("/G gs " + kWhiteRect, with_white("", "/ExtGState << /G << /BM [/Normal] >> >>")), kWhite, false, "White transparency or transfer state requires separate compositing"},
      {"gs with a non-boolean OP", page_with("/G gs", with_white("", "/ExtGState << /G << /OP 1 >> >>")), kUnresolved, false, "invalid or unresolved PDF operator gs"},
      {"gs with a bad Font entry", page_with("/G gs", with_white("", "/ExtGState << /G << /Font [1 2] >> >>")), kUnresolved, false, "invalid or unresolved PDF operator gs"},
      {"gs missing", page_with("/G gs"), kUnresolved, false, "unresolved invoked ExtGState"},
      {"page group", [] { OnePage p = page_with(kWhiteRect); p.page_entries = "/Group << >>"; return p; }(), kWhite, false, "White transparency or transfer state requires separate compositing"},
      {"marked content other than OC", page_with("/Span BMC " + kWhiteRect + " EMC"), kWhite, true, kWhiteVerdict},
      {"optional content", page_with("/OC /L1 BDC " + kWhiteRect + " EMC"), kUnresolved, false, "optional-content visibility for White is unresolved"},
      {"EMC without section", page_with("EMC"), kUnresolved, false, "invalid or unresolved PDF operator EMC"},
      {"unknown operator in BX", page_with("BX 1 2 foo EX"), kNoWhite, true, kNoWhiteVerdict},
      {"unknown operator", page_with("1 2 foo"), kUnresolved, false, "unresolved used PDF operator foo"},
      {"EX without BX", page_with("EX"), kUnresolved, false, "invalid or unresolved PDF operator EX"},
      {"second BT", page_with("BT BT ET ET"), kUnresolved, false, "invalid or unresolved PDF operator BT"},
      {"text outside BT needs a font", page_with("(abc) Tj"), kUnresolved, false, "painted text has no resolved font"},
      {"empty text needs no font", page_with("BT () Tj [()] TJ ET"), kNoWhite, true, kNoWhiteVerdict},
      {"render mode 8", page_with("8 Tr"), kUnresolved, false, "invalid or unresolved PDF operator Tr"},
      {"line parameters checked", page_with("1 w 0 J 0 j 4 M 1 i [3 1] 0 d /Perceptual ri 1 0 0 1 0 0 Tm 0 0 Td 0 0 d0 0 0 0 0 1 1 d1 T* /P MP /P << >> DP"), kNoWhite, true, kNoWhiteVerdict},
      {"w with a name", page_with("/x w"), kUnresolved, false, "invalid or unresolved PDF operator w"},
      {"Do of a missing XObject", page_with("/Im1 Do"), kUnresolved, false, "unresolved invoked XObject /Im1"},
      {"Do of a PostScript XObject", page_with("/X Do", with_white("", "/XObject << /X 5 0 R >>"), {form}), kUnresolved, false, "unresolved invoked XObject subtype"},
      {"sh of a missing shading", page_with("/Sh sh"), kUnresolved, false, "unresolved used shading"},
      {"content ending inside BT", page_with("BT"), kUnresolved, false, "incomplete final graphics, marked-content, text or inline-image state"},
      {"content ending with an open q", page_with("q"), kUnresolved, false, "incomplete final graphics, marked-content, text or inline-image state"},
      {"content ending inside BX", page_with("BX"), kUnresolved, false, "incomplete final graphics, marked-content, text or inline-image state"},
      {"inline image in White", page_with("BI /W 1 /H 1 /CS /W /BPC 8 ID \xFF EI"), kWhite, false, "inline image interacting with White requires a separation renderer"},
      {"process inline image after White", page_with(kWhiteRect + " BI /W 1 /H 1 /CS /G /BPC 8 ID z EI"), kWhite, false, "inline image interacting with White requires a separation renderer"},
      {"process inline image before White", page_with("BI /W 1 /H 1 /CS /RGB /BPC 8 ID abc EI " + kWhiteRect), kWhite, true, kWhiteVerdict},
      {"inline image without colour space", page_with("BI /W 1 /H 1 /BPC 8 ID a EI"), kUnresolved, false, "invalid used color-space object"},
      {"EI without BI", page_with("EI"), kUnresolved, false, "invalid or unresolved PDF operator EI"},
      {"scn without the pattern name", page_with("/Pattern cs 1 scn"), kUnresolved, false, "invalid or unresolved PDF operator scn"},
      {"scn with too many components", page_with("/W cs 1 1 scn"), kUnresolved, false, "invalid or unresolved PDF operator scn"},
  };
  for (const WalkCase& c : cases) expect_case(c);
}

TEST(PdfWhiteWalk, AnnotationsAreWalkedOrJudgedByTheirAppearance) {
  auto annotated = [](const std::string& content, const std::string& annotation, std::vector<std::string> objects = {}) {
    OnePage page = page_with(content, with_white(), std::move(objects));
    page.page_entries = "/Annots [" + annotation + "]";
    return page;
  };
  const std::string white_appearance =
      stream_object("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources " + with_white(), kWhiteRect);
  const std::vector<WalkCase> cases = {
      {"link without appearance, no White", annotated("", "<< /Subtype /Link /Rect [0 0 5 5] >>"), kNoWhite, true, kNoWhiteVerdict},
      {"link without appearance after White", annotated(kWhiteRect, "<< /Subtype /Link /Rect [0 0 5 5] >>"), kWhite, false, "generated annotation appearance interacting with White requires separation compositing"},
      {"widget without appearance", annotated("", "<< /Subtype /Widget /Rect [0 0 5 5] >>"), kUnresolved, false, "annotation without a resolved normal appearance may contribute White"},
      {"hidden annotation painting White", annotated("", "<< /Subtype /Square /F 2 /AP << /N 5 0 R >> >>", {white_appearance}), kNoWhite, true, kNoWhiteVerdict},
      {"NoView annotation painting White", annotated("", "<< /Subtype /Square /F 34 /AP << /N 5 0 R >> >>", {white_appearance}), kNoWhite, true, kNoWhiteVerdict},
      {"visible appearance painting White", annotated("", "<< /Subtype /Square /F 4 /AP << /N 5 0 R >> >>", {white_appearance}), kWhite, false, "White inside a Form, pattern or annotation requires separate compositing"},
      {"appearance states without AS", annotated("", "<< /Subtype /Widget /AP << /N << /On 5 0 R >> >> >>", {white_appearance}), kUnresolved, false, "annotation appearance state is unresolved"},
      {"appearance state selected", annotated("", "<< /Subtype /Widget /AS /Off /AP << /N << /On 5 0 R /Off 6 0 R >> >> >>", {white_appearance, stream_object("/Subtype /Form /BBox [0 0 1 1]", "0 0 1 1 re f")}), kNoWhite, true, kNoWhiteVerdict},
      {"annotations not an array", [] { OnePage p = page_with(""); p.page_entries = "/Annots 5"; return p; }(), kUnresolved, false, "invalid page annotations"},
      {"annotation not a dictionary", annotated("", "7"), kUnresolved, false, "invalid annotation object"},
      {"visibility flags as a real", annotated("", "<< /Subtype /Link /F 2.0 >>"), kUnresolved, false, "invalid annotation visibility flags"},
  };
  for (const WalkCase& c : cases) expect_case(c);
}

}  // namespace
}  // namespace dtf::testing
