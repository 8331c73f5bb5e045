#include <algorithm>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "rip/engine/rip_engine.h"
#include "rip/engine/screening_kernels.h"
#include "testing/rip/rip_test_support.h"

namespace dtf {
namespace {

using testing::TestMasks;

constexpr std::int32_t kColour = 0;
constexpr std::int32_t kWhite = 4;

// Five channels (C, M, Y, K, W by position) with identity curves.
RipConfig five_channels(const TestMasks& masks, std::uint32_t src, std::uint32_t x, std::uint32_t y) {
  RipConfig c = masks.config(5, src, x, y);
  c.linear_lut.assign(5, testing::identity_curve());
  return c;
}

// Screens the plane in consecutive strips that start at `cuts` and joins
// their rows.
DropMap screen_in_strips(const RipEngine& e, const std::vector<std::uint8_t>& plane, std::uint32_t w, std::uint32_t h,
                         const std::vector<std::uint32_t>& cuts, std::int32_t channel, const RipEngine::MaskPhase* phase,
                         const std::uint8_t* occupancy = nullptr) {
  DropMap joined;
  RipEngine::ProcessScratch scratch;
  std::vector<std::uint32_t> bounds = cuts;
  bounds.insert(bounds.begin(), 0);
  bounds.push_back(h);
  for (std::size_t s = 0; s + 1 < bounds.size(); ++s) {
    const std::uint32_t y0 = bounds[s];
    const std::uint32_t rows = bounds[s + 1] - y0;
    if (rows == 0) continue;
    const std::uint8_t* src = plane.data() + std::size_t{y0} * w;
    const std::uint8_t* occ = occupancy != nullptr ? occupancy + std::size_t{y0} * w : nullptr;
    const DropMap part = phase != nullptr
                             ? e.process_strip_with_mask_phase(src, w, rows, y0, h, *phase, channel, occ, nullptr,
                                                               nullptr, &scratch)
                             : e.process_strip(src, w, rows, y0, h, channel, occ, nullptr, nullptr, &scratch);
    joined.width = part.width;
    joined.height += part.height;
    joined.data.insert(joined.data.end(), part.data.begin(), part.data.end());
  }
  return joined;
}

std::vector<std::uint32_t> random_cuts(std::uint32_t h, std::mt19937& rng) {
  std::vector<std::uint32_t> cuts;
  for (std::uint32_t y = 1; y < h; ++y) {
    if (rng() % 4 == 0) cuts.push_back(y);
  }
  return cuts;
}

TEST(StripScreening, ValidationMessagesInOrder) {
  TestMasks masks;
  const RipEngine e(five_channels(masks, 300, 600, 600), RipEngine::Stage::screened);
  const std::vector<std::uint8_t> plane(16, 100);
  const std::uint8_t* p = plane.data();
  struct Case {
    const std::uint8_t* src;
    std::uint32_t width, rows, y0, total;
    std::int32_t channel;
    const char* message;
  };
  const Case cases[] = {
      {nullptr, 4, 4, 0, 4, 9, "RipEngine::process_strip: invalid source strip"},
      {p, 0, 4, 0, 4, 0, "RipEngine::process_strip: invalid source strip"},
      {p, 4, 0, 0, 4, 0, "RipEngine::process_strip: invalid source strip"},
      {p, 4, 4, 0, 0, -1, "RipEngine::process_strip: invalid source strip"},
      {p, 4, 4, 9, 4, -1, "RipEngine::process_strip: channel out of range"},
      {p, 4, 4, 0, 4, 5, "RipEngine::process_strip: channel out of range"},
      {p, 4, 1, 4, 4, 0, "RipEngine::process_strip: strip source bounds are invalid"},
      {p, 4, 3, 2, 4, 0, "RipEngine::process_strip: strip source bounds are invalid"},
  };
  for (const Case& c : cases) {
    RipEngine::ChokeDebugInfo debug;
    debug.width = 77;
    try {
      e.process_strip(c.src, c.width, c.rows, c.y0, c.total, c.channel, nullptr, &debug);
      ADD_FAILURE() << c.message;
    } catch (const std::invalid_argument& ex) {
      EXPECT_STREQ(ex.what(), c.message);
    }
    EXPECT_EQ(debug.width, 77u);
  }
  RipConfig continuous;
  continuous.src_dpi = continuous.x_dpi = continuous.y_dpi = 300;
  continuous.n_channels = 1;
  continuous.linear_lut = {testing::identity_curve()};
  continuous.channel_inks = {OutputChannelAssignment::C};
  const RipEngine ce(continuous, RipEngine::Stage::continuous);
  try {
    ce.process_strip(p, 4, 4, 0, 4, 0);
    ADD_FAILURE();
  } catch (const std::logic_error& ex) {
    EXPECT_STREQ(ex.what(), "Continuous preparation cannot produce a screened DropMap.");
  }
  EXPECT_THROW(ce.process(p, 4, 4, 0), std::logic_error);
}

TEST(StripScreening, AnySplitAndPhaseMatchOneWholePlaneCall) {
  TestMasks masks(16, 16);
  std::mt19937 rng(5);
  const std::uint32_t w = 37;
  const std::uint32_t h = 29;
  const auto plane = testing::artwork(w, h, 3);
  struct Path {
    const char* name;
    ResamplingMode colour;
    ResamplingMode white;
    std::int32_t channel;
  };
  const Path paths[] = {{"smooth", ResamplingMode::Smooth, ResamplingMode::Smooth, kColour},
                        {"hard", ResamplingMode::Hard, ResamplingMode::Smooth, kColour},
                        {"white special", ResamplingMode::Smooth, ResamplingMode::Hard, kWhite}};
  const RipEngine::MaskPhase phases[] = {{0, 0}, {-5, -3}, {1000001, -77}};
  for (const Path& path : paths) {
    for (const unsigned threads : {1u, 2u, 7u}) {
      RipConfig c = five_channels(masks, 300, 720, 600);
      c.color_resampling = path.colour;
      c.white_resampling = path.white;
      c.performance = testing::row_threads(threads);
      const RipEngine e(c, RipEngine::Stage::screened);
      const DropMap whole = e.process_strip(plane.data(), w, h, 0, h, path.channel);
      ASSERT_EQ(whole.width, 89u);
      ASSERT_EQ(whole.height, 58u);
      for (int trial = 0; trial < 2; ++trial) {
        const auto cuts = random_cuts(h, rng);
        EXPECT_TRUE(testing::same_map(screen_in_strips(e, plane, w, h, cuts, path.channel, nullptr), whole))
            << path.name << " threads " << threads;
        for (const auto& phase : phases) {
          const DropMap phased_whole =
              e.process_strip_with_mask_phase(plane.data(), w, h, 0, h, phase, path.channel);
          EXPECT_TRUE(testing::same_map(screen_in_strips(e, plane, w, h, cuts, path.channel, &phase), phased_whole))
              << path.name << " phase " << phase.x_offset;
          if (phase.x_offset == 0 && phase.y_offset == 0) {
            EXPECT_TRUE(testing::same_map(phased_whole, whole));
          }
        }
      }
    }
  }
}

TEST(StripScreening, HaloStripsMatchWholePlaneWithEdgesAndChoke) {
  TestMasks masks(16, 16);
  const std::uint32_t w = 41;
  const std::uint32_t h = 40;
  const auto plane = testing::artwork(w, h, 7);
  std::vector<std::uint8_t> occupancy(plane.size());
  for (std::size_t i = 0; i < plane.size(); ++i) occupancy[i] = plane[i] != 0 ? 255 : 0;
  RipConfig c = five_channels(masks, 300, 600, 600);
  c.choke_enabled = true;
  c.choke_amount_px_300 = 2.4f;
  c.color_choke_strategy = ColorChokeStrategy::production;
  for (const unsigned threads : {1u, 2u, 7u}) {
    c.performance = testing::row_threads(threads);
    const RipEngine e(c, RipEngine::Stage::screened);
    for (const std::int32_t channel : {kColour, kWhite}) {
      const std::uint8_t* occ = channel == kColour ? occupancy.data() : nullptr;
      const DropMap whole = e.process_strip(plane.data(), w, h, 0, h, channel, occ);
      const std::uint32_t halo = 6;
      for (std::uint32_t y0 = 0; y0 < h; y0 += 9) {
        const std::uint32_t y1 = std::min(h, y0 + 9);
        const std::uint32_t a = y0 > halo ? y0 - halo : 0;
        const std::uint32_t b = std::min(h, y1 + halo);
        const DropMap part = e.process_strip(plane.data() + std::size_t{a} * w, w, b - a, a, h, channel,
                                             occ != nullptr ? occ + std::size_t{a} * w : nullptr);
        // Source rows scale by two; keep the device rows of [y0, y1).
        for (std::uint32_t y = 2 * y0; y < 2 * y1; ++y) {
          ASSERT_TRUE(std::equal(whole.row(y), whole.row(y) + whole.width, part.row(y - 2 * a)))
              << "channel " << channel << " row " << y << " threads " << threads;
        }
      }
    }
  }
}

TEST(StripScreening, MaskIsAddressedByImagePositionPlusPhase) {
  // Density 42.5 everywhere: a pixel gets level 1 exactly when its mask
  // value is below 128, which exposes the mask position it used.
  for (const auto& [tile_w, tile_h] : {std::pair{16u, 16u}, std::pair{12u, 10u}}) {
    TestMasks masks(tile_w, tile_h);
    RipConfig c = masks.config(2, 300, 300, 300);
    c.linear_lut.assign(2, std::vector<float>(256, 42.5f));
    const RipEngine e(c, RipEngine::Stage::screened);
    const std::uint32_t w = 30;
    const std::uint32_t h = 25;
    const std::vector<std::uint8_t> plane(std::size_t{w} * h, 1);
    const MaskCache& m = e.masks();
    for (const RipEngine::MaskPhase phase : {RipEngine::MaskPhase{0, 0}, RipEngine::MaskPhase{-1, 0},
                                             RipEngine::MaskPhase{7, -13}, RipEngine::MaskPhase{-100, 41}}) {
      for (const auto& path : {ResamplingMode::Smooth, ResamplingMode::Hard}) {
        RipConfig cp = c;
        cp.color_resampling = path;
        const RipEngine ep(cp, RipEngine::Stage::screened);
        const DropMap out = ep.process_strip_with_mask_phase(plane.data() + 10 * w, w, 15, 10, h, phase, 1);
        for (std::uint32_t i = 0; i < out.height; ++i) {
          for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint8_t mv = m.value(1, static_cast<std::int32_t>(phase.x_offset + x),
                                            static_cast<std::int32_t>(phase.y_offset + 10 + i));
            ASSERT_EQ(out.row(i)[x], mv < 128 ? 1 : 0) << tile_w << " phase " << phase.x_offset << " x " << x;
          }
        }
      }
    }
    // x_offset -1 reads the last tile column at device column 0.
    const DropMap wrapped = e.process_strip_with_mask_phase(plane.data(), w, 1, 0, h, {-1, 0}, 1);
    EXPECT_EQ(wrapped.row(0)[0], m.data[m.plane_size + tile_w - 1] < 128 ? 1 : 0);
  }
}

TEST(StripScreening, RowsThatMapToNoDeviceRowGiveAnEmptyMap) {
  TestMasks masks;
  const RipEngine e(five_channels(masks, 600, 300, 300), RipEngine::Stage::screened);
  const std::vector<std::uint8_t> plane(40, 9);
  const DropMap out = e.process_strip(plane.data(), 4, 1, 3, 10, kColour);
  EXPECT_EQ(out.width, 2u);
  EXPECT_EQ(out.height, 0u);
  EXPECT_TRUE(out.data.empty());
  // Consecutive strips split at source row 101 tile the device rows.
  const std::vector<std::uint8_t> tall(4 * 200, 50);
  const DropMap top = e.process_strip(tall.data(), 4, 101, 0, 200, kColour);
  const DropMap bottom = e.process_strip(tall.data() + 4 * 101, 4, 99, 101, 200, kColour);
  EXPECT_EQ(top.height, 51u);
  EXPECT_EQ(bottom.height, 49u);
}

TEST(StripScreening, HardEdgesOnlyWithAnEdgePlane) {
  TestMasks masks;
  const RipEngine e(five_channels(masks, 600, 300, 300), RipEngine::Stage::screened);
  // 0 | 200 step between source columns 3 and 4 of every row; device
  // column 1 averages source 2 and 3 and samples source 3 nearest.
  const std::uint32_t w = 8;
  const std::uint32_t h = 4;
  std::vector<std::uint8_t> plane(w * h);
  std::vector<std::uint8_t> occupancy(w * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      plane[y * w + x] = x == 3 ? 200 : (x > 3 ? 100 : 0);
      occupancy[y * w + x] = x >= 3 ? 255 : 0;
    }
  }
  RipEngine::ChokeDebugInfo debug;
  e.process_strip(plane.data(), w, h, 0, h, kColour, nullptr, &debug);
  EXPECT_EQ(debug.pre_threshold_density[1], 100);  // area average of 0 and 200
  EXPECT_EQ(debug.pre_threshold_mode, "rip_pre_threshold_standard");
  e.process_strip(plane.data(), w, h, 0, h, kColour, occupancy.data(), &debug);
  EXPECT_EQ(debug.pre_threshold_density[1], 200);  // nearest value on the edge
  EXPECT_EQ(debug.pre_threshold_density[3], 100);  // uniformly covered: area value
  // A white channel in smooth resampling uses its own plane as edge plane.
  e.process_strip(plane.data(), w, h, 0, h, kWhite, nullptr, &debug);
  EXPECT_EQ(debug.pre_threshold_density[1], 200);
}

