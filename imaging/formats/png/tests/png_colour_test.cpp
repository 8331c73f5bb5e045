#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "core/foundation/source_identity.h"
#include "imaging/formats/png/png_hdr.h"
#include "imaging/formats/png/png_io.h"
#include "testing/fixtures/image_fixtures.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::PngChunk;
using testing::PngSpec;
using testing::TempDir;

std::string decode_error(const std::string& path, PngRgbUse use = PngRgbUse::standard) {
  return testing::error_of([&] { read_png_libpng(path, use); });
}

// A grey 8-bit RGB image whose pixel x has the coded value codes[x].
std::string grey_png(const TempDir& dir, const std::string& name, const std::vector<std::uint32_t>& codes,
                     std::vector<PngChunk> chunks, int bit_depth = 8, int colour_type = PNG_COLOR_TYPE_RGB) {
  PngSpec recipe;
  recipe.width = static_cast<std::uint32_t>(codes.size());
  recipe.height = 1;
  recipe.bit_depth = bit_depth;
  recipe.colour_type = colour_type;
  recipe.chunks = std::move(chunks);
  const std::string path = (dir / name).string();
  testing::write_png(path, recipe, [&](std::uint32_t x, std::uint32_t, std::uint32_t c) {
    return c == 3 ? (bit_depth == 16 ? 65535u : 255u) : codes[x];
  });
  return path;
}

TEST(PngColour, NarrowRangeCicpMapsVideoBlackAndWhiteToTheFullRange) {
  TempDir dir;
  const std::string narrow = grey_png(dir, "n.png", {16, 235, 126}, {testing::cicp_chunk(1, 13, 0, 0)});
  RgbaRaster r = read_png_libpng(narrow);
  EXPECT_EQ(r.pixels[0], 0);
  EXPECT_EQ(r.pixels[4], 255);
  EXPECT_NEAR(r.pixels[8], 128, 1);  // the middle code stays in the middle

  // The same codes in full range are plain sRGB and pass untouched.
  const std::string full = grey_png(dir, "f.png", {16, 235, 126}, {testing::cicp_chunk(1, 13, 0, 1)});
  r = read_png_libpng(full);
  EXPECT_EQ(r.pixels[0], 16);
  EXPECT_EQ(r.pixels[4], 235);
}

TEST(PngColour, CicpTakesPrecedenceOverOtherDeclarations) {
  TempDir dir;
  PngSpec recipe;
  recipe.width = 1;
  recipe.height = 1;
  recipe.colour_type = PNG_COLOR_TYPE_RGB;
  recipe.gamma = 1.0;  // would brighten mid grey a lot if it were followed
  recipe.chunks = {testing::cicp_chunk(1, 13, 0, 1)};
  const std::string path = (dir / "p.png").string();
  testing::write_png(path, recipe, [](std::uint32_t, std::uint32_t, std::uint32_t) { return 100u; });
  EXPECT_EQ(read_png_libpng(path).pixels[0], 100);
}

TEST(PngColour, MalformedDeclarationsFailTheDecode) {
  struct Case {
    const char* name;
    std::vector<PngChunk> chunks;
    std::string contains;
  };
  std::vector<std::uint8_t> bad_icc = testing::srgb_icc_bytes();
  bad_icc[0] ^= 0x7F;  // declared profile size no longer matches
  std::vector<std::uint8_t> gray_icc;
  {
    cmsToneCurve* g = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), g);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    gray_icc.resize(size);
    cmsSaveProfileToMem(p, gray_icc.data(), &size);
    cmsCloseProfile(p);
    cmsFreeToneCurve(g);
  }
  std::vector<std::uint8_t> zero_gamma = {0, 0, 0, 0};
  std::vector<PngChunk> bad_chrm(1, PngChunk{"cHRM", {}});
  for (std::uint32_t v : {31270u, 0u, 64000u, 33000u, 30000u, 60000u, 15000u, 6000u}) testing::put_be32(bad_chrm[0].data, v);
  const Case cases[] = {
      {"matrix", {testing::cicp_chunk(1, 13, 1, 1)},
       "PNG cICP: RGB requires identity matrix coefficients and a valid range flag"},
      {"range", {testing::cicp_chunk(1, 13, 0, 2)},
       "PNG cICP: RGB requires identity matrix coefficients and a valid range flag"},
      {"primaries", {testing::cicp_chunk(2, 13, 0, 1)}, "PNG cICP: unsupported colour primaries 2"},
      {"transfer", {testing::cicp_chunk(1, 2, 0, 1)}, "PNG cICP: unsupported transfer function 2"},
      {"cicp length", {PngChunk{"cICP", {1, 13, 0}}}, "cICP"},
      {"icc corrupt", {testing::iccp_chunk(bad_icc)}, "iCCP"},
      {"icc gray on rgb", {testing::iccp_chunk(gray_icc)}, "iCCP"},
      {"gamma zero", {PngChunk{"gAMA", zero_gamma}}, "gAMA"},
      {"chrm y zero", bad_chrm, "cHRM"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string path = grey_png(dir, std::string(c.name) + ".png", {10, 20}, c.chunks);
    for (PngRgbUse use : {PngRgbUse::standard, PngRgbUse::input_profile}) {
      const std::string message = decode_error(path, use);
      EXPECT_NE(message.find("libpng decode failed: libpng reported an error ("), std::string::npos) << c.name;
      EXPECT_NE(message.find(c.contains), std::string::npos) << c.name << ": " << message;
    }
  }
  // A well-formed embedded sRGB profile decodes and keeps its colours.
  const std::string good = grey_png(dir, "good.png", {10, 200}, {testing::iccp_chunk(testing::srgb_icc_bytes())});
  const RgbaRaster r = read_png_libpng(good);
  EXPECT_NEAR(r.pixels[4], 200, 1);
}

