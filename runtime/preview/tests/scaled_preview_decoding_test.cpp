// Scaled preview decoding of real files on disk, checked by reading the
// words back.
#include "runtime/preview/scaled_preview_decoding.h"

#include <gtest/gtest.h>

#include "testing/fixtures/image_fixtures.h"
#include "testing/runtime/temp_user_homes.h"
#include "testing/support/test_support.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;

// Transparent except an opaque red square from (x0, y0) to (x1, y1).
fs::path boxed_png(const fs::path& folder, std::uint32_t w, std::uint32_t h, std::uint32_t x0, std::uint32_t y0,
                   std::uint32_t x1, std::uint32_t y1) {
  testing::PngSpec spec;
  spec.width = w;
  spec.height = h;
  const fs::path path = folder / ("box_" + std::to_string(w) + "x" + std::to_string(h) + ".png");
  testing::write_png(path.string(), spec, [=](std::uint32_t x, std::uint32_t y, std::uint32_t c) -> std::uint32_t {
    const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
    if (!inside) return 0;
    return c == 0 || c == 3 ? 255u : 0u;
  });
  return path;
}

std::uint32_t word_at(const RuntimeThumbnailPreview& preview, std::uint32_t x, std::uint32_t y) {
  return preview.image.active_pixels()[static_cast<std::size_t>(y) * preview.image.width + x];
}

class ScaledPreviewDecoding : public ::testing::Test {
 protected:
  testing::TempUserHomes homes;
  testing::TempDir dir;
};

TEST_F(ScaledPreviewDecoding, RequestKindsPickTheirSizes) {
  const fs::path png = boxed_png(dir.path(), 3000, 1000, 1000, 200, 2000, 800);
  struct Case {
    int s;
    std::uint64_t p;
    int l;
    std::uint32_t w, h;
  } cases[] = {
      {2048, 16000000, 8192, 3000, 1000},  // detail within every limit keeps the size
      {512, 2000000, 2048, 1536, 512},     // thumbnail
      {512, 2000000, 1000, 1000, 333},     // scaled: another long side
      {100, 0, 0, 300, 100},
  };
  for (const Case& c : cases) {
    const RuntimeThumbnailPreview p = load_runtime_scaled_preview(png.string(), 0, c.s, c.p, c.l, "detail preview");
    ASSERT_TRUE(p.valid) << p.error;
    EXPECT_EQ(p.target_width, c.w);
    EXPECT_EQ(p.target_height, c.h);
    EXPECT_EQ(p.image.width, static_cast<std::int32_t>(c.w));
    EXPECT_EQ(p.image.stride, static_cast<std::int32_t>(4 * c.w));
    EXPECT_EQ(p.image.format_tag, "ui-preview-bgra");
    EXPECT_TRUE(p.has_alpha);
    EXPECT_EQ(p.image.source_path, png.string());
    // The box's middle is opaque red, its corner transparent.
    EXPECT_EQ(word_at(p, c.w / 2, c.h / 2), 0xFFFF0000u);
    EXPECT_EQ(word_at(p, 0, 0), 0u);
    // Content bounds come back in source pixels, as close to the box as
    // one preview pixel allows.
    const std::uint32_t step = 3000 / c.w + 1;
    EXPECT_NEAR(p.content_bounds.x, 1000.0, step);
    EXPECT_NEAR(p.content_bounds.x + p.content_bounds.width, 2000.0, step);
    EXPECT_NEAR(p.content_bounds.y, 200.0, step);
    EXPECT_NEAR(p.content_bounds.y + p.content_bounds.height, 800.0, step);
  }
}

TEST_F(ScaledPreviewDecoding, TinyAndExactSources) {
  const fs::path one = boxed_png(dir.path(), 1, 1, 0, 0, 1, 1);
  for (auto [s, p, l] : {std::tuple{2048, 16000000ull, 8192}, {512, 2000000ull, 2048}, {3, 7ull, 2}}) {
    const RuntimeThumbnailPreview preview = load_runtime_scaled_preview(one.string(), 0, s, p, l, nullptr);
    ASSERT_TRUE(preview.valid) << preview.error;
    EXPECT_EQ(preview.image.width, 1);
    EXPECT_EQ(preview.image.height, 1);
    EXPECT_TRUE(preview.has_alpha);  // the file has an alpha channel
    EXPECT_FALSE(preview.has_soft_alpha);
    EXPECT_EQ(preview.content_bounds, SourceCropRect{});
  }
  // A thumbnail whose target is the source size reads bands (no reduction
  // for the PNG reader to serve) and still gives the pixels.
  const fs::path small = boxed_png(dir.path(), 40, 30, 10, 10, 20, 20);
  const RuntimeThumbnailPreview preview = load_runtime_scaled_preview(small.string(), 0, 512, 2000000, 2048, "thumbnail");
  ASSERT_TRUE(preview.valid) << preview.error;
  EXPECT_EQ(preview.target_width, 40u);
  EXPECT_EQ(word_at(preview, 15, 15), 0xFFFF0000u);
  EXPECT_EQ(preview.content_bounds, (SourceCropRect{10, 10, 10, 10}));
}

