#include "platform/decode/image_decode.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>

#include "platform/decode/image_decode_limit.h"
#include "testing/fixtures/huge_claim_fixtures.h"
#include "testing/support/child_peak_memory.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::TempDir;

struct JpegSpec {
  std::uint32_t width = 16;
  std::uint32_t height = 8;
  std::uint8_t density_unit = 0;  // 0: no density
  std::uint16_t x_density = 1, y_density = 1;
  std::vector<std::uint8_t> exif;  // APP1 payload after "Exif\0\0"
  std::vector<std::uint8_t> icc;
  bool gray = false;
};

void write_jpeg(const std::string& path, const JpegSpec& recipe, const testing::JpegSampleFn& sample) {
  testing::JpegClaim size;
  size.width = recipe.width;
  size.height = recipe.height;
  size.gray = recipe.gray;
  size.quality = 95;
  const testing::Bytes bytes = testing::encode_jpeg(
      size, sample,
      [&](jpeg_compress_struct& cinfo) {
        cinfo.write_JFIF_header = TRUE;
        cinfo.density_unit = recipe.density_unit;
        cinfo.X_density = recipe.x_density;
        cinfo.Y_density = recipe.y_density;
      },
      [&](jpeg_compress_struct& cinfo) {
        if (!recipe.exif.empty()) {
          std::vector<std::uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
          app1.insert(app1.end(), recipe.exif.begin(), recipe.exif.end());
          jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
        }
        if (!recipe.icc.empty()) {
          jpeg_write_icc_profile(&cinfo, recipe.icc.data(), static_cast<unsigned>(recipe.icc.size()));
        }
      });
  testing::write_file(path, testing::as_string(bytes));
}

std::uint8_t flat(std::uint32_t, std::uint32_t, int c) { return static_cast<std::uint8_t>(60 + 50 * c); }

// A little-endian Exif block with IFD0 resolution entries.
std::vector<std::uint8_t> exif_block(bool with_x, std::uint32_t x, bool with_y, std::uint32_t y) {
  std::vector<std::uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](std::uint32_t v) { b.push_back(v & 0xFF), b.push_back((v >> 8) & 0xFF); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  const std::uint32_t count = (with_x ? 1 : 0) + (with_y ? 1 : 0) + 1;
  u16(count);
  const std::uint32_t data = 8 + 2 + count * 12 + 4;
  std::uint32_t at = data;
  if (with_x) u16(0x011A), u16(5), u32(1), u32(at), at += 8;
  if (with_y) u16(0x011B), u16(5), u32(1), u32(at), at += 8;
  u16(0x0128), u16(3), u32(1), u16(2), u16(0);
  u32(0);
  if (with_x) u32(x), u32(1);
  if (with_y) u32(y), u32(1);
  return b;
}

TEST(PlatformImageDecode, JpegDensity) {
  TempDir dir;
  struct Case {
    const char* name;
    JpegSpec recipe;
    float dpi_x, dpi_y;
  };
  JpegSpec none;
  JpegSpec jfif300;
  jfif300.density_unit = 1, jfif300.x_density = 300, jfif300.y_density = 300;
  JpegSpec per_cm;
  per_cm.density_unit = 2, per_cm.x_density = 100, per_cm.y_density = 50;
  JpegSpec exif_huge;
  exif_huge.exif = exif_block(true, 200000, true, 200000);
  JpegSpec exif_x_only;
  exif_x_only.exif = exif_block(true, 150, false, 0);
  const Case cases[] = {{"none", none, 96, 96},
                        {"jfif300", jfif300, 300, 300},
                        {"per_cm", per_cm, 254, 127},
                        {"exif_huge", exif_huge, 96, 96},
                        {"exif_x_only", exif_x_only, 150, 150}};
  for (const Case& c : cases) {
    const std::string path = (dir / (std::string(c.name) + ".jpeg")).string();
    write_jpeg(path, c.recipe, flat);
    const PngImageMeta meta = platform_probe_image(path);
    EXPECT_EQ(meta.width, 16u) << c.name;
    EXPECT_FLOAT_EQ(meta.dpi_x, c.dpi_x) << c.name;
    EXPECT_FLOAT_EQ(meta.dpi_y, c.dpi_y) << c.name;
    EXPECT_FALSE(meta.has_alpha);
    const RgbaRaster r = platform_decode_image(path);
    EXPECT_FLOAT_EQ(r.dpi, c.dpi_x) << c.name;
    EXPECT_FALSE(r.has_alpha);
    EXPECT_NEAR(r.pixels[0], 60, 3);
    EXPECT_EQ(r.pixels[3], 255);
  }
}

