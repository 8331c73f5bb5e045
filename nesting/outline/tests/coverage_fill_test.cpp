// The streamed coverage fill against a scripted raster source: how it
// reads (band heights, whole rows or regions, the read budget), what
// covers a cell, and how reader failures come out.

#include <gtest/gtest.h>

#include <functional>

#include "nesting/outline/contour_extraction_internal.h"

namespace dtf::contour_extraction_detail {
namespace {

// A source whose sample (x, y, channel) comes from a function; it records
// every read.
class ScriptedSource final : public RasterSource {
 public:
  using Sample = std::function<std::uint8_t(std::uint32_t, std::uint32_t, std::uint32_t)>;

  ScriptedSource(RasterSourceMeta meta, Sample sample) : meta_(std::move(meta)), sample_(std::move(sample)) {}

  const RasterSourceMeta& meta() const override { return meta_; }
  bool supports_native_row_reads() const override { return true; }
  std::string row_read_mode() const override { return "scripted"; }

  bool read_rows(std::uint32_t first_row, std::uint32_t row_count, std::vector<std::uint8_t>& out,
                 std::string* error) override {
    row_calls.push_back({0, first_row, meta_.width, row_count});
    return deliver({0, first_row, meta_.width, row_count}, out, error);
  }
  bool read_region(const RasterSourceRegion& region, std::vector<std::uint8_t>& out, std::string* error) override {
    region_calls.push_back(region);
    return deliver(region, out, error);
  }

  std::vector<RasterSourceRegion> row_calls;
  std::vector<RasterSourceRegion> region_calls;
  std::string fail_with;     // non-empty: reads fail with this message
  bool fail_silently = false;  // reads fail without a message
  int short_by = 0;            // bytes missing from every answer

 private:
  bool deliver(const RasterSourceRegion& r, std::vector<std::uint8_t>& out, std::string* error) {
    if (fail_silently) return false;
    if (!fail_with.empty()) {
      if (error) *error = fail_with;
      return false;
    }
    const std::uint32_t c = meta_.bytes_per_pixel;
    out.resize(static_cast<std::size_t>(r.width) * r.height * c);
    std::size_t k = 0;
    for (std::uint32_t y = 0; y < r.height; ++y) {
      for (std::uint32_t x = 0; x < r.width; ++x) {
        for (std::uint32_t s = 0; s < c; ++s) out[k++] = sample_(r.x + x, r.y + y, s);
      }
    }
    out.resize(out.size() - static_cast<std::size_t>(short_by));
    return true;
  }

  RasterSourceMeta meta_;
  Sample sample_;
};

RasterSourceMeta rgba_meta(SourceKind kind, std::uint32_t width, std::uint32_t height) {
  RasterSourceMeta m;
  m.kind = static_cast<std::uint8_t>(kind);
  m.width = width;
  m.height = height;
  m.bytes_per_pixel = 4;
  m.has_alpha = true;
  m.channels = {make_channel(ChannelRole::colour, "Red", 0), make_channel(ChannelRole::colour, "Green", 1),
                make_channel(ChannelRole::colour, "Blue", 2), make_channel(ChannelRole::alpha, "Alpha", 3)};
  return m;
}

struct Fill {
  bool ok = false;
  std::string message;
  OccupancyGrid grid;
  ContourExtractionResult result;
};

Fill run_fill(ScriptedSource& source, const SourceCropRect& crop, std::uint32_t gw, std::uint32_t gh,
              std::uint32_t channel, bool spot_white, const ContourExtractionConfig& config = {}) {
  Fill f;
  f.grid.assign(static_cast<std::size_t>(gw) * gh, 0);
  f.ok = fill_occupancy_from_exact_native_bands(source, source.meta(), crop, config, gw, gh, channel, spot_white,
                                                f.grid, f.result, &f.message);
  return f;
}

std::uint8_t opaque(std::uint32_t, std::uint32_t, std::uint32_t s) { return s == 3 ? 255 : 0; }

TEST(CoverageFill, FullWidthTiffReadsWholeRowsInBandsWithinTheBudget) {
  ScriptedSource source(rgba_meta(SourceKind::tiff, 10000, 1000), opaque);
  const Fill f = run_fill(source, {0, 0, 10000, 1000}, 256, 256, 3, false);
  ASSERT_TRUE(f.ok) << f.message;
  ASSERT_EQ(source.row_calls.size(), 3U);
  EXPECT_EQ(source.row_calls[0].height, 419U);
  EXPECT_EQ(source.row_calls[1].y, 419U);
  EXPECT_EQ(source.row_calls[2].height, 1000U - 838U);
  EXPECT_TRUE(source.region_calls.empty());
  EXPECT_EQ(f.result.region_reads, 3U);
  // Opaque everywhere: one pixel per cell is examined.
  EXPECT_EQ(f.result.samples, 256U * 256U);
  EXPECT_TRUE(std::all_of(f.grid.begin(), f.grid.end(), [](std::uint8_t v) { return v == 1; }));
}

TEST(CoverageFill, CropNotStartingAtColumnZeroReadsOneRegionPerBand) {
  ScriptedSource source(rgba_meta(SourceKind::tiff, 10000, 1000), opaque);
  const Fill f = run_fill(source, {1, 0, 9999, 1000}, 256, 256, 3, false);
  ASSERT_TRUE(f.ok) << f.message;
  EXPECT_TRUE(source.row_calls.empty());
  ASSERT_EQ(source.region_calls.size(), 3U);
  EXPECT_EQ(source.region_calls[0].x, 1U);
  EXPECT_EQ(source.region_calls[0].width, 9999U);
}

TEST(CoverageFill, RowBeyondTheBudgetIsRefusedUnlessThePlatformDecoderCanNarrowIt) {
  ScriptedSource tiff(rgba_meta(SourceKind::tiff, 5000000, 1), opaque);
  const Fill refused = run_fill(tiff, {0, 0, 5000000, 1}, 256, 1, 3, false);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "single native source row exceeds contour streaming read budget");
  EXPECT_TRUE(tiff.row_calls.empty());

