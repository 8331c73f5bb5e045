#include "imaging/sources/image_loader.h"

#include <gtest/gtest.h>

#include "imaging/formats/pdf/pdf_spot_white.h"
#include "imaging/sources/channel_layout.h"
#include "testing/fixtures/image_fixtures.h"
#include "testing/fixtures/pdf_page_fixtures.h"

namespace dtf {
namespace {

using testing::TempDir;
using testing::TiffSpec;

std::vector<std::string> channel_names(const std::vector<ChannelInfo>& channels) {
  std::vector<std::string> names;
  for (const ChannelInfo& c : channels) names.push_back(c.name);
  return names;
}

TEST(ImageLoaderNames, ExtensionsDecideWhatIsSupported) {
  for (const char* yes : {"scan.TIFF", "a.tif", "page.Psb", "x.psd", "art.PNG", "p.jpeg", "p.JPG", "b.bmp", "w.webp",
                          "doc.Pdf"}) {
    EXPECT_TRUE(ImageLoader::is_supported_file(yes)) << yes;
  }
  for (const char* no : {"noext", "trailing.", "a.gif", "a.pdf.bak"}) EXPECT_FALSE(ImageLoader::is_supported_file(no)) << no;
  EXPECT_FALSE(is_png_file("a.b"));
  EXPECT_TRUE(is_png_file("a.png"));
  EXPECT_TRUE(ImageLoader::is_wic_file("x.WebP"));
  EXPECT_FALSE(ImageLoader::is_tiff_file("x.tiff2"));
  EXPECT_EQ(testing::error_of([] { ImageLoader::load("/x/file.gif"); }),
            "ImageLoader: unsupported image extension: /x/file.gif");
  EXPECT_EQ(testing::error_of([] { ImageLoader::load("/no/such/file.tif"); })
                .rfind("ImageLoader: failed to load TIFF '/no/such/file.tif': ", 0),
            0u);
}

TEST(ImageLoaderTiff, GrayWithAlphaIsDeliveredAsRgbaAndCmykWhiteBecomesCoverage) {
  TempDir dir;
  TiffSpec gray;
  gray.photometric = PHOTOMETRIC_MINISBLACK;
  gray.samples = 2;
  gray.extra_samples = {2};
  gray.write_extra_samples = true;
  const std::string gray_path = (dir / "g.tif").string();
  testing::write_tiff(gray_path, gray);
  const LoadedImage g = ImageLoader::load(gray_path);
  EXPECT_EQ(g.kind, 1);
  EXPECT_EQ(g.bytes_per_pixel, 4);
  EXPECT_EQ(channel_names(g.channels), (std::vector<std::string>{"Red", "Green", "Blue", "Alpha"}));
  EXPECT_TRUE(g.is_rgb && g.is_grayscale && g.has_alpha);
  EXPECT_FLOAT_EQ(g.dpi_x, 300);
  const std::uint8_t v = testing::default_sample(2, 1, 0);
  const std::size_t at = (1 * 4 + 2) * 4;
  EXPECT_EQ(std::vector<std::uint8_t>(g.pixels.begin() + at, g.pixels.begin() + at + 4),
            (std::vector<std::uint8_t>{v, v, v, testing::default_sample(2, 1, 1)}));
  EXPECT_EQ(g.white_coverage[1 * 4 + 2], testing::default_sample(2, 1, 1));
  EXPECT_EQ(g.file_name, "g.tif");

  TiffSpec cmyk;
  cmyk.photometric = PHOTOMETRIC_SEPARATED;
  cmyk.samples = 5;
  cmyk.extra_samples = {0};
  cmyk.write_extra_samples = true;
  cmyk.xres = cmyk.yres = 150;
  cmyk.res_unit = RESUNIT_INCH;
  const std::string cmyk_path = (dir / "w.tif").string();
  testing::write_tiff(cmyk_path, cmyk);
  const LoadedImage c = ImageLoader::load_for_rip({cmyk_path, 7});
  EXPECT_TRUE(c.is_cmyk);
  EXPECT_EQ(c.bytes_per_pixel, 5);
  EXPECT_EQ(c.page_index, 0u);
  EXPECT_FLOAT_EQ(c.dpi_y, 150);
  EXPECT_EQ(c.white_coverage[3], 255 - testing::default_sample(3, 0, 4));
}

TEST(ImageLoaderRaster, RgbPngListsThreeChannelsInFourBytes) {
  TempDir dir;
  testing::PngSpec recipe;
  recipe.colour_type = PNG_COLOR_TYPE_RGB;
  recipe.ppm_x = recipe.ppm_y = 11811;  // 300 dpi
  const std::string path = (dir / "rgb.png").string();
  testing::write_png(path, recipe, [](std::uint32_t x, std::uint32_t, std::uint32_t c) { return x * 10 + c; });
  const LoadedImage image = ImageLoader::load(path);
  EXPECT_EQ(image.kind, 2);
  EXPECT_EQ(image.bytes_per_pixel, 4);
  EXPECT_EQ(image.channels.size(), 3u);
  EXPECT_FALSE(image.has_alpha);
  EXPECT_NEAR(image.dpi_x, 300, 0.01);
  EXPECT_EQ(image.white_coverage, std::vector<std::uint8_t>(12, 255));

  recipe.bit_depth = 16;
  const std::string wide = (dir / "wide.png").string();
  testing::write_png(wide, recipe, [](std::uint32_t, std::uint32_t, std::uint32_t) { return 40000u; });
  EXPECT_EQ(ImageLoader::load_for_rip({wide, 0}, PngRgbUse::declared_colour).bytes_per_pixel, 8);
  EXPECT_EQ(ImageLoader::load_for_rip({wide, 0}, PngRgbUse::standard).bytes_per_pixel, 4);
  EXPECT_EQ(testing::error_of([&] { ImageLoader::load((dir / "missing.png").string()); })
                .rfind("ImageLoader: failed to load raster image '", 0),
            0u);
}

TEST(ImageLoaderPsd, MultichannelDocumentKeepsItsChannels) {
  TempDir dir;
  testing::PsdSpec recipe;
  recipe.channels = 5;
  recipe.mode = 7;
  const std::string path = (dir / "doc.PSB").string();
  recipe.version = 2;
  testing::write_file(path, std::string([&] {
                        auto b = testing::psd_bytes(recipe, [](std::uint32_t x, std::uint32_t, std::uint32_t c) {
                          return static_cast<std::uint8_t>(x + c * 10);
                        });
                        return std::string(b.begin(), b.end());
                      }()));
  const LoadedImage image = ImageLoader::load(path);
  EXPECT_EQ(image.kind, 4);
  EXPECT_EQ(image.bytes_per_pixel, 5);
  EXPECT_TRUE(image.is_cmyk);
  EXPECT_FLOAT_EQ(image.dpi_x, 300);
  EXPECT_EQ(image.pixels.size(), 3u * 2 * 5);
}

TEST(ImageLoaderPdf, SeparatedWhiteHasSixBytesForTheRipAndFiveOtherwise) {
  TempDir dir;
  const std::string path = testing::write_pdf(dir, "white.pdf", testing::white_separation_pdf());
  const LoadedImage rip = ImageLoader::load_pdf_for_rip(path, 0, 72);
  ASSERT_EQ(rip.bytes_per_pixel, 6);
  EXPECT_EQ(channel_names(rip.channels),
            (std::vector<std::string>{"Red", "Green", "Blue", "Alpha", "White", "Source opacity"}));
  EXPECT_EQ(rip.pdf_spot_white_status, static_cast<std::uint32_t>(PdfSpotWhiteStatus::supported));
  EXPECT_TRUE(rip.warnings.empty());
  // Row 65, column 15: no process colour, full White, and a composed
  // preview that is opaque there.
  const std::uint8_t* p = rip.pixels.data() + (65 * 200 + 15) * 6;
  EXPECT_EQ(std::vector<std::uint8_t>(p, p + 6), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 255}));
  EXPECT_EQ(rip.white_coverage[65 * 200 + 15], 255);

