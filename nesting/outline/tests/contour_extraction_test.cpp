// Contour extraction through both entry points: grid choice, the outline of
// simple artwork, and every way it falls back to the print rectangle.

#include <gtest/gtest.h>

#include <cmath>

#include "nesting/outline/contour_extraction_internal.h"
#include "testing/fixtures/image_fixtures.h"
#include "testing/fixtures/pdf_page_fixtures.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using contour_extraction_detail::polygon_contains_occupied_cells;

// An RGBA raster whose alpha at (x, y) comes from a function.
std::vector<std::uint8_t> rgba(std::uint32_t width, std::uint32_t height,
                               const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& alpha) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height * 4, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) px[(static_cast<std::size_t>(y) * width + x) * 4 + 3] = alpha(x, y);
  }
  return px;
}

ContourExtractionResult extract(const std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t height,
                                double width_in, double height_in, SourceCropRect crop = {},
                                std::uint32_t shared = 0, const ContourExtractionConfig& config = {}) {
  ContourExtractionRgbaSource source;
  source.pixels = &pixels;
  source.width = width;
  source.height = height;
  source.width_in = width_in;
  source.height_in = height_in;
  source.crop = crop;
  source.shared_raster = shared;
  return extract_contour_from_alpha_coverage(source, config);
}

ContourExtractionResult extract_file(const std::string& path, double width_in, double height_in,
                                     const ContourExtractionConfig& config = {}) {
  ContourExtractionSource source;
  source.image.path = path;
  source.width_in = width_in;
  source.height_in = height_in;
  return extract_contour_from_alpha_coverage(source, config);
}

VectorPolygon rectangle(double w, double h) { return {{0, 0}, {w, 0}, {w, h}, {0, h}}; }

bool same_points(const VectorPolygon& a, const VectorPolygon& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  }
  return true;
}

void expect_rectangle_fallback(const ContourExtractionResult& r, ContourExtractionFallback kind,
                               const std::string& message, double w, double h) {
  EXPECT_TRUE(r.used_fallback);
  EXPECT_EQ(r.fallback, kind);
  EXPECT_EQ(r.message, message);
  EXPECT_TRUE(same_points(r.outer_contour, rectangle(w, h)));
  ASSERT_EQ(r.components.size(), 1U);
  EXPECT_TRUE(same_points(r.preview_contour, rectangle(w, h)));
  EXPECT_EQ(r.preview_polygons.size(), 1U);
  EXPECT_EQ(r.vertices_after, 4U);
}

TEST(ContourExtraction, FallbackTextsAndDefaults) {
  EXPECT_STREQ(contour_extraction_fallback_text(ContourExtractionFallback::no_coverage_channel),
               "no alpha/coverage channel");
  EXPECT_STREQ(contour_extraction_fallback_text(ContourExtractionFallback::multiple_components),
               "multiple coverage components");
  EXPECT_STREQ(contour_extraction_fallback_text(static_cast<ContourExtractionFallback>(12)), "unknown");
  const ContourExtractionResult none;
  EXPECT_TRUE(none.used_fallback);
  EXPECT_EQ(none.fallback, ContourExtractionFallback::invalid_input);
}

TEST(ContourExtraction, OpaqueRectangleGivesItsFourCorners) {
  const auto px = rgba(40, 20, [](std::uint32_t, std::uint32_t) { return 255; });
  const ContourExtractionResult r = extract(px, 40, 20, 4.0, 2.0);
  ASSERT_FALSE(r.used_fallback) << r.message;
  EXPECT_EQ(r.fallback, ContourExtractionFallback::none);
  EXPECT_EQ(r.message, "alpha proxy contour extracted");
  EXPECT_TRUE(same_points(r.outer_contour, rectangle(4.0, 2.0)));
  EXPECT_EQ(r.vertices_before, 4U);
  EXPECT_EQ(r.vertices_after, 4U);
  ASSERT_EQ(r.components.size(), 1U);
  EXPECT_TRUE(same_points(r.components[0], r.outer_contour));
  EXPECT_EQ(r.grid_width, 40U);
  EXPECT_EQ(r.grid_height, 20U);
  EXPECT_EQ(r.occupied_cells, 800U);
  EXPECT_EQ(r.samples, 800U);
  EXPECT_TRUE(r.alpha_coverage);
  EXPECT_TRUE(r.error.empty());
}

