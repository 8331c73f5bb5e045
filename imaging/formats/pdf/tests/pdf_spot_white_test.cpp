#include "imaging/formats/pdf/pdf_spot_white.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "testing/fixtures/pdf_page_fixtures.h"

namespace dtf {
namespace {

using testing::TempDir;

// A structure whose display frame is W × H points, so one point is one
// pixel at size W × H.
PdfWhiteStructure frame(double w, double h) {
  PdfWhiteStructure s;
  s.status = 1;
  s.uses_white = s.separable = s.plan_ready = true;
  s.display_width = w;
  s.display_height = h;
  return s;
}

PdfWhitePaint rect(double x0, double y0, double x1, double y1, std::uint8_t tint) {
  PdfWhitePaint p;
  p.kind = 0;
  p.quad = {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
  p.coverage = tint;
  p.white = tint != 0;
  return p;
}

std::vector<std::uint8_t> raster(const PdfWhiteStructure& s, std::uint32_t w, std::uint32_t h,
                                 std::string* failure = nullptr) {
  std::vector<std::uint8_t> plane;
  std::string why;
  const bool ok = rasterize_pdf_white_plan(s, w, h, plane, why);
  if (failure) *failure = why;
  EXPECT_EQ(ok, why.empty());
  return plane;
}

TEST(PdfWhiteRaster, RectangleCoversEveryPixelItsSpansTouchAndLaterPaintsWin) {
  PdfWhiteStructure s = frame(40, 10);
  s.paints.push_back(rect(10.2, 2.4, 20.7, 7.6, 200));
  s.paints.push_back(rect(15.0, 0.0, 40.0, 4.0, 0));  // knockout over the top right part
  const auto plane = raster(s, 40, 10);
  ASSERT_EQ(plane.size(), 400u);
  auto at = [&](int x, int y) { return plane[static_cast<std::size_t>(y) * 40 + x]; };
  // Rows whose centres lie in 2.4 .. 7.6: 2 to 7; columns 10 to 20.
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool inside = y >= 2 && y <= 7 && x >= 10 && x <= 20;
      const bool cleared = y < 4 && x >= 15;
      EXPECT_EQ(at(x, y), inside && !cleared ? 200 : 0) << x << "," << y;
    }
  }
}

TEST(PdfWhiteRaster, OverlappingQuadrilateralsTakeTheLaterTint) {
  PdfWhiteStructure s = frame(10, 10);
  s.paints.push_back(rect(0, 0, 6, 10, 100));
  s.paints.push_back(rect(4, 0, 10, 10, 250));
  const auto plane = raster(s, 10, 10);
  EXPECT_EQ(plane[3], 100);
  EXPECT_EQ(plane[4], 250);
  EXPECT_EQ(plane[9], 250);
}

TEST(PdfWhiteRaster, ImageSamplesMapThroughTheirParallelogram) {
  PdfWhiteStructure s = frame(8, 6);
  PdfWhitePaint image;
  image.kind = 1;
  // Unit corners (0,0) (1,0) (1,1) (0,1) at the plane's bottom-left,
  // bottom-right, top-right, top-left: the grid's first row is on top.
  image.quad = {{{0, 6}, {8, 6}, {8, 0}, {0, 0}}};
  image.width = 2;
  image.height = 2;
  image.samples = {10, 20, 30, 40};
  s.paints.push_back(image);
  const auto plane = raster(s, 8, 6);
  EXPECT_EQ(plane[0 * 8 + 0], 10);
  EXPECT_EQ(plane[0 * 8 + 7], 20);
  EXPECT_EQ(plane[2 * 8 + 3], 10);
  EXPECT_EQ(plane[3 * 8 + 4], 40);
  EXPECT_EQ(plane[5 * 8 + 0], 30);
}

TEST(PdfWhiteRaster, UnusablePlansAreAbandonedWhole) {
  PdfWhitePaint collinear;
  collinear.kind = 1;
  collinear.quad = {{{0, 0}, {4, 4}, {8, 8}, {2, 2}}};
  collinear.width = collinear.height = 1;
  collinear.samples = {255};
  PdfWhitePaint wrong_count = collinear;
  wrong_count.quad = {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}};
  wrong_count.samples = {1, 2};
  PdfWhitePaint empty_grid = wrong_count;
  empty_grid.width = empty_grid.height = 0;
  empty_grid.samples.clear();
  const struct {
    PdfWhiteStructure structure;
    std::string failure;
  } cases[] = {
      {[&] { auto s = frame(8, 8); s.paints = {rect(0, 0, 8, 8, 255), collinear}; return s; }(),
       "White image has no finite invertible sample mapping"},
      {[&] { auto s = frame(8, 8); s.paints = {wrong_count}; return s; }(),
       "White image has no finite invertible sample mapping"},
      {[&] { auto s = frame(8, 8); s.paints = {empty_grid}; return s; }(),
       "White image has no finite invertible sample mapping"},
      {[&] { auto s = frame(0, 8); s.paints = {rect(0, 0, 1, 1, 9)}; return s; }(),
       "White output coordinates cannot be represented at the requested resolution"},
      {[&] {
         auto s = frame(8, 8);
         s.paints = {rect(0, 0, std::numeric_limits<double>::max(), 4, 9)};
         s.paints[0].quad[2].x = -std::numeric_limits<double>::max();
         return s;
       }(),
       "PDF White: non-finite raster intersection"},
  };
  for (const auto& c : cases) {
    std::string failure;
    EXPECT_TRUE(raster(c.structure, 8, 8, &failure).empty());
    EXPECT_EQ(failure, c.failure);
  }
}

