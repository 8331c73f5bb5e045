#include "imaging/sources/raster_sources.h"

#include <gtest/gtest.h>

#include "imaging/formats/pdf/pdf_render_service.h"
#include "imaging/formats/png/png_io.h"
#include "testing/fixtures/image_fixtures.h"
#include "testing/fixtures/pdf_page_fixtures.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::PngSpec;
using testing::TempDir;
using testing::TiffSpec;

std::uint8_t png_value(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  return static_cast<std::uint8_t>(c == 3 ? 255 : x * 3 + y * 5 + c);
}

std::string png_file(const TempDir& dir, const std::string& name, std::uint32_t w, std::uint32_t h,
                     bool interlaced = false) {
  PngSpec recipe;
  recipe.width = w;
  recipe.height = h;
  recipe.interlaced = interlaced;
  const std::string path = (dir / name).string();
  testing::write_png(path, recipe, [](std::uint32_t x, std::uint32_t y, std::uint32_t c) { return png_value(x, y, c); });
  return path;
}

void expect_rows(RasterSource& source, std::uint32_t first, std::uint32_t count) {
  std::vector<std::uint8_t> out;
  std::string error;
  ASSERT_TRUE(source.read_rows(first, count, out, &error)) << error;
  const std::uint32_t w = source.meta().width;
  ASSERT_EQ(out.size(), static_cast<std::size_t>(w) * count * 4);
  for (std::uint32_t r = 0; r < count; ++r) {
    for (std::uint32_t x = 0; x < w; x += 7) {
      ASSERT_EQ(out[(static_cast<std::size_t>(r) * w + x) * 4 + 1], png_value(x, first + r, 1)) << "row " << first + r;
    }
  }
}

TEST(PngRasterSource, StreamsForwardAndReopensOnlyBeyondItsCache) {
  TempDir dir;
  auto source = open_raster_source(png_file(dir, "s.png", 64, 200));
  EXPECT_TRUE(source->supports_native_row_reads());
  expect_rows(*source, 0, 100);
  expect_rows(*source, 50, 100);  // 50..99 from the cache
  EXPECT_EQ(source->row_read_mode(), "shared libpng streaming row reads");
  expect_rows(*source, 0, 10);
  EXPECT_EQ(source->row_read_mode(), "shared libpng streaming row reads (reopened 1 time(s) for non-sequential access)");
  expect_rows(*source, 195, 5);
  EXPECT_EQ(source->stats().full_decodes, 0u);
}

TEST(PngRasterSource, WideRowsCacheWhatFitsInEightMebibytes) {
  TempDir dir;
  // 25,000 RGBA pixels: 100,000-byte rows, so 83 rows are kept.
  auto source = open_raster_source(png_file(dir, "w.png", 25000, 120));
  expect_rows(*source, 0, 100);
  expect_rows(*source, 17, 10);
  EXPECT_EQ(source->row_read_mode(), "shared libpng streaming row reads");
  expect_rows(*source, 16, 1);
  EXPECT_NE(source->row_read_mode().find("reopened 1"), std::string::npos);
}

TEST(PngRasterSource, InterlacedFileDecodesOnce) {
  TempDir dir;
  auto source = open_raster_source(png_file(dir, "i.png", 30, 40, true));
  EXPECT_FALSE(source->supports_native_row_reads());
  for (std::uint32_t y = 0; y < 40; y += 8) expect_rows(*source, y, 8);
  EXPECT_EQ(source->stats().full_decodes, 1u);
  EXPECT_TRUE(source->has_materialized_full_image());
}

TEST(RasterSourceContract, EmptyRequestsBoundsAndRegions) {
  TempDir dir;
  auto source = open_raster_source(png_file(dir, "c.png", 10, 6));
  std::vector<std::uint8_t> out = {1};
  std::string error;
  EXPECT_TRUE(source->read_rows(3, 0, out, &error));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(source->read_rows(5, 1, out, &error));
  EXPECT_FALSE(source->read_rows(6, 1, out, &error));
  EXPECT_EQ(error, "requested row range is out of bounds");
  EXPECT_FALSE(source->read_rows(0, 7, out, &error));
  const RasterSourceStats before = source->stats();
  EXPECT_TRUE(source->read_region({7, 2, 3, 2}, out, &error)) << error;
  ASSERT_EQ(out.size(), 3u * 2 * 4);
  EXPECT_EQ(out[1], png_value(7, 2, 1));
  EXPECT_EQ(out[(3 + 2) * 4 + 1], png_value(9, 3, 1));
  EXPECT_EQ(source->stats().region_reads, before.region_reads + 1);
  EXPECT_EQ(source->stats().row_reads, before.row_reads + 1);
  EXPECT_FALSE(source->read_region({8, 0, 3, 1}, out, &error));
  EXPECT_EQ(error, "requested region is out of bounds");
  EXPECT_FALSE(source->read_region({0, 6, 1, 1}, out, &error));
  EXPECT_TRUE(source->read_region({0, 0, 0, 5}, out, &error));
}

