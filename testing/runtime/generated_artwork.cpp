#include "testing/runtime/generated_artwork.h"

#include <cstdint>

#include "testing/fixtures/huge_claim_fixtures.h"
#include "testing/fixtures/image_fixtures.h"
#include "testing/fixtures/pdf_page_fixtures.h"
#include "testing/support/test_support.h"

namespace dtf::testing {
namespace {

constexpr std::uint32_t kWidth = 48;
constexpr std::uint32_t kHeight = 32;
constexpr std::uint32_t kBorder = 4;  // transparent margin of the PNGs

bool inside(std::uint32_t x, std::uint32_t y) {
  return x >= kBorder && y >= kBorder && x < kWidth - kBorder && y < kHeight - kBorder;
}

// A colour ramp, opaque inside the border and transparent outside.
std::uint32_t rgba_sample(std::uint32_t x, std::uint32_t y, std::uint32_t c, std::uint32_t max) {
  if (c == 3) return inside(x, y) ? max : 0;
  const std::uint32_t ramp[3] = {x * max / (kWidth - 1), y * max / (kHeight - 1), max / 2};
  return ramp[c];
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  write_file(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace

GeneratedArtwork write_generated_artwork(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  GeneratedArtwork art;
  art.folder = folder;

  art.png8 = folder / "artwork_rgba8.png";
  PngSpec png8;
  png8.width = kWidth;
  png8.height = kHeight;
  png8.ppm_x = png8.ppm_y = 11811;  // 300 dpi
  write_png(art.png8.string(), png8,
            [](std::uint32_t x, std::uint32_t y, std::uint32_t c) { return rgba_sample(x, y, c, 255); });

  art.png16 = folder / "artwork_rgba16.png";
  PngSpec png16 = png8;
  png16.bit_depth = 16;
  write_png(art.png16.string(), png16,
            [](std::uint32_t x, std::uint32_t y, std::uint32_t c) { return rgba_sample(x, y, c, 65535); });

  art.jpeg = folder / "photo.jpg";
  JpegClaim jpeg;
  jpeg.width = kWidth;
  jpeg.height = kHeight;
  write_bytes(art.jpeg, encode_jpeg(jpeg));

  art.tiff = folder / "artwork_rgb.tif";
  TiffSpec tiff;
  tiff.width = kWidth;
  tiff.height = kHeight;
  tiff.xres = tiff.yres = 300.0f;
  tiff.res_unit = RESUNIT_INCH;
  write_tiff(art.tiff.string(), tiff);

  // Photoshop files come to a DTF RIP as CMYK separations.
  art.psd = folder / "artwork_cmyk.psd";
  PsdSpec psd;
  psd.channels = 4;
  psd.width = kWidth;
  psd.height = kHeight;
  psd.mode = 4;  // CMYK
  write_bytes(art.psd, psd_bytes(psd, [](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
                return static_cast<std::uint8_t>(rgba_sample(x, y, c, 255));
              }));

  art.pdf = folder / "page.pdf";
  write_file(art.pdf, page_pdf(144, 96, "0.2 0.4 0.8 rg 12 12 120 72 re f"));

  art.not_an_image = folder / "notes.txt";
  write_file(art.not_an_image, "This file is not artwork.\n");
  return art;
}

}  // namespace dtf::testing