TEST(ContourExtraction, AlphaEqualToTheThresholdDoesNotCover) {
  const auto at = rgba(4, 4, [](std::uint32_t x, std::uint32_t y) { return x == 1 && y == 1 ? 8 : 0; });
  expect_rectangle_fallback(extract(at, 4, 4, 1.0, 1.0), ContourExtractionFallback::empty_coverage,
                            "empty coverage: no covered cells above threshold", 1.0, 1.0);
  const auto above = rgba(4, 4, [](std::uint32_t x, std::uint32_t y) { return x == 1 && y == 1 ? 9 : 0; });
  const ContourExtractionResult r = extract(above, 4, 4, 1.0, 1.0);
  ASSERT_FALSE(r.used_fallback) << r.message;
  EXPECT_TRUE(same_points(r.outer_contour, {{0.25, 0.25}, {0.5, 0.25}, {0.5, 0.5}, {0.25, 0.5}}));
}

TEST(ContourExtraction, CropIsResolvedAgainstTheImage) {
  const auto px = rgba(10, 8, [](std::uint32_t x, std::uint32_t) { return x >= 5 ? 255 : 0; });
  const ContourExtractionResult whole = extract(px, 10, 8, 1.0, 1.0, {3, 2, 0, 5});
  EXPECT_EQ(whole.crop, (SourceCropRect{0, 0, 10, 8}));
  const ContourExtractionResult beyond = extract(px, 10, 8, 1.0, 1.0, {50, 60, 4, 4});
  EXPECT_EQ(beyond.crop, (SourceCropRect{9, 7, 1, 1}));
  EXPECT_FALSE(beyond.used_fallback) << beyond.message;
  const ContourExtractionResult part = extract(px, 10, 8, 2.0, 1.0, {4, 0, 4, 8});
  ASSERT_FALSE(part.used_fallback) << part.message;
  // Crop columns 1..3 are opaque: x from 0.5 to 2.0 inches.
  EXPECT_TRUE(same_points(part.outer_contour, {{0.5, 0.0}, {2.0, 0.0}, {2.0, 1.0}, {0.5, 1.0}}));
}

TEST(ContourExtraction, GridSizeFollowsTheCropAndTheSampleBudget) {
  const ContourExtractionConfig config;
  using contour_extraction_detail::exact_contour_grid;
  using contour_extraction_detail::raster_alpha_contour_grid;
  const auto exact = exact_contour_grid({0, 0, 2000, 1000}, config);
  EXPECT_EQ(exact.width, 256U);
  EXPECT_EQ(exact.height, 256U);
  const auto coarse = raster_alpha_contour_grid({0, 0, 2000, 1000}, config);
  EXPECT_TRUE(coarse.coarse);
  EXPECT_EQ(coarse.width, 128U);
  EXPECT_EQ(coarse.height, 128U);
  const auto small = raster_alpha_contour_grid({0, 0, 100, 40}, config);
  EXPECT_FALSE(small.coarse);
  EXPECT_EQ(small.width, 100U);
  EXPECT_EQ(small.height, 40U);
  // Over the budget but already small: the flag is set, the size stays.
  ContourExtractionConfig tight;
  tight.max_exact_samples = 100;
  const auto flagged = raster_alpha_contour_grid({0, 0, 100, 40}, tight);
  EXPECT_TRUE(flagged.coarse);
  EXPECT_EQ(flagged.width, 100U);
  EXPECT_EQ(flagged.height, 40U);
  const auto tall = raster_alpha_contour_grid({0, 0, 100, 20000}, config);
  EXPECT_EQ(tall.width, 50U);
  EXPECT_EQ(tall.height, 128U);

  const auto px = rgba(2000, 1000, [](std::uint32_t x, std::uint32_t y) { return x > 300 && y > 100 ? 255 : 0; });
  const ContourExtractionResult own = extract(px, 2000, 1000, 20.0, 10.0);
  EXPECT_EQ(own.grid_width, 256U);
  EXPECT_FALSE(own.sampled_proxy);
  const ContourExtractionResult shared = extract(px, 2000, 1000, 20.0, 10.0, {}, 1);
  EXPECT_EQ(shared.grid_width, 128U);
  EXPECT_EQ(shared.grid_height, 128U);
  EXPECT_TRUE(shared.sampled_proxy);
  EXPECT_EQ(shared.samples, 2000U * 1000U);
  const auto clear = rgba(2000, 1000, [](std::uint32_t, std::uint32_t) { return 0; });
  const ContourExtractionResult empty = extract(clear, 2000, 1000, 20.0, 10.0, {}, 1);
  EXPECT_FALSE(empty.sampled_proxy);
  EXPECT_EQ(empty.grid_width, 256U);
  EXPECT_EQ(empty.fallback, ContourExtractionFallback::empty_coverage);
}