  ScriptedSource decoded(rgba_meta(SourceKind::raster, 5000000, 1), opaque);
  const Fill narrowed = run_fill(decoded, {0, 0, 5000000, 1}, 256, 1, 3, false);
  ASSERT_TRUE(narrowed.ok) << narrowed.message;
  ASSERT_EQ(decoded.region_calls.size(), 2U);
  EXPECT_EQ(decoded.region_calls[0].width, 4194304U);
  EXPECT_EQ(decoded.region_calls[1].x, 4194304U);
  EXPECT_EQ(decoded.region_calls[1].width, 5000000U - 4194304U);
}

TEST(CoverageFill, SpotWhiteIsReadInvertedAndCmykInkCoversUnderTheInkRule) {
  RasterSourceMeta cmyk;
  cmyk.kind = static_cast<std::uint8_t>(SourceKind::tiff);
  cmyk.is_cmyk = true;
  cmyk.width = 3;
  cmyk.height = 1;
  cmyk.bytes_per_pixel = 6;
  cmyk.channels = {make_channel(ChannelRole::cyan, "C", 0),    make_channel(ChannelRole::magenta, "M", 1),
                   make_channel(ChannelRole::yellow, "Y", 2),  make_channel(ChannelRole::black, "K", 3),
                   make_channel(ChannelRole::white, "White", 4), make_channel(ChannelRole::alpha, "Alpha", 5)};
  // Pixel 0: white sample 0 (full white ink); pixel 1: white 250 (almost
  // none); pixel 2: no white but cyan 200.
  const std::uint8_t samples[3][6] = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 250, 0}, {200, 0, 0, 0, 255, 0}};
  ScriptedSource source(cmyk, [&](std::uint32_t x, std::uint32_t, std::uint32_t s) { return samples[x][s]; });
  const Fill f = run_fill(source, {0, 0, 3, 1}, 3, 1, 4, true);
  ASSERT_TRUE(f.ok) << f.message;
  EXPECT_EQ(f.grid, (OccupancyGrid{1, 0, 1}));

  // Without the rule (a plain RGB source with a white channel), ink alone
  // does not cover.
  cmyk.is_cmyk = false;
  ScriptedSource plain(cmyk, [&](std::uint32_t x, std::uint32_t, std::uint32_t s) { return samples[x][s]; });
  EXPECT_EQ(run_fill(plain, {0, 0, 3, 1}, 3, 1, 4, true).grid, (OccupancyGrid{1, 0, 0}));
}

TEST(CoverageFill, ThresholdIsStrict) {
  ScriptedSource source(rgba_meta(SourceKind::tiff, 2, 1),
                        [](std::uint32_t x, std::uint32_t, std::uint32_t s) -> std::uint8_t {
                          return s == 3 ? (x == 0 ? 8 : 9) : 0;
                        });
  EXPECT_EQ(run_fill(source, {0, 0, 2, 1}, 2, 1, 3, false).grid, (OccupancyGrid{0, 1}));
}