// Blank source rows beside artwork, with hard edges at their borders and
// six device rows a source row: the fused row path (which leaves the
// device rows of blank source rows as the zeroed map has them) gives what
// the two-pass path gives, which computes every row's densities.
TEST(StripScreening, BlankRowsBesideArtworkMatchTheTwoPassPath) {
  TestMasks masks(16, 16);
  const std::uint32_t w = 23;
  const std::uint32_t h = 30;
  std::vector<std::uint8_t> plane(std::size_t{w} * h, 0);
  std::vector<std::uint8_t> occupancy(plane.size(), 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    const bool art = (y >= 4 && y < 9) || y == 15 || (y >= 22 && y < 26);
    for (std::uint32_t x = 0; x < w; ++x) {
      if (!art || x < 3 || x > 18) continue;
      plane[std::size_t{y} * w + x] = static_cast<std::uint8_t>(40 + (x * 37 + y * 11) % 200);
      occupancy[std::size_t{y} * w + x] = 255;
    }
  }
  for (const unsigned threads : {1u, 3u}) {
    RipConfig c = five_channels(masks, 300, 720, 1800);
    c.performance = testing::row_threads(threads);
    const RipEngine e(c, RipEngine::Stage::screened);
    for (const std::int32_t channel : {kColour, kWhite}) {
      const std::uint8_t* edges = occupancy.data();
      for (const std::uint8_t* occ : {static_cast<const std::uint8_t*>(nullptr), edges}) {
        if (channel == kWhite && occ != nullptr) continue;
        RipEngine::ChokeDebugInfo debug;
        const DropMap fused = e.process_strip(plane.data(), w, h, 0, h, channel, occ);
        const DropMap two_pass = e.process_strip(plane.data(), w, h, 0, h, channel, occ, &debug);
        ASSERT_EQ(fused.height, 180u);
        EXPECT_TRUE(testing::same_map(fused, two_pass))
            << "channel " << channel << (occ != nullptr ? " with edges" : "") << " threads " << threads;
        EXPECT_TRUE(std::any_of(fused.data.begin(), fused.data.end(), [](std::uint8_t v) { return v != 0; }));
      }
    }
  }
}

