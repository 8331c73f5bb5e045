// Over random alpha images (blobs, holes cut into them, one-pixel islands,
// values right at the threshold, crops larger and smaller than the grid):
// an extracted outline always contains every pixel above the threshold,
// judged by Clipper as the area of those pixels left outside the outline,
// and anything else is the flagged print rectangle.
//
// The print size is chosen so that every pixel border and every grid
// lattice point is a whole number of Clipper units, so the check is exact.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "nesting/outline/contour_extraction_internal.h"
#include "nesting/outline/tests/outline_test_support.h"
#include "testing/fixtures/image_fixtures.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

struct AlphaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  std::uint8_t alpha(std::uint32_t x, std::uint32_t y) const { return rgba[(std::size_t{y} * width + x) * 4 + 3]; }
  void set(std::uint32_t x, std::uint32_t y, std::uint8_t a) { rgba[(std::size_t{y} * width + x) * 4 + 3] = a; }
};

AlphaImage random_image(std::mt19937& rng) {
  std::uniform_int_distribution<int> size_class(0, 5);
  const int c = size_class(rng);
  std::uniform_int_distribution<std::uint32_t> side(c < 2 ? 1 : (c < 4 ? 20 : 257), c < 2 ? 40 : (c < 4 ? 256 : 420));
  AlphaImage img;
  img.width = side(rng);
  img.height = side(rng);
  img.rgba.assign(std::size_t{img.width} * img.height * 4, 0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto ellipse = [&](std::uint8_t value, double scale) {
    const double cx = unit(rng) * img.width;
    const double cy = unit(rng) * img.height;
    const double rx = (0.05 + scale * unit(rng)) * img.width + 0.5;
    const double ry = (0.05 + scale * unit(rng)) * img.height + 0.5;
    const bool box = unit(rng) < 0.3;
    for (std::uint32_t y = 0; y < img.height; ++y) {
      for (std::uint32_t x = 0; x < img.width; ++x) {
        const double dx = (x + 0.5 - cx) / rx;
        const double dy = (y + 0.5 - cy) / ry;
        if (box ? std::fabs(dx) < 1.0 && std::fabs(dy) < 1.0 : dx * dx + dy * dy < 1.0) img.set(x, y, value);
      }
    }
  };
  std::uniform_int_distribution<int> blobs(0, 3);
  const int n = blobs(rng);
  for (int i = 0; i < n; ++i) ellipse(255, 0.4);
  for (int i = blobs(rng); i > 0; --i) ellipse(0, 0.15);  // holes
  std::uniform_int_distribution<std::uint32_t> px(0, img.width - 1);
  std::uniform_int_distribution<std::uint32_t> py(0, img.height - 1);
  for (int i = blobs(rng) + (n == 0 ? 1 : 0); i > 0; --i) img.set(px(rng), py(rng), 255);  // islands
  for (int i = blobs(rng); i > 0; --i) img.set(px(rng), py(rng), 8);  // at the threshold: no cover
  for (int i = blobs(rng); i > 0; --i) img.set(px(rng), py(rng), 9);
  return img;
}

// The print width: the crop width times both candidate grid widths times a
// power of two near 1/50 inch per pixel on the narrower axis, so that pixel borders (multiples of
// width / crop) and lattice points (multiples of width / grid) are exact
// multiples of that power of two.
struct Frame {
  double width_in = 0.0;
  double height_in = 0.0;
  double units_per_inch = 0.0;
};

Frame exact_frame(const AlphaImage& img, const ContourExtractionConfig& config) {
  const SourceCropRect crop{0, 0, img.width, img.height};
  const auto exact = contour_extraction_detail::exact_contour_grid(crop, config);
  const auto coarse = contour_extraction_detail::raster_alpha_contour_grid(crop, config);
  const double cells_x = static_cast<double>(exact.width) * coarse.width;
  const double cells_y = static_cast<double>(exact.height) * coarse.height;
  const double unit = std::ldexp(1.0, -static_cast<int>(std::lround(std::log2(std::min(cells_x, cells_y) * 50.0))));
  return {img.width * cells_x * unit, img.height * cells_y * unit, 1.0 / unit};
}

// One rectangle per horizontal run of covering pixels.
std::vector<ClipperLib::Path> covering_runs(const AlphaImage& img, const Frame& f, std::uint8_t threshold) {
  std::vector<ClipperLib::Path> runs;
  const double px = f.width_in / img.width;
  const double py = f.height_in / img.height;
  for (std::uint32_t y = 0; y < img.height; ++y) {
    for (std::uint32_t x = 0; x < img.width;) {
      if (img.alpha(x, y) <= threshold) {
        ++x;
        continue;
      }
      std::uint32_t end = x;
      while (end < img.width && img.alpha(end, y) > threshold) ++end;
      runs.push_back(outline_test::clipper_rectangle(x * px, y * py, end * px, (y + 1) * py, f.units_per_inch));
      x = end;
    }
  }
  return runs;
}

struct Tally {
  int traced = 0;
  int fallbacks = 0;
};

void check(const AlphaImage& img, const Frame& frame, const ContourExtractionResult& r, const std::string& what,
           Tally& tally) {
  const ContourExtractionConfig config;
  const std::vector<ClipperLib::Path> runs = covering_runs(img, frame, config.alpha_threshold);
  SCOPED_TRACE(what + " " + std::to_string(img.width) + "x" + std::to_string(img.height) + ": " + r.message);
  if (r.used_fallback) {
    ++tally.fallbacks;
    EXPECT_TRUE(r.fallback == ContourExtractionFallback::vertex_cap ||
                r.fallback == ContourExtractionFallback::contour_too_small ||
                r.fallback == ContourExtractionFallback::empty_coverage);
    EXPECT_EQ(r.fallback == ContourExtractionFallback::empty_coverage, runs.empty());
    EXPECT_EQ(r.message.rfind(contour_extraction_fallback_text(r.fallback), 0), 0U);
    const VectorPolygon rect{{0, 0}, {frame.width_in, 0}, {frame.width_in, frame.height_in}, {0, frame.height_in}};
    ASSERT_EQ(r.outer_contour.size(), 4U);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(r.outer_contour[i].x, rect[i].x);
      EXPECT_EQ(r.outer_contour[i].y, rect[i].y);
    }
    return;
  }
  ++tally.traced;
  EXPECT_EQ(r.fallback, ContourExtractionFallback::none);
  ASSERT_GE(r.outer_contour.size(), 3U);
  EXPECT_LE(r.outer_contour.size(), 768U);
  EXPECT_TRUE(vector_is_simple_polygon(r.outer_contour));
  ASSERT_EQ(r.components.size(), 1U);
  EXPECT_EQ(r.components[0].size(), r.outer_contour.size());
  EXPECT_FALSE(r.preview_polygons.empty());
  EXPECT_EQ(outline_test::uncovered_area(runs, r.outer_contour, frame.units_per_inch), 0.0);
}