  const LoadedImage plain = ImageLoader::load_pdf(path, 0, 72);
  EXPECT_EQ(plain.bytes_per_pixel, 5);
  EXPECT_EQ(channel_names(plain.channels), (std::vector<std::string>{"Red", "Green", "Blue", "Alpha", "White"}));
  const std::uint8_t* q = plain.pixels.data() + (65 * 200 + 15) * 5;
  EXPECT_EQ(std::vector<std::uint8_t>(q, q + 5), (std::vector<std::uint8_t>{255, 255, 255, 255, 0}));
  EXPECT_EQ(plain.kind, 3);
  EXPECT_FLOAT_EQ(plain.dpi_x, 72);
}

TEST(ImageLoaderPdf, UnreadableWhiteDegradesWithOneWarning) {
  TempDir dir;
  // The White walk refuses LZW content; the renderer still draws the page.
  testing::OnePage page;
  page.content = "garbage";
  page.content_entries = "/Filter /LZWDecode";
  const std::string path = testing::write_pdf(dir, "lzw.pdf", testing::one_page_pdf(page));
  testing::LogCapture log;
  const LoadedImage image = ImageLoader::load(path);
  EXPECT_EQ(image.pdf_spot_white_status, static_cast<std::uint32_t>(PdfSpotWhiteStatus::unsupported));
  ASSERT_EQ(image.warnings.size(), 1u);
  EXPECT_EQ(image.warnings[0], make_pdf_spot_white_degraded_warning(image.pdf_spot_white_detail));
  EXPECT_EQ(image.bytes_per_pixel, 4);
  EXPECT_FALSE(has_channel_role(image.channels, ChannelRole::white));
  EXPECT_EQ(log.count("ImageLoader(PDF): possible spot-white separation detected; "
                      "PDF_SPOT_WHITE_DEGRADED_TO_RASTER_ALPHA in '" + path + "'"),
            1u);
}