TEST(StripScreening, WhiteHardTakesTheSpecialPath) {
  TestMasks masks;
  RipConfig c = five_channels(masks, 300, 600, 600);
  c.white_resampling = ResamplingMode::Hard;
  const RipEngine e(c, RipEngine::Stage::screened);
  const auto plane = testing::artwork(9, 7, 1);
  testing::LogCapture log;
  RipEngine::ProcessScratch scratch;
  const DropMap strip = e.process_strip(plane.data(), 9, 7, 0, 7, kWhite, nullptr, nullptr, nullptr, &scratch);
  EXPECT_TRUE(scratch.x_rows_q8.empty());
  const DropMap whole = e.process(plane.data(), 9, 7, kWhite);
  EXPECT_TRUE(log.has("RipEngine ch=4 using white-special nearest-like sampling path"));
  EXPECT_TRUE(testing::same_map(strip, whole));
}

TEST(StripScreening, WhiteSpecialSamplesNearestWithinItsStrip) {
  TestMasks masks;
  RipConfig c = five_channels(masks, 600, 300, 300);
  c.white_resampling = ResamplingMode::Hard;
  const RipEngine e(c, RipEngine::Stage::screened);
  // Row r of the plane holds density 85 * (r % 2): levels show the row.
  const std::uint32_t w = 2;
  const std::uint32_t h = 200;
  std::vector<std::uint8_t> plane(w * h);
  for (std::uint32_t r = 0; r < h; ++r) plane[r * w] = plane[r * w + 1] = r % 2 ? 85 : 0;
  RipEngine::ChokeDebugInfo debug;
  const DropMap top = e.process_strip(plane.data(), w, 101, 0, h, kWhite, nullptr, &debug);
  ASSERT_EQ(top.height, 51u);
  // Device row 50 would sample source row 101 in the whole image; the
  // strip holds it at its own last row, 100.
  EXPECT_EQ(top.row(50)[0], 0);
  EXPECT_EQ(top.row(49)[0], 1);  // row 99
  EXPECT_EQ(debug.pre_threshold_density[49 * 1], 85);
  const DropMap whole = e.process_strip(plane.data(), w, h, 0, h, kWhite);
  EXPECT_EQ(whole.row(50)[0], 1);
  // Width and height of one pixel sample column and row 0.
  const std::uint8_t one = 170;
  const DropMap single = e.process(&one, 1, 1, kWhite);
  EXPECT_EQ(single.width, 1u);
  EXPECT_EQ(single.data[0], 2);
}

