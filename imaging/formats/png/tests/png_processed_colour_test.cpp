#include "imaging/formats/png/png_processed_colour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/foundation/source_identity.h"
#include "imaging/formats/png/png_device_colour.h"
#include "testing/fixtures/image_fixtures.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::PngChunk;
using testing::PngSpec;
using testing::TempDir;

// A PNG as stored: header fields, chunk types in order, chunk bodies, and
// the unfiltered rows without any libpng transformation.
struct RawPng {
  std::uint32_t width = 0, height = 0;
  int bit_depth = 0, colour_type = 0;
  std::vector<std::string> chunk_types;
  std::vector<std::vector<std::uint8_t>> chunk_data;
  std::vector<std::vector<std::uint8_t>> rows;
  std::uint32_t ppm_x = 0;
};

RawPng read_raw(const std::string& path) {
  RawPng raw;
  const std::string bytes = testing::read_file(path);
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
    const std::uint32_t length = static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    raw.chunk_types.emplace_back(bytes.substr(at + 4, 4));
    raw.chunk_data.emplace_back(p + 8, p + 8 + length);
    at += 12 + length;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    throw std::runtime_error("raw read failed");
  }
  png_init_io(png, f);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  raw.width = png_get_image_width(png, info);
  raw.height = png_get_image_height(png, info);
  raw.bit_depth = png_get_bit_depth(png, info);
  raw.colour_type = png_get_color_type(png, info);
  int unit = 0;
  png_uint_32 y = 0;
  png_get_pHYs(png, info, &raw.ppm_x, &y, &unit);
  png_bytepp rows = png_get_rows(png, info);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  for (std::uint32_t r = 0; r < raw.height; ++r) raw.rows.emplace_back(rows[r], rows[r] + row_bytes);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return raw;
}

std::uint32_t be16(const std::vector<std::uint8_t>& row, std::size_t sample) {
  return static_cast<std::uint32_t>(row[2 * sample]) << 8 | row[2 * sample + 1];
}

// Keeps every alpha but makes pixel x 0 fully transparent.
PngAlphaRows clear_first_pixel() {
  return [](std::uint32_t, std::vector<std::uint8_t>& rgba, std::string&) {
    rgba[3] = 0;
    return true;
  };
}

std::string write_original(const TempDir& dir, const std::string& name, PngSpec recipe, const testing::PngSampleFn& fn) {
  const std::string path = (dir / name).string();
  testing::write_png(path, recipe, fn);
  return path;
}

bool processed(const std::string& source, const std::string& out, std::uint32_t w, std::uint32_t h,
               const PngAlphaRows& rows, std::string* error, PngEffectAlpha alpha = {},
               std::shared_ptr<const PngDerivedColour>* derived = nullptr) {
  std::shared_ptr<const PngDerivedColour> ignored;
  return write_png_source_colour_with_alpha(source, out, w, h, 300, 150, rows, derived ? *derived : ignored, error,
                                            PngWriteCompression::fast, alpha);
}