TEST(PngColour, SixteenBitDeclaredColourUsesTheSplitLayout) {
  TempDir dir;
  PngSpec recipe;
  recipe.width = 1;
  recipe.height = 1;
  recipe.bit_depth = 16;
  const std::string path = (dir / "w.png").string();
  const std::uint32_t values[4] = {0x1234, 0xABCD, 0x00FF, 0x8000};
  testing::write_png(path, recipe, [&](std::uint32_t, std::uint32_t, std::uint32_t c) { return values[c]; });
  const RgbaRaster split = read_png_libpng(path, PngRgbUse::declared_colour);
  ASSERT_EQ(split.pixels.size(), 8u);
  const std::vector<std::uint8_t> expected = {0x12, 0xAB, 0x00, (0x8000 + 128) / 257, 0x34, 0xCD, 0xFF, 0x00};
  EXPECT_EQ(split.pixels, expected);
  EXPECT_EQ(read_png_libpng(path).pixels.size(), 4u);
}

// ---------------------------------------------------------------------------
// HDR

std::uint32_t pq_code16(double nits) {
  const double y = std::pow(nits / 10000.0, 0.1593017578125);
  const double e = std::pow((0.8359375 + 18.8515625 * y) / (1.0 + 18.6875 * y), 78.84375);
  return static_cast<std::uint32_t>(std::lround(e * 65535.0));
}

TEST(PngHdr, Bt2390GainMapsThePeakToSdrWhite) {
  EXPECT_NEAR(1000.0 * eetf_gain(1000.0, 1000.0), 1.0, 1e-6);
  EXPECT_DOUBLE_EQ(eetf_gain(20.0, 1000.0), 0.01);  // below the knee (about 25 cd/m²): linear
  EXPECT_LT(eetf_gain(50.0, 1000.0), 0.01);
  EXPECT_DOUBLE_EQ(eetf_gain(80.0, 100.0), 0.01);   // a peak of 100 maps linearly
  EXPECT_DOUBLE_EQ(eetf_gain(0.0, 1000.0), 0.01);
  EXPECT_LT(4000.0 * eetf_gain(4000.0, 4000.0), 1.0 + 1e-6);
}

TEST(PngHdr, PqPixelAtTheDeclaredPeakBecomesSdrWhite) {
  TempDir dir;
  const std::uint32_t peak = pq_code16(1000.0), knee = pq_code16(20.0);
  const std::string path = grey_png(dir, "pq.png", {peak, knee, 0}, {testing::cicp_chunk(9, 16, 0, 1), testing::clli_chunk(1000, 400)},
                                    16);
  const RgbaRaster r = read_png_libpng(path);
  EXPECT_GE(r.pixels[0], 254);
  // 20 cd/m² is below the knee: 0.2 in linear light, about 124 in sRGB.
  EXPECT_NEAR(r.pixels[4], 124, 2);
  EXPECT_EQ(r.pixels[8], 0);
}