TEST_F(ScaledPreviewDecoding, RowsWiderThanABandStillDecode) {
  // One row of 5,000,000 RGBA pixels is 20 MB, above the 16 MiB band.
  testing::TiffSpec spec;
  spec.width = 5000000;
  spec.height = 3;
  spec.rows_per_strip = 1;
  const fs::path tiff = dir / "wide.tif";
  testing::write_tiff(tiff.string(), spec, [](std::uint32_t, std::uint32_t y, std::uint32_t) {
    return static_cast<std::uint8_t>(y * 100);
  });
  const RuntimeThumbnailPreview p = load_runtime_scaled_preview(tiff.string(), 0, 2048, 16000000, 8192, "wide");
  ASSERT_TRUE(p.valid) << p.error;
  EXPECT_EQ(p.target_width, 8192u);
  EXPECT_EQ(p.target_height, 1u);  // 3 x 8192 / 5,000,000 rounds to 0, held at 1
}

TEST_F(ScaledPreviewDecoding, CmykTiffShowsInkOnPaper) {
  testing::TiffSpec spec;
  spec.width = 8;
  spec.height = 8;
  spec.samples = 4;
  spec.photometric = PHOTOMETRIC_SEPARATED;
  const fs::path tiff = dir / "cmyk.tif";
  testing::write_tiff(tiff.string(), spec, [](std::uint32_t x, std::uint32_t, std::uint32_t s) {
    return static_cast<std::uint8_t>(x < 4 && s == 0 ? 255 : 0);
  });
  const RuntimeThumbnailPreview p = load_runtime_scaled_preview(tiff.string(), 0, 2048, 16000000, 8192, "cmyk");
  ASSERT_TRUE(p.valid) << p.error;
  EXPECT_EQ(word_at(p, 0, 0), 0xFF00FFFFu);  // cyan
  EXPECT_EQ(word_at(p, 7, 7), 0xFFFFFFFFu);  // paper
}

TEST_F(ScaledPreviewDecoding, FailuresNameThemselves) {
  const RuntimeThumbnailPreview missing =
      load_runtime_scaled_preview((dir / "none.png").string(), 0, 2048, 16000000, 8192, "detail preview");
  EXPECT_FALSE(missing.valid);
  EXPECT_FALSE(missing.error.empty());
  EXPECT_FALSE(missing.image.valid());

  // A PNG cut short in its image data fails in its rows, not with a crash.
  const fs::path png = boxed_png(dir.path(), 600, 600, 0, 0, 600, 600);
  std::string bytes = testing::read_file(png);
  bytes.resize(bytes.size() / 2);
  const fs::path cut = dir / "cut.png";
  testing::write_file(cut, bytes);
  const RuntimeThumbnailPreview broken = load_runtime_scaled_preview(cut.string(), 0, 100, 0, 0, "");
  EXPECT_FALSE(broken.valid);
  EXPECT_FALSE(broken.error.empty());
}

TEST_F(ScaledPreviewDecoding, RobustnessAgainstMutatedPngs) {
  const fs::path png = boxed_png(dir.path(), 64, 48, 8, 8, 40, 40);
  const std::string original = testing::read_file(png);
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 200; ++round) {
    std::string bytes = original;
    const int flips = 1 + static_cast<int>(next() % 6);
    for (int i = 0; i < flips; ++i) bytes[next() % bytes.size()] = static_cast<char>(next());
    if (round % 7 == 0) bytes.resize(next() % bytes.size());
    if (round % 11 == 0 && bytes.size() > 24) {
      // A header that claims a huge image.
      bytes[16] = bytes[17] = bytes[20] = bytes[21] = '\x7f';
    }
    const fs::path mutated = dir / "mutated.png";
    testing::write_file(mutated, bytes);
    const RuntimeThumbnailPreview p = load_runtime_scaled_preview(mutated.string(), 0, 512, 2000000, 2048, "thumbnail");
    if (p.valid) {
      EXPECT_TRUE(p.image.valid());
      EXPECT_LE(static_cast<std::uint64_t>(p.image.width) * p.image.height, 2000000u);
    } else {
      EXPECT_FALSE(p.error.empty());
    }
  }
}

}  // namespace
}  // namespace dtf::gui::runtime