// A grid coarser than the crop: a covering pixel whose area straddles two
// cells marks both, so an outline of the marked cells contains the pixel.
TEST(CoverageFill, PixelStraddlingTwoCellsMarksBoth) {
  // 3 pixels onto 2 cells: pixel 1 spans [1/3, 2/3) of the width, across
  // the cell border at 1/2.
  ScriptedSource source(rgba_meta(SourceKind::tiff, 3, 3), [](std::uint32_t x, std::uint32_t y, std::uint32_t s) {
    return static_cast<std::uint8_t>(s == 3 && x == 1 && y == 1 ? 255 : 0);
  });
  EXPECT_EQ(run_fill(source, {0, 0, 3, 3}, 2, 2, 3, false).grid, (OccupancyGrid{1, 1, 1, 1}));
  ScriptedSource corner(rgba_meta(SourceKind::tiff, 3, 3), [](std::uint32_t x, std::uint32_t y, std::uint32_t s) {
    return static_cast<std::uint8_t>(s == 3 && x == 2 && y == 0 ? 255 : 0);
  });
  EXPECT_EQ(run_fill(corner, {0, 0, 3, 3}, 2, 2, 3, false).grid, (OccupancyGrid{0, 1, 0, 0}));
}

TEST(CoverageFill, ReaderFailuresKeepTheirMessageOrGetOurs) {
  ScriptedSource with_message(rgba_meta(SourceKind::tiff, 4, 4), opaque);
  with_message.fail_with = "strip 3 is corrupt";
  EXPECT_EQ(run_fill(with_message, {0, 0, 4, 4}, 4, 4, 3, false).message, "strip 3 is corrupt");

  ScriptedSource silent_rows(rgba_meta(SourceKind::tiff, 4, 4), opaque);
  silent_rows.fail_silently = true;
  EXPECT_EQ(run_fill(silent_rows, {0, 0, 4, 4}, 4, 4, 3, false).message, "coverage row read failed");
  ScriptedSource silent_region(rgba_meta(SourceKind::tiff, 4, 4), opaque);
  silent_region.fail_silently = true;
  EXPECT_EQ(run_fill(silent_region, {1, 0, 3, 4}, 3, 4, 3, false).message, "coverage region read failed");

  ScriptedSource short_rows(rgba_meta(SourceKind::tiff, 4, 4), opaque);
  short_rows.short_by = 1;
  EXPECT_EQ(run_fill(short_rows, {0, 0, 4, 4}, 4, 4, 3, false).message, "coverage rows returned unexpected byte count");
  ScriptedSource short_region(rgba_meta(SourceKind::tiff, 4, 4), opaque);
  short_region.short_by = 1;
  EXPECT_EQ(run_fill(short_region, {1, 0, 3, 4}, 3, 4, 3, false).message,
            "coverage region returned unexpected byte count");

  RasterSourceMeta empty = rgba_meta(SourceKind::tiff, 4, 4);
  empty.bytes_per_pixel = 0;
  ScriptedSource no_channels(empty, opaque);
  EXPECT_EQ(run_fill(no_channels, {0, 0, 4, 4}, 4, 4, 3, false).message,
            "source crop row exceeds addressable region read size");
}

TEST(CoverageFill, SampledAlphaFillNeedsAlphaAndCoverage) {
  ScriptedSource clear(rgba_meta(SourceKind::raster, 8, 8), [](std::uint32_t, std::uint32_t, std::uint32_t) {
    return std::uint8_t{0};
  });
  OccupancyGrid grid(16, 0);
  ContourExtractionResult result;
  std::string message;
  EXPECT_FALSE(fill_occupancy_from_sampled_wic_alpha_rows(clear, clear.meta(), {0, 0, 8, 8}, {}, 4, 4, grid, result,
                                                          &message));
  EXPECT_EQ(message, "WIC alpha proxy saw no alpha coverage");
  EXPECT_FALSE(result.sampled_proxy);

  ScriptedSource solid(rgba_meta(SourceKind::raster, 8, 8), opaque);
  EXPECT_TRUE(fill_occupancy_from_sampled_wic_alpha_rows(solid, solid.meta(), {0, 0, 8, 8}, {}, 4, 4, grid, result,
                                                         &message));
  EXPECT_TRUE(result.sampled_proxy);

  RasterSourceMeta no_alpha = rgba_meta(SourceKind::raster, 8, 8);
  no_alpha.channels.pop_back();
  ScriptedSource without(no_alpha, opaque);
  EXPECT_FALSE(fill_occupancy_from_sampled_wic_alpha_rows(without, without.meta(), {0, 0, 8, 8}, {}, 4, 4, grid,
                                                          result, &message));
  EXPECT_EQ(message, "invalid WIC alpha proxy geometry");
  OccupancyGrid wrong(15, 0);
  EXPECT_FALSE(fill_occupancy_from_sampled_wic_alpha_rows(solid, solid.meta(), {0, 0, 8, 8}, {}, 4, 4, wrong, result,
                                                          &message));
  EXPECT_EQ(message, "invalid WIC alpha proxy geometry");
}

}  // namespace
}  // namespace dtf::contour_extraction_detail
