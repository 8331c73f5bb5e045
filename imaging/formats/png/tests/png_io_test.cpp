#include "imaging/formats/png/png_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "testing/fixtures/image_fixtures.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::PngSpec;
using testing::TempDir;
using testing::error_of;


std::string solid_png(const TempDir& dir, const std::string& name, PngSpec recipe, std::uint32_t value = 128) {
  const std::string path = (dir / name).string();
  testing::write_png(path, recipe, [=](std::uint32_t, std::uint32_t, std::uint32_t c) { return c == 3 ? 255u : value; });
  return path;
}

// Writes a large, trivially compressible PNG row by row.
std::string big_png(const TempDir& dir, const std::string& name, std::uint32_t w, std::uint32_t h) {
  const std::string path = (dir / name).string();
  std::string error;
  EXPECT_TRUE(write_png_libpng_rows(
      path, w, h, 72, 72,
      [w](std::uint32_t y, std::vector<std::uint8_t>& row, std::string&) {
        row.assign(static_cast<std::size_t>(w) * 4, static_cast<std::uint8_t>(y));
        return true;
      },
      &error, PngWriteCompression::fast))
      << error;
  return path;
}

TEST(PngIo, ProbeReadsResolutionFromPhysInMetres) {
  TempDir dir;
  PngSpec recipe;
  EXPECT_FLOAT_EQ(probe_png_libpng_meta(solid_png(dir, "a.png", recipe)).dpi_x, 72.f);
  recipe.ppm_x = recipe.ppm_y = 11811;
  const PngImageMeta meta = probe_png_libpng_meta(solid_png(dir, "b.png", recipe));
  EXPECT_NEAR(meta.dpi_x, 299.9994, 1e-3);
  EXPECT_NE(meta.dpi_x, 300.f);
  EXPECT_TRUE(meta.has_alpha);
  EXPECT_EQ(meta.bit_depth, 8);
  recipe.phys_unit = PNG_RESOLUTION_UNKNOWN;
  EXPECT_FLOAT_EQ(probe_png_libpng_meta(solid_png(dir, "c.png", recipe)).dpi_x, 72.f);
  EXPECT_FLOAT_EQ(read_png_libpng(solid_png(dir, "d.png", recipe)).dpi, 72.f);
  EXPECT_EQ(error_of([&] { probe_png_libpng_meta((dir / "none.png").string()); }),
            "libpng cannot open: " + (dir / "none.png").string());
}

TEST(PngIo, WholeDecodeRefusesImagesBeyondThePixelCap) {
  TempDir dir;
  PngSpec recipe;
  const std::string path = solid_png(dir, "huge.png", recipe);
  // Claim 30000 × 20000 in IHDR (and fix its CRC): the cap is checked
  // before any pixel is read.
  std::string bytes = testing::read_file(path);
  const std::uint32_t w = 30000, h = 20000;
  for (int i = 0; i < 4; ++i) {
    bytes[16 + i] = static_cast<char>(w >> (24 - 8 * i));
    bytes[20 + i] = static_cast<char>(h >> (24 - 8 * i));
  }
  const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17));
  for (int i = 0; i < 4; ++i) bytes[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  testing::write_file(path, bytes);
  EXPECT_EQ(error_of([&] { read_png_libpng(path); }), "libpng decode failed: image exceeds pixel cap: " + path);
}

TEST(PngIo, ScaledDecodeSizes) {
  TempDir dir;
  const std::string path = big_png(dir, "s.png", 4000, 3000);
  struct Case {
    int target;
    WicScaledPreviewMode mode;
    std::uint32_t w, h;
  } cases[] = {{0, WicScaledPreviewMode::small, 512, 384},
               {256, WicScaledPreviewMode::small, 341, 256},
               {1000, WicScaledPreviewMode::small, 1333, 1000}};
  for (const Case& c : cases) {
    PngImageMeta meta;
    const RgbaRaster r = read_png_libpng_scaled(path, c.target, &meta, c.mode);
    EXPECT_EQ(r.width, c.w) << c.target;
    EXPECT_EQ(r.height, c.h) << c.target;
    EXPECT_EQ(meta.width, 4000u);
    EXPECT_EQ(r.pixels[static_cast<std::size_t>(r.height - 1) * r.width * 4], ((c.h - 1) * 3000u / c.h) & 0xFF);
  }
}