TEST(PngEffectColour, SrgbAndUndeclaredFilesNeedNoOriginalColour) {
  TempDir dir;
  PngSpec plain;
  PngSpec srgb;
  srgb.srgb = true;
  PngSpec wide;
  wide.bit_depth = 16;
  wide.srgb = true;
  PngSpec gamma;
  gamma.gamma = 0.5;
  auto fill = [](std::uint32_t x, std::uint32_t, std::uint32_t) { return x * 20u; };
  const std::vector<std::tuple<PngSpec, std::string, bool>> cases = {
      {plain, "plain.png", false}, {srgb, "srgb.png", false}, {wide, "wide.png", true}, {gamma, "g.png", true}};
  for (const auto& [recipe, name, required] : cases) {
    const std::string path = write_original(dir, name, recipe, fill);
    EXPECT_EQ(png_effect_requires_original_colour(path), required) << name;
    EXPECT_EQ(read_png_device_colour(path) != nullptr, name == "g.png") << name;
  }
  // The built-in sRGB profile, byte for byte, is sRGB; one changed byte in
  // its white point is not.
  PngSpec icc;
  icc.icc = testing::srgb_icc_bytes();
  EXPECT_FALSE(png_effect_requires_original_colour(write_original(dir, "icc.png", icc, fill)));
  std::vector<std::uint8_t>& bytes = icc.icc;
  const std::uint32_t tags = static_cast<std::uint32_t>(bytes[128]) << 24 | bytes[129] << 16 | bytes[130] << 8 | bytes[131];
  for (std::uint32_t t = 0; t < tags; ++t) {
    const std::uint8_t* entry = bytes.data() + 132 + 12 * t;
    if (std::memcmp(entry, "wtpt", 4) == 0) {
      const std::uint32_t offset = static_cast<std::uint32_t>(entry[4]) << 24 | entry[5] << 16 | entry[6] << 8 | entry[7];
      bytes[offset + 11] ^= 1;
    }
  }
  EXPECT_TRUE(png_effect_requires_original_colour(write_original(dir, "icc2.png", icc, fill)));
  EXPECT_THROW(read_png_device_colour((dir / "missing.png").string()), std::runtime_error);
}

TEST(PngProcessedWrite, SixteenBitColourAndUntouchedAlphaSurviveExactly) {
  TempDir dir;
  PngSpec recipe;
  recipe.width = 6;
  recipe.height = 2;
  recipe.bit_depth = 16;
  auto value = [](std::uint32_t x, std::uint32_t y, std::uint32_t c) { return 1000u + x * 9001u + y * 77u + c * 13u; };
  const std::string source = write_original(dir, "o.png", recipe, value);
  const std::string out = (dir / "p.png").string();
  std::string error;
  ASSERT_TRUE(processed(source, out, 6, 2, clear_first_pixel(), &error)) << error;
  const RawPng raw = read_raw(out);
  ASSERT_EQ(raw.bit_depth, 16);
  ASSERT_EQ(raw.colour_type, PNG_COLOR_TYPE_RGB_ALPHA);
  for (std::uint32_t y = 0; y < 2; ++y) {
    for (std::uint32_t x = 0; x < 6; ++x) {
      for (std::uint32_t c = 0; c < 3; ++c) EXPECT_EQ(be16(raw.rows[y], x * 4 + c), value(x, y, c));
      // Cleared alpha is 0 (the original alpha is above any threshold of 0);
      // the rest keeps the original 16-bit value.
      EXPECT_EQ(be16(raw.rows[y], x * 4 + 3), x == 0 ? 0u : value(x, y, 3));
    }
  }
  EXPECT_EQ(raw.ppm_x, 11811u);  // 300 dpi

  // clear_transparent keeps 16-bit colour but zeroes 8-bit colour.
  const std::string out2 = (dir / "p2.png").string();
  ASSERT_TRUE(processed(source, out2, 6, 2, clear_first_pixel(), &error, {0.0f, true}));
  EXPECT_EQ(be16(read_raw(out2).rows[0], 0), value(0, 0, 0));
  PngSpec eight;
  eight.width = 3;
  eight.height = 1;
  const std::string source8 = write_original(dir, "o8.png", eight, [](auto, auto, auto) { return 200u; });
  const std::string out8 = (dir / "p8.png").string();
  ASSERT_TRUE(processed(source8, out8, 3, 1, clear_first_pixel(), &error, {0.0f, true}));
  const RawPng raw8 = read_raw(out8);
  EXPECT_EQ(std::vector<std::uint8_t>(raw8.rows[0].begin(), raw8.rows[0].begin() + 8),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 200, 200, 200, 200}));
}

