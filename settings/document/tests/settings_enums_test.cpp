#include "settings/document/settings_enums.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "settings/job/output_channels.h"
#include "settings/print_modes/print_mode_catalogue.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using dtf::testing::LogCapture;

TEST(SettingsTokens, NormaliseDropsSeparatorsAndLowersAsciiOnly) {
  EXPECT_EQ(normalize_text_token(" Hybrid-White_Choke.\t\x01"), "hybridwhitechoke");
  EXPECT_EQ(normalize_text_token("WellPrint / Lancelot M1630"), "wellprint/lancelotm1630");
  EXPECT_EQ(normalize_text_token("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");  // non-ASCII bytes stay
  EXPECT_EQ(normalize_text_token(" -._"), "");
}

TEST(SettingsTokens, WhiteChokeAlgorithmLenientReading) {
  const struct {
    const char* text;
    WhiteChokeAlgorithm expected;
  } cases[] = {
      {"Hybrid-White-Choke", WhiteChokeAlgorithm::Hybrid},
      {"legacy_same_grid_distance_mask", WhiteChokeAlgorithm::LegacySameGridDistanceMask},
      {"Dist.Mask", WhiteChokeAlgorithm::LegacySameGridDistanceMask},
      {"RIP_domain", WhiteChokeAlgorithm::Production},
      {"BASELINE", WhiteChokeAlgorithm::Baseline},
      {"adaptive white", WhiteChokeAlgorithm::Adaptive},
      {"default", WhiteChokeAlgorithm::Production},
  };
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_EQ(white_choke_algorithm_from_string(c.text), c.expected) << c.text;
    EXPECT_TRUE(log.lines().empty()) << c.text;
  }
  LogCapture log;
  EXPECT_EQ(white_choke_algorithm_from_string("adaptive2"), WhiteChokeAlgorithm::Baseline);
  EXPECT_EQ(log.single_message(), "JobSettings: unknown white_choke_algorithm token 'adaptive2'; using baseline.");
}

TEST(SettingsTokens, EveryCanonicalTokenReadsBack) {
  for (int v = 0; v <= 4; ++v) {
    const auto a = static_cast<WhiteChokeAlgorithm>(v);
    EXPECT_EQ(white_choke_algorithm_from_string(white_choke_algorithm_to_string(a)), a);
  }
  for (const auto m : {ResamplingMode::Smooth, ResamplingMode::Hard}) {
    EXPECT_EQ(resampling_mode_from_string(resampling_mode_to_string(m), ResamplingMode::Smooth), m);
  }
  for (int v = 0; v <= 3; ++v) {
    const auto m = static_cast<WhiteGenerationMode>(v);
    EXPECT_EQ(white_generation_mode_from_string(white_generation_mode_to_string(m), WhiteGenerationMode::None), m);
  }
  for (int v = 0; v <= 2; ++v) {
    const auto m = static_cast<SheetPlacementMode>(v);
    EXPECT_EQ(sheet_placement_mode_from_string(sheet_placement_mode_to_string(m)), m);
  }
  for (const auto p : {ScreeningPhasePolicy::SheetLockedLegacy, ScreeningPhasePolicy::PrintLocked}) {
    EXPECT_EQ(screening_phase_policy_from_string(screening_phase_policy_to_string(p)), p);
  }
}

TEST(SettingsTokens, OutOfRangeValuesWriteTheDocumentedToken) {
  EXPECT_STREQ(white_choke_algorithm_to_string(static_cast<WhiteChokeAlgorithm>(9)), "production");
  EXPECT_STREQ(resampling_mode_to_string(static_cast<ResamplingMode>(7)), "smooth");
  EXPECT_STREQ(white_generation_mode_to_string(static_cast<WhiteGenerationMode>(-1)), "Auto");
  EXPECT_STREQ(sheet_placement_mode_to_string(static_cast<SheetPlacementMode>(5)), "AlignCenter");
  EXPECT_STREQ(screening_phase_policy_to_string(static_cast<ScreeningPhasePolicy>(7)), "SheetLockedLegacy");
}

