#include "rip/engine/rip_engine.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "rip/engine/screening_kernels.h"
#include "testing/rip/rip_test_support.h"

namespace dtf {
namespace {

using testing::TestMasks;

TEST(RipEngineConfig, DefaultCurvesAndIdentityForExtraChannels) {
  TestMasks masks;
  testing::LogCapture log;
  const RipEngine engine(masks.config(5, 300, 600, 600), RipEngine::Stage::screened);
  const auto& luts = engine.config().linear_lut;
  ASSERT_EQ(luts.size(), 5u);
  EXPECT_FLOAT_EQ(luts[3][255], 150.0f);
  EXPECT_FLOAT_EQ(luts[0][255], 220.0f);
  EXPECT_FLOAT_EQ(luts[2][128], 190.0f * std::pow(128.0f / 255.0f, 1.4f));
  EXPECT_EQ(luts[4], testing::identity_curve());
  EXPECT_FALSE(log.has("linear_lut"));
}

TEST(RipEngineConfig, WrongSizedCurveIsReplacedWithWarning) {
  TestMasks masks;
  RipConfig c = masks.config(4, 300, 600, 600);
  c.linear_lut.assign(4, testing::identity_curve());
  c.linear_lut[2].resize(255);
  testing::LogCapture log;
  const RipEngine engine(c, RipEngine::Stage::screened);
  EXPECT_TRUE(log.has("RipEngine: linear_lut channel 2 has 255 values; replacing with identity 256-entry LUT"));
  EXPECT_EQ(engine.config().linear_lut[2], testing::identity_curve());
}

TEST(RipEngineConfig, CurveValuesAreClampedOnlyWhenScreened) {
  TestMasks masks;
  RipConfig c = masks.config(1, 300, 300, 300);
  c.linear_lut = {testing::identity_curve()};
  c.linear_lut[0][1] = std::numeric_limits<float>::quiet_NaN();
  c.linear_lut[0][2] = -3.0f;
  c.linear_lut[0][3] = 300.0f;
  c.linear_lut[0][4] = -0.0f;
  c.linear_lut[0][5] = std::numeric_limits<float>::infinity();
  const RipEngine engine(c, RipEngine::Stage::screened);
  const auto& lut = engine.config().linear_lut[0];
  EXPECT_EQ(lut[1], 0.0f);
  EXPECT_EQ(lut[2], 0.0f);
  EXPECT_EQ(lut[3], 255.0f);
  EXPECT_TRUE(std::signbit(lut[4]));
  EXPECT_EQ(lut[5], 0.0f);
  c.channel_inks = {OutputChannelAssignment::C};
  try {
    RipEngine continuous(c, RipEngine::Stage::continuous);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Continuous ink preparation requires finite 256-entry LUTs in the range 0..255.");
  }
}

TEST(RipEngineConfig, MaskCountFollowsChannelCount) {
  TestMasks masks;
  struct Case {
    std::uint32_t requested;
    std::int32_t channels;
    std::uint32_t loaded;
  };
  for (const Case c : {Case{6, 5, 6}, Case{6, 7, 9}, Case{6, 11, 12}, Case{6, 13, 13}, Case{20, 4, 20}, Case{1, 1, 6}}) {
    RipConfig config = masks.config(c.channels, 300, 600, 600);
    config.mask_params.n_masks = c.requested;
    const RipEngine engine(config, RipEngine::Stage::screened);
    EXPECT_EQ(engine.masks().n_masks, c.loaded) << c.channels;
    EXPECT_TRUE(engine.masks().loaded);
  }
}

TEST(RipEngineConfig, ConstructionRejectsBadConfigurationsInOrder) {
  TestMasks masks;
  struct Case {
    std::uint32_t src, x, y;
    std::int32_t channels;
    const char* message;
  };
  for (const Case c : {Case{0, 600, 600, 0, "RipEngine: src_dpi/x_dpi/y_dpi must be > 0"},
                       Case{300, 600, 0, 4, "RipEngine: src_dpi/x_dpi/y_dpi must be > 0"},
                       Case{300, 600, 600, 0, "RipEngine: n_channels must be > 0"},
                       Case{300, 600, 600, -2, "RipEngine: n_channels must be > 0"}}) {
    try {
      RipEngine engine(masks.config(c.channels, c.src, c.x, c.y), RipEngine::Stage::screened);
      ADD_FAILURE() << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // Without a mask file a screened engine does not exist.
  RipConfig missing = masks.config(4, 300, 600, 600);
  missing.mask_params.tile_w = 32;
  EXPECT_THROW(RipEngine(missing, RipEngine::Stage::screened), std::runtime_error);
}

TEST(RipEngineConfig, ContinuousStageValidation) {
  auto base = [] {
    RipConfig c;
    c.src_dpi = c.x_dpi = c.y_dpi = 600;
    c.n_channels = 4;
    c.linear_lut.assign(4, testing::identity_curve());
    c.channel_inks = {OutputChannelAssignment::C, OutputChannelAssignment::M, OutputChannelAssignment::Y,
                      OutputChannelAssignment::K};
    c.mask_dir = "/nonexistent";  // the continuous stage loads no masks
    return c;
  };
  EXPECT_NO_THROW(RipEngine(base(), RipEngine::Stage::continuous));
  struct Case {
    void (*edit)(RipConfig&);
    const char* message;
  };
  const Case cases[] = {
      {[](RipConfig& c) { c.y_dpi = 1200; }, "Continuous ink preparation requires the compositor grid resolution."},
      {[](RipConfig& c) { c.linear_lut.push_back(testing::identity_curve()); },
       "Continuous ink preparation requires an explicit LUT and ink assignment for every channel."},
      {[](RipConfig& c) { c.channel_inks.pop_back(); },
       "Continuous ink preparation requires an explicit LUT and ink assignment for every channel."},
      {[](RipConfig& c) { c.choke_amount_px_300 = -1.0f; }, "Continuous ink preparation has an invalid choke amount."},
      {[](RipConfig& c) { c.choke_amount_px_300 = std::numeric_limits<float>::infinity(); },
       "Continuous ink preparation has an invalid choke amount."},
  };
  for (const Case& c : cases) {
    RipConfig config = base();
    c.edit(config);
    try {
      RipEngine engine(config, RipEngine::Stage::continuous);
      ADD_FAILURE() << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(RipEngineConfig, WhiteChannelRule) {
  TestMasks masks;
  struct Case {
    std::int32_t channels;
    std::vector<OutputChannelAssignment> inks;
    std::int32_t channel;
    bool white;
  };
  using A = OutputChannelAssignment;
  const std::vector<A> cmykw = {A::C, A::M, A::Y, A::K, A::W};
  const Case cases[] = {
      {5, {}, 4, true},        {4, {}, 3, false},      {6, {}, 5, true},   {6, {}, 7, false},
      {5, {}, -1, false},      {6, cmykw, 4, true},    {6, cmykw, 5, false}, {6, {A::W, A::C}, 0, true},
      {6, {A::W, A::C}, 4, false},
  };
  for (const Case& c : cases) {
    RipConfig config = masks.config(c.channels, 300, 600, 600);
    config.channel_inks = c.inks;
    const RipEngine engine(config, RipEngine::Stage::screened);
    EXPECT_EQ(engine.is_white_channel_index(c.channel), c.white) << c.channels << " ch " << c.channel;
  }
}

TEST(RipEngineConfig, WhitePalettesOnlyForHardWhite) {
  TestMasks masks;
  RipConfig c = masks.config(5, 300, 600, 600);
  c.linear_lut.assign(5, testing::identity_curve());
  {
    const RipEngine smooth(c, RipEngine::Stage::screened);
    EXPECT_TRUE(smooth.white_palette(4).densities.empty());
  }
  c.white_resampling = ResamplingMode::Hard;
  c.linear_lut[4] = std::vector<float>(256, 0.0f);
  c.linear_lut[4][200] = 127.5f;
  c.linear_lut[4][201] = 85.0f;
  const RipEngine hard(c, RipEngine::Stage::screened);
  EXPECT_TRUE(hard.white_palette(3).densities.empty());
  const auto& p = hard.white_palette(4);
  ASSERT_EQ(p.densities, (std::vector<float>{0.0f, 85.0f, 127.5f}));
  EXPECT_EQ(p.density_index[0], 0);
  EXPECT_EQ(p.density_index[200], 2);
  EXPECT_EQ(p.density_index[201], 1);
  for (int m = 0; m < 256; ++m) {
    EXPECT_EQ(p.drop_tables[0][m], 0);
    EXPECT_EQ(p.drop_tables[1][m], 1);
    EXPECT_EQ(p.drop_tables[2][m], m <= 127 ? 2 : 1) << m;
  }
}

TEST(RipEngineConfig, AllZeroWhiteCurveHasOneDensity) {
  TestMasks masks;
  RipConfig c = masks.config(5, 300, 600, 600);
  c.white_resampling = ResamplingMode::Hard;
  c.linear_lut.assign(5, std::vector<float>(256, 0.0f));
  const RipEngine engine(c, RipEngine::Stage::screened);
  const auto& p = engine.white_palette(4);
  ASSERT_EQ(p.densities.size(), 1u);
  for (int m = 0; m < 256; ++m) EXPECT_EQ(p.drop_tables[0][m], 0);
}

TEST(RipEngineConfig, AlgorithmNamesAndQ8Tables) {
  EXPECT_STREQ(rip_white_choke_algorithm_name(RipWhiteChokeAlgorithm::hybrid), "hybrid");
  EXPECT_STREQ(rip_white_choke_algorithm_name(RipWhiteChokeAlgorithm::adaptive), "adaptive");
  EXPECT_STREQ(rip_white_choke_algorithm_name(static_cast<RipWhiteChokeAlgorithm>(7)), "production");
  struct Case {
    std::uint32_t v;
    std::uint8_t base;
    std::uint16_t limit;
  };
  for (const Case c : {Case{0, 0, 256}, Case{1, 0, 0}, Case{21759, 0, 254}, Case{21760, 1, 256}, Case{65279, 2, 254},
                       Case{65280, 3, 256}}) {
    EXPECT_EQ(kFractionalThresholdQ8Lut[c.v], c.base) << c.v;
    EXPECT_EQ(kFractionalThresholdQ8Limit[c.v], c.limit) << c.v;
  }
  // The integer rule is the exact form of "the fraction of V / 21760
  // exceeds m / 255"; the float rule is its single-precision form and may
  // round differently where the two are equal.
  for (std::uint32_t v = 0; v <= 65280; ++v) {
    for (std::uint32_t m = 0; m < 256; ++m) {
      const std::uint32_t exact = std::min<std::uint32_t>(3, v / 21760 + ((v % 21760) * 255 > m * 21760 ? 1 : 0));
      if (detail::drop_level_q8(v, static_cast<std::uint8_t>(m)) != exact) FAIL() << v << " " << m;
    }
  }
}

TEST(RipEngineConfig, DropLevelRule) {
  struct Case {
    float d;
    std::uint8_t m;
    std::uint8_t level;
  };
  for (const Case c : {Case{0, 0, 0}, Case{255, 255, 3}, Case{255, 0, 3}, Case{85, 0, 1}, Case{85, 255, 1},
                       Case{170, 0, 2}, Case{42.5f, 127, 1}, Case{42.5f, 128, 0}, Case{85.5f, 0, 2},
                       Case{10, 0, 1}, Case{100, 0, 2}, Case{254, 255, 2}}) {
    EXPECT_EQ(detail::drop_level_float(c.d, c.m), c.level) << c.d << " " << int{c.m};
    const auto v = static_cast<std::uint32_t>(c.d * 256.0f);
    if (static_cast<float>(v) == c.d * 256.0f) {
      EXPECT_EQ(detail::drop_level_q8(v, c.m), c.level) << v;
    }
  }
  EXPECT_EQ(detail::drop_level_q8(1, 0), 1);
  EXPECT_EQ(detail::drop_level_q8(1, 1), 0);
  EXPECT_EQ(detail::drop_level_q8(70000, 255), 3);
  // The (base, below) form the row kernels use is the same rule.
  for (float d = 0.0f; d <= 255.0f; d += 0.37f) {
    const auto pair = detail::threshold_pair_float(d);
    for (int m = 0; m < 256; ++m) {
      ASSERT_EQ(pair.base + (m < pair.below ? 1 : 0), detail::drop_level_float(d, static_cast<std::uint8_t>(m))) << d;
    }
  }
}

}  // namespace
}  // namespace dtf