TEST(PdfWhitePreview, TransparencyShowsWhiteInProportionToItsCoverage) {
  const struct {
    std::vector<std::uint8_t> rgba;
    std::uint8_t coverage;
    std::vector<std::uint8_t> expected;
  } cases[] = {
      {{0, 0, 0, 0}, 255, {255, 255, 255, 255}},
      {{0, 0, 0, 255}, 255, {0, 0, 0, 255}},
      {{0, 0, 0, 255}, 17, {0, 0, 0, 255}},
      {{0, 0, 0, 128}, 255, {127, 127, 127, 255}},
      {{10, 20, 30, 0}, 0, {10, 20, 30, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(compose_pdf_white_preview(c.rgba, {c.coverage}), c.expected);
  EXPECT_THROW(compose_pdf_white_preview({1, 2, 3, 4, 5}, {1}), std::invalid_argument);
  EXPECT_THROW(compose_pdf_white_preview({1, 2, 3, 4}, {1, 2}), std::invalid_argument);
}

TEST(PdfSpotWhite, MessagesAndStatusSentences) {
  EXPECT_EQ(pdf_spot_white_requirement_error(PdfSpotWhiteStatus::none, "x"), "");
  EXPECT_EQ(pdf_spot_white_requirement_error(PdfSpotWhiteStatus::supported, "x"), "");
  EXPECT_EQ(pdf_spot_white_requirement_error(PdfSpotWhiteStatus::unsupported, "why"),
            "The PDF's separate White layer cannot be prepared reliably for Auto or Spot White. Export a TIFF that "
            "preserves the White channel, or simplify the PDF's White layer. Choose Alpha or None only if you "
            "intentionally do not want to use the PDF's separate White layer. Technical detail: why");
  EXPECT_EQ(std::string(pdf_spot_white_degraded_event()), "PDF_SPOT_WHITE_DEGRADED_TO_RASTER_ALPHA");
  const std::string warning = make_pdf_spot_white_degraded_warning("");
  EXPECT_EQ(warning.rfind("PDF_SPOT_WHITE_DEGRADED_TO_RASTER_ALPHA: The color preview is available", 0), 0u);
  EXPECT_EQ(warning.substr(warning.size() - 25), "Technical detail: unknown");
  EXPECT_EQ(pdf_process_separation_error("d").substr(0, 57),
            "The PDF's separate White layer cannot be prepared reliabl");
}

TEST(PdfSpotWhite, PagesInspectAsNoneSupportedOrUnsupported) {
  TempDir dir;
  // Not a PDF by name: not even opened.
  const PdfSpotWhiteSupport png = inspect_pdf_spot_white_support((dir / "missing.png").string(), 0);
  EXPECT_EQ(png.status, PdfSpotWhiteStatus::none);
  EXPECT_EQ(png.detail, "");

  const std::string plain = testing::write_pdf(dir, "plain.pdf", testing::page_pdf(100, 50, "1 0 0 rg 0 0 10 10 re f"));
  EXPECT_EQ(inspect_pdf_spot_white_support(plain, 0).status, PdfSpotWhiteStatus::none);
  EXPECT_FALSE(pdf_may_contain_spot_white(plain));

  const std::string white = testing::write_pdf(dir, "white.pdf", testing::white_separation_pdf());
  const PdfSpotWhiteSupport supported = inspect_pdf_spot_white_support(white, 0);
  EXPECT_EQ(supported.status, PdfSpotWhiteStatus::supported) << supported.detail;
  EXPECT_TRUE(supported.white_paint_found);
  EXPECT_TRUE(pdf_may_contain_spot_white(white));

  const std::string broken = testing::write_pdf(dir, "broken.PDF", "%PDF-1.7\nnot a document");
  const PdfSpotWhiteSupport failed = inspect_pdf_spot_white_support(broken, 0);
  EXPECT_EQ(failed.status, PdfSpotWhiteStatus::unsupported);
  EXPECT_FALSE(failed.detail.empty());
  EXPECT_EQ(pdf_spot_white_requirement_error(failed.status, failed.detail).substr(0, 20), "The PDF's separate W");
  EXPECT_TRUE(pdf_may_contain_spot_white(broken));
}

}  // namespace
}  // namespace dtf