TEST(ImageLoaderPdf, PhotoshopProcessAlphaReplacesTheRenderedAlpha) {
  TempDir dir;
  testing::SoftMaskSpec recipe;
  recipe.mask = [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(y == 0 ? 255 : x * 5); };
  const std::string path = testing::write_pdf(dir, "ps.pdf", testing::soft_mask_pdf(recipe));
  const LoadedImage image = ImageLoader::load_pdf(path, 0, 72);
  ASSERT_EQ(image.bytes_per_pixel, 4);
  EXPECT_TRUE(image.has_alpha);
  // Image rows are stored top first; the mask's row 0 is the page's top row.
  EXPECT_EQ(image.pixels[3], 255);
  EXPECT_EQ(image.pixels[(40 + 7) * 4 + 3], 35);
  EXPECT_EQ(image.white_coverage[40 + 7], 35);
}

TEST(ImageLoaderCoverage, GeometryMustMatchThePixels) {
  EXPECT_TRUE(ImageLoader::build_white_coverage_for_tests(LoadedImage{}).empty());
  LoadedImage image;
  image.width = 2;
  image.height = 2;
  image.bytes_per_pixel = 4;
  EXPECT_EQ(testing::error_of([&] { ImageLoader::build_white_coverage(image); }),
            "ImageLoader: interleaved pixel buffer size mismatch for white coverage");
  image.height = 0;
  EXPECT_EQ(testing::error_of([&] { ImageLoader::build_white_coverage(image); }),
            "ImageLoader: inconsistent LoadedImage geometry for white coverage");
  image.height = 1;
  image.pixels.assign(8, 9);
  image.channels = {make_channel(ChannelRole::alpha, "Alpha", 4)};
  EXPECT_EQ(testing::error_of([&] { ImageLoader::build_white_coverage(image); }),
            "ImageLoader: channel map index out of range for white coverage");
  image.channels = {make_channel(ChannelRole::alpha, "Alpha", 3), make_channel(ChannelRole::white, "White", 1)};
  EXPECT_EQ(ImageLoader::build_white_coverage(image), (std::vector<std::uint8_t>{246, 246}));
}

}  // namespace
}  // namespace dtf