TEST(TiffRasterSource, GrayWithAlphaIsDeliveredAsRgba) {
  TempDir dir;
  TiffSpec recipe;
  recipe.photometric = PHOTOMETRIC_MINISBLACK;
  recipe.samples = 2;
  recipe.extra_samples = {2};
  recipe.write_extra_samples = true;
  const std::string path = (dir / "g.tif").string();
  testing::write_tiff(path, recipe);
  auto source = open_raster_source(path);
  EXPECT_EQ(source->meta().bytes_per_pixel, 4);
  EXPECT_TRUE(source->meta().has_alpha);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(source->read_rows(1, 1, out));
  const std::uint8_t g = testing::default_sample(0, 1, 0);
  EXPECT_EQ((std::vector<std::uint8_t>(out.begin(), out.begin() + 4)),
            (std::vector<std::uint8_t>{g, g, g, testing::default_sample(0, 1, 1)}));
  EXPECT_EQ(source->row_read_mode(), "native TIFF partial rows");
}

TEST(TiffRasterSource, InverseSpotsAreDeliveredAsInk) {
  TempDir dir;
  TiffSpec recipe;
  recipe.photometric = PHOTOMETRIC_SEPARATED;
  recipe.samples = 6;
  recipe.extra_samples = {0, 0};
  recipe.write_extra_samples = true;
  const std::string path = (dir / "s.tif").string();
  testing::write_tiff(path, recipe);
  auto source = open_raster_source(path);
  EXPECT_TRUE(source->meta().is_cmyk);
  EXPECT_TRUE(source->meta().inverse_spot);
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(source->read_rows(0, 1, out));
  EXPECT_EQ(out[0], testing::default_sample(0, 0, 0));
  EXPECT_EQ(out[4], 255 - testing::default_sample(0, 0, 4));
  EXPECT_EQ(out[5], 255 - testing::default_sample(0, 0, 5));
}

TEST(TiffRasterSource, TransposedFileIsDecodedOnceForAllBands) {
  TempDir dir;
  TiffSpec recipe;
  recipe.width = 50;
  recipe.height = 30;
  recipe.orientation = 8;
  recipe.rows_per_strip = 8;
  const std::string path = (dir / "r.tif").string();
  testing::write_tiff(path, recipe);
  auto source = open_raster_source(path);
  EXPECT_EQ(source->meta().width, 30u);
  EXPECT_FALSE(source->has_materialized_full_image());
  std::vector<std::uint8_t> band;
  for (std::uint32_t y = 0; y < 50; y += 10) ASSERT_TRUE(source->read_rows(y, 10, band));
  EXPECT_TRUE(source->has_materialized_full_image());
  // Orientation 8: displayed (X, Y) = (y, W-1-x); displayed row 49 is stored column 0.
  EXPECT_EQ(band[(9 * 30 + 4) * 3], testing::default_sample(0, 4, 0));
}

TEST(TiffRasterSource, FailedNativeReadSwitchesToTheWholeImageOnceAndWarnsOnce) {
  TempDir dir;
  TiffSpec recipe;
  recipe.width = 20;
  recipe.height = 12;
  recipe.rows_per_strip = 4;
  const std::string path = (dir / "f.tif").string();
  testing::write_tiff(path, recipe);
  auto source = open_raster_source(path);
  testing::LogCapture log;
  fail_native_tiff_row_reads_for_testing(1);
  std::vector<std::uint8_t> out;
  std::string error;
  ASSERT_TRUE(source->read_rows(4, 2, out, &error)) << error;
  EXPECT_EQ(out[0], testing::default_sample(0, 4, 0));
  ASSERT_TRUE(source->read_rows(0, 12, out, &error)) << error;
  EXPECT_EQ(out[(11 * 20 + 19) * 3 + 2], testing::default_sample(19, 11, 2));
  fail_native_tiff_row_reads_for_testing(0);
  EXPECT_EQ(log.count("RasterSource(TIFF): native row read failed: TiffReader: error reading strip 0; switching to "
                      "full-load fallback for " + path),
            1u);
  EXPECT_EQ(source->row_read_mode(), "fallback full-image decode (native row read failed: TiffReader: error reading "
                                     "strip 0)");
  EXPECT_FALSE(source->supports_native_row_reads());
  EXPECT_TRUE(source->has_materialized_full_image());
  EXPECT_EQ(source->stats().full_decodes, 1u);
}