// 300 pixels onto 256 cells: pixel 10 spans [10/300, 11/300) of the width
// and starts in cell 8, which ends at 9/256, short of 11/300. Marking only
// the cell a pixel starts in would leave the right part of that pixel
// outside an outline that follows the cells (no dilation to hide it).
TEST(ContourExtraction, PixelReachingIntoTheNextCellStaysInsideTheOutline) {
  const auto px = rgba(300, 300, [](std::uint32_t x, std::uint32_t) { return x <= 10 ? 255 : 0; });
  ContourExtractionConfig exact;
  exact.dilate_radius_cells = 0;
  const ContourExtractionResult r = extract(px, 300, 300, 3.0, 3.0, {}, 0, exact);
  ASSERT_FALSE(r.used_fallback) << r.message;
  const VectorBounds b = vector_polygon_bounds(r.outer_contour);
  EXPECT_GE(b.max_x, 3.0 * 11 / 300);
  EXPECT_DOUBLE_EQ(b.max_x, 3.0 * 10 / 256);
}

TEST(ContourExtraction, InvalidInMemorySourcesFallBack) {
  const auto px = rgba(4, 4, [](std::uint32_t, std::uint32_t) { return 255; });
  expect_rectangle_fallback(extract(px, 5, 4, 1.0, 1.0), ContourExtractionFallback::invalid_input,
                            "invalid input: invalid in-memory RGBA contour source", 1.0, 1.0);
  ContourExtractionRgbaSource missing;
  missing.width = 4;
  missing.height = 4;
  missing.width_in = 2.0;
  missing.height_in = 3.0;
  expect_rectangle_fallback(extract_contour_from_alpha_coverage(missing, {}),
                            ContourExtractionFallback::invalid_input,
                            "invalid input: invalid in-memory RGBA contour source", 2.0, 3.0);
  // No valid print size: nothing to draw at all.
  const ContourExtractionResult zero = extract(px, 4, 4, 0.0, 1.0);
  EXPECT_TRUE(zero.used_fallback);
  EXPECT_TRUE(zero.outer_contour.empty());
  EXPECT_TRUE(zero.components.empty());
  EXPECT_TRUE(extract(px, 4, 4, std::nan(""), 1.0).preview_polygons.empty());
}

// Island removal shapes only the traced candidate: the accepted outline
// still covers a lone cell inside the artwork's hull, and the preview shows
// it. A lone cell that no candidate can reach within the budget makes the
// whole extraction fall back.
TEST(ContourExtraction, OneCellIslandStaysCoveredOrTheExtractionFallsBack) {
  auto u_shape = [](std::uint32_t x, std::uint32_t y) {
    const bool left = x >= 4 && x < 9 && y >= 4 && y < 26;
    const bool right = x >= 20 && x < 26 && y >= 4 && y < 26;
    const bool bottom = y >= 20 && y < 26 && x >= 4 && x < 26;
    return left || right || bottom;
  };
  const auto inside = rgba(30, 30, [&](std::uint32_t x, std::uint32_t y) {
    return u_shape(x, y) || (x == 14 && y == 8) ? 255 : 0;
  });
  const ContourExtractionResult r = extract(inside, 30, 30, 3.0, 3.0);
  ASSERT_FALSE(r.used_fallback) << r.message;
  contour_extraction_detail::OccupancyGrid island(900, 0);
  island[8 * 30 + 14] = 1;
  EXPECT_TRUE(polygon_contains_occupied_cells(r.outer_contour, island, 30, 30, 3.0, 3.0));
  ASSERT_EQ(r.preview_polygons.size(), 2U);
  EXPECT_NEAR(std::fabs(vector_polygon_signed_area(r.preview_polygons[1])), 0.01, 1e-12);
  EXPECT_LE(r.outer_contour.size(), 768U);

  const auto outside = rgba(30, 30, [&](std::uint32_t x, std::uint32_t y) {
    return u_shape(x, y) || (x == 29 && y == 0) ? 255 : 0;
  });
  expect_rectangle_fallback(extract(outside, 30, 30, 3.0, 3.0), ContourExtractionFallback::vertex_cap,
                            "vertex cap: proxy outer hull exceeds vertex budget after safe simplification", 3.0, 3.0);
}