TEST(PlatformImageDecode, DctScaledThumbnailDecodesOnlyWhatItNeeds) {
  TempDir dir;
  JpegSpec recipe;
  recipe.width = 4000;
  recipe.height = 2000;
  recipe.density_unit = 1, recipe.x_density = 300, recipe.y_density = 300;
  const std::string path = (dir / "big.jpg").string();
  write_jpeg(path, recipe, [](std::uint32_t x, std::uint32_t, int c) { return static_cast<std::uint8_t>(x < 2000 ? 20 : 220 - c); });
  const RgbaRaster small = platform_decode_image_thumbnail(path, 1000);
  EXPECT_EQ(small.width, 1000u);
  EXPECT_EQ(small.height, 500u);
  EXPECT_FLOAT_EQ(small.dpi, 300.f);  // the source's resolution value is kept
  EXPECT_NEAR(small.pixels[0], 20, 3);
  EXPECT_NEAR(small.pixels[(500 * 1000 - 1) * 4], 220, 3);
  // A size between DCT scales: decoded at 4/8 and area-resampled.
  const RgbaRaster odd = platform_decode_image_thumbnail(path, 1500);
  EXPECT_EQ(odd.width, 1500u);
  EXPECT_EQ(odd.height, 750u);
}

TEST(PlatformImageDecode, EmbeddedIccProfileIsConvertedToSrgb) {
  TempDir dir;
  // A linear-light profile: mid grey 128 is much brighter in sRGB.
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {linear, linear, linear};
  cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsHPROFILE p = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(p, nullptr, &size);
  JpegSpec recipe;
  recipe.icc.resize(size);
  cmsSaveProfileToMem(p, recipe.icc.data(), &size);
  cmsCloseProfile(p);
  cmsFreeToneCurve(linear);
  const std::string path = (dir / "icc.jpg").string();
  write_jpeg(path, recipe, [](std::uint32_t, std::uint32_t, int) { return 128; });
  EXPECT_GT(platform_decode_image(path).pixels[1], 170);
}

// A bottom-up 32-bit BMP (V4 header, BI_BITFIELDS with alpha) whose
// displayed pixel (x, y) is `pixel` as R, G, B, A.
std::vector<std::uint8_t> bmp32(std::uint32_t w, std::uint32_t h,
                                const std::function<std::array<std::uint8_t, 4>(std::uint32_t, std::uint32_t)>& pixel) {
  std::vector<std::uint8_t> b;
  auto u16 = [&](std::uint32_t v) { b.push_back(v & 0xFF), b.push_back((v >> 8) & 0xFF); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  b.push_back('B'), b.push_back('M');
  u32(14 + 108 + w * h * 4), u32(0), u32(14 + 108);
  u32(108), u32(w), u32(h), u16(1), u16(32), u32(3), u32(w * h * 4), u32(11811), u32(11811), u32(0), u32(0);
  u32(0x00FF0000), u32(0x0000FF00), u32(0x000000FF), u32(0xFF000000);
  b.insert(b.end(), 108 - 56, 0);
  for (std::uint32_t row = 0; row < h; ++row) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const auto p = pixel(x, h - 1 - row);
      b.push_back(p[2]), b.push_back(p[1]), b.push_back(p[0]), b.push_back(p[3]);
    }
  }
  return b;
}

// Colour 30, 20, 10 everywhere; the first pixel of the top row has alpha
// `alpha_of_first`.
std::vector<std::uint8_t> bmp32_bitfields(std::uint32_t w, std::uint32_t h, std::uint8_t alpha_of_first) {
  return bmp32(w, h, [=](std::uint32_t x, std::uint32_t y) {
    return std::array<std::uint8_t, 4>{30, 20, 10, x == 0 && y == 0 ? alpha_of_first : std::uint8_t{255}};
  });
}

