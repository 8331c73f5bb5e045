#include "imaging/formats/pdf/pdf_render_service.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>

#include "imaging/formats/pdf/pdf_spot_white.h"
#include "imaging/formats/pdf/pdfium_api.h"
#include "imaging/sources/image_decode_service.h"
#include "testing/fixtures/pdf_page_fixtures.h"

namespace dtf {
namespace {

using testing::LogCapture;
using testing::TempDir;

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

PlatformPathResult folder(const std::filesystem::path& path) {
  PlatformPathResult r;
  r.ok = true;
  r.path = path.string();
  return r;
}

std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t x,
                                  std::uint32_t y) {
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

TEST(PdfiumBinding, TheRendererNextToTheExecutableIsAvailable) {
  const PdfRenderServiceAvailability a = pdf_render_service_availability();
  EXPECT_TRUE(a.available);
  EXPECT_TRUE(a.usable);
  EXPECT_EQ(a.backend, "pdfium");
  EXPECT_EQ(a.backend_kind, 2);
  EXPECT_EQ(a.message, "PDF renderer: packaged PDFium runtime is required and available.");
  const ImageDecodeAvailability forwarded = pdf_decode_availability();
  EXPECT_TRUE(forwarded.available);
  EXPECT_EQ(forwarded.detail, a.message);
}

TEST(PdfiumBinding, EveryWayTheLibraryCanBeMissingIsReportedWithItsPath) {
  TempDir dir;
  const std::string candidate = (dir / "libpdfium.so").string();
  {
    const PdfiumApi api(folder(dir.path()));
    EXPECT_FALSE(api.available());
    EXPECT_EQ(api.error(), "libpdfium.so was not found next to the executable at " + candidate);
    EXPECT_EQ(pdfium_availability(api).message,
              "PDF renderer: packaged PDFium runtime is required but unavailable: " + api.error());
    EXPECT_FALSE(pdfium_availability(api).usable);
    const std::string pdf = testing::write_pdf(dir, "a.pdf", testing::page_pdf(10, 10, ""));
    EXPECT_EQ(error_of([&] { probe_pdf_page_with(api, pdf, 0, 300); }),
              "PdfRenderer(PDFium): PDFium is required but unavailable for probe '" + pdf + "': " + api.error());
    EXPECT_EQ(error_of([&] { render_pdf_page_rgba_with(api, pdf, 0, 300); }),
              "PdfRenderer(PDFium): PDFium is required but unavailable for render '" + pdf + "': " + api.error());
  }
  {
    PlatformPathResult unresolved;
    const PdfiumApi api(unresolved);
    EXPECT_EQ(api.error(),
              "libpdfium.so was not loaded because the executable path could not be resolved; looked only for "
              "libpdfium.so next to the executable");
  }
  {
    testing::write_file(candidate, "not a shared library");
    const PdfiumApi api(folder(dir.path()));
    EXPECT_EQ(api.error().rfind("libpdfium.so next to the executable could not be loaded from " + candidate + ": ", 0),
              0u)
        << api.error();
  }
  {
    // A real library without the renderer's functions.
    std::filesystem::remove(candidate);
    std::filesystem::copy_file("/lib/x86_64-linux-gnu/libz.so.1", candidate);
    const PdfiumApi api(folder(dir.path()));
    EXPECT_EQ(api.error().rfind("libpdfium.so is missing required public API symbol FPDF_InitLibrary", 0), 0u)
        << api.error();
  }
}

TEST(PdfRequest, ExtensionDpiSizeAndSignatureAreCheckedBeforeRendering) {
  TempDir dir;
  const std::string good = testing::write_pdf(dir, "UPPER.PDF", testing::page_pdf(10, 10, ""));
  EXPECT_NO_THROW(validate_pdf_request(good, 300));
  for (const std::string name : {"a.pdf.bak", "a.", "pdf"}) {
    EXPECT_EQ(error_of([&] { validate_pdf_request(name, 300); }), "PdfRenderer: expected a .pdf file: " + name);
  }
  for (float dpi : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
    EXPECT_EQ(error_of([&] { probe_pdf_page("never-touched.pdf", 0, dpi); }),
              "PdfRenderer: dpi must be a positive finite value");
  }
  EXPECT_NO_THROW(validate_pdf_request(good, std::numeric_limits<float>::denorm_min()));

  // Sparse files: only their size is looked at.
  const std::string at_cap = (dir / "cap.pdf").string();
  const std::string over_cap = (dir / "over.pdf").string();
  for (const auto& [path, size] : {std::pair{at_cap, 536870912L}, std::pair{over_cap, 536870913L}}) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
  }
  EXPECT_NO_THROW(validate_pdf_request(at_cap, 300));
  EXPECT_EQ(error_of([&] { validate_pdf_request(over_cap, 300); }),
            "PdfRenderer: PDF file exceeds 512 MiB safety cap: " + over_cap);

  const std::string late = "\n" + std::string(1018, ' ') + "%PDF-1.7";
  const std::string too_late = " " + late;
  const std::string header_error = "PdfRenderer: file is not a valid PDF or is corrupted (missing %PDF header): ";
  const std::string late_path = testing::write_pdf(dir, "late.pdf", late);
  const std::string too_late_path = testing::write_pdf(dir, "too_late.pdf", too_late);
  const std::string empty_path = testing::write_pdf(dir, "empty.pdf", "");
  EXPECT_NO_THROW(validate_pdf_header_signature(late_path));
  EXPECT_EQ(error_of([&] { validate_pdf_header_signature(too_late_path); }), header_error + too_late_path);
  EXPECT_EQ(error_of([&] { probe_pdf_page(empty_path, 0, 300); }), header_error + empty_path);

  const std::string missing = (dir / "missing.pdf").string();
  EXPECT_EQ(error_of([&] { probe_pdf_page(missing, 0, 300); }),
            "PdfRenderer(PDFium): failed to read PDF bytes or file exceeds 512 MiB cap: " + missing);
  const std::string junk = testing::write_pdf(dir, "junk.pdf", "%PDF-1.7 and nothing else");
  EXPECT_EQ(error_of([&] { probe_pdf_page(junk, 0, 300); }),
            "PdfRenderer(PDFium): failed to load PDF '" + junk + "': file format error");
}

TEST(PdfProbe, PageSizesBecomePixelsWithinTheRenderLimits) {
  TempDir dir;
  const std::string letter = testing::write_pdf(dir, "letter.pdf", testing::page_pdf(612, 792, ""));
  const PdfPageMeta meta = probe_pdf_page(letter, 0, 300);
  EXPECT_EQ(meta.width, 2550u);
  EXPECT_EQ(meta.height, 3300u);
  EXPECT_EQ(meta.page_count, 1u);
  EXPECT_FLOAT_EQ(meta.dpi_x, 300);
  EXPECT_FLOAT_EQ(meta.width_inches, 8.5f);
  EXPECT_FALSE(meta.has_spot_white);

  const std::string sliver = testing::write_pdf(dir, "sliver.pdf", testing::page_pdf(0.1, 72, ""));
  EXPECT_EQ(probe_pdf_page(sliver, 0, 1).width, 1u);

  const std::string square = testing::write_pdf(dir, "square.pdf", testing::page_pdf(8192, 8192, ""));
  const PdfPageMeta big = probe_pdf_page(square, 0, 144);
  EXPECT_EQ(big.width * static_cast<std::uint64_t>(big.height), 268435456u);
  const std::string taller = testing::write_pdf(dir, "taller.pdf", testing::page_pdf(8192, 8192.5, ""));
  EXPECT_EQ(error_of([&] { probe_pdf_page(taller, 0, 144); }),
            "PdfRenderer: requested PDF render exceeds 1 GiB RGBA buffer; lower DPI or render a smaller page");

  const std::string three = testing::write_pdf(dir, "three.pdf", testing::pages_pdf(3));
  EXPECT_EQ(probe_pdf_page(three, 2, 72).page_index, 2u);
  EXPECT_EQ(error_of([&] { probe_pdf_page(three, 3, 72); }),
            "PdfRenderer(PDFium): page index 3 is out of range for 3 page PDF: " + three);
}

TEST(PdfRender, LetterPageIsTransparentWhereNothingIsPainted) {
  TempDir dir;
  // A red square at 72..144 pt from the top-left corner.
  const std::string path = testing::write_pdf(dir, "t.pdf", testing::page_pdf(612, 792, "1 0 0 rg 72 648 72 72 re f"));
  const PdfRenderResult r = render_pdf_page_rgba(path, 0, 300);
  ASSERT_EQ(r.meta.width, 2550u);
  ASSERT_EQ(r.meta.height, 3300u);
  ASSERT_EQ(r.rgba.size(), 2550u * 3300 * 4);
  EXPECT_TRUE(r.has_alpha);
  EXPECT_EQ(pixel(r.rgba, 2550, 10, 10), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(pixel(r.rgba, 2550, 450, 450), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(r.white_status, PdfSpotWhiteStatus::none);
  EXPECT_FALSE(r.has_white_coverage);
  EXPECT_TRUE(r.process_rgba.empty());
  EXPECT_TRUE(r.process_alpha.empty());
}

// Rectangles with whole-point edges at 72 dpi fall on whole pixels, so
// tiles and a single bitmap must agree exactly.
std::string striped_content() {
  std::string content;
  const char* colours[] = {"1 0 0 rg", "0 1 0 rg", "0 0 1 rg", "0.5 0.5 0 rg"};
  int k = 0;
  for (int x = 8180; x < 32000; x += 8192 - 3, ++k) {
    content += std::string(colours[k % 4]) + " " + std::to_string(x) + " 1 14 6 re f\n";
  }
  return content + "0 0 0 rg 31990 0 10 3 re f\n0.2 0.4 0.6 rg 0 0 4 8 re f\n";
}

TEST(PdfRender, VeryWidePagesRenderInTilesThatMatchOneBitmap) {
  TempDir dir;
  const std::string path = testing::write_pdf(dir, "wide.pdf", testing::page_pdf(32000, 8, striped_content()));
  const PdfRenderResult tiled = render_pdf_page_rgba(path, 0, 72);
  ASSERT_EQ(tiled.meta.width, 32000u);
  ASSERT_EQ(tiled.meta.height, 8u);

  // The same page drawn once into one bitmap through the library itself.
  const PdfiumApi& api = PdfiumApi::instance();
  const std::string file = testing::read_file(path);
  PdfiumDocumentHandle document(api, std::vector<std::uint8_t>(file.begin(), file.end()), "test");
  PdfiumPageHandle page(api, api.FPDF_LoadPage(document.get(), 0));
  std::vector<std::uint8_t> whole(32000u * 8 * 4, 0);
  PdfiumHandle bitmap = api.FPDFBitmap_CreateEx(32000, 8, 4, whole.data(), 32000 * 4);
  api.FPDF_RenderPageBitmap(bitmap, page.get(), 0, 0, 32000, 8, 0, 3);
  api.FPDFBitmap_Destroy(bitmap);
  for (std::size_t i = 0; i < whole.size(); i += 4) std::swap(whole[i], whole[i + 2]);
  EXPECT_EQ(tiled.rgba, whole);
  EXPECT_EQ(pixel(tiled.rgba, 32000, 8185, 3), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(tiled.rgba, 32000, 31999, 6), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));

  // Just below the tiling threshold the page is one piece.
  const std::string narrower = testing::write_pdf(dir, "narrower.pdf", testing::page_pdf(31999, 8, "0 g 0 0 31999 8 re f"));
  EXPECT_EQ(pixel(render_pdf_page_rgba(narrower, 0, 72).rgba, 31999, 31998, 7),
            (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
}

TEST(PdfRender, AnObjectBeyondTheSafeCoordinateRangeStopsATiledRender) {
  TempDir dir;
  const std::string path = testing::write_pdf(dir, "span.pdf", testing::page_pdf(32000, 8, "0 g 0 0 32000 8 re f"));
  EXPECT_EQ(error_of([&] { render_pdf_page_rgba(path, 0, 72); }),
            "PdfRenderer(PDFium): a single vector/text object on this large PDF page exceeds the renderer's safe "
            "coordinate range at the requested DPI; rendering stopped to prevent distorted or missing artwork");
}

TEST(PdfRender, SpotWhiteBecomesCoveragePreviewAndSeparatedProcessPage) {
  TempDir dir;
  const std::string path = testing::write_pdf(dir, "white.pdf", testing::white_separation_pdf());
  const PdfRenderResult r = render_pdf_page_rgba(path, 0, 72);
  ASSERT_EQ(r.white_status, PdfSpotWhiteStatus::supported) << r.white_detail;
  EXPECT_TRUE(r.meta.has_spot_white);
  EXPECT_EQ(r.white_detail.rfind("extracted supported finite White plan: ", 0), 0u);
  ASSERT_TRUE(r.has_white_coverage);
  ASSERT_EQ(r.white_coverage.size(), 200u * 100);
  // White from x 10.2 to 20.7 pt and display rows 50..80: columns 10 to 20.
  for (std::uint32_t x = 0; x < 200; ++x) {
    EXPECT_EQ(r.white_coverage[65 * 200 + x], x >= 10 && x <= 20 ? 255 : 0) << x;
  }
  EXPECT_EQ(r.white_coverage[49 * 200 + 15], 0);
  EXPECT_EQ(r.white_coverage[50 * 200 + 15], 255);
  EXPECT_EQ(r.white_coverage[79 * 200 + 15], 255);
  EXPECT_EQ(r.white_coverage[80 * 200 + 15], 0);
  // The process page has the red rectangle and no White; the preview shows
  // White as white where the process page is transparent.
  ASSERT_EQ(r.process_rgba.size(), r.rgba.size());
  EXPECT_EQ(pixel(r.process_rgba, 200, 15, 65), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(pixel(r.rgba, 200, 15, 65), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_EQ(pixel(r.rgba, 200, 120, 70), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(r.rgba, 200, 60, 10), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_TRUE(r.has_alpha);
}

TEST(PdfRender, WhiteThatCannotBeSeparatedStopsTheRenderEveryTime) {
  TempDir dir;
  // A White stroke is beyond the simple White plan.
  const std::string path = testing::write_pdf(
      dir, "stroke.pdf", testing::page_pdf(100, 50, "/CS0 CS 1 SCN 4 w 10 10 m 90 40 l S", testing::kWhiteResources));
  LogCapture log;
  for (int i = 0; i < 2; ++i) {
    try {
      render_pdf_page_rgba(path, 0, 72);
      ADD_FAILURE() << "rendered";
    } catch (const PdfProcessSeparationError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(pdf_process_separation_error(""), 0), 0u) << e.what();
    }
  }
  EXPECT_EQ(log.count("[ERROR] PdfRenderer: The PDF's separate White layer cannot be prepared reliably."), 2u);
  EXPECT_TRUE(probe_pdf_page(path, 0, 72).has_spot_white);
}

TEST(PdfRender, PhotoshopSoftMaskTravelsWithTheRender) {
  TempDir dir;
  const std::string path = testing::write_pdf(dir, "ps.pdf", testing::soft_mask_pdf(testing::SoftMaskSpec{}));
  const PdfRenderResult r = render_pdf_page_rgba(path, 0, 72);
  ASSERT_EQ(r.process_alpha.size(), 800u);
  EXPECT_EQ(r.process_alpha[2], 10);
  EXPECT_EQ(r.process_alpha_region, std::vector<std::uint8_t>(800, 255));
  EXPECT_TRUE(r.process_rgba.empty());
  // At another size the image is not the page's.
  EXPECT_TRUE(render_pdf_page_rgba(path, 0, 144).process_alpha.empty());
}

TEST(PdfRender, FailuresAreLoggedOncePerFileVersion) {
  TempDir dir;
  const std::string broken = testing::write_pdf(dir, "broken.pdf", "%PDF-1.4 garbage");
  const std::string failure = "PdfRenderer: PDFium probe failed for '" + broken + "'";
  LogCapture log;
  EXPECT_THROW(probe_pdf_page(broken, 0, 72), std::runtime_error);
  EXPECT_THROW(probe_pdf_page(broken, 0, 72), std::runtime_error);
  EXPECT_THROW(render_pdf_page_rgba(broken, 0, 72), std::runtime_error);
  EXPECT_EQ(log.count(failure), 1u);
  EXPECT_EQ(log.count("PDFium render failed"), 0u);  // the probe's line covers this file version
  testing::write_file(broken, "%PDF-1.4 other garbage");  // a new size: a new version
  EXPECT_THROW(render_pdf_page_rgba(broken, 0, 72), std::runtime_error);
  EXPECT_EQ(log.count("PdfRenderer: PDFium render failed for '" + broken +
                      "'; PDFium is required, fallback disabled: PdfRenderer(PDFium): failed to load PDF '" + broken +
                      "': file format error"),
            1u);
}

TEST(PdfRender, CacheRevisionNamesOnlyPdfPaths) {
  EXPECT_STREQ(pdf_raster_cache_revision("a.Pdf"), "pdf-qpdf-typed-white-contract-v7");
  EXPECT_EQ(pdf_raster_cache_revision("a.png"), nullptr);
  EXPECT_TRUE(is_pdf_file("x.PDF"));
  EXPECT_FALSE(is_pdf_file("x.pdf."));
}

TEST(PdfRenderRobustness, DamagedFilesFailWithAMessageOrRender) {
  std::mt19937 rng(77);
  const std::string base = testing::white_separation_pdf();
  TempDir dir;
  const std::string path = (dir / "damaged.pdf").string();
  for (int round = 0; round < 40; ++round) {
    std::string bytes = base;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) bytes[20 + rng() % (bytes.size() - 20)] = static_cast<char>(rng());
    if (round % 4 == 0) bytes.resize(20 + rng() % (bytes.size() - 20));
    testing::write_file(path, bytes);
    try {
      const PdfRenderResult r = render_pdf_page_rgba(path, 0, 36);
      EXPECT_EQ(r.rgba.size(), static_cast<std::size_t>(r.meta.width) * r.meta.height * 4);
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()), "");
    }
  }
}

}  // namespace
}  // namespace dtf