class ContourProperty : public ::testing::TestWithParam<int> {};

TEST_P(ContourProperty, OutlineContainsEveryCoveringPixelOrIsTheFlaggedRectangle) {
  std::mt19937 rng(static_cast<std::uint32_t>(GetParam()));
  dtf::testing::TempDir dir;
  const ContourExtractionConfig config;
  Tally tally;
  for (int round = 0; round < 24; ++round) {
    const AlphaImage img = random_image(rng);
    const Frame frame = exact_frame(img, config);
    for (const std::uint32_t shared : {0U, 1U}) {
      ContourExtractionRgbaSource source;
      source.pixels = &img.rgba;
      source.width = img.width;
      source.height = img.height;
      source.width_in = frame.width_in;
      source.height_in = frame.height_in;
      source.shared_raster = shared;
      check(img, frame, extract_contour_from_alpha_coverage(source, config), shared ? "shared" : "memory", tally);
    }
    if (round % 4 == 0) {
      const std::string path = (dir / ("art" + std::to_string(round) + ".png")).string();
      dtf::testing::PngSpec spec;
      spec.width = img.width;
      spec.height = img.height;
      dtf::testing::write_png(path, spec, [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) -> std::uint32_t {
        return c == 3 ? img.alpha(x, y) : 200;
      });
      ContourExtractionSource file;
      file.image.path = path;
      file.width_in = frame.width_in;
      file.height_in = frame.height_in;
      check(img, frame, extract_contour_from_alpha_coverage(file, config), "file", tally);
    }
  }
  // Much of the random artwork is traced; the rest falls back with its
  // flag (mostly for a lone pixel outside the hull of everything else,
  // which no outline within the budget may leave out).
  EXPECT_GE(4 * tally.traced, tally.traced + tally.fallbacks);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ContourProperty, ::testing::Values(1, 2, 3));
INSTANTIATE_TEST_SUITE_P(Slow, ContourProperty, ::testing::Range(100, 120));

}  // namespace
}  // namespace dtf
