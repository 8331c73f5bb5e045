#include "rip/compositor/resampling.h"

#include <gtest/gtest.h>

namespace dtf {
namespace {

TEST(Resampling, AxisSamples) {
  for (std::uint32_t i = 0; i < 5; ++i) {
    const AxisSample a = axis_sample(i, 5, 1);
    EXPECT_EQ(a.x0, 0u);
    EXPECT_EQ(a.x1, 0u);
    EXPECT_EQ(a.f, 0.0f);
  }
  const AxisSample expected[] = {{0, 1, 0.0f}, {0, 1, 0.25f}, {0, 1, 0.75f}, {1, 1, 0.0f}};
  const auto table = axis_sample_table(4, 2);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(table[i].x0, expected[i].x0) << i;
    EXPECT_EQ(table[i].x1, expected[i].x1) << i;
    EXPECT_FLOAT_EQ(table[i].f, expected[i].f) << i;
  }
}

TEST(Resampling, BoxRangesAreNeverEmpty) {
  auto ranges = [](std::uint32_t dst, std::uint32_t src) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const auto& r : axis_box_table(dst, src)) out.emplace_back(r.lo, r.hi);
    return out;
  };
  using V = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  EXPECT_EQ(ranges(4, 10), (V{{0, 3}, {2, 5}, {5, 8}, {7, 10}}));
  EXPECT_EQ(ranges(5, 3), (V{{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}}));
  EXPECT_EQ(ranges(2, 1), (V{{0, 1}, {0, 1}}));
  EXPECT_EQ(ranges(2, 0), (V{{0, 0}, {0, 0}}));
}

TEST(Resampling, FixedPointWeights) {
  EXPECT_EQ(q16_weight(0.5f), 32768u);
  EXPECT_EQ(q16_weight(-1.0f), 0u);
  EXPECT_EQ(q16_weight(1.5f), 65536u);
  const BilinearWeights w = bilinear_weights(0.25f, 0.75f);
  EXPECT_EQ(w.w00 + w.w01 + w.w10 + w.w11, std::uint64_t{1} << 32);
  EXPECT_EQ(bilinear_byte(w, 255, 255, 255, 255), 255);
  EXPECT_EQ(bilinear_byte(bilinear_weights(0.5f, 0.0f), 0, 255, 0, 0), 128);
}

TEST(Resampling, LinearLightTable) {
  EXPECT_EQ(srgb_to_linear_q16_lut[0], 0u);
  EXPECT_EQ(srgb_to_linear_q16_lut[1], 20u);
  EXPECT_EQ(srgb_to_linear_q16_lut[255], 65536u);
  EXPECT_EQ(linear_q16_to_srgb8(srgb_to_linear_q16_lut[128]), 128);
  for (std::uint64_t v = 1; v <= 9; ++v) EXPECT_EQ(linear_q16_to_srgb8(v), 0) << v;
  for (std::uint64_t v = 10; v <= 29; ++v) EXPECT_EQ(linear_q16_to_srgb8(v), 1) << v;
  EXPECT_EQ(linear_q16_to_srgb8(70000), 255);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(linear_q16_to_srgb8(srgb_to_linear_q16_lut[static_cast<std::size_t>(i)]), i);
}

}  // namespace
}  // namespace dtf