TEST(LoadedRasterSources, PdfPagesAndPhotoshopDocumentsAreServedFromMemory) {
  TempDir dir;
  const std::string pdf = testing::write_pdf(dir, "white.pdf", testing::white_separation_pdf());
  auto page = open_raster_source(pdf);
  EXPECT_EQ(page->meta().kind, 3);
  EXPECT_EQ(page->meta().bytes_per_pixel, 5);
  EXPECT_EQ(page->meta().width, 833u);  // 200 pt at 300 dpi
  EXPECT_TRUE(page->supports_native_row_reads());
  EXPECT_FALSE(page->has_materialized_full_image());
  EXPECT_EQ(page->stats().full_decodes, 1u);
  EXPECT_EQ(page->row_read_mode(), "cached PDF raster row reads");
  EXPECT_EQ(page->meta().pdf_spot_white_status, static_cast<std::uint32_t>(PdfSpotWhiteStatus::supported));
  std::vector<std::uint8_t> rows;
  EXPECT_TRUE(page->read_rows(10, 3, rows));
  EXPECT_EQ(rows.size(), 3u * page->meta().width * 5);
  auto rip = open_raster_source_for_rip({pdf, 0});
  EXPECT_EQ(rip->meta().bytes_per_pixel, 6);
  EXPECT_EQ(rip->meta().channels.back().name, "Source opacity");
  EXPECT_EQ(open_raster_source_for_rip({pdf, 0}, PngRgbUse::declared_colour)->meta().bytes_per_pixel, 6);

  testing::PsdSpec recipe;
  const auto bytes = testing::psd_bytes(recipe, [](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
    return static_cast<std::uint8_t>(x + y * 3 + c * 50);
  });
  const std::string psd = (dir / "d.psd").string();
  testing::write_file(psd, std::string(bytes.begin(), bytes.end()));
  auto doc = open_raster_source(psd);
  EXPECT_EQ(doc->meta().kind, 4);
  EXPECT_EQ(doc->row_read_mode(), "cached Photoshop raster row reads");
  ASSERT_TRUE(doc->read_rows(1, 1, rows));
  EXPECT_EQ(rows.size(), 3u * 4);
  EXPECT_EQ(rows[4], 255 - (1 + 3));  // x 1, y 1, cyan: ink is 255 minus the stored value
}

TEST(RasterSources, FactoryAndNames) {
  EXPECT_EQ(file_name_from_path("/a/b/"), "");
  EXPECT_EQ(make_safe_name(""), "image");
  EXPECT_EQ(make_safe_name("a:b*c"), "a_b_c");
  for (const char* name : {"photo", "photo.", "photo.gif"}) {
    try {
      open_raster_source(name);
      ADD_FAILURE() << name;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("RasterSource: unsupported image extension: ") + name);
    }
  }
  TempDir dir;
  PngSpec recipe;
  recipe.bit_depth = 16;
  const std::string png = (dir / "art.PNG").string();
  testing::write_png(png, recipe, [](std::uint32_t, std::uint32_t, std::uint32_t) { return 1000u; });
  EXPECT_EQ(open_raster_source_for_rip({png, 0}, PngRgbUse::declared_colour)->meta().bytes_per_pixel, 8);
  EXPECT_EQ(open_raster_source(ImageSourceRef{png, 0})->meta().bytes_per_pixel, 4);
  EXPECT_FALSE(raster_source_uses_thread_affine_decoder({png, 0}));

  // Other raster formats decode whole through the platform decoder, also
  // for the RIP's ICC path.
  const std::string jpg = (dir / "art.jpg").string();
  testing::write_tiff((dir / "t.tif").string(), TiffSpec{});
  std::filesystem::copy_file(dir / "t.tif", jpg);  // content is sniffed, not named
  auto other = open_raster_source_for_rip({jpg, 0}, PngRgbUse::declared_colour);
  EXPECT_EQ(other->meta().bytes_per_pixel, 4);
  EXPECT_FALSE(other->supports_native_row_reads());
  EXPECT_EQ(other->row_read_mode(), "fallback full-image decode (WIC native row reads unavailable on this platform)");
}

}  // namespace
}  // namespace dtf