TEST(PlatformImageDecode, BmpAndWebpAndUnpremultipliedAlpha) {
  TempDir dir;
  const auto bmp = bmp32_bitfields(3, 2, 128);
  const std::string bmp_path = (dir / "a.bmp").string();
  testing::write_file(bmp_path, std::string(bmp.begin(), bmp.end()));
  const PngImageMeta meta = platform_probe_image(bmp_path);
  EXPECT_TRUE(meta.has_alpha);
  EXPECT_NEAR(meta.dpi_x, 299.9994, 1e-3);
  const RgbaRaster r = platform_decode_image(bmp_path);
  // Bottom-up rows: the last stored pixel row is the top one.
  EXPECT_EQ(r.pixels[2], 10);
  EXPECT_EQ(r.pixels[3], 128);
  EXPECT_EQ(r.pixels[7], 255);

  std::vector<std::uint8_t> rgba = {128, 64, 0, 128, 5, 6, 7, 0, 1, 2, 3, 255, 9, 9, 9, 255};
  std::uint8_t* encoded = nullptr;
  const std::size_t n = WebPEncodeLosslessRGBA(rgba.data(), 2, 2, 8, &encoded);
  const std::string webp = (dir / "a.webp").string();
  testing::write_file(webp, std::string(reinterpret_cast<char*>(encoded), n));
  WebPFree(encoded);
  const RgbaRaster w = platform_decode_image(webp);
  ASSERT_EQ(w.pixels.size(), 16u);
  EXPECT_TRUE(w.has_alpha);
  EXPECT_EQ(w.pixels[0], 128);
  EXPECT_EQ(w.pixels[1], 64);
  EXPECT_EQ((std::vector<std::uint8_t>(w.pixels.begin() + 4, w.pixels.begin() + 8)), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

// An 8-bit RGB TIFF of w × h; `tags` sets more fields before the rows.
void write_rgb_tiff(const std::string& path, std::uint32_t w, std::uint32_t h,
                    const std::function<void(TIFF*)>& tags,
                    const std::function<std::uint8_t(std::uint32_t x, std::uint32_t y, int c)>& sample) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  tags(tif);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = sample(x, y, c);
    }
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  TIFFClose(tif);
}

TEST(PlatformImageDecode, TiffKeepsItsStoredOrientation) {
  TempDir dir;
  const std::string path = (dir / "o.tiff").string();
  write_rgb_tiff(
      path, 2, 1,
      [](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPRIGHT);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 150.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
      },
      [](std::uint32_t x, std::uint32_t, int) { return x == 0 ? 10 : 200; });
  const RgbaRaster r = platform_decode_image(path);
  EXPECT_EQ(r.pixels[0], 10);
  EXPECT_EQ(r.pixels[4], 200);
  const PngImageMeta meta = platform_probe_image(path);
  EXPECT_FLOAT_EQ(meta.dpi_x, 150.f);
  EXPECT_FLOAT_EQ(meta.dpi_y, 150.f);
}

TEST(PlatformImageDecode, FailuresUseTheServiceTexts) {
  TempDir dir;
  const std::string missing = (dir / "missing.jpg").string();
  auto error_of = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(error_of([&] { platform_decode_image(missing); }), "ImageDecodeServiceMac: cannot open image: " + missing);
  EXPECT_EQ(error_of([] { platform_decode_image(""); }), "ImageDecodeServiceMac: empty path");
  const std::string broken = (dir / "broken.jpg").string();
  testing::write_file(broken, std::string("\xFF\xD8\xFF\xE0garbage", 11));
  // The codec's reason follows the service's text.
  EXPECT_EQ(error_of([&] { platform_probe_image(broken); }),
            "ImageDecodeServiceMac: cannot probe image: " + broken + " (Premature end of JPEG file)");
  EXPECT_EQ(error_of([&] { platform_decode_image(broken); }),
            "ImageDecodeServiceMac: cannot decode image: " + broken + " (Premature end of JPEG file)");
}

TEST(PlatformImageDecode, AlphaCropOfStraightRgba) {
  const std::vector<std::uint8_t> opaque(4 * 4 * 4, 255);
  EXPECT_TRUE(find_alpha_crop(4, 4, opaque.data()).empty());
  std::vector<std::uint8_t> one(4 * 4 * 4, 0);
  one[(2 * 4 + 1) * 4 + 3] = 1;
  const SourceCropRect r = find_alpha_crop(4, 4, one.data());
  EXPECT_EQ(r.x, 1u);
  EXPECT_EQ(r.y, 2u);
  EXPECT_EQ(r.width, 1u);
  EXPECT_EQ(r.height, 1u);
}