TEST(StripScreening, ScratchAndThreadsDoNotChangeResults) {
  TestMasks masks;
  const std::uint32_t w = 53;
  const std::uint32_t h = 31;
  const auto plane = testing::artwork(w, h, 11);
  std::vector<std::uint8_t> occupancy(plane.size());
  for (std::size_t i = 0; i < plane.size(); ++i) occupancy[i] = plane[i] > 40 ? 255 : 0;
  RipConfig c = five_channels(masks, 300, 1200, 900);
  RipEngine::ProcessScratch scratch;
  DropMap reference;
  for (const unsigned threads : {1u, 2u, 7u}) {
    c.performance = testing::row_threads(threads);
    const RipEngine e(c, RipEngine::Stage::screened);
    // A scratch used before by a bigger call holds stale data.
    e.process_strip(plane.data(), w, h, 0, h, kColour, nullptr, nullptr, nullptr, &scratch);
    const DropMap with = e.process_strip(plane.data(), w, 20, 5, h, kColour, occupancy.data() + 5 * w, nullptr,
                                         nullptr, &scratch);
    const DropMap without = e.process_strip(plane.data(), w, 20, 5, h, kColour, occupancy.data() + 5 * w);
    EXPECT_TRUE(testing::same_map(with, without));
    if (reference.empty()) reference = without;
    EXPECT_TRUE(testing::same_map(without, reference)) << threads;
  }
}