TEST(PngIo, StreamingScaledDecodeSamplesNearestRows) {
  TempDir dir;
  const std::string path = big_png(dir, "t.png", 300, 200);
  const PngImageMeta meta = probe_png_libpng_meta(path);
  const RgbaRaster r = read_png_libpng_scaled_streaming(path, meta, {30, 20, 1000}, false);
  ASSERT_EQ(r.width, 30u);
  ASSERT_EQ(r.height, 20u);
  for (std::uint32_t y = 0; y < 20; ++y) EXPECT_EQ(r.pixels[y * 30 * 4], y * 200 / 20);
  PngSpec recipe;
  recipe.width = recipe.height = 16;
  recipe.interlaced = true;
  const std::string interlaced = solid_png(dir, "i.png", recipe);
  EXPECT_EQ(error_of([&] { read_png_libpng_scaled_streaming(interlaced, probe_png_libpng_meta(interlaced), {4, 4, 100}, false); }),
            "libpng streaming scaled decode failed: interlaced PNG exceeds safe full-decode cap: " + interlaced);
}

TEST(PngIo, AlphaCropFindsTheVisibleBox) {
  TempDir dir;
  for (bool interlaced : {false, true}) {
    PngSpec recipe;
    recipe.width = 20;
    recipe.height = 12;
    recipe.interlaced = interlaced;
    const std::string one = (dir / "one.png").string();
    testing::write_png(one, recipe, [](std::uint32_t x, std::uint32_t y, std::uint32_t c) {
      return c == 3 ? (x == 5 && y == 7 ? 9u : 0u) : 50u;
    });
    const SourceCropRect r = analyze_png_alpha_crop_streaming(one);
    EXPECT_EQ(r.x, 5u);
    EXPECT_EQ(r.y, 7u);
    EXPECT_EQ(r.width, 1u);
    EXPECT_EQ(r.height, 1u);
    const std::string opaque = solid_png(dir, "opaque.png", recipe);
    EXPECT_TRUE(analyze_png_alpha_crop_streaming(opaque).empty());
    const std::string clear = (dir / "clear.png").string();
    testing::write_png(clear, recipe, [](std::uint32_t, std::uint32_t, std::uint32_t c) { return c == 3 ? 0u : 7u; });
    EXPECT_TRUE(analyze_png_alpha_crop_streaming(clear).empty());
  }
  PngSpec rgb;
  rgb.colour_type = PNG_COLOR_TYPE_RGB;
  EXPECT_TRUE(analyze_png_alpha_crop_streaming(solid_png(dir, "rgb.png", rgb)).empty());
}

TEST(PngIo, WritesCheckTheirInputs) {
  TempDir dir;
  const std::string path = (dir / "w.png").string();
  std::vector<std::uint8_t> rgba(100 * 100 * 4, 200);
  std::string error;
  EXPECT_TRUE(write_png_libpng(path, 100, 100, 0.0f, rgba, &error)) << error;
  std::uint32_t ppm_x = 0, ppm_y = 0;
  {
    PngImageMeta meta = probe_png_libpng_meta(path);
    ppm_x = static_cast<std::uint32_t>(std::lround(meta.dpi_x / 0.0254));
    ppm_y = static_cast<std::uint32_t>(std::lround(meta.dpi_y / 0.0254));
  }
  EXPECT_EQ(ppm_x, 3780u);
  EXPECT_EQ(ppm_y, 3780u);
  EXPECT_FALSE(write_png_libpng(path, 100, 100, 0.0f, 0.0f, rgba, &error));
  EXPECT_EQ(error, "PNG X/Y resolution is invalid or outside the pHYs range.");
  rgba.resize(39999);
  EXPECT_FALSE(write_png_libpng(path, 100, 100, 300.0f, rgba, &error));
  EXPECT_EQ(error, "RGBA buffer size does not match image dimensions.");
  EXPECT_FALSE(write_png_libpng(path, 1, 1, 300, 300, {1, 2, 3, 4}, &error, static_cast<PngWriteCompression>(7)));
  EXPECT_EQ(error, "Unsupported PNG compression mode.");

  // The round trip keeps the pixels.
  const std::vector<std::uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(write_png_libpng(path, 2, 1, 300, 150, pixels, &error, PngWriteCompression::fast));
  EXPECT_EQ(read_png_libpng(path).pixels, pixels);

  // Another extension still gets PNG data.
  const std::string jpg = (dir / "out.jpg").string();
  ASSERT_TRUE(write_png_wic(jpg, 2, 1, 96, pixels, &error));
  EXPECT_EQ(testing::read_file(jpg).substr(1, 3), "PNG");
}

