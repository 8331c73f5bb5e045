#include "rip/compositor/color_choke.h"

#include <gtest/gtest.h>

#include "rip/compositor/strip_buffer.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using testing::ScopedEnv;

StripBuffer cmykw_strip(std::uint32_t w, std::uint32_t h) {
  StripBuffer s;
  s.width = w;
  s.height = h;
  s.assignments = {OutputChannelAssignment::C, OutputChannelAssignment::M, OutputChannelAssignment::Y,
                   OutputChannelAssignment::K, OutputChannelAssignment::W};
  s.plane_count = 5;
  s.allocate();
  return s;
}

std::vector<std::size_t> filled(const StripBuffer& s, std::size_t plane) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < s.planes[plane].size(); ++i) {
    if (s.planes[plane][i] != 0) out.push_back(i);
  }
  return out;
}

TEST(ColorChoke, RadiusHelpers) {
  const std::pair<float, unsigned> radii[] = {{0.0f, 0},     {-1.0f, 0},   {0.00005f, 1}, {0.3f, 1},
                                              {1.00005f, 1}, {1.0002f, 2}, {1.5f, 2},     {2.5f, 3}};
  for (const auto& [r, q] : radii) EXPECT_EQ(quantize_choke_radius_px(r), q) << r;
  EXPECT_FLOAT_EQ(choke_amount_runtime_px(600, 2.0f), 4.0f);
  EXPECT_EQ(choke_amount_runtime_px(0, 2.0f), 0.0f);
  EXPECT_EQ(choke_amount_runtime_px(600, 0.0f), 0.0f);
  EXPECT_EQ(estimate_color_choke_scratch_bytes(ColorChokeStrategy::baseline, 10, 10), 1700u);
  EXPECT_EQ(estimate_color_choke_scratch_bytes(ColorChokeStrategy::legacy_same_grid_distance_mask, 10, 10), 1800u);
  EXPECT_EQ(estimate_color_choke_scratch_bytes(ColorChokeStrategy::production, 10, 10), 0u);
}

TEST(ColorChoke, StrategyTokens) {
  using S = ColorChokeStrategy;
  const std::pair<const char*, S> cases[] = {{" Distance-MASK ", S::legacy_same_grid_distance_mask},
                                             {"RIP_DOMAIN", S::production},
                                             {"build-1009", S::baseline},
                                             {"legacy_same_grid_distance_mask", S::baseline},
                                             {"", S::baseline},
                                             {"   ", S::baseline},
                                             {"same.grid", S::legacy_same_grid_distance_mask}};
  for (const auto& [token, expected] : cases)
    EXPECT_EQ(parse_color_choke_strategy(token, S::baseline), expected) << token;
  ScopedEnv env("DTF_WHITE_CHOKE_STRATEGY", "baseline");
  EXPECT_EQ(resolve_color_choke_strategy_for_runtime(false), S::production);
  EXPECT_EQ(resolve_color_choke_strategy_for_runtime(true), S::baseline);
  EXPECT_EQ(resolve_color_choke_strategy_from_env(S::production), S::baseline);
  EXPECT_STREQ(color_choke_strategy_name(S::legacy_same_grid_distance_mask), "legacy_same_grid_distance_mask");
}

TEST(ColorChoke, SinglePixelGrowsByStrategyAndRadius) {
  struct Case {
    ColorChokeStrategy strategy;
    float amount;  // at 300 dpi
    std::size_t filled;
  };
  const Case cases[] = {{ColorChokeStrategy::baseline, 1.0f, 9},
                        {ColorChokeStrategy::legacy_same_grid_distance_mask, 1.0f, 9},
                        {ColorChokeStrategy::legacy_same_grid_distance_mask, 0.5f, 5},
                        {ColorChokeStrategy::baseline, 0.5f, 9},
                        {ColorChokeStrategy::production, 1.0f, 1}};
  for (const Case& c : cases) {
    StripBuffer s = cmykw_strip(7, 7);
    s.planes[1][3 * 7 + 3] = 200;
    std::vector<std::uint8_t> before, after;
    apply_color_choke_outward_with_strategy(s, 300, c.amount, c.strategy, &before, &after);
    EXPECT_EQ(filled(s, 1).size(), c.filled) << color_choke_strategy_name(c.strategy) << " " << c.amount;
    EXPECT_EQ(std::count(before.begin(), before.end(), 255), 1);
    EXPECT_EQ(static_cast<std::size_t>(std::count(after.begin(), after.end(), 255)), c.filled);
    for (std::size_t i : filled(s, 1)) EXPECT_EQ(s.planes[1][i], 200);
  }
}

TEST(ColorChoke, EqualDistanceTiesGoToTheSmallerIndexAndMasksBlock) {
  for (auto strategy : {ColorChokeStrategy::baseline, ColorChokeStrategy::legacy_same_grid_distance_mask}) {
    StripBuffer s = cmykw_strip(5, 1);
    s.planes[0][0] = 10;
    s.planes[0][4] = 90;
    apply_color_choke_outward_with_strategy(s, 300, 2.0f, strategy, nullptr, nullptr);
    EXPECT_EQ(s.planes[0][2], 10) << color_choke_strategy_name(strategy);
    EXPECT_EQ(s.planes[0][1], 10);
    EXPECT_EQ(s.planes[0][3], 90);

    StripBuffer m = cmykw_strip(5, 1);
    m.planes[0][0] = 50;
    m.explicit_white[1] = 255;
    apply_color_choke_outward_with_strategy(m, 300, 3.0f, strategy, nullptr, nullptr);
    EXPECT_EQ(filled(m, 0), std::vector<std::size_t>{0}) << "a masked pixel blocks the growth";
  }
}

TEST(ColorChoke, ThresholdAndProductionOccupancy) {
  StripBuffer s = cmykw_strip(3, 1);
  s.planes[2][0] = 2;
  s.planes[2][2] = 3;
  std::vector<std::uint8_t> occupancy;
  apply_color_choke_outward_with_strategy(s, 300, 1.0f, ColorChokeStrategy::production, &occupancy, nullptr);
  EXPECT_EQ(occupancy, (std::vector<std::uint8_t>{0, 0, 255}));

  StripBuffer white_only;
  white_only.width = 4;
  white_only.height = 2;
  white_only.assignments = {OutputChannelAssignment::W, OutputChannelAssignment::Off};
  white_only.plane_count = 2;
  white_only.allocate();
  std::vector<std::uint8_t> a{1}, b{1};
  apply_color_choke_outward_with_strategy(white_only, 300, 1.0f, ColorChokeStrategy::production, &a, nullptr);
  EXPECT_EQ(a, std::vector<std::uint8_t>(8, 0));
  apply_color_choke_outward_with_strategy(white_only, 300, 1.0f, ColorChokeStrategy::baseline, &b, nullptr);
  EXPECT_EQ(b, std::vector<std::uint8_t>{1}) << "baseline writes nothing without colour planes";
}

}  // namespace
}  // namespace dtf