TEST(StripScreening, RegionStrips) {
  TestMasks masks;
  const RipEngine e(five_channels(masks, 300, 600, 600), RipEngine::Stage::screened);
  const auto plane = testing::artwork(10, 10, 2);
  const DropMap strip = e.process_strip(plane.data() + 40, 10, 4, 4, 10, kColour);  // device rows 8..15
  RipEngine::RipRegionGeometry r;
  r.dest_x = -3;
  r.dest_y = 9;
  r.dest_width = 8;
  r.dest_height = 3;
  r.mask_origin_x = -3;
  r.mask_origin_y = 9;
  r.global_mask_origin = true;
  const DropMap region = e.process_region_strip(plane.data() + 40, 10, 4, 4, 10, r, kColour);
  ASSERT_EQ(region.width, 5u);
  ASSERT_EQ(region.height, 3u);
  for (std::uint32_t y = 0; y < 3; ++y) EXPECT_TRUE(std::equal(region.row(y), region.row(y) + 5, strip.row(y + 1)));
  // Outside the strip: 0 x 0.
  r.dest_y = 40;
  r.mask_origin_y = 40;
  EXPECT_EQ(e.process_region_strip(plane.data() + 40, 10, 4, 4, 10, r, kColour).width, 0u);
  // A local mask origin is the phase of the whole strip.
  r.dest_y = 8;
  r.global_mask_origin = false;
  r.mask_origin_x = 5;
  r.mask_origin_y = -2;
  const DropMap local = e.process_region_strip(plane.data() + 40, 10, 4, 4, 10, r, kColour);
  const DropMap phased = e.process_strip_with_mask_phase(plane.data() + 40, 10, 4, 4, 10, {5, -2}, kColour);
  EXPECT_TRUE(std::equal(local.row(0), local.row(0) + 5, phased.row(0)));
  struct Bad {
    RipEngine::RipRegionGeometry g;
    const char* message;
  };
  const Bad bad[] = {
      {{0, 0, 0, 1, 0, 0, false}, "RipEngine::process_region_strip: region dimensions must be non-zero"},
      {{0, 0, 1, 1, 1, 0, true}, "RipEngine::process_region_strip: global mask origin must match destination"},
      {{INT64_MAX - 2, 0, 5, 1, 0, 0, false}, "RipEngine::process_region_strip: x region coordinate overflow"},
      {{0, INT64_MAX, 5, 1, 0, 0, false}, "RipEngine::process_region_strip: y region coordinate overflow"},
  };
  for (const Bad& b : bad) {
    try {
      e.process_region_strip(plane.data(), 10, 4, 0, 10, b.g, kColour);
      ADD_FAILURE() << b.message;
    } catch (const std::invalid_argument& ex) {
      EXPECT_STREQ(ex.what(), b.message);
    }
  }
}