TEST(PngProcessedWrite, OtherSizesSampleTheOriginalAtBandCentres) {
  TempDir dir;
  PngSpec recipe;
  recipe.width = 3;
  recipe.height = 2;
  recipe.colour_type = PNG_COLOR_TYPE_GRAY;
  const std::string source =
      write_original(dir, "g.png", recipe, [](std::uint32_t x, std::uint32_t y, std::uint32_t) { return x * 10 + y * 100; });
  const std::string out = (dir / "wide.png").string();
  std::string error;
  std::vector<std::uint8_t> seen;
  ASSERT_TRUE(processed(source, out, 6, 4,
                        [&](std::uint32_t row, std::vector<std::uint8_t>& rgba, std::string&) {
                          if (row == 3) seen = rgba;
                          return true;
                        },
                        &error))
      << error;
  const RawPng raw = read_raw(out);
  EXPECT_EQ(raw.colour_type, PNG_COLOR_TYPE_GRAY_ALPHA);
  EXPECT_EQ(raw.rows[0], (std::vector<std::uint8_t>{0, 255, 0, 255, 10, 255, 10, 255, 20, 255, 20, 255}));
  EXPECT_EQ(raw.rows[3][0], 100);
  // The preview handed to the effect is RGBA with gray repeated.
  EXPECT_EQ(std::vector<std::uint8_t>(seen.begin(), seen.begin() + 4), (std::vector<std::uint8_t>{100, 100, 100, 255}));
}

TEST(PngProcessedWrite, ColourChunksAreCopiedButNotTheLightLevel) {
  TempDir dir;
  PngSpec recipe;
  recipe.gamma = 0.5;
  recipe.chrm = true;
  recipe.white_x = 0.3127, recipe.white_y = 0.329, recipe.red_x = 0.64, recipe.red_y = 0.33, recipe.green_x = 0.3,
  recipe.green_y = 0.6, recipe.blue_x = 0.15, recipe.blue_y = 0.06;
  recipe.chunks = {testing::clli_chunk(100, 50)};
  const std::string source = write_original(dir, "c.png", recipe, [](auto, auto, auto) { return 9u; });
  const std::string out = (dir / "c2.png").string();
  std::string error;
  ASSERT_TRUE(processed(source, out, 4, 3, clear_first_pixel(), &error)) << error;
  const RawPng original = read_raw(source);
  const RawPng copy = read_raw(out);
  ASSERT_GE(copy.chunk_types.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(copy.chunk_types.begin(), copy.chunk_types.begin() + 5),
            (std::vector<std::string>{"IHDR", "pHYs", "gAMA", "cHRM", "IDAT"}));
  for (const std::string type : {"gAMA", "cHRM"}) {
    auto find = [&](const RawPng& png) {
      for (std::size_t i = 0; i < png.chunk_types.size(); ++i) {
        if (png.chunk_types[i] == type) return png.chunk_data[i];
      }
      return std::vector<std::uint8_t>{};
    };
    EXPECT_EQ(find(copy), find(original)) << type;
  }
  EXPECT_EQ(std::count(copy.chunk_types.begin(), copy.chunk_types.end(), "cLLI"), 0);
}