TEST(PngHdr, ExceededDeclaredContentLightLevelIsRefused) {
  TempDir dir;
  const std::vector<PngChunk> chunks = {testing::cicp_chunk(9, 16, 0, 1), testing::clli_chunk(500, 100)};
  const std::uint32_t bright = pq_code16(1000.0);
  PngSpec recipe;
  recipe.width = 2;
  recipe.height = 1;
  recipe.bit_depth = 16;
  recipe.chunks = chunks;
  const std::string path = (dir / "over.png").string();
  // Pixel 0 is transparent and over the limit (never checked); pixel 1
  // is visible and over it.
  testing::write_png(path, recipe, [&](std::uint32_t x, std::uint32_t, std::uint32_t c) {
    return c == 3 ? (x == 0 ? 0u : 65535u) : bright;
  });
  EXPECT_NE(decode_error(path).find("PNG cLLI: visible HDR samples exceed the declared maximum content light level"),
            std::string::npos);
  EXPECT_NE(decode_error(path, PngRgbUse::declared_colour)
                .find("PNG cLLI: visible samples exceed the declared content light level"),
            std::string::npos);

  const std::string hidden = (dir / "hidden.png").string();
  testing::write_png(hidden, recipe, [&](std::uint32_t, std::uint32_t, std::uint32_t c) { return c == 3 ? 0u : bright; });
  EXPECT_EQ(decode_error(hidden), "");
}

TEST(PngHdr, ConcurrentDecodesMeasureThePeakOnce) {
  TempDir dir;
  // No cLLI: the peak must be measured from the pixels.
  std::vector<std::uint32_t> codes(64);
  for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = pq_code16(10.0 * static_cast<double>(i + 1));
  const std::string path = grey_png(dir, "m.png", codes, {testing::cicp_chunk(9, 16, 0, 1)}, 16);
  const std::uint64_t before = png_hdr_peak_measurements();
  std::vector<RgbaRaster> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&r, &path] { r = read_png_libpng(path); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(png_hdr_peak_measurements(), before + 1);
  for (const auto& r : results) EXPECT_EQ(r.pixels, results[0].pixels);
  // The brightest pixel is the measured peak, so it maps to SDR white.
  EXPECT_GE(results[0].pixels[63 * 4], 254);

  // A rewritten file is a new generation and is measured again.
  const std::string again = grey_png(dir, "m.png", codes, {testing::cicp_chunk(9, 16, 0, 1)}, 16);
  read_png_libpng(again);
  EXPECT_EQ(png_hdr_peak_measurements(), before + 2);
}

TEST(PngHdr, ProcessedDerivativeUsesItsOriginalsPeak) {
  TempDir dir;
  const std::uint32_t code = pq_code16(400.0);
  const std::string path = grey_png(dir, "d.png", {code, code}, {testing::cicp_chunk(9, 16, 0, 1)}, 16);
  PngReadFile file;
  ASSERT_TRUE(file.open(path));
  auto record = std::make_shared<PngDerivedColour>();
  record->generation = file.read_generation();
  record->path = normalize_path_utf8(path);
  record->hdr_reference = 4000.0;
  bind_png_derived_colour(record->path, record);
  const std::uint64_t before = png_hdr_peak_measurements();
  const RgbaRaster derived = read_png_libpng(path);
  EXPECT_EQ(png_hdr_peak_measurements(), before);  // trusted, not measured
  // Measured alone, 400 would be the peak and map to white; under the
  // original's 4000 cd/m² it stays well below.
  EXPECT_LT(derived.pixels[0], 240);
  record.reset();
  EXPECT_EQ(reference_for_path(normalize_path_utf8(path)), nullptr);
}

TEST(PngHdr, ThumbnailIsSampledInTheMeasuringPass) {
  TempDir dir;
  PngSpec recipe;
  recipe.width = 40;
  recipe.height = 30;
  recipe.bit_depth = 16;
  recipe.colour_type = PNG_COLOR_TYPE_RGB;
  recipe.chunks = {testing::cicp_chunk(9, 16, 0, 1)};
  const std::string path = (dir / "t.png").string();
  testing::write_png(path, recipe, [](std::uint32_t x, std::uint32_t, std::uint32_t) { return pq_code16(10.0 * (x + 1)); });
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(try_read_png_hdr_thumbnail(path, 40, 30, 10, 5, out));
  EXPECT_EQ(out.size(), 10u * 5 * 4);
  EXPECT_GT(out[9 * 4], out[0]);  // brighter to the right

  const std::string sdr = grey_png(dir, "s.png", {1, 2, 3, 4}, {});
  EXPECT_FALSE(try_read_png_hdr_thumbnail(sdr, 4, 1, 2, 1, out));
  EXPECT_FALSE(try_read_png_hdr_thumbnail(path, 40, 30, 40, 30, out));
}

}  // namespace
}  // namespace dtf
