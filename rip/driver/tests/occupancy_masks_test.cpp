#include <gtest/gtest.h>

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

TEST(LightProtectionMask, MissingBlackPlaneGivesZeros) {
  EXPECT_EQ(compute_adaptive_white_light_protection_mask_from_channels(pixel({0, 0, 0, 0}), {A::C, A::M, A::Y, A::W},
                                                                      1, 1, 0.0f, nullptr),
            std::vector<std::uint8_t>{0});
}

}  // namespace
}  // namespace dtf