// ---------------------------------------------------------------------------
// Files.

class ContourExtractionFile : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  dtf::testing::TempDir dir_;
};

void write_rgba_png(const std::string& path, std::uint32_t width, std::uint32_t height,
                    const std::function<std::uint8_t(std::uint32_t, std::uint32_t)>& alpha) {
  dtf::testing::PngSpec spec;
  spec.width = width;
  spec.height = height;
  dtf::testing::write_png(path, spec, [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) -> std::uint32_t {
    return c == 3 ? alpha(x, y) : 128;
  });
}

// A 32-bit BMP with an alpha mask (BI_ALPHABITFIELDS), opaque everywhere.
void write_alpha_bmp(const std::string& path, std::int32_t width, std::int32_t height) {
  std::string b;
  auto le = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const std::uint32_t data = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 4;
  b += "BM";
  le(14 + 56 + data, 4);
  le(0, 4);
  le(14 + 56, 4);
  le(40, 4);
  le(static_cast<std::uint32_t>(width), 4);
  le(static_cast<std::uint32_t>(height), 4);
  le(1, 2);
  le(32, 2);
  le(6, 4);
  le(data, 4);
  le(2835, 4);
  le(2835, 4);
  le(0, 4);
  le(0, 4);
  le(0x00FF0000, 4);
  le(0x0000FF00, 4);
  le(0x000000FF, 4);
  le(0xFF000000, 4);
  b.append(data, '\xFF');
  dtf::testing::write_file(path, b);
}

TEST_F(ContourExtractionFile, PngAlphaIsStreamedOntoTheExactGrid) {
  write_rgba_png(path("art.png"), 60, 40, [](std::uint32_t x, std::uint32_t y) {
    return (x - 30.0) * (x - 30.0) / 400.0 + (y - 20.0) * (y - 20.0) / 225.0 < 1.0 ? 255 : 0;
  });
  const ContourExtractionResult r = extract_file(path("art.png"), 6.0, 4.0);
  ASSERT_FALSE(r.used_fallback) << r.message;
  EXPECT_TRUE(r.alpha_coverage);
  EXPECT_FALSE(r.sampled_proxy);
  EXPECT_EQ(r.source_width_px, 60U);
  EXPECT_EQ(r.grid_width, 60U);
  EXPECT_GE(r.region_reads, 1U);
  EXPECT_GT(r.samples, 0U);
  EXPECT_EQ(r.message, "alpha proxy contour extracted");
}

TEST_F(ContourExtractionFile, LargePlatformDecodedAlphaUsesTheCoarseGrid) {
  write_rgba_png(path("wide.png"), 2000, 1000, [](std::uint32_t x, std::uint32_t) { return x < 1500 ? 255 : 0; });
  const ContourExtractionResult r = extract_file(path("wide.png"), 20.0, 10.0);
  ASSERT_FALSE(r.used_fallback) << r.message;
  EXPECT_TRUE(r.sampled_proxy);
  EXPECT_EQ(r.grid_width, 128U);
  EXPECT_EQ(r.grid_height, 128U);
  // The outline follows the dilated grid: one coarse cell beyond the ink.
  EXPECT_TRUE(same_points(r.outer_contour, rectangle(20.0 * 97 / 128, 10.0)));
}