// The reduced decode, taken row by row, is the area average of the image:
// checked against a plain double-precision box filter of the full decode.
TEST(PlatformImageDecode, ReducedDecodeIsTheAreaAverageOfTheImage) {
  TempDir dir;
  constexpr std::uint32_t w = 37, h = 23;
  const auto bmp = bmp32(w, h, [](std::uint32_t x, std::uint32_t y) {
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 7 + y * 3), static_cast<std::uint8_t>(x * y),
                                       static_cast<std::uint8_t>(200 - y * 5), 255};
  });
  const std::string path = (dir / "grid.bmp").string();
  testing::write_file(path, std::string(bmp.begin(), bmp.end()));
  const RgbaRaster full = platform_decode_image(path);
  struct Case {
    std::uint32_t max_side, out_w, out_h;
  };
  for (const Case& c : {Case{10, 10, 6}, Case{36, 36, 22}, Case{3, 3, 2}, Case{1, 1, 1}}) {
    const RgbaRaster small = platform_decode_image_thumbnail(path, c.max_side);
    ASSERT_EQ(small.width, c.out_w);
    ASSERT_EQ(small.height, c.out_h);
    const double sx = static_cast<double>(w) / c.out_w, sy = static_cast<double>(h) / c.out_h;
    for (std::uint32_t oy = 0; oy < c.out_h; ++oy) {
      for (std::uint32_t ox = 0; ox < c.out_w; ++ox) {
        for (int ch = 0; ch < 4; ++ch) {
          double sum = 0.0;
          for (std::uint32_t y = 0; y < h; ++y) {
            const double cy = std::min<double>(y + 1, (oy + 1) * sy) - std::max<double>(y, oy * sy);
            for (std::uint32_t x = 0; x < w && cy > 0; ++x) {
              const double cx = std::min<double>(x + 1, (ox + 1) * sx) - std::max<double>(x, ox * sx);
              if (cx > 0) sum += cx * cy * full.pixels[(static_cast<std::size_t>(y) * w + x) * 4 + ch];
            }
          }
          EXPECT_NEAR(small.pixels[(static_cast<std::size_t>(oy) * c.out_w + ox) * 4 + ch], sum / (sx * sy), 1.0)
              << c.max_side << " at " << ox << "," << oy << " channel " << ch;
        }
      }
    }
  }
}

// A reduced JPEG is decoded at a DCT scale and reduced row by row: its
// memory follows the output, not the source, whose full decode is measured
// in the same way for comparison.
TEST(PlatformImageDecode, ThumbnailMemoryFollowsTheOutput) {
  TempDir dir;
  JpegSpec recipe;
  recipe.width = 4000;
  recipe.height = 3000;
  const std::string path = (dir / "large.jpg").string();
  write_jpeg(path, recipe, [](std::uint32_t x, std::uint32_t y, int c) {
    return static_cast<std::uint8_t>((x / 16 + y / 16 + 40 * c) & 0xFF);
  });
  const testing::ChildRun full = testing::run_measured_in_child([&] { platform_decode_image(path); });
  const testing::ChildRun thumb = testing::run_measured_in_child([&] {
    const RgbaRaster r = platform_decode_image_thumbnail(path, 9);
    if (r.width != 9 || r.height != 7) throw std::runtime_error("unexpected thumbnail size");
  });
  ASSERT_TRUE(full.finished && thumb.finished);
  EXPECT_FALSE(full.threw) << full.message;
  EXPECT_FALSE(thumb.threw) << thumb.message;
  EXPECT_GE(full.peak_rise_bytes, 4000ull * 3000 * 4);
  EXPECT_LT(thumb.peak_rise_bytes, full.peak_rise_bytes / 6) << format_memory_size(thumb.peak_rise_bytes);
}