TEST(SettingsTokens, FallbacksAndWarnings) {
  {
    LogCapture log;
    EXPECT_EQ(resampling_mode_from_string("cubic", ResamplingMode::Hard), ResamplingMode::Hard);
    EXPECT_EQ(log.single_message(), "JobSettings: unknown resampling_mode token 'cubic'; using hard.");
  }
  EXPECT_EQ(resampling_mode_from_string("Nearest Neighbour", ResamplingMode::Smooth), ResamplingMode::Hard);
  {
    LogCapture log;
    EXPECT_EQ(white_generation_mode_from_string("auto", WhiteGenerationMode::SpotOnly), WhiteGenerationMode::SpotOnly);
    EXPECT_TRUE(log.lines().empty());  // exact matching, silent fallback
  }
  EXPECT_EQ(white_generation_mode_from_string("SolidUnderbase", WhiteGenerationMode::None), WhiteGenerationMode::Auto);
  EXPECT_EQ(sheet_placement_mode_from_string("Centre"), SheetPlacementMode::AlignCenter);
  EXPECT_EQ(sheet_placement_mode_from_string("right"), SheetPlacementMode::AlignRight);
  {
    LogCapture log;
    EXPECT_EQ(sheet_placement_mode_from_string(""), SheetPlacementMode::AlignCenter);
    EXPECT_EQ(log.single_message(), "JobSettings: unknown sheet_placement_mode token ''; using AlignCenter.");
  }
  EXPECT_EQ(screening_phase_policy_from_string("per-print deterministic phase"), ScreeningPhasePolicy::PrintLocked);
  {
    LogCapture log;
    EXPECT_EQ(screening_phase_policy_from_string("Locked"), ScreeningPhasePolicy::SheetLockedLegacy);
    EXPECT_EQ(log.single_message(), "JobSettings: unknown screening_phase_policy token 'Locked'; using SheetLockedLegacy.");
  }
}

TEST(SettingsTokens, WhiteGenerationModeForSettings) {
  const struct {
    const char* text;
    bool accepted;
    WhiteGenerationMode mode;
    bool legacy_ink_budget;
  } cases[] = {
      {"InkBudget", true, WhiteGenerationMode::Auto, true},
      {"auto", false, WhiteGenerationMode::Auto, false},
      {"SpotOnly", true, WhiteGenerationMode::SpotOnly, false},
      {"SourceCoverage", true, WhiteGenerationMode::Auto, false},
      {"None", true, WhiteGenerationMode::None, false},
      {"", false, WhiteGenerationMode::Auto, false},
  };
  for (const auto& c : cases) {
    WhiteGenerationMode mode = WhiteGenerationMode::Alpha;
    bool legacy = !c.legacy_ink_budget;
    EXPECT_EQ(parse_white_generation_mode_for_settings(c.text, mode, legacy), c.accepted) << c.text;
    EXPECT_EQ(mode, c.mode) << c.text;
    EXPECT_EQ(legacy, c.legacy_ink_budget) << c.text;
  }
  EXPECT_TRUE(white_generation_mode_allows_adjustments(WhiteGenerationMode::Alpha));
  EXPECT_FALSE(white_generation_mode_allows_adjustments(WhiteGenerationMode::SpotOnly));
}

TEST(SettingsTokens, UnacceptedTextLeavesTheOutputValue) {
  WhiteChokeAlgorithm algorithm = WhiteChokeAlgorithm::Adaptive;
  EXPECT_FALSE(try_parse_white_choke_algorithm_token("nope", algorithm));
  EXPECT_EQ(algorithm, WhiteChokeAlgorithm::Adaptive);
}