TEST(PngProcessedWrite, FailuresLeaveNoFile) {
  TempDir dir;
  PngSpec recipe;
  recipe.width = 4;
  recipe.height = 4;
  const std::string source = write_original(dir, "s.png", recipe, [](auto, auto, auto) { return 7u; });
  const std::string out = (dir / "o.png").string();
  std::string error;
  PngAlphaRows rewrite = [&](std::uint32_t row, std::vector<std::uint8_t>&, std::string&) {
    if (row == 1) testing::write_file(source, testing::read_file(source) + "trailing");
    return true;
  };
  EXPECT_FALSE(processed(source, out, 4, 4, rewrite, &error));
  EXPECT_EQ(error, "The original PNG changed while preserving its processed colour.");
  EXPECT_FALSE(std::filesystem::exists(out));

  const std::string again = write_original(dir, "s2.png", recipe, [](auto, auto, auto) { return 7u; });
  PngAlphaRows refuse = [](std::uint32_t, std::vector<std::uint8_t>& rgba, std::string&) {
    rgba.pop_back();
    return true;
  };
  EXPECT_FALSE(processed(again, out, 4, 4, refuse, &error));
  EXPECT_EQ(error, "Processed PNG alpha row is invalid.");
  EXPECT_FALSE(std::filesystem::exists(out));
  PngAlphaRows says_why = [](std::uint32_t, std::vector<std::uint8_t>&, std::string& why) {
    why = "effect cancelled";
    return false;
  };
  EXPECT_FALSE(processed(again, out, 4, 4, says_why, &error));
  EXPECT_EQ(error, "effect cancelled");
  EXPECT_FALSE(std::filesystem::exists(out));

  EXPECT_FALSE(processed(again, out, 0, 4, clear_first_pixel(), &error));
  EXPECT_EQ(error, "Invalid processed PNG dimensions or compression.");
  std::shared_ptr<const PngDerivedColour> derived;
  EXPECT_FALSE(write_png_source_colour_with_alpha(again, out, 4, 4, 0.0f, 300, clear_first_pixel(), derived, &error,
                                                  PngWriteCompression::normal, {}));
  EXPECT_EQ(error, "Invalid processed PNG resolution.");
  EXPECT_FALSE(processed((dir / "none.png").string(), out, 4, 4, clear_first_pixel(), &error));
  EXPECT_EQ(error, "The original PNG is unavailable for processed colour recovery.");
  // An existing output is never overwritten.
  testing::write_file(out, "keep");
  EXPECT_FALSE(processed(again, out, 4, 4, clear_first_pixel(), &error));
  EXPECT_EQ(testing::read_file(out), "keep");
}

TEST(PngProvenance, BindingsFollowTheProcessedFilesGeneration) {
  TempDir dir;
  PngSpec recipe;
  const std::string processed_path = write_original(dir, "p.png", recipe, [](auto, auto, auto) { return 1u; });
  auto record = std::make_shared<PngDerivedColour>();
  record->source_generation = "original-1";
  record->hdr_reference = 800.0;
  const auto first = bind_verified_png_snapshot(record, processed_path);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->path, normalize_path_utf8(processed_path));
  EXPECT_EQ(first->generation, png_source_generation(processed_path));
  EXPECT_EQ(find_processed_png_colour(processed_path), first);
  EXPECT_EQ(bind_verified_png_snapshot(record, processed_path), first);  // equal: the bound one is kept

  auto conflicting = std::make_shared<PngDerivedColour>(*record);
  conflicting->hdr_reference = 900.0;
  EXPECT_EQ(testing::error_of([&] { bind_verified_png_snapshot(conflicting, processed_path); }),
            "The processed PNG generation has conflicting source colour provenance.");

  // A snapshot of a bound record checks that its file is unchanged.
  const std::string copy_path = (dir / "snapshot.png").string();
  std::filesystem::copy_file(processed_path, copy_path);
  const auto snapshot = bind_verified_png_snapshot(first, copy_path);
  EXPECT_EQ(snapshot->hdr_reference, 800.0);
  testing::write_file(processed_path, testing::read_file(processed_path) + "x");
  EXPECT_EQ(testing::error_of([&] { bind_verified_png_snapshot(first, copy_path); }),
            "The processed PNG generation changed before colour transfer.");
  // The replaced file binds anew.
  const auto rebound = bind_verified_png_snapshot(conflicting, processed_path);
  EXPECT_EQ(rebound->hdr_reference, 900.0);
  EXPECT_EQ(find_processed_png_colour(processed_path), rebound);

  EXPECT_EQ(bind_verified_png_snapshot(nullptr, processed_path), nullptr);
}