// A JPEG cut anywhere in its scan data, or short of its end marker, would
// decode with made-up grey rows; every such file is refused with libjpeg's
// reason.
TEST(PlatformImageDecodeDamage, EveryTruncatedJpegIsRefusedWithItsReason) {
  TempDir dir;
  for (const bool progressive : {false, true}) {
    testing::JpegClaim recipe;
    recipe.width = 48;
    recipe.height = 40;
    recipe.progressive = progressive;
    const testing::Bytes whole = testing::encode_jpeg(recipe);
    const std::string path = (dir / "cut.jpg").string();
    testing::write_file(path, testing::as_string(whole));
    ASSERT_NO_THROW(platform_decode_image(path));
    for (std::size_t size = testing::jpeg_scan_start(whole); size < whole.size(); ++size) {
      testing::write_file(path, testing::as_string(testing::Bytes(whole.begin(), whole.begin() + size)));
      for (const bool thumbnail : {false, true}) {
        const std::string prefix = thumbnail ? "ImageDecodeServiceMac: cannot create scaled decode: "
                                             : "ImageDecodeServiceMac: cannot decode image: ";
        try {
          thumbnail ? platform_decode_image_thumbnail(path, 9) : platform_decode_image(path);
          ADD_FAILURE() << (progressive ? "progressive" : "baseline") << " JPEG cut to " << size << " of "
                        << whole.size() << " bytes decoded";
        } catch (const std::runtime_error& e) {
          const std::string text = e.what();
          EXPECT_EQ(text.rfind(prefix + path + " (", 0), 0u) << text;
          EXPECT_TRUE(text.find("Premature end of JPEG file") != std::string::npos ||
                      text.find("Corrupt JPEG data") != std::string::npos)
              << text;
        }
      }
    }
  }
}

// Strips that fail to decode stop the decode with libtiff's reason instead
// of leaving blank rows in an image reported as good.
TEST(PlatformImageDecodeDamage, DamagedTiffStripsAreRefusedWithTheirReason) {
  TempDir dir;
  const std::string path = (dir / "strips.tif").string();
  write_rgb_tiff(
      path, 64, 64,
      [](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
      },
      [](std::uint32_t x, std::uint32_t y, int c) { return static_cast<std::uint8_t>((x * 3 + c) * 5 + y * 11); });
  ASSERT_NO_THROW(platform_decode_image(path));
  std::uint64_t offset = 0, count = 0;
  {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    offset = TIFFGetStrileOffset(tif, 3);
    count = TIFFGetStrileByteCount(tif, 3);
    TIFFClose(tif);
  }
  const std::string good = testing::read_file(path);
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"codes past the table", [&](std::string& b) { std::fill_n(b.begin() + offset + count / 3, count / 2, '\xFF'); }},
      {"no end of information", [&](std::string& b) { std::fill_n(b.begin() + offset + 2, count - 2, '\0'); }},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    testing::write_file(path, bytes);
    const std::string text = [&] {
      try {
        platform_decode_image(path);
      } catch (const std::runtime_error& e) {
        return std::string(e.what());
      }
      return std::string("(decoded)");
    }();
    EXPECT_EQ(text.rfind("ImageDecodeServiceMac: cannot decode image: " + path + " (", 0), 0u) << c.name << ": " << text;
    EXPECT_EQ(text.back(), ')') << c.name << ": " << text;
  }
}

TEST(PlatformImageDecodeRobustness, MutatedFilesFailCleanly) {
  TempDir dir;
  JpegSpec recipe;
  recipe.exif = exif_block(true, 300, true, 300);
  const std::string jpg = (dir / "g.jpg").string();
  write_jpeg(jpg, recipe, flat);
  const auto bmp = bmp32_bitfields(5, 4, 9);
  testing::JpegClaim progressive;
  progressive.progressive = true;
  const std::vector<std::string> seeds = {testing::read_file(jpg), std::string(bmp.begin(), bmp.end()),
                                          testing::as_string(testing::encode_jpeg(progressive))};
  std::uint32_t seed = 5;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 300; ++round) {
    std::string m = seeds[round % seeds.size()];
    for (int i = 0, n = 1 + static_cast<int>(next() % 6); i < n; ++i) m[next() % m.size()] = static_cast<char>(next());
    if (round % 11 == 0) m.resize(next() % m.size());
    const std::string path = (dir / "m.img").string();
    testing::write_file(path, m);
    try {
      platform_probe_image(path);
      platform_decode_image(path);
      platform_decode_image_thumbnail(path, 2);
    } catch (const std::exception&) {
    }
  }
}

}  // namespace
}  // namespace dtf