TEST(PngIo, RowWriterNeverOverwritesAndLeavesNothingOnFailure) {
  TempDir dir;
  const std::string path = (dir / "rows.png").string();
  auto rows = [](std::uint32_t y, std::vector<std::uint8_t>& row, std::string& error) {
    if (y == 3) {
      error = "row source gave up";
      return false;
    }
    row.assign(8 * 4, 1);
    return true;
  };
  std::string error;
  EXPECT_FALSE(write_png_libpng_rows(path, 8, 6, 300, 300, rows, &error));
  EXPECT_EQ(error, "row source gave up");
  EXPECT_FALSE(std::filesystem::exists(path));

  auto throwing = [](std::uint32_t, std::vector<std::uint8_t>&, std::string&) -> bool { throw std::runtime_error("boom"); };
  EXPECT_FALSE(write_png_libpng_rows(path, 8, 6, 300, 300, throwing, &error));
  EXPECT_EQ(error, "boom");
  auto short_rows = [](std::uint32_t, std::vector<std::uint8_t>& row, std::string&) {
    row.assign(7 * 4, 1);
    return true;
  };
  EXPECT_FALSE(write_png_libpng_rows(path, 8, 6, 300, 300, short_rows, &error));
  EXPECT_EQ(error, "PNG row size does not match the exact source width.");
  EXPECT_FALSE(std::filesystem::exists(path));

  testing::write_file(path, "keep me");
  auto good = [](std::uint32_t, std::vector<std::uint8_t>& row, std::string&) {
    row.assign(8 * 4, 9);
    return true;
  };
  EXPECT_FALSE(write_png_libpng_rows(path, 8, 6, 300, 300, good, &error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(testing::read_file(path), "keep me");
}

TEST(PngIo, PlatformFormsHandlePngOnly) {
  TempDir dir;
  EXPECT_EQ(error_of([] { read_png_wic("photo.jpg"); }), "Non-PNG raster decode requires a platform image service: photo.jpg");
  EXPECT_EQ(error_of([] { probe_png_wic_meta("a.bmp"); }), "Non-PNG raster metadata requires a platform image service: a.bmp");
  EXPECT_TRUE(is_png_extension("photo.PNG"));
  EXPECT_FALSE(is_png_extension("photo."));
  EXPECT_FALSE(is_png_extension("png"));
}

TEST(PngIoRobustness, MutatedFilesFailCleanly) {
  TempDir dir;
  PngSpec recipe;
  recipe.width = 13;
  recipe.height = 9;
  recipe.chunks = {testing::cicp_chunk(9, 16, 0, 1), testing::clli_chunk(400, 100)};
  recipe.bit_depth = 16;
  const std::string good = (dir / "g.png").string();
  testing::write_png(good, recipe, [](std::uint32_t x, std::uint32_t y, std::uint32_t c) { return (x * 977 + y * 131 + c) * 37u; });
  const std::string bytes = testing::read_file(good);
  std::uint32_t seed = 99;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 100; ++round) {
    std::string m = bytes;
    for (int i = 0, n = 1 + static_cast<int>(next() % 6); i < n; ++i) m[next() % m.size()] = static_cast<char>(next());
    if (round % 7 == 0) m.resize(next() % m.size());
    const std::string path = (dir / "m.png").string();
    testing::write_file(path, m);
    for (PngRgbUse use : {PngRgbUse::standard, PngRgbUse::declared_colour}) {
      try {
        read_png_libpng(path, use);
      } catch (const std::exception&) {
      }
    }
    try {
      analyze_png_alpha_crop_streaming(path);
      read_png_libpng_scaled(path, 4, nullptr, WicScaledPreviewMode::small);
    } catch (const std::exception&) {
    }
  }
}

}  // namespace
}  // namespace dtf
