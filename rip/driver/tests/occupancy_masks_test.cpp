#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "rip/driver/occupancy_masks.h"

namespace dtf {
namespace {

using A = OutputChannelAssignment;

// One pixel per plane with the given levels.
InkPlanes pixel(std::initializer_list<std::uint8_t> levels) {
  InkPlanes planes;
  for (const std::uint8_t v : levels) planes.push_back({v});
  return planes;
}

TEST(ColorOccupancyMask, MaximumOverColourPlanesOnly) {
  EXPECT_EQ(compute_color_occupancy_mask_from_channels(pixel({10, 200, 0, 5}), {}, 1, 1),
            std::vector<std::uint8_t>{200});
  // W does not count, with or without assignments (index 4 without them).
  EXPECT_EQ(compute_color_occupancy_mask_from_channels(pixel({10, 20, 0, 250}), {A::C, A::M, A::Y, A::W}, 1, 1),
            std::vector<std::uint8_t>{20});
  EXPECT_EQ(compute_color_occupancy_mask_from_channels(pixel({1, 2, 3, 4, 250}), {}, 1, 1),
            std::vector<std::uint8_t>{4});
  // A spot plane counts; Off and short planes do not.
  EXPECT_EQ(compute_color_occupancy_mask_from_channels(pixel({1, 90, 99}), {A::C, A::Spot1, A::Off}, 1, 1),
            std::vector<std::uint8_t>{90});
  InkPlanes shortened = pixel({1, 2});
  shortened[1].clear();
  EXPECT_EQ(compute_color_occupancy_mask_from_channels(shortened, {}, 1, 1), std::vector<std::uint8_t>{1});
  EXPECT_TRUE(compute_color_occupancy_mask_from_channels(pixel({1}), {}, 0, 5).empty());
}

TEST(ChannelLookup, ByAssignmentOrFallbackIndexWithMinimumSize) {
  const InkPlanes planes = pixel({1, 2, 3, 4, 5});
  EXPECT_EQ(channel_ptr_for_assignment(planes, {A::C, A::W, A::M}, A::W, 4, 1), &planes[1]);
  EXPECT_EQ(channel_ptr_for_assignment(planes, {A::C, A::M}, A::W, 4, 1), nullptr);
  EXPECT_EQ(channel_ptr_for_assignment(planes, {}, A::W, 4, 1), &planes[4]);
  EXPECT_EQ(channel_ptr_for_assignment(planes, {}, A::W, -1, 1), nullptr);
  EXPECT_EQ(channel_ptr_for_assignment(planes, {}, A::W, 4, 2), nullptr);
}

TEST(LightProtectionMask, LightnessAgainstThreshold) {
  const auto mask = [](InkPlanes planes, float threshold, const std::uint8_t* coverage = nullptr) {
    return compute_adaptive_white_light_protection_mask_from_channels(planes, {}, 1, 1, threshold, coverage)[0];
  };
  EXPECT_EQ(mask(pixel({0, 0, 0, 0}), 100.0f), 255);  // paper white is L 100
  EXPECT_EQ(mask(pixel({0, 0, 0, 0}), 250.0f), 255);  // the threshold is clamped to 100
  EXPECT_EQ(mask(pixel({0, 0, 0, 255}), 0.0f), 255);  // full black is L 0
  EXPECT_EQ(mask(pixel({0, 0, 0, 255}), 0.5f), 0);
  EXPECT_EQ(mask(pixel({0, 40, 0, 0}), 85.0f), 255);
  EXPECT_EQ(mask(pixel({0, 140, 0, 0}), 85.0f), 0);

  const std::uint8_t none = 0;
  EXPECT_EQ(mask(pixel({0, 0, 0, 0}), 0.0f, &none), 255);
  EXPECT_EQ(mask(pixel({0, 0, 0, 0}), 1.0f, &none), 0);
  // Coverage 128 turns m = 64 (L 92.6) into 128 (L 84) before the lightness.
  const std::uint8_t half = 128;
  EXPECT_EQ(mask(pixel({0, 64, 0, 0}), 85.0f), 255);
  EXPECT_EQ(mask(pixel({0, 128, 0, 0}), 85.0f), 0);
  EXPECT_EQ(mask(pixel({0, 64, 0, 0}), 85.0f, &half), 0);
}

// The lightness of one pixel as the mask defines it, written out in full.
bool reference_light(unsigned c, unsigned m, unsigned y, unsigned k, unsigned a, float threshold) {
  float lightness = 0.0f;
  if (a != 0) {
    const auto unpremultiply = [a](unsigned v) { return std::min(255u, (v * 255u + a / 2u) / a); };
    c = unpremultiply(c);
    m = unpremultiply(m);
    y = unpremultiply(y);
    k = unpremultiply(k);
    constexpr float u = 0.003921569f;
    const float kk = 1.0f - static_cast<float>(k) * u;
    const float r = (1.0f - static_cast<float>(c) * u) * kk;
    const float g = (1.0f - static_cast<float>(m) * u) * kk;
    const float b = (1.0f - static_cast<float>(y) * u) * kk;
    const float luminance = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const float f = luminance > 0.008856f ? std::cbrt(luminance) : 7.787f * luminance + 0.13793103f;
    lightness = std::clamp(116.0f * f - 16.0f, 0.0f, 100.0f);
  }
  return std::clamp(threshold, 0.0f, 100.0f) <= lightness;
}

// Every pixel of a large random sheet, and every grey, against the full
// formula at thresholds around its bends, on one thread and on several:
// the short cuts of the mask never change a pixel.
TEST(LightProtectionMask, EveryPixelMatchesTheFullFormulaOnAnyThreadCount) {
  constexpr std::uint32_t width = 512;
  constexpr std::uint32_t height = 600;
  InkPlanes planes(4, std::vector<std::uint8_t>(std::size_t{width} * height));
  std::vector<std::uint8_t> coverage(planes[0].size());
  std::mt19937 rng(37);
  for (std::size_t p = 0; p < coverage.size(); ++p) {
    for (auto& plane : planes) plane[p] = static_cast<std::uint8_t>(rng() >> (p % 3 == 0 ? 26 : 24));
    coverage[p] = static_cast<std::uint8_t>(p % 5 == 0 ? 255 : rng());
  }
  for (std::uint32_t v = 0; v < 256; ++v) {  // the greys, uncovered and covered
    for (auto& plane : planes) plane[v] = plane[256 + v] = static_cast<std::uint8_t>(v);
    coverage[v] = 255;
  }
  for (const float threshold : {0.0f, 5.0f, 8.9f, 9.1f, 50.0f, 84.99f, 85.0f, 99.9f, 100.0f}) {
    for (const bool covered : {false, true}) {
      const std::uint8_t* cov = covered ? coverage.data() : nullptr;
      const std::vector<std::uint8_t> one =
          compute_adaptive_white_light_protection_mask_from_channels(planes, {}, width, height, threshold, cov, 1);
      const std::vector<std::uint8_t> many =
          compute_adaptive_white_light_protection_mask_from_channels(planes, {}, width, height, threshold, cov, 7);
      ASSERT_EQ(one, many) << threshold;
      std::size_t wrong = 0;
      for (std::size_t p = 0; p < one.size(); ++p) {
        const bool light = reference_light(planes[0][p], planes[1][p], planes[2][p], planes[3][p],
                                           covered ? coverage[p] : 255u, threshold);
        wrong += (one[p] == 255) != light;
      }
      EXPECT_EQ(wrong, 0u) << "threshold " << threshold << (covered ? " with coverage" : "");
    }
  }
}

TEST(LightProtectionMask, MissingBlackPlaneGivesZeros) {
  EXPECT_EQ(compute_adaptive_white_light_protection_mask_from_channels(pixel({0, 0, 0, 0}), {A::C, A::M, A::Y, A::W},
                                                                      1, 1, 0.0f, nullptr),
            std::vector<std::uint8_t>{0});
}

}  // namespace
}  // namespace dtf
