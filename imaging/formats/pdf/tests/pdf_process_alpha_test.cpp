#include "imaging/formats/pdf/pdf_process_alpha.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "testing/fixtures/pdf_page_fixtures.h"

namespace dtf {
namespace {

using namespace pdf_scan;
using testing::SoftMaskSpec;
using testing::TempDir;

std::vector<std::string> texts(const Tokens& tokens) {
  std::vector<std::string> out;
  for (const PdfToken& t : tokens) out.push_back(t.text);
  return out;
}

TEST(PdfScanTokens, TokenizerKeepsNamesNumbersAndBracketsAndSkipsStrings) {
  const Tokens tokens = tokenize_pdf("<</Type/Page % comment /Hidden\r/Kids[3 0 R]/S (a (nested\\) ) str) <0A1b> -1.5>>/");
  EXPECT_EQ(texts(tokens), (std::vector<std::string>{"<<", "/Type", "/Page", "/Kids", "[", "3", "0", "R", "]", "/S",
                                                     "0A1b", "-1.5", ">>", "/"}));
  EXPECT_EQ(tokens[0].kind, PdfTokenKind::dict_open);
  EXPECT_EQ(tokens[4].kind, PdfTokenKind::array_open);
  EXPECT_EQ(tokens[5].kind, PdfTokenKind::number);
  EXPECT_EQ(tokens[7].kind, PdfTokenKind::keyword);
  EXPECT_EQ(tokens[10].kind, PdfTokenKind::keyword);
  EXPECT_DOUBLE_EQ(tokens[11].number, -1.5);
  EXPECT_EQ(tokens[13].kind, PdfTokenKind::name);
  EXPECT_TRUE(is_pdf_delimiter('{'));
  EXPECT_FALSE(is_pdf_delimiter('R'));
}

TEST(PdfScanTokens, MoreThanTheTokenBudgetTokenizesToNothing) {
  std::string text;
  for (std::size_t i = 0; i < kMaxTokens; ++i) text += "1 ";
  EXPECT_EQ(tokenize_pdf(text).size(), kMaxTokens);
  EXPECT_TRUE(tokenize_pdf(text + "2").empty());
}

TEST(PdfScanTokens, DictionaryLookups) {
  PdfObjects objects;
  objects[7] = {7, 0, "<< /Font << /F1 9 0 R >> >>"};
  const std::string page = "<< /Type /Page /Parent 2 0 R /Width 12.5 /Height -3 /Resources 7 0 R /Kids [ 4 0 R ] >>";
  EXPECT_TRUE(object_has_type_page(page));
  EXPECT_FALSE(object_has_type_page("<< /Type /Pages >>"));
  EXPECT_EQ(resolve_indirect_ref_after_name(page, "/Parent"), 2);
  EXPECT_EQ(resolve_indirect_ref_after_name(page, "/Width"), std::nullopt);
  EXPECT_EQ(parse_int_after_name(page, "/Width"), 13);  // halves away from zero
  EXPECT_EQ(parse_int_after_name(page, "/Height"), -3);
  EXPECT_EQ(resolve_named_object_text(page, objects, "/Resources"), objects[7].text);
  EXPECT_EQ(resolve_named_object_text(page, objects, "/Kids"), "[ 4 0 R ]");
  EXPECT_EQ(resolve_named_object_text("<< /Resources 8 0 R >>", objects, "/Resources"), std::nullopt);
  const Tokens t = tokenize_pdf("[/Indexed /DeviceRGB 1 5 0 R] 4 0 R /DeviceGray");
  EXPECT_EQ(value_end(t, 0), 7u);
  EXPECT_EQ(value_end(t, 8), 10u);
  EXPECT_EQ(value_end(t, 11), 11u);
}

TEST(PdfScanNames, WhiteColorantsAndThePhotoshopAlias) {
  EXPECT_EQ(decode_pdf_name("/White#20Ink#2"), "White Ink#2");
  for (const char* name : {"/White", "/SPOT_WHITE", "/White#20Ink", "/white-ink"}) {
    EXPECT_TRUE(is_white_spot_component_name(name)) << name;
  }
  EXPECT_FALSE(is_white_spot_component_name("/Whiteness"));
  EXPECT_TRUE(is_photoshop_white_spot_alias("/Spot#5F1"));
  EXPECT_TRUE(is_photoshop_white_spot_alias("/SPOT_1"));
  EXPECT_FALSE(is_photoshop_white_spot_alias("/Spot#201"));
}

TEST(PdfScanColourSpaces, ClassificationRulesOutColourAndSpotMasks) {
  PdfObjects objects;
  objects[9] = {9, 0, "[/Separation /White /DeviceGray 3 0 R]"};
  objects[10] = {10, 0, "<00 FF 8>"};
  objects[11] = {11, 0, "9 0 R"};  // refers on and on
  objects[12] = {12, 0, "12 0 R"};
  const std::string resources = "<< /ColorSpace << /CS#31 9 0 R /Loop /Loop >> >>";
  auto classify = [&](const std::string& text) {
    const Tokens t = tokenize_pdf(text);
    return parse_image_color_space_tokens(t, 0, t.size() - 1, objects, resources);
  };
  ASSERT_TRUE(classify("/DeviceGray"));
  EXPECT_TRUE(classify("/DeviceGray")->gray);
  ASSERT_TRUE(classify("/DeviceRGB"));
  EXPECT_FALSE(classify("/DeviceRGB")->gray);
  const auto named = classify("/CS1");
  ASSERT_TRUE(named);
  EXPECT_TRUE(named->separation && named->white);
  const auto alias = classify("[/Separation /Spot_1 /DeviceCMYK 3 0 R]");
  ASSERT_TRUE(alias);
  EXPECT_TRUE(alias->separation && !alias->white);
  EXPECT_FALSE(classify("[/Separation /Gold /DeviceCMYK 3 0 R]"));
  const auto indexed = classify("[/Indexed 9 0 R 2 10 0 R]");
  ASSERT_TRUE(indexed);
  EXPECT_TRUE(indexed->indexed && indexed->white);
  EXPECT_EQ(indexed->lookup, std::string("\x00\xFF\x80", 3));
  EXPECT_FALSE(classify("[/Indexed 9 0 R 3 10 0 R]"));  // four entries wanted, three given
  EXPECT_TRUE(classify("11 0 R"));
  EXPECT_FALSE(classify("12 0 R"));
  EXPECT_FALSE(classify("/Loop"));
  EXPECT_FALSE(parse_named_color_space_resource("<< /ColorSpace 5 0 R >>", "CS1", objects));
}

TEST(PdfScanStreams, SamplesDecodeRawFlatePredictedAndSixteenBit) {
  const std::string raw8 = testing::stream_object("/BitsPerComponent 8", std::string("\x01\x02\x03\x04", 4));
  EXPECT_EQ(decode_one_component_image_samples(raw8, 2, 2), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(decode_one_component_image_samples(raw8, 3, 2), std::nullopt);  // wrong size
  EXPECT_EQ(decode_one_component_image_samples(raw8, 0, 2), std::nullopt);

  const std::string predicted = testing::stream_object(
      "/BitsPerComponent 8 /Filter /FlateDecode /DecodeParms << /Predictor 2 /Columns 3 >>",
      testing::flate(std::string("\x0A\x05\xFF\x00\x01\x01", 6)));
  EXPECT_EQ(decode_one_component_image_samples(predicted, 3, 2), (std::vector<std::uint8_t>{10, 15, 14, 0, 1, 2}));

  const std::string wide =
      testing::stream_object("/BitsPerComponent 16", std::string("\x80\x80\xFF\xFF\x00\x00\x00\x80", 8));
  EXPECT_EQ(decode_one_component_image_samples(wide, 4, 1), (std::vector<std::uint8_t>{128, 255, 0, 0}));

  // An indirect /Length is not followed: the data end at "endstream".
  const std::string indirect = "<< /Length 99 0 R >>\nstream\nabc\nendstream";
  EXPECT_EQ(decode_stream_object_with_cap(indirect, 4, 100), (std::vector<std::uint8_t>{'a', 'b', 'c', '\n'}));
  EXPECT_EQ(decode_stream_object_with_cap(indirect, 3, 100), std::nullopt);  // over the expected size
  const std::string bomb = testing::stream_object("/Filter /FlateDecode", testing::flate(std::string(100000, 'x')));
  EXPECT_EQ(decode_stream_object_with_cap(bomb, 99999, 1 << 20), std::nullopt);
  EXPECT_EQ(decode_stream_object_with_cap(bomb, 100000, 1 << 20)->size(), 100000u);
}

TEST(PdfScanObjects, ScannerResynchronisesAndKeepsTheLastDefinition) {
  const PdfObjects objects = scan_pdf_objects("junk 12obj 3 0 obj A endobj %4 0 obj B endobj\n 3 0 obj C endobj 5 1obj D");
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects.at(3).text, " C ");
  const PdfObjects commented = scan_pdf_objects("%\n7 2 obj X endobj 0099 0\r\nobj Y endobj");
  EXPECT_EQ(commented.at(7).generation, 2);
  EXPECT_EQ(commented.at(99).text, " Y ");
}

std::optional<PdfProcessAlpha> alpha_of(const std::string& pdf, std::uint32_t w = 40, std::uint32_t h = 20) {
  TempDir dir;
  return find_photoshop_process_alpha(testing::write_pdf(dir, "p.pdf", pdf), 0, w, h);
}

TEST(PdfProcessAlpha, PhotoshopSoftMaskOfAFullPageImageIsThePageAlpha) {
  SoftMaskSpec recipe;
  const auto alpha = alpha_of(testing::soft_mask_pdf(recipe));
  ASSERT_TRUE(alpha);
  ASSERT_EQ(alpha->alpha.size(), 800u);
  EXPECT_EQ(alpha->alpha[3], 15);
  EXPECT_EQ(alpha->alpha[40 + 39], 195);
  EXPECT_EQ(alpha->region, std::vector<std::uint8_t>(800, 255));
  // Only at exactly the image's size.
  EXPECT_FALSE(alpha_of(testing::soft_mask_pdf(recipe), 41, 20));
  // Uncompressed data and a mask without a colour space are read too.
  recipe.flate = false;
  recipe.mask_colour_space.clear();
  EXPECT_TRUE(alpha_of(testing::soft_mask_pdf(recipe)));
}

TEST(PdfProcessAlpha, AnythingIrregularMeansNoAlpha) {
  SoftMaskSpec unmarked;
  unmarked.photoshop_marker = false;
  SoftMaskSpec rgb_mask;
  rgb_mask.mask_colour_space = "/DeviceRGB";
  SoftMaskSpec opaque;
  opaque.mask = [](std::uint32_t, std::uint32_t) { return std::uint8_t{255}; };
  std::string twice_kid = testing::soft_mask_pdf(SoftMaskSpec{});
  const std::size_t kids = twice_kid.find("/Kids [3 0 R]");
  twice_kid.replace(kids, 13, "/Kids [3 0 R 3 0 R]");
  const std::string cases[] = {
      testing::soft_mask_pdf(unmarked),
      testing::soft_mask_pdf(rgb_mask),
      testing::soft_mask_pdf(opaque),
      testing::with_xref_stream(testing::soft_mask_pdf(SoftMaskSpec{})),
      twice_kid,
  };
  for (const std::string& pdf : cases) EXPECT_FALSE(alpha_of(pdf)) << pdf.substr(0, 300);
}

TEST(PdfProcessAlpha, OpaqueMasksArePassedOverForTheNextImage) {
  // Object 8: a second full-page image whose mask (object 9) has holes; the
  // page's own image (5) has an opaque mask.
  SoftMaskSpec recipe;
  recipe.mask = [](std::uint32_t, std::uint32_t) { return std::uint8_t{255}; };
  std::string pdf = testing::soft_mask_pdf(recipe);
  const std::string extra =
      "8 0 obj\n" + testing::stream_object("/Subtype /Image /Width 40 /Height 20 /SMask 9 0 R", "") +
      "\nendobj\n9 0 obj\n" +
      testing::stream_object("/Subtype /Image /Width 40 /Height 20 /BitsPerComponent 8", std::string(800, '\x07')) +
      "\nendobj\n";
  pdf.insert(pdf.find("xref"), extra);  // the scanner does not use the offsets
  pdf.replace(pdf.rfind("startxref\n") + 10, std::string::npos, std::to_string(pdf.find("xref\n0")) + "\n%%EOF\n");
  const auto alpha = alpha_of(pdf);
  ASSERT_TRUE(alpha);
  EXPECT_EQ(alpha->alpha[0], 7);
}

// A Photoshop-marked 40 × 20 pt page with `images` full-page images
// (objects 5 on) followed by the mask objects; image i uses mask
// mask_of(i). The scanner never decodes the images themselves.
std::string shared_mask_pdf(int images, const std::vector<std::string>& mask_samples,
                            const std::function<int(int)>& mask_of, const std::string& mask_size = "/Width 40 /Height 20") {
  testing::OnePage page;
  page.media_box = "[0 0 40 20]";
  page.page_entries = "/PieceInfo << /AdobePhotoshop << >> >>";
  const int first_mask = 5 + images;
  for (int i = 0; i < images; ++i) {
    page.objects.push_back(testing::stream_object(
        "/Subtype /Image /Width 40 /Height 20 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask " +
            std::to_string(first_mask + mask_of(i)) + " 0 R",
        ""));
  }
  for (const std::string& samples : mask_samples) {
    page.objects.push_back(testing::stream_object(
        "/Subtype /Image " + mask_size + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
        testing::flate(samples)));
  }
  return testing::one_page_pdf(page);
}

const std::string kOpaqueMask(800, '\xFF');
const std::string kHoleyMask = std::string(799, '\xFF') + '\x10';

std::optional<PdfProcessAlpha> counted_alpha_of(const std::string& pdf, SoftMaskWork& work) {
  TempDir dir;
  return find_photoshop_process_alpha(testing::write_pdf(dir, "p.pdf", pdf), 0, 40, 20, work);
}

TEST(PdfProcessAlpha, ASoftMaskSharedByManyImagesIsDecodedOnce) {
  SoftMaskWork opaque;
  EXPECT_FALSE(counted_alpha_of(shared_mask_pdf(200, {kOpaqueMask}, [](int) { return 0; }), opaque));
  EXPECT_EQ(opaque.decodes, 1u);
  EXPECT_EQ(opaque.decoded_bytes, 800u);

  SoftMaskWork alternating;
  EXPECT_FALSE(counted_alpha_of(shared_mask_pdf(50, {kOpaqueMask, kOpaqueMask}, [](int i) { return i % 2; }),
                                alternating));
  EXPECT_EQ(alternating.decodes, 2u);

  // The opaque mask is shared by the first 49 images; the last one's mask
  // has a hole, and is still found.
  SoftMaskWork found;
  const auto alpha =
      counted_alpha_of(shared_mask_pdf(50, {kOpaqueMask, kHoleyMask}, [](int i) { return i == 49 ? 1 : 0; }), found);
  ASSERT_TRUE(alpha);
  EXPECT_EQ(alpha->alpha[799], 0x10);
  EXPECT_EQ(found.decodes, 2u);
}

TEST(PdfProcessAlpha, MaskDecodesStopAtTheBudget) {
  // Four opaque masks, then the one with the hole; each image its own.
  const std::vector<std::string> masks = {kOpaqueMask, kOpaqueMask, kOpaqueMask, kOpaqueMask, kHoleyMask};
  const std::string pdf = shared_mask_pdf(5, masks, [](int i) { return i; });
  SoftMaskWork enough;
  enough.budget_bytes = 5 * 800;
  ASSERT_TRUE(counted_alpha_of(pdf, enough));
  EXPECT_EQ(enough.decodes, 5u);
  EXPECT_FALSE(enough.exhausted);

  SoftMaskWork short_budget;
  short_budget.budget_bytes = 5 * 800 - 1;
  EXPECT_FALSE(counted_alpha_of(pdf, short_budget));
  EXPECT_EQ(short_budget.decodes, 4u);
  EXPECT_LE(short_budget.decoded_bytes, short_budget.budget_bytes);
  EXPECT_TRUE(short_budget.exhausted);

  // A mask of another size than the page is never decoded at all.
  SoftMaskWork other_size;
  EXPECT_FALSE(counted_alpha_of(shared_mask_pdf(3, {kHoleyMask}, [](int) { return 0; }, "/Width 20 /Height 40"),
                                other_size));
  EXPECT_EQ(other_size.decodes, 0u);
}

TEST(PdfProcessAlphaRobustness, HostileBytesNeverThrow) {
  std::mt19937 rng(1234);
  const std::string base = testing::soft_mask_pdf(SoftMaskSpec{});
  TempDir dir;
  const std::string path = (dir / "r.pdf").string();
  for (int round = 0; round < 200; ++round) {
    std::string bytes = base;
    const int edits = 1 + static_cast<int>(rng() % 12);
    for (int e = 0; e < edits; ++e) bytes[rng() % bytes.size()] = static_cast<char>(rng());
    if (round % 5 == 0) bytes.resize(rng() % bytes.size());
    testing::write_file(path, bytes);
    EXPECT_NO_THROW(find_photoshop_process_alpha(path, 0, 40, 20));
    EXPECT_NO_THROW(tokenize_pdf(bytes));
  }
  // Long runs that a byte-by-byte resynchronisation must not revisit.
  const std::string runs = "photoshop" + std::string(200000, ' ') + std::string(200000, '7') + "%" +
                           std::string(200000, '%') + "\n" + std::string(100000, '9') + " " + std::string(100000, '0');
  testing::write_file(path, runs);
  EXPECT_FALSE(find_photoshop_process_alpha(path, 0, 1, 1));
}

}  // namespace
}  // namespace dtf
