#include "imaging/sources/image_decode_service.h"

#include <gtest/gtest.h>

#include <cmath>

#include "imaging/formats/png/png_io.h"
#include "testing/fixtures/image_fixtures.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::TempDir;

TEST(ImageDecodeService, PngPathsGoToLibpngAndOthersToThePlatform) {
  TempDir dir;
  testing::PngSpec recipe;
  recipe.width = 4000;
  recipe.height = 2000;
  const std::string png = (dir / "photo.PNG").string();
  testing::write_png(png, recipe, [](std::uint32_t, std::uint32_t, std::uint32_t c) { return c == 3 ? 255u : 90u; });
  const ImageDecodeService& service = default_image_decode_service();
  const PngImageMeta meta = service.probe_raster_meta(png);
  EXPECT_EQ(meta.bit_depth, 8);  // the libpng probe reports the depth
  EXPECT_FLOAT_EQ(meta.dpi_x, 72.f);

  // The same pixels as a TIFF go through the platform codecs.
  testing::TiffSpec tiff;
  tiff.width = 4000;
  tiff.height = 2000;
  tiff.samples = 4;
  tiff.extra_samples = {2};
  tiff.write_extra_samples = true;
  tiff.rows_per_strip = 64;
  const std::string tif = (dir / "photo.tiff").string();
  testing::write_tiff(tif, tiff, [](std::uint32_t, std::uint32_t, std::uint32_t c) { return c == 3 ? 255 : 90; });
  const PngImageMeta tmeta = service.probe_raster_meta(tif);
  EXPECT_EQ(tmeta.bit_depth, 0);
  EXPECT_FLOAT_EQ(tmeta.dpi_x, 96.f);
  EXPECT_TRUE(tmeta.has_alpha);
  // An alpha channel whose pixels are all opaque: has_alpha, no crop.
  EXPECT_TRUE(service.load_raster_rgba(tif).has_alpha);
  EXPECT_TRUE(service.analyze_alpha_crop(tif).empty());

  for (const std::string& path : {png, tif}) {
    PngImageMeta probed;
    const RgbaRaster reduced = service.load_raster_scaled_rgba(path, 500, &probed, WicScaledPreviewMode::small);
    EXPECT_EQ(reduced.width, 1000u) << path;
    EXPECT_EQ(reduced.height, 500u) << path;
    EXPECT_EQ(probed.width, 4000u);
    // The platform path decodes whole for target 0; a PNG preview without a
    // target is capped at a 512-pixel edge instead.
    for (int target : path == png ? std::vector<int>{2000} : std::vector<int>{2000, 0}) {
      const RgbaRaster full = service.load_raster_scaled_rgba(path, target, nullptr, WicScaledPreviewMode::large);
      EXPECT_EQ(full.width, 4000u) << path << " target " << target;
    }
  }
}

TEST(ImageDecodeService, WritesPngWhateverTheExtension) {
  TempDir dir;
  const ImageDecodeService& service = default_image_decode_service();
  std::string error;
  const std::vector<std::uint8_t> rgba(10 * 10 * 4, 77);
  const std::string jpg = (dir / "out.jpg").string();
  ASSERT_TRUE(service.write_png_rgba(jpg, 10, 10, 300, rgba, &error)) << error;
  EXPECT_EQ(read_png_libpng(jpg).pixels, rgba);
  for (float dpi : {0.0f, -5.0f, std::nanf("")}) {
    ASSERT_TRUE(service.write_png_rgba(jpg, 10, 10, dpi, rgba, &error));
    EXPECT_NEAR(probe_png_libpng_meta(jpg).dpi_x, 96.0, 0.02);  // 3780 pixels per metre
  }
  const std::vector<std::uint8_t> short_buffer(399);
  EXPECT_FALSE(service.write_png_rgba(jpg, 10, 10, 300, short_buffer, &error));
  EXPECT_EQ(error, "ImageDecodeServiceMac::write_png_rgba: RGBA buffer size mismatch");
  EXPECT_FALSE(service.write_png_rgba(jpg, 0, 10, 300, short_buffer, &error));
  EXPECT_EQ(error, "ImageDecodeServiceMac::write_png_rgba: empty dimensions");
}

TEST(ImageDecodeService, AvailabilityAndPdfForwarding) {
  const ImageDecodeAvailability raster = raster_decode_availability();
  EXPECT_TRUE(raster.available);
  EXPECT_FALSE(raster.native_row_reads);
  EXPECT_EQ(raster.backend_kind, 2);
  const ImageDecodeAvailability pdf = pdf_decode_availability();
  EXPECT_TRUE(pdf.available);
  EXPECT_EQ(pdf.backend, "pdfium");
  EXPECT_EQ(pdf.backend_kind, 4);
  EXPECT_THROW(default_image_decode_service().probe_pdf("a.pdf", 0, 300), std::runtime_error);
}

}  // namespace
}  // namespace dtf