TEST(PngProvenance, HdrOriginsTravelToTheirProcessedFiles) {
  TempDir dir;
  PngSpec recipe;
  recipe.width = 4;
  recipe.height = 2;
  recipe.bit_depth = 16;
  recipe.colour_type = PNG_COLOR_TYPE_RGB;
  recipe.chunks = {testing::cicp_chunk(9, 16, 0, 1), testing::clli_chunk(1000, 400)};
  const std::string source = write_original(dir, "hdr.png", recipe, [](std::uint32_t x, auto, auto) { return 20000u + x * 9000u; });
  const std::string out = (dir / "hdr-processed.png").string();
  std::shared_ptr<const PngDerivedColour> derived;
  std::string error;
  ASSERT_TRUE(processed(source, out, 4, 2, clear_first_pixel(), &error, {}, &derived)) << error;
  ASSERT_TRUE(derived);
  EXPECT_DOUBLE_EQ(derived->hdr_reference, 1000.0);
  EXPECT_EQ(derived->source_generation, png_source_generation(source));
  EXPECT_EQ(find_processed_png_colour(out), derived);
  derived.reset();
  EXPECT_EQ(find_processed_png_colour(out), nullptr);  // the registry keeps nothing alive

  std::shared_ptr<const PngDerivedColour> restored = restore_processed_png_colour(source, out);
  ASSERT_TRUE(restored);
  EXPECT_DOUBLE_EQ(restored->hdr_reference, 1000.0);
  EXPECT_EQ(find_processed_png_colour(out), restored);

  // The same file with and without its record: two device colour models.
  const auto with_record = read_png_device_colour(out);
  ASSERT_TRUE(with_record);
  EXPECT_EQ(read_png_device_colour(out), with_record);
  restored.reset();
  const auto without_record = read_png_device_colour(out);
  EXPECT_NE(without_record, with_record);
  EXPECT_EQ(read_png_device_colour(out), without_record);

  PngSpec sdr;
  const std::string plain = write_original(dir, "sdr.png", sdr, [](auto, auto, auto) { return 3u; });
  EXPECT_EQ(restore_processed_png_colour(plain, out), nullptr);
}

TEST(PngDeviceColour, RecentModelsAreCachedAndTheFifthEvictsTheOldest) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 5; ++i) {
    PngSpec recipe;
    recipe.gamma = 0.3 + 0.1 * i;
    paths.push_back(write_original(dir, "m" + std::to_string(i) + ".png", recipe, [](auto, auto, auto) { return 5u; }));
  }
  std::vector<std::shared_ptr<const PngDeviceColour>> models;
  for (int i = 0; i < 4; ++i) models.push_back(read_png_device_colour(paths[i]));
  EXPECT_EQ(read_png_device_colour(paths[0]), models[0]);  // a hit refreshes it
  read_png_device_colour(paths[4]);                        // evicts m1
  EXPECT_NE(read_png_device_colour(paths[1]), models[1]);
  EXPECT_EQ(read_png_device_colour(paths[0]), models[0]);
}

TEST(PngDeviceColour, NarrowRangeModelConvertsVideoLevelsToTheFullRange) {
  TempDir dir;
  PngSpec recipe;
  recipe.colour_type = PNG_COLOR_TYPE_RGB;
  recipe.chunks = {testing::cicp_chunk(1, 13, 0, 0)};
  const std::string path = write_original(dir, "v.png", recipe, [](auto, auto, auto) { return 1u; });
  const auto model = read_png_device_colour(path);
  ASSERT_TRUE(model);
  cmsContext context = cmsCreateContext(nullptr, nullptr);
  cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(context);
  for (bool wide : {false, true}) {
    cmsHTRANSFORM transform = model->create_transform(context, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0, wide);
    ASSERT_NE(transform, nullptr);
    const std::uint8_t rgb8[6] = {16, 16, 16, 235, 235, 235};
    const std::uint16_t rgb16[6] = {16 * 257, 16 * 257, 16 * 257, 235 * 257, 235 * 257, 235 * 257};
    std::uint8_t out[6] = {};
    model->convert(transform, rgb8, wide ? rgb16 : nullptr, out, 2, 3);
    EXPECT_LE(out[0], 1) << wide;
    EXPECT_GE(out[3], 254) << wide;
    cmsDeleteTransform(transform);
  }
  cmsCloseProfile(srgb);
  cmsDeleteContext(context);
}

}  // namespace
}  // namespace dtf