TEST_F(ContourExtractionFile, CmykTiffWithoutAlphaUsesItsSpotWhite) {
  dtf::testing::TiffSpec spec;
  spec.width = 20;
  spec.height = 10;
  spec.samples = 5;
  spec.photometric = PHOTOMETRIC_SEPARATED;
  spec.extra_samples = {0};
  spec.write_extra_samples = true;
  // White ink (stored 0) in columns 2..7, cyan ink alone in columns 12..15.
  dtf::testing::write_tiff(path("white.tif"), spec, [](std::uint32_t x, std::uint32_t, std::uint32_t s) {
    if (s == 4) return static_cast<std::uint8_t>(x >= 2 && x < 8 ? 0 : 255);
    return static_cast<std::uint8_t>(s == 0 && x >= 12 && x < 16 ? 200 : 0);
  });
  const ContourExtractionResult r = extract_file(path("white.tif"), 2.0, 1.0);
  ASSERT_FALSE(r.used_fallback) << r.message;
  EXPECT_TRUE(r.white_coverage);
  EXPECT_FALSE(r.alpha_coverage);
  EXPECT_EQ(r.message, "white coverage proxy contour extracted");
  EXPECT_EQ(r.occupied_cells, 100U);
  EXPECT_EQ(r.preview_polygons.size(), 2U);

  ContourExtractionConfig no_white;
  no_white.use_white_coverage = false;
  expect_rectangle_fallback(extract_file(path("white.tif"), 2.0, 1.0, no_white),
                            ContourExtractionFallback::no_coverage_channel,
                            "no alpha/coverage channel: source has no alpha or spot-white coverage channel", 2.0, 1.0);
}

TEST_F(ContourExtractionFile, SourcesThatCannotBeTracedFallBackWithTheirReason) {
  dtf::testing::write_file(dir_ / "page.pdf", dtf::testing::page_pdf(200, 100, "1 0 0 rg 10 10 50 50 re f"));
  const ContourExtractionResult pdf = extract_file(path("page.pdf"), 2.0, 1.0);
  expect_rectangle_fallback(pdf, ContourExtractionFallback::pdf_source,
                            "PDF source: PDF contour extraction would require page raster decode", 2.0, 1.0);
  EXPECT_EQ(pdf.samples, 0U);

  expect_rectangle_fallback(extract_file("", 2.0, 1.0), ContourExtractionFallback::invalid_input,
                            "invalid input: missing source path or print dimensions", 2.0, 1.0);
  EXPECT_TRUE(extract_file(path("page.pdf"), 0.0, 1.0).outer_contour.empty());

  const ContourExtractionResult missing = extract_file(path("missing.png"), 2.0, 1.0);
  EXPECT_EQ(missing.fallback, ContourExtractionFallback::coverage_read_failed);
  EXPECT_EQ(missing.message.rfind("coverage read failed: ", 0), 0U) << missing.message;

  dtf::testing::PngSpec rgb;
  rgb.colour_type = PNG_COLOR_TYPE_RGB;
  dtf::testing::write_png(path("rgb.png"), rgb, [](std::uint32_t, std::uint32_t, std::uint32_t) { return 9U; });
  EXPECT_EQ(extract_file(path("rgb.png"), 2.0, 1.0).fallback, ContourExtractionFallback::no_coverage_channel);

  // A decoder without row streaming is not asked to decode more than a
  // megapixel.
  write_alpha_bmp(path("big.bmp"), 1001, 1000);
  expect_rectangle_fallback(
      extract_file(path("big.bmp"), 2.0, 1.0), ContourExtractionFallback::scan_too_large,
      "scan too large: non-native row reader would require too much fallback decode work", 2.0, 1.0);
  write_alpha_bmp(path("small.bmp"), 30, 20);
  const ContourExtractionResult small = extract_file(path("small.bmp"), 3.0, 2.0);
  ASSERT_FALSE(small.used_fallback) << small.message;
  EXPECT_TRUE(same_points(small.outer_contour, rectangle(3.0, 2.0)));

  dtf::testing::write_file(dir_ / "broken.png", "\x89PNG\r\n\x1a\n not really");
  const ContourExtractionResult broken = extract_file(path("broken.png"), 2.0, 1.0);
  EXPECT_TRUE(broken.used_fallback);
  EXPECT_TRUE(same_points(broken.outer_contour, rectangle(2.0, 1.0)));
}

}  // namespace
}  // namespace dtf
