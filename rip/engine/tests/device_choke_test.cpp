#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include "rip/engine/choke_samplers.h"
#include "rip/engine/hybrid_white_intersection.h"
#include "rip/engine/rip_engine.h"
#include "testing/rip/rip_test_support.h"

namespace dtf {
namespace {

using Context = RipEngine::DeviceDomainChokeContext;
using testing::TestMasks;
constexpr std::int32_t kWhite = 4;

RipConfig choke_config(const TestMasks& masks, std::uint32_t x_dpi, std::uint32_t y_dpi, float amount,
                       RipWhiteChokeAlgorithm algorithm) {
  RipConfig c = masks.config(5, x_dpi, x_dpi, y_dpi);
  c.src_dpi = x_dpi == y_dpi ? x_dpi : 300;
  c.linear_lut.assign(5, testing::identity_curve());
  c.choke_enabled = true;
  c.choke_amount_px_300 = amount;
  c.white_choke_algorithm = algorithm;
  c.color_choke_strategy = ColorChokeStrategy::production;
  // White without colour counts as under light colour when protection is
  // on; the tests of the choke geometry switch it off.
  c.adaptive_lightness_enabled = false;
  return c;
}

RipConfig protecting(RipConfig c) {
  c.adaptive_lightness_enabled = true;
  return c;
}

// A plane of w x h bytes from rows of characters: '#' 255, '.' 0.
std::vector<std::uint8_t> picture(const std::vector<std::string>& rows) {
  std::vector<std::uint8_t> plane;
  for (const auto& r : rows) {
    for (const char ch : r) plane.push_back(ch == '#' ? 255 : 0);
  }
  return plane;
}

// A context plane as a plain byte vector, to compare with expectations.
std::vector<std::uint8_t> bytes(const Context::Plane& plane) { return {plane.begin(), plane.end()}; }

std::vector<std::pair<int, int>> offsets_of(const Context& ctx) {
  std::vector<std::pair<int, int>> out;
  for (const auto& o : ctx.source_offsets) {
    EXPECT_EQ(o.linear_offset, std::int64_t{o.dy} * ctx.width + o.dx);
    out.emplace_back(o.dx, o.dy);
  }
  return out;
}

TEST(ChokeContext, DiagonalOffsetsFollowTheRadius) {
  TestMasks masks;
  const std::vector<std::uint8_t> occupancy(20 * 10, 255);
  {
    const RipEngine e(choke_config(masks, 300, 300, 2.4f, RipWhiteChokeAlgorithm::production), RipEngine::Stage::screened);
    const Context ctx = e.build_device_domain_choke_context(occupancy.data(), 20, 10, 0, 10, nullptr, nullptr,
                                                            static_cast<const std::uint8_t*>(nullptr));
    EXPECT_EQ(offsets_of(ctx), (std::vector<std::pair<int, int>>{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {-2, -2}, {2, -2}, {-2, 2}, {2, 2}}));
    EXPECT_EQ(ctx.offset_min_dx, -2);
    EXPECT_EQ(ctx.offset_max_dy, 2);
    EXPECT_EQ(ctx.interior_x_begin, 2u);
    EXPECT_EQ(ctx.interior_x_end, 18u);
    EXPECT_EQ(ctx.interior_y_end, 8u);
    EXPECT_FLOAT_EQ(ctx.radius_in, 0.008f);
    // A strip narrower than twice the largest dx has an empty interior.
    const Context narrow = e.build_device_domain_choke_context(occupancy.data(), 3, 10, 0, 10, nullptr, nullptr,
                                                               static_cast<const std::uint8_t*>(nullptr));
    EXPECT_EQ(narrow.interior_x_begin, narrow.interior_x_end);
  }
  {
    RipConfig c = choke_config(masks, 750, 300, 1.2f, RipWhiteChokeAlgorithm::production);
    const RipEngine e(c, RipEngine::Stage::screened);
    const Context ctx = e.build_device_domain_choke_context(occupancy.data(), 20, 10, 0, 10, nullptr, nullptr,
                                                            static_cast<const std::uint8_t*>(nullptr));
    EXPECT_EQ(ctx.source_offsets.size(), 12u);
    for (const auto& o : ctx.source_offsets) EXPECT_EQ(std::abs(o.dy), 1);
  }
  {
    // 0.9 device pixels across, 2.5 down: no rays, so no colour reach.
    RipConfig c = choke_config(masks, 108, 300, 2.5f, RipWhiteChokeAlgorithm::production);
    const RipEngine e(c, RipEngine::Stage::screened);
    const Context ctx = e.build_device_domain_choke_context(occupancy.data(), 20, 10, 0, 10, nullptr, nullptr,
                                                            static_cast<const std::uint8_t*>(nullptr));
    EXPECT_TRUE(ctx.source_offsets.empty());
    EXPECT_TRUE(ctx.color_reach.empty());
    EXPECT_EQ(ctx.interior_x_end, ctx.width);
  }
}

TEST(ChokeContext, EmptyInputsGiveEmptyContexts) {
  TestMasks masks;
  const RipEngine e(choke_config(masks, 600, 600, 1.0f, RipWhiteChokeAlgorithm::adaptive), RipEngine::Stage::screened);
  const std::vector<std::uint8_t> plane(64, 255);
  const auto none = static_cast<const std::uint8_t*>(nullptr);
  for (const Context& ctx : {e.build_device_domain_choke_context(nullptr, 8, 8, 0, 8, nullptr, nullptr, none),
                             e.build_device_domain_choke_context(plane.data(), 0, 8, 0, 8, nullptr, nullptr, none),
                             e.build_device_domain_choke_context(plane.data(), 8, 0, 0, 8, nullptr, nullptr, none),
                             e.build_device_domain_choke_context(plane.data(), 8, 8, 0, 0, nullptr, nullptr, none)}) {
    EXPECT_EQ(ctx.width, 0u);
    EXPECT_EQ(ctx.height, 0u);
    EXPECT_TRUE(ctx.coverage.empty());
  }
  RipConfig down = choke_config(masks, 300, 300, 1.0f, RipWhiteChokeAlgorithm::adaptive);
  down.src_dpi = 600;
  const RipEngine half(down, RipEngine::Stage::screened);
  const Context none_rows = half.build_device_domain_choke_context(plane.data(), 8, 1, 3, 10, nullptr, nullptr, none);
  EXPECT_EQ(none_rows.width, 4u);
  EXPECT_EQ(none_rows.height, 0u);
  EXPECT_TRUE(none_rows.color_occupancy.empty());
}

TEST(ChokeContext, SamplingOfOccupancyWhiteAndProtection) {
  TestMasks masks;
  for (const auto algorithm : {RipWhiteChokeAlgorithm::adaptive, RipWhiteChokeAlgorithm::hybrid}) {
    const RipEngine e(protecting(choke_config(masks, 300, 300, 0.0f, algorithm)), RipEngine::Stage::screened);
    const std::vector<std::uint8_t> occ = {2, 3, 0, 200};
    const std::vector<std::uint8_t> white = {90, 0, 0, 0};
    const std::vector<std::uint8_t> expl = {0, 0, 0, 1};
    const Context ctx = e.build_device_domain_choke_context(occ.data(), 4, 1, 0, 1, expl.data(), white.data(),
                                                            static_cast<const std::uint8_t*>(nullptr));
    EXPECT_EQ(bytes(ctx.color_occupancy), (std::vector<std::uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(bytes(ctx.coverage), (std::vector<std::uint8_t>{90, 3, 0, 255}));
    EXPECT_EQ(bytes(ctx.explicit_white), (std::vector<std::uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(bytes(ctx.white_presence), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    // Occupancy 2 is no colour: white there counts as under light colour.
    EXPECT_EQ(bytes(ctx.light_protect), (std::vector<std::uint8_t>{255, 0, 0, 0}));
    // Without a radius the kept white is the white present.
    EXPECT_EQ(ctx.white_keep, ctx.white_presence);
    EXPECT_EQ(ctx.white_keep_row_begin, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(ctx.white_keep_row_end, (std::vector<std::uint32_t>{4}));
    EXPECT_EQ(ctx.adaptive_white, algorithm == RipWhiteChokeAlgorithm::adaptive);
    EXPECT_EQ(ctx.hybrid_white, algorithm == RipWhiteChokeAlgorithm::hybrid);
  }
}

TEST(ChokeContext, HybridKeepsWhiteOnlyWhereTheElementFits) {
  TestMasks masks;
  // Radius 1 device pixel: rays (+-1, +-1).
  const RipEngine e(protecting(choke_config(masks, 300, 300, 1.0f, RipWhiteChokeAlgorithm::hybrid)),
                    RipEngine::Stage::screened);
  const auto white = picture({"......", ".####.", ".####.", ".####.", "......"});
  std::vector<std::uint8_t> light(white.size(), 0);
  light[1 * 6 + 1] = 255;  // top-left corner of the white, under light colour
  const std::vector<std::uint8_t> occ(white.size(), 0);
  const Context ctx = e.build_device_domain_choke_context(occ.data(), 6, 5, 0, 5, nullptr, white.data(), light.data());
  EXPECT_EQ(bytes(ctx.white_keep), picture({"......", ".#....", "..##..", "......", "......"}));
  EXPECT_EQ(ctx.white_keep_row_begin, (std::vector<std::uint32_t>{6, 1, 2, 6, 6}));
}

TEST(AdaptiveWhiteChoke, ThinWhiteSurvivesAndColourCoversIt) {
  TestMasks masks;
  // 720 dpi: minimum width 3 dots = 8 device pixels; radius 2 pixels.
  const RipEngine e(choke_config(masks, 720, 720, 2.0f * 300.0f / 720.0f, RipWhiteChokeAlgorithm::adaptive),
                    RipEngine::Stage::screened);
  const std::uint32_t w = 30;
  const std::uint32_t h = 20;
  std::vector<std::uint8_t> occ(w * h, 0);
  std::vector<std::uint8_t> white(w * h, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < 10; ++x) occ[y * w + x] = 255;
    white[y * w + 10] = 255;  // a one-pixel white line beside the colour
  }
  const Context ctx = e.build_device_domain_choke_context(occ.data(), w, h, 0, h, nullptr, white.data(),
                                                          static_cast<const std::uint8_t*>(nullptr));
  for (std::uint32_t y = 0; y < h; ++y) {
    EXPECT_EQ(ctx.white_keep[y * w + 10], 255) << y;
    // The thin line is covered by the colour of its left neighbour.
    EXPECT_EQ(ctx.adaptive_color_area[y * w + 10], 255) << y;
    EXPECT_EQ(ctx.nearest_color_index[y * w + 10], static_cast<std::int32_t>(y * w + 9));
    // Pixels beyond the radius of the line are not coloured.
    EXPECT_EQ(ctx.adaptive_color_area[y * w + 13], 0);
  }
  EXPECT_EQ(ctx.white_keep_row_begin[0], 10u);
  EXPECT_EQ(ctx.white_keep_row_end[0], 11u);
}

TEST(AdaptiveWhiteChoke, LineWiderThanTheMinimumButThinnerThanTheChokeVanishes) {
  TestMasks masks;
  // 720 dpi: minimum width 8 device pixels; radius 6 pixels; a line 10
  // pixels wide is neither thick enough to survive nor narrow.
  const RipEngine e(choke_config(masks, 720, 720, 6.0f * 300.0f / 720.0f, RipWhiteChokeAlgorithm::adaptive),
                    RipEngine::Stage::screened);
  const std::uint32_t w = 40;
  const std::uint32_t h = 60;
  std::vector<std::uint8_t> white(w * h, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 15; x < 25; ++x) white[y * w + x] = 255;
  }
  const std::vector<std::uint8_t> occ(w * h, 0);
  const Context ctx = e.build_device_domain_choke_context(occ.data(), w, h, 0, h, nullptr, white.data(),
                                                          static_cast<const std::uint8_t*>(nullptr));
  EXPECT_EQ(bytes(ctx.white_keep), std::vector<std::uint8_t>(w * h, 0));
  EXPECT_EQ(ctx.white_keep_row_begin, std::vector<std::uint32_t>(h, w));
}

TEST(AdaptiveWhiteChoke, WideWhiteIsChokedByTheRadius) {
  TestMasks masks;
  // 300 dpi: minimum width 3 pixels; radius 3 pixels.
  const RipEngine e(choke_config(masks, 300, 300, 3.0f, RipWhiteChokeAlgorithm::adaptive), RipEngine::Stage::screened);
  const std::uint32_t n = 50;
  std::vector<std::uint8_t> white(n * n, 0);
  std::vector<std::uint8_t> expl(n * n, 0);
  for (std::uint32_t y = 5; y < 45; ++y) {
    for (std::uint32_t x = 5; x < 45; ++x) white[y * n + x] = 255;
  }
  expl[5 * n + 20] = 255;  // explicit white on the square's edge
  const std::vector<std::uint8_t> occ(n * n, 0);
  const Context ctx = e.build_device_domain_choke_context(occ.data(), n, n, 0, n, expl.data(), white.data(),
                                                          static_cast<const std::uint8_t*>(nullptr));
  EXPECT_EQ(ctx.white_keep[25 * n + 25], 255);  // interior
  EXPECT_EQ(ctx.white_keep[8 * n + 25], 255);   // three pixels in: survives
  EXPECT_EQ(ctx.white_keep[7 * n + 25], 0);     // within the radius of the edge
  EXPECT_EQ(ctx.white_keep[5 * n + 5], 0);      // corner
  EXPECT_EQ(ctx.white_keep[5 * n + 20], 255);   // explicit white is kept
  // No colour anywhere: no extension, labels stay empty.
  for (std::size_t i = 0; i < ctx.nearest_color_index.size(); ++i) ASSERT_EQ(ctx.nearest_color_index[i], -1);
  EXPECT_EQ(ctx.adaptive_color_area, ctx.color_occupancy);
}

TEST(AdaptiveWhiteChoke, EqualDistancesGoToTheSmallerSeed) {
  TestMasks masks;
  const RipEngine e(choke_config(masks, 300, 300, 2.0f, RipWhiteChokeAlgorithm::adaptive), RipEngine::Stage::screened);
  // Colour at columns 0 and 4 of one row, a thin white column at 2.
  const auto occ = picture({"#...#", "#...#", "#...#"});
  const auto white = picture({"..#..", "..#..", "..#.."});
  const Context ctx = e.build_device_domain_choke_context(occ.data(), 5, 3, 0, 3, nullptr, white.data(),
                                                          static_cast<const std::uint8_t*>(nullptr));
  EXPECT_EQ(ctx.nearest_color_index[1 * 5 + 2], 1 * 5 + 0);
  EXPECT_EQ(ctx.adaptive_color_area[1 * 5 + 2], 255);
}

TEST(AdaptiveWhiteChoke, SameContextOnOneTwoAndSevenThreads) {
  TestMasks masks;
  const std::uint32_t w = 96;
  const std::uint32_t h = 820;
  std::mt19937 rng(3);
  std::vector<std::uint8_t> occ(w * h, 0);
  std::vector<std::uint8_t> white(w * h, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const bool colour = ((x / 9) + (y / 13)) % 3 == 0;
      occ[y * w + x] = colour ? 255 : 0;
      white[y * w + x] = (x % 17 == 3 || ((x / 11 + y / 7) % 2 == 0 && !colour) || rng() % 23 == 0) ? 255 : 0;
    }
  }
  std::vector<Context> contexts;
  std::vector<DropMap> maps;
  for (const auto algorithm : {RipWhiteChokeAlgorithm::adaptive, RipWhiteChokeAlgorithm::hybrid,
                               RipWhiteChokeAlgorithm::production}) {
    contexts.clear();
    maps.clear();
    for (const unsigned threads : {1u, 2u, 7u}) {
      RipConfig c = choke_config(masks, 300, 300, 2.0f, algorithm);
      c.performance = testing::row_threads(threads);
      const RipEngine e(c, RipEngine::Stage::screened);
      contexts.push_back(e.build_device_domain_choke_context(occ.data(), w, h, 0, h, nullptr, white.data(),
                                                             static_cast<const std::uint8_t*>(nullptr)));
      const Context& ctx = contexts.back();
      maps.push_back(e.process_strip(white.data(), w, h, 0, h, kWhite, nullptr, nullptr, &ctx));
      maps.push_back(e.process_strip(white.data(), w, h, 0, h, 0, occ.data(), nullptr, &ctx));
    }
    for (std::size_t i = 1; i < contexts.size(); ++i) {
      EXPECT_EQ(contexts[i].white_keep, contexts[0].white_keep);
      EXPECT_EQ(contexts[i].adaptive_color_area, contexts[0].adaptive_color_area);
      EXPECT_EQ(contexts[i].nearest_color_index, contexts[0].nearest_color_index);
      EXPECT_EQ(contexts[i].color_reach, contexts[0].color_reach);
    }
    for (std::size_t i = 2; i < maps.size(); ++i) {
      EXPECT_TRUE(testing::same_map(maps[i], maps[i % 2])) << rip_white_choke_algorithm_name(algorithm) << " " << i;
    }
  }
}

// A hand-made context of w x h with the given rays.
Context manual_context(std::uint32_t w, std::uint32_t h, std::vector<std::pair<int, int>> rays) {
  Context ctx;
  ctx.width = w;
  ctx.height = h;
  for (const auto& [dx, dy] : rays) ctx.source_offsets.push_back({dx, dy, std::int64_t{dy} * w + dx});
  ctx.color_occupancy.assign(w * h, 0);
  ctx.explicit_white.assign(w * h, 0);
  ctx.coverage.assign(w * h, 0);
  ctx.adaptive_color_area.assign(w * h, 0);
  ctx.interior_x_end = w;
  ctx.interior_y_end = h;
  return ctx;
}

TEST(ChokeApplication, ProductionSpreadTable) {
  TestMasks masks;
  const RipEngine e(choke_config(masks, 300, 300, 2.4f, RipWhiteChokeAlgorithm::production), RipEngine::Stage::screened);
  const std::vector<std::pair<int, int>> rays = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {-2, -2}, {2, -2}, {-2, 2}, {2, 2}};
  struct Case {
    const char* name;
    float centre;
    int nx, ny;
    float neighbour;
    std::uint8_t coverage;
    bool explicit_white;
    float expected;
  };
  const Case cases[] = {
      {"diagonal two away", 0, 4, 4, 200, 0, false, 200},
      {"partly covered", 0, 4, 4, 200, 51, false, 160},
      {"horizontal neighbour", 0, 4, 2, 200, 0, false, 0},
      {"limited", 100, 3, 3, 250, 0, false, 255},
      {"explicit white", 10, 3, 3, 250, 0, true, 10},
      {"fully covered", 10, 3, 3, 250, 255, false, 10},
  };
  for (const Case& c : cases) {
    Context ctx = manual_context(5, 5, rays);
    ctx.coverage[2 * 5 + 2] = c.coverage;
    ctx.explicit_white[2 * 5 + 2] = c.explicit_white ? 255 : 0;
    std::vector<float> plane(25, 0.0f);
    plane[2 * 5 + 2] = c.centre;
    plane[c.ny * 5 + c.nx] = c.neighbour;
    e.apply_device_domain_choke_to_density(plane, ctx);
    EXPECT_FLOAT_EQ(plane[2 * 5 + 2], c.expected) << c.name;
  }
  // No rays and a radius below one pixel: nothing changes; a plane of
  // another size is left alone.
  Context small = manual_context(5, 5, {});
  small.radius_px_x = 0.5f;
  small.radius_px_y = 3.0f;
  std::vector<float> plane(25, 0.0f);
  plane[0] = 200.0f;
  e.apply_device_domain_choke_to_density(plane, small);
  EXPECT_EQ(plane[6], 0.0f);
  Context generated = manual_context(5, 5, {});
  generated.radius_px_x = generated.radius_px_y = 2.4f;
  e.apply_device_domain_choke_to_density(plane, generated);
  EXPECT_EQ(plane[6], 200.0f);  // rays generated from the radii
  std::vector<float> short_plane(24, 7.0f);
  e.apply_device_domain_choke_to_density(short_plane, manual_context(5, 5, rays));
  EXPECT_EQ(short_plane, std::vector<float>(24, 7.0f));
}

TEST(ChokeApplication, AdaptiveColourAndWhiteForms) {
  TestMasks masks;
  const RipEngine e(choke_config(masks, 300, 300, 2.0f, RipWhiteChokeAlgorithm::adaptive), RipEngine::Stage::screened);
  Context ctx = manual_context(4, 1, {});
  ctx.adaptive_white = true;
  ctx.color_occupancy = {255, 0, 0, 0};
  ctx.adaptive_color_area = {255, 255, 255, 0};
  ctx.nearest_color_index = {0, 0, -1, -1};
  std::vector<float> plane = {180, 7, 9, 40};
  e.apply_device_domain_choke_to_density(plane, ctx);
  EXPECT_EQ(plane, (std::vector<float>{180, 180, 0, 0}));

  ctx.white_keep = {0, 255, 255, 0};
  std::vector<float> white = {120, 120, 3, 9};
  e.apply_device_domain_white_choke_to_density(white, ctx);
  EXPECT_EQ(white, (std::vector<float>{0, 120, 3, 0}));
  ctx.white_keep.pop_back();
  std::vector<float> untouched = {1, 2, 3, 4};
  e.apply_device_domain_white_choke_to_density(untouched, ctx);
  EXPECT_EQ(untouched, (std::vector<float>{1, 2, 3, 4}));
}

TEST(ChokeApplication, Predicates) {
  TestMasks masks;
  const std::uint8_t occ = 255;
  Context ctx = manual_context(1, 1, {});
  ctx.adaptive_white = true;
  ctx.white_keep = {255};
  struct Case {
    RipWhiteChokeAlgorithm algorithm;
    ColorChokeStrategy strategy;
    bool white;
    bool colour;
  };
  using A = RipWhiteChokeAlgorithm;
  using S = ColorChokeStrategy;
  for (const Case c : {Case{A::production, S::production, false, true}, Case{A::production, S::baseline, false, false},
                       Case{A::adaptive, S::baseline, true, true}, Case{A::hybrid, S::production, true, false}}) {
    RipConfig config = choke_config(masks, 300, 300, 1.0f, c.algorithm);
    config.color_choke_strategy = c.strategy;
    const RipEngine e(config, RipEngine::Stage::screened);
    EXPECT_EQ(e.should_apply_device_domain_white_choke(kWhite, &ctx), c.white);
    EXPECT_EQ(e.should_apply_device_domain_color_choke(0, &occ), c.colour);
    EXPECT_FALSE(e.should_apply_device_domain_color_choke(kWhite, &occ));
    EXPECT_FALSE(e.should_apply_device_domain_white_choke(3, &ctx));
    EXPECT_FALSE(e.should_apply_device_domain_color_choke(0, nullptr));
    EXPECT_FALSE(e.should_apply_device_domain_white_choke(kWhite, nullptr));
    EXPECT_FALSE(e.should_apply_device_domain_white_choke(5, &ctx));
  }
  RipConfig off = choke_config(masks, 300, 300, 0.0f, A::adaptive);
  const RipEngine e(off, RipEngine::Stage::screened);
  EXPECT_FALSE(e.should_apply_device_domain_white_choke(kWhite, &ctx));
  EXPECT_FALSE(e.should_apply_device_domain_color_choke(0, &occ));
}

TEST(ChokeSamplers, SpreadAndCopiedInkTakeTheMaskOfTheirOrigin) {
  TestMasks masks;
  const RipEngine e(choke_config(masks, 300, 300, 2.4f, RipWhiteChokeAlgorithm::production), RipEngine::Stage::screened);
  const detail::MaskAddressing<false> mask(e.masks(), 0, {});
  const detail::MaskAddressing<true> phased(e.masks(), 0, {3, -5});
  Context ctx = manual_context(5, 5, {{1, 1}, {-1, -1}});
  std::vector<float> plane(25, 0.0f);
  plane[3 * 5 + 3] = 100.0f;
  auto q8 = [&](const std::vector<float>& f) {
    std::vector<std::uint32_t> v(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) v[i] = static_cast<std::uint32_t>(f[i] * 256.0f);
    return v;
  };
  {
    const auto s = detail::sample_device_choke_shifted_float(plane, mask, 5, 5, 7, 2, 2, ctx);
    EXPECT_FLOAT_EQ(s.density, 100.0f);
    EXPECT_EQ(s.mask_value, mask.value(3, 7 + 3));
    const auto p = detail::sample_device_choke_shifted_float(plane, phased, 5, 5, 7, 2, 2, ctx);
    EXPECT_EQ(p.mask_value, phased.value(3, 7 + 3));
    const auto plane_q8 = q8(plane);
    const auto sq = detail::sample_device_choke_shifted_q8(plane_q8, mask, mask.row(7 + 2), 5, 5, 7, 2, 2, ctx);
    EXPECT_EQ(sq.density, 25600u);
    EXPECT_EQ(sq.mask_value, mask.value(3, 7 + 3));
  }
  {
    ctx.coverage[2 * 5 + 2] = 51;
    EXPECT_FLOAT_EQ(detail::sample_device_choke_shifted_float(plane, mask, 5, 5, 0, 2, 2, ctx).density, 80.0f);
    const auto plane_q8 = q8(plane);
    EXPECT_EQ(detail::sample_device_choke_shifted_q8(plane_q8, mask, mask.row(2), 5, 5, 0, 2, 2, ctx).density, 20480u);
    ctx.coverage[2 * 5 + 2] = 0;
  }
  {
    // A pixel with ink of its own keeps its own mask value.
    plane[2 * 5 + 2] = 10.0f;
    const auto s = detail::sample_device_choke_shifted_float(plane, mask, 5, 5, 0, 2, 2, ctx);
    EXPECT_FLOAT_EQ(s.density, 110.0f);
    EXPECT_EQ(s.mask_value, mask.value(2, 2));
    plane[2 * 5 + 2] = 0.0f;
  }
  {
    // Equal neighbours: the first listed wins.
    plane[1 * 5 + 1] = 100.0f;
    const auto s = detail::sample_device_choke_shifted_float(plane, mask, 5, 5, 0, 2, 2, ctx);
    EXPECT_EQ(s.mask_value, mask.value(3, 3));
  }
  {
    // Outside the colour reach a pixel without ink gets nothing.
    ctx.color_reach.assign(25, 255);
    ctx.color_reach[2 * 5 + 2] = 0;
    const auto s = detail::sample_device_choke_shifted_float(plane, mask, 5, 5, 0, 2, 2, ctx);
    EXPECT_EQ(s.density, 0.0f);
    EXPECT_EQ(s.mask_value, 0);
  }
  {
    Context adaptive = manual_context(5, 5, {});
    adaptive.adaptive_white = true;
    adaptive.nearest_color_index.assign(25, -1);
    adaptive.adaptive_color_area[7] = 255;
    adaptive.nearest_color_index[7] = 18;
    plane[18] = 200.0f;
    const auto s = detail::sample_device_choke_shifted_float(plane, mask, 5, 5, 4, 2, 1, adaptive);
    EXPECT_FLOAT_EQ(s.density, 200.0f);
    EXPECT_EQ(s.mask_value, mask.value(3, 4 + 3));
    adaptive.nearest_color_index[7] = 99;
    EXPECT_EQ(detail::sample_device_choke_shifted_float(plane, mask, 5, 5, 4, 2, 1, adaptive).density, 0.0f);
    plane[8] = 50.0f;  // outside the area: no colour at all
    EXPECT_EQ(detail::sample_device_choke_shifted_float(plane, mask, 5, 5, 4, 3, 1, adaptive).density, 0.0f);
  }
}

TEST(ChokeObservation, RecordsModeAndPlanes) {
  Context ctx = manual_context(4, 3, {});
  ctx.hybrid_white = true;
  ctx.white_keep.assign(12, 255);
  ctx.radius_in = 0.01f;
  RipEngine::ChokeDebugInfo debug;
  debug.pre_threshold_density.assign(99, 7);
  detail::initialize_choke_observation(&debug, 4, 4, false, true, &ctx);
  EXPECT_FALSE(debug.device_domain_pre_threshold);
  EXPECT_EQ(debug.pre_threshold_mode, "rip_pre_threshold_standard");
  EXPECT_EQ(debug.white_keep, bytes(ctx.white_keep));  // planes copied all the same
  EXPECT_FLOAT_EQ(debug.radius_in, 0.01f);
  EXPECT_EQ(debug.pre_threshold_density, std::vector<std::uint8_t>(16, 0));
  detail::initialize_choke_observation(&debug, 4, 3, false, true, &ctx);
  EXPECT_EQ(debug.pre_threshold_mode, "rip_pre_threshold_device_domain_hybrid_white");
  detail::initialize_choke_observation(&debug, 4, 3, true, false, &ctx);
  EXPECT_EQ(debug.pre_threshold_mode, "rip_pre_threshold_device_domain");
  EXPECT_TRUE(debug.device_domain_pre_threshold);
  detail::initialize_choke_observation(nullptr, 4, 3, true, false, &ctx);
}

TEST(HybridWhiteIntersection, ErodesWithinTheKeptRegion) {
  Context ctx = manual_context(5, 1, {{1, 0}, {-1, 0}});
  ctx.hybrid_white = true;
  ctx.white_keep.assign(5, 255);
  std::vector<float> plane(5, 200.0f);
  detail::apply_device_domain_hybrid_white_intersection_impl(plane, ctx, 1);
  EXPECT_EQ(plane, (std::vector<float>{0, 200, 200, 200, 0}));
  ctx.white_keep.assign(5, 0);
  plane.assign(5, 200.0f);
  detail::apply_device_domain_hybrid_white_intersection_impl(plane, ctx, 1);
  EXPECT_EQ(plane, std::vector<float>(5, 0.0f));
  // Not hybrid, or a keep mask of another size: untouched.
  ctx.white_keep.assign(4, 255);
  plane.assign(5, 9.0f);
  detail::apply_device_domain_hybrid_white_intersection_impl(plane, ctx, 1);
  EXPECT_EQ(plane, std::vector<float>(5, 9.0f));

  // A single pixel vanishes unless protected; one row with a vertical ray
  // clears everything unprotected.
  Context dot = manual_context(3, 3, {{1, 1}});
  dot.hybrid_white = true;
  dot.white_keep.assign(9, 255);
  std::vector<std::uint16_t> idx(9, 0);
  idx[4] = 255;
  auto copy = idx;
  detail::apply_device_domain_hybrid_white_intersection_impl(copy, dot, 1);
  EXPECT_EQ(copy[4], 0);
  dot.light_protect.assign(9, 0);
  dot.light_protect[4] = 255;
  copy = idx;
  detail::apply_device_domain_hybrid_white_intersection_impl(copy, dot, 1);
  EXPECT_EQ(copy[4], 255);
  Context row = manual_context(4, 1, {{0, 1}});
  row.hybrid_white = true;
  row.white_keep.assign(4, 255);
  row.explicit_white = {0, 255, 0, 0};
  std::vector<std::uint32_t> q8 = {5, 6, 7, 8};
  detail::apply_device_domain_hybrid_white_intersection_impl(q8, row, 1);
  EXPECT_EQ(q8, (std::vector<std::uint32_t>{0, 6, 0, 0}));
}

// The intersection of one element type against the rule applied pixel by
// pixel, on 1, 2, 7 and 64 threads.
template <typename T>
void check_intersection_against_pixel_rule(std::uint32_t max_value) {
  const std::uint32_t w = 40;
  const std::uint32_t h = 23;
  Context ctx = manual_context(w, h, {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {-3, -2}, {3, 2}});
  ctx.hybrid_white = true;
  std::mt19937 rng(9);
  ctx.white_keep.assign(w * h, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    // Runs of 15 and 16 pixels and random masks.
    for (std::uint32_t x = 2; x < 17; ++x) ctx.white_keep[y * w + x] = 255;
    for (std::uint32_t x = 20; x < 36; ++x) ctx.white_keep[y * w + x] = 255;
    if (y % 5 == 0) {
      for (std::uint32_t x = 0; x < w; ++x) ctx.white_keep[y * w + x] = rng() % 2 ? 255 : 0;
    }
  }
  ctx.light_protect.assign(w * h - 7, 0);  // shorter than the plane: counts as 0 beyond
  ctx.light_protect[5 * w + 30] = 255;
  std::vector<T> plane(w * h);
  for (auto& v : plane) v = static_cast<T>(rng() % (std::uint64_t{max_value} + 1));
  std::vector<T> expected(w * h, T{});
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t p = y * w + x;
      if (ctx.white_keep[p] == 0) continue;
      T v = plane[p];
      for (const auto& o : ctx.source_offsets) {
        const int nx = static_cast<int>(x) + o.dx;
        const int ny = static_cast<int>(y) + o.dy;
        v = nx < 0 || ny < 0 || nx >= static_cast<int>(w) || ny >= static_cast<int>(h) ? T{} : std::min(v, plane[ny * w + nx]);
      }
      if (p < ctx.light_protect.size() && ctx.light_protect[p] != 0) v = plane[p];
      expected[p] = v;
    }
  }
  for (const unsigned threads : {1u, 2u, 7u, 64u}) {
    auto out = plane;
    detail::apply_device_domain_hybrid_white_intersection_impl(out, ctx, threads);
    EXPECT_EQ(out, expected) << threads << " threads, " << sizeof(T) << "-byte elements";
  }
}

TEST(HybridWhiteIntersection, RunFormEqualsPixelFormOnAnyThreadCount) {
  check_intersection_against_pixel_rule<std::uint32_t>(65280);
  check_intersection_against_pixel_rule<std::uint32_t>(0xFFFFFFFFu);
  check_intersection_against_pixel_rule<std::uint16_t>(65535);
  check_intersection_against_pixel_rule<float>(255);
  std::vector<std::uint8_t> bytes(40 * 23);
  Context ctx = manual_context(40, 23, {{1, 1}, {-2, -1}});
  ctx.hybrid_white = true;
  ctx.white_keep.assign(bytes.size(), 255);
  std::mt19937 rng(4);
  for (auto& b : bytes) b = rng() % 4 ? 255 : 0;
  std::vector<std::uint8_t> out(bytes.size());
  detail::intersect_hybrid_white_rows(bytes, out, ctx.white_keep, ctx, 3);
  for (std::uint32_t y = 1; y < 22; ++y) {
    for (std::uint32_t x = 2; x < 39; ++x) {
      const std::size_t p = y * 40 + x;
      ASSERT_EQ(out[p], std::min({bytes[p], bytes[p + 41], bytes[p - 42]}));
    }
  }
}

TEST(ChokedScreening, ObservationAndLogs) {
  TestMasks masks;
  const std::uint32_t w = 24;
  const std::uint32_t h = 12;
  const auto plane = testing::artwork(w, h, 8);
  std::vector<std::uint8_t> occ(plane.size());
  for (std::size_t i = 0; i < plane.size(); ++i) occ[i] = plane[i] ? 255 : 0;
  {
    const RipEngine e(choke_config(masks, 300, 300, 2.4f, RipWhiteChokeAlgorithm::production), RipEngine::Stage::screened);
    RipEngine::ChokeDebugInfo debug;
    e.process_strip(plane.data(), w, h, 0, h, 0, occ.data(), &debug);
    EXPECT_EQ(debug.pre_threshold_mode, "rip_pre_threshold_device_domain");
    EXPECT_EQ(debug.color_occupancy.size(), w * h);
    testing::LogCapture log;
    e.process(plane.data(), w, h, 0, occ.data());
    EXPECT_TRUE(log.has("RipEngine ch=0 applying device-domain choke pre-threshold amount_px@300=2.4 radius_in=0.008 radius_px_x=2.4 radius_px_y=2.4"))
        << log.text();
  }
  for (const auto algorithm : {RipWhiteChokeAlgorithm::adaptive, RipWhiteChokeAlgorithm::hybrid}) {
    for (const auto white_mode : {ResamplingMode::Smooth, ResamplingMode::Hard}) {
      RipConfig c = choke_config(masks, 300, 300, 2.0f, algorithm);
      c.white_resampling = white_mode;
      const RipEngine e(c, RipEngine::Stage::screened);
      const Context ctx = e.build_device_domain_choke_context(occ.data(), w, h, 0, h, nullptr, plane.data(),
                                                              static_cast<const std::uint8_t*>(nullptr));
      for (const bool whole : {false, true}) {
        RipEngine::ChokeDebugInfo debug;
        const DropMap out = whole ? e.process(plane.data(), w, h, kWhite, nullptr, &debug, &ctx)
                                  : e.process_strip(plane.data(), w, h, 0, h, kWhite, nullptr, &debug, &ctx);
        const std::string mode = algorithm == RipWhiteChokeAlgorithm::hybrid
                                     ? "rip_pre_threshold_device_domain_hybrid_white"
                                     : "rip_pre_threshold_device_domain_adaptive_white";
        EXPECT_EQ(debug.pre_threshold_mode, mode);
        for (std::size_t i = 0; i < out.data.size(); ++i) {
          if (ctx.white_keep[i] == 0) {
            ASSERT_EQ(out.data[i], 0);
            ASSERT_EQ(debug.pre_threshold_density[i], 0);
          }
        }
        // A context one row short is ignored, but still observed.
        const Context shorter = e.build_device_domain_choke_context(occ.data(), w, h - 1, 0, h - 1, nullptr,
                                                                    plane.data(), static_cast<const std::uint8_t*>(nullptr));
        const DropMap plain = whole ? e.process(plane.data(), w, h, kWhite, nullptr, &debug, &shorter)
                                    : e.process_strip(plane.data(), w, h, 0, h, kWhite, nullptr, &debug, &shorter);
        EXPECT_EQ(debug.pre_threshold_mode, "rip_pre_threshold_standard");
        EXPECT_EQ(debug.white_keep, bytes(shorter.white_keep));
        const DropMap unchoked = whole ? e.process(plane.data(), w, h, kWhite) : e.process_strip(plane.data(), w, h, 0, h, kWhite);
        EXPECT_TRUE(testing::same_map(plain, unchoked));
      }
    }
  }
}

TEST(LightProtection, LightnessOfTheColourOverWhite) {
  TestMasks masks;
  const RipEngine e(protecting(choke_config(masks, 300, 300, 1.0f, RipWhiteChokeAlgorithm::adaptive)),
                    RipEngine::Stage::screened);
  // Pixels: no ink (L* 100), full K (L* 0), light cyan, white under dark ink.
  const std::vector<std::uint8_t> cp = {0, 0, 40, 0}, mp = {0, 0, 0, 0}, yp = {0, 0, 0, 0}, kp = {0, 255, 0, 200};
  const std::vector<std::uint8_t> white = {255, 255, 255, 255};
  const std::vector<std::uint8_t> occ = {0, 255, 255, 255};
  const std::array<const std::uint8_t*, 4> planes = {cp.data(), mp.data(), yp.data(), kp.data()};
  const Context ctx = e.build_device_domain_choke_context(occ.data(), 4, 1, 0, 1, nullptr, white.data(), planes);
  EXPECT_EQ(bytes(ctx.light_protect), (std::vector<std::uint8_t>{255, 0, 255, 0}));
  // Hybrid: ink is read per unit of white; no white means no lightness.
  RipConfig hc = protecting(choke_config(masks, 300, 300, 0.0f, RipWhiteChokeAlgorithm::hybrid));
  hc.adaptive_lightness_threshold = 50.0f;
  const RipEngine he(hc, RipEngine::Stage::screened);
  const std::vector<std::uint8_t> no_white = {0, 0, 0, 0};
  const Context hctx = he.build_device_domain_choke_context(occ.data(), 4, 1, 0, 1, nullptr, no_white.data(), planes);
  EXPECT_EQ(bytes(hctx.light_protect), std::vector<std::uint8_t>(4, 0));
}

TEST(ContinuousInk, CurveChokeAndValidation) {
  RipConfig c;
  c.src_dpi = c.x_dpi = c.y_dpi = 300;
  c.n_channels = 5;
  c.linear_lut.assign(5, testing::identity_curve());
  c.linear_lut[0][10] = 127.5f;
  c.linear_lut[0][11] = 127.49f;
  c.channel_inks = {OutputChannelAssignment::C, OutputChannelAssignment::M, OutputChannelAssignment::Y,
                    OutputChannelAssignment::K, OutputChannelAssignment::W};
  const RipEngine plain(c, RipEngine::Stage::continuous);
  const std::uint8_t strip[4] = {10, 11, 0, 255};
  EXPECT_EQ(plain.prepare_continuous_strip(strip, 4, 1, 100, 150, 0, nullptr, nullptr),
            (std::vector<std::uint8_t>{128, 127, 0, 255}));
  struct Bad {
    std::uint32_t width, rows, first, total;
    std::int32_t channel;
  };
  for (const Bad b : {Bad{4, 1, 150, 150, 0}, Bad{0, 1, 0, 150, 0}, Bad{4, 51, 100, 150, 0}, Bad{4, 1, 0, 150, 5}}) {
    try {
      plain.prepare_continuous_strip(strip, b.width, b.rows, b.first, b.total, b.channel, nullptr, nullptr);
      ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Invalid continuous ink strip or engine stage.");
    }
  }
  TestMasks masks;
  const RipEngine screened(masks.config(5, 300, 300, 300), RipEngine::Stage::screened);
  EXPECT_THROW(screened.prepare_continuous_strip(strip, 4, 1, 0, 1, 0, nullptr, nullptr), std::invalid_argument);

  c.choke_enabled = true;
  c.choke_amount_px_300 = 2.0f;
  auto expect_message = [&](const RipEngine& e, std::int32_t channel, const std::uint8_t* occ, const Context* ctx,
                            std::uint32_t rows, const char* message) {
    try {
      e.prepare_continuous_strip(strip, 4, rows, 0, 1, channel, occ, ctx);
      ADD_FAILURE() << message;
    } catch (const std::invalid_argument& ex) {
      EXPECT_STREQ(ex.what(), message);
    }
  };
  const std::uint8_t occ[4] = {255, 0, 0, 0};
  const std::uint8_t white[4] = {0, 255, 255, 0};
  {
    c.white_choke_algorithm = RipWhiteChokeAlgorithm::adaptive;
    const RipEngine adaptive(c, RipEngine::Stage::continuous);
    const Context actx = adaptive.build_device_domain_choke_context(occ, 4, 1, 0, 1, nullptr, white,
                                                                    static_cast<const std::uint8_t*>(nullptr));
    Context tall = actx;
    tall.height = 2;
    expect_message(adaptive, 0, occ, &tall, 1, "Continuous ink choke geometry does not match the strip.");
    expect_message(adaptive, 0, nullptr, &actx, 1, "Continuous ink preparation requires occupancy and a complete choke context.");
    Context no_labels = actx;
    no_labels.nearest_color_index.clear();
    expect_message(adaptive, 0, occ, &no_labels, 1, "Continuous color choke context is incomplete or uses a different algorithm.");
    EXPECT_EQ(adaptive.prepare_continuous_strip(strip, 4, 1, 0, 1, 4, occ, &actx).size(), 4u);
    c.white_choke_algorithm = RipWhiteChokeAlgorithm::hybrid;
    const RipEngine hybrid(c, RipEngine::Stage::continuous);
    expect_message(hybrid, 4, occ, &actx, 1, "Continuous white choke context is incomplete or uses a different algorithm.");
  }
  {
    // Production algorithm with a baseline strategy chokes no colour.
    c.white_choke_algorithm = RipWhiteChokeAlgorithm::production;
    c.color_choke_strategy = ColorChokeStrategy::baseline;
    const RipEngine production(c, RipEngine::Stage::continuous);
    EXPECT_EQ(production.prepare_continuous_strip(strip, 4, 1, 0, 1, 0, nullptr, nullptr),
              (std::vector<std::uint8_t>{128, 127, 0, 255}));
  }
}

}  // namespace
}  // namespace dtf