TEST(WhiteChokeHelpers, LevelsAmountsAndClamps) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float amount;
    bool enabled;
    int level;
  } levels[] = {{0.2f, true, 0}, {0.25f, true, 1}, {1.0f, true, 2}, {1.25f, true, 3}, {2.4f, true, 5},
                {2.25f, true, 5}, {3.0f, true, 5}, {inf, true, 5},   {nan, true, 0},   {-1.0f, true, 0},
                {1.0f, false, 0}};
  for (const auto& c : levels) {
    EXPECT_EQ(white_choke_level_from_amount(c.amount, c.enabled), c.level) << c.amount << " " << c.enabled;
  }
  EXPECT_FLOAT_EQ(white_choke_amount_from_level(9), 2.5f);
  EXPECT_FLOAT_EQ(white_choke_amount_from_level(-1), 0.0f);
  EXPECT_FLOAT_EQ(white_choke_amount_from_level(3), 1.5f);
  EXPECT_EQ(clamp_white_choke_level(-4), 0);
  EXPECT_FLOAT_EQ(clamp_white_choke_amount(-0.5f), 0.0f);
  EXPECT_FLOAT_EQ(clamp_white_choke_amount(7.0f), 2.5f);
  EXPECT_TRUE(std::isnan(clamp_white_choke_amount(nan)));
  EXPECT_EQ(clamp_white_choke_adaptive_min_width_dots(0), 1);
  EXPECT_EQ(clamp_white_choke_adaptive_min_width_dots(40), 16);
  EXPECT_EQ(clamp_white_choke_adaptive_min_width_dots(7), 7);
  EXPECT_FLOAT_EQ(clamp_white_choke_adaptive_lightness_threshold(inf), 85.0f);
  EXPECT_FLOAT_EQ(clamp_white_choke_adaptive_lightness_threshold(nan), 85.0f);
  EXPECT_FLOAT_EQ(clamp_white_choke_adaptive_lightness_threshold(120.0f), 100.0f);
  EXPECT_FLOAT_EQ(clamp_white_choke_adaptive_lightness_threshold(-3.0f), 0.0f);
}

TEST(SettingsComparisons, IsNearAndIccEquals) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(is_near(1.0f, 1.5f, 0.5f));
  EXPECT_FALSE(is_near(1.0f, 1.6f, 0.5f));
  EXPECT_FALSE(is_near(nan, nan, 1.0f));
  EXPECT_FALSE(is_near(1.0f, 1.0f, nan));

  IccSettings a;
  a.output_profile_extra_channel_map = {"Orange", "Green"};
  IccSettings b = a;
  EXPECT_TRUE(icc_equals(a, b));
  b.output_profile_extra_channel_map = {"Green", "Orange"};
  EXPECT_FALSE(icc_equals(a, b));
  b = a;
  b.preserved_extension_fields = "{\"x\":1}";
  EXPECT_FALSE(icc_equals(a, b));
  b = a;
  b.output_profile = "/p/../p";
  a.output_profile = "/p";
  EXPECT_FALSE(icc_equals(a, b));  // paths compared as bytes
}

}  // namespace
}  // namespace dtf

namespace dtf {
namespace {

// Hand-edited files can hold any bytes: every reader must stay total and
// answer one of its own values.
TEST(SettingsTokens, RobustnessRandomBytes) {
  dtf::testing::LogCapture log;  // keeps the warnings off the console
  std::uint32_t state = 0x2545F491u;
  const auto next = [&state] {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;  // xorshift32
    return state;
  };
  for (int i = 0; i < 3000; ++i) {
    std::string text(next() % 24, '\0');
    for (char& c : text) c = static_cast<char>(next() & 0xFF);
    EXPECT_LE(static_cast<int>(white_choke_algorithm_from_string(text)), 4);
    EXPECT_LE(static_cast<int>(resampling_mode_from_string(text, ResamplingMode::Smooth)), 1);
    EXPECT_LE(static_cast<int>(sheet_placement_mode_from_string(text)), 2);
    EXPECT_LE(static_cast<int>(screening_phase_policy_from_string(text)), 1);
    EXPECT_LE(static_cast<int>(print_head_from_string(text)), 2);
    EXPECT_LE(static_cast<int>(device_board_from_string(text)), 3);
    EXPECT_LE(static_cast<int>(output_channel_assignment_from_string(text)), 20);
    const std::string normalised = normalize_text_token(text);
    EXPECT_LE(normalised.size(), text.size());
    EXPECT_EQ(normalize_text_token(normalised), normalised);
  }
}

}  // namespace
}  // namespace dtf