TEST(WholePlaneScreening, SizesLevelsAndArguments) {
  TestMasks masks;
  {
    const RipEngine e(five_channels(masks, 1200, 600, 600), RipEngine::Stage::screened);
    const std::vector<std::uint8_t> plane(5 * 2, 255);
    const DropMap out = e.process(plane.data(), 5, 2, kColour);
    EXPECT_EQ(out.width, 3u);
    EXPECT_EQ(out.height, 1u);
    for (const auto v : out.data) EXPECT_EQ(v, 3);
    const std::vector<std::uint8_t> zero(10, 0);
    for (const auto v : e.process(zero.data(), 5, 2, kColour).data) EXPECT_EQ(v, 0);
    EXPECT_THROW(e.process(nullptr, 5, 2, kColour), std::invalid_argument);
    try {
      e.process(plane.data(), 0, 2, kColour);
    } catch (const std::invalid_argument& ex) {
      EXPECT_STREQ(ex.what(), "RipEngine::process: invalid source buffer");
    }
    for (const std::int32_t ch : {-1, 5}) {
      try {
        e.process(plane.data(), 5, 2, ch);
        ADD_FAILURE();
      } catch (const std::invalid_argument& ex) {
        EXPECT_STREQ(ex.what(), "RipEngine::process: channel out of range");
      }
    }
  }
  {
    const RipEngine e(five_channels(masks, 2400, 600, 600), RipEngine::Stage::screened);
    const std::uint8_t one = 9;
    EXPECT_EQ(e.process(&one, 1, 1, kColour).width, 1u);
  }
  {
    RipConfig c = five_channels(masks, 300, 300, 1200);
    c.linear_lut[0][7] = 100.5f;
    const RipEngine e(c, RipEngine::Stage::screened);
    const std::uint8_t row[3] = {7, 7, 7};
    RipEngine::ChokeDebugInfo debug;
    const DropMap out = e.process(row, 3, 1, kColour, nullptr, &debug);
    EXPECT_EQ(out.height, 4u);
    ASSERT_EQ(debug.pre_threshold_density.size(), 12u);
    for (const auto v : debug.pre_threshold_density) EXPECT_EQ(v, 101);
    EXPECT_EQ(debug.pre_threshold_mode, "rip_pre_threshold_standard");
  }
}

TEST(WholePlaneScreening, LogsSizesAndCompletion) {
  TestMasks masks;
  const RipEngine e(five_channels(masks, 300, 600, 300), RipEngine::Stage::screened);
  const std::vector<std::uint8_t> plane(4000, 50);
  testing::LogCapture log;
  e.process(plane.data(), 2, 2000, kColour);
  EXPECT_TRUE(log.has("RipEngine ch=0 src=2x2000 dev=4x2000"));
  EXPECT_TRUE(log.has("RipEngine ch=0 done."));
}

}  // namespace
}  // namespace dtf
