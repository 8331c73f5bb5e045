#include "settings/job/job_settings.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

namespace dtf {
namespace {

using A = OutputChannelAssignment;
using Map = std::vector<OutputChannelAssignment>;

constexpr DeviceSpec kHosonQ3900{DeviceBoard::Hoson, PrintHead::Q3900, PrinterBackend::Board};
constexpr DeviceSpec kHosonQ1900{DeviceBoard::Hoson, PrintHead::Q1900, PrinterBackend::Board};
constexpr DeviceSpec kByhxQ3900{DeviceBoard::BYHX, PrintHead::Q3900, PrinterBackend::Board};
constexpr DeviceSpec kSenyang{DeviceBoard::Senyang, PrintHead::QX300, PrinterBackend::Board};
constexpr DeviceSpec kTavikR900{DeviceBoard::Hoson, PrintHead::Q3900, PrinterBackend::TavikR900};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

JobSettings default_job() { return make_job_settings(RipSettings{}, IccSettings{}); }

tavik::ProfileBinding bound_profile(const std::string& path) {
  return tavik::ProfileBinding{tavik::Model::r900, 3, "MDX1", path, std::string(64, 'c')};
}

TEST(JobSettingsModel, MemberDefaults) {
  const JobSettings job;
  EXPECT_EQ(job.device, DeviceSpec{});
  EXPECT_EQ(job.print_mode, (PrintMode{"", "", 720, 1800, 6, 2}));
  EXPECT_EQ(job.icc.intent, 1u);
  EXPECT_TRUE(job.icc.use_bpc);
  EXPECT_EQ(job.tavik.print_mode_index, -1);
  EXPECT_EQ(job.tavik_profile.pmi, -1);
  EXPECT_TRUE(job.output_channel_map.empty());
  EXPECT_EQ(job.white_choke_algorithm, WhiteChokeAlgorithm::Hybrid);
  EXPECT_EQ(job.sheet_placement_mode, SheetPlacementMode::AlignCenter);
  EXPECT_FLOAT_EQ(job.min_white_pct, 60.0f);
  EXPECT_FALSE(job.board_output.has_value());
  EXPECT_FALSE(JobSettingsOverride{}.has_any_override());
}

TEST(JobSettingsComposition, FromApplicationSettings) {
  IccSettings icc;
  icc.enabled = true;
  icc.output_profile = "/profiles/film.icc";
  const JobSettings job = make_job_settings(RipSettings{}, icc);
  EXPECT_TRUE(icc_equals(job.icc, icc));
  EXPECT_EQ(job.print_mode, default_print_mode());
  EXPECT_EQ(job.output_channel_map, default_output_channel_map(kHosonQ3900));
  EXPECT_FLOAT_EQ(job.sheet_width_in, 23.0f);

  const struct {
    const char* mode_id;
    float gap, width, length;
    const char* expected_id;
    float expected_gap, expected_width, expected_length;
  } cases[] = {
      {"360x600_1pass", 0.25f, 16.0f, 40.0f, "360x600_1pass", 0.25f, 16.0f, 40.0f},
      {"q1900_720x1800_observed", -1.0f, 0.0f, -5.0f, "720x1800_6pass", 0.0f, 0.01f, 0.01f},
      {"720x1800 6PASS", kNaN, kNaN, kNaN, "720x1800_6pass", 0.0f, 0.01f, 0.01f},
  };
  for (const auto& c : cases) {
    RipSettings settings;
    settings.print_mode_id = c.mode_id;
    settings.nesting_gap_in = c.gap;
    settings.sheet_width_in = c.width;
    settings.max_length_in = c.length;
    const JobSettings composed = make_job_settings(settings, IccSettings{});
    EXPECT_EQ(composed.print_mode.id, c.expected_id) << c.mode_id;
    EXPECT_FLOAT_EQ(composed.nesting_gap_in, c.expected_gap) << c.mode_id;
    EXPECT_FLOAT_EQ(composed.sheet_width_in, c.expected_width) << c.mode_id;
    EXPECT_FLOAT_EQ(composed.max_length_in, c.expected_length) << c.mode_id;
  }
}

TEST(JobSettingsResolution, NormalisesForTheDevice) {
  // Extras in the map turn the flag on where the device has room for them.
  JobSettings job = default_job();
  job.output_channel_map = {A::K, A::C, A::M, A::Y, A::W, A::Off, A::Spot1};
  JobSettings resolved = resolve_job_settings(job);
  EXPECT_TRUE(resolved.extra_output_channels_enabled);
  EXPECT_EQ(resolved.output_channel_map, (Map{A::K, A::C, A::M, A::Y, A::W, A::Off, A::Spot1}));

  // A device whose default map fills its slots never keeps the flag or extras.
  job.device = kSenyang;
  job.extra_output_channels_enabled = true;
  job.output_channel_map = {A::K, A::Spot2, A::M, A::Y, A::Off, A::Off, A::W, A::W};
  resolved = resolve_job_settings(job);
  EXPECT_FALSE(resolved.extra_output_channels_enabled);
  EXPECT_EQ(resolved.output_channel_map, default_output_channel_map(kSenyang));
  EXPECT_EQ(resolved.print_mode.id, "qx300_720x720");  // the standard default has no Senyang row

  job = default_job();
  job.device = kTavikR900;
  job.output_channel_map = {};
  job.extra_output_channels_enabled = true;
  resolved = resolve_job_settings(job);
  EXPECT_FALSE(resolved.extra_output_channels_enabled);
  EXPECT_EQ(resolved.output_channel_map, (Map{A::C, A::M, A::Y, A::K, A::W}));
  EXPECT_EQ(resolved.print_mode.id, "tavik_600x600");

  // A job that already targets a vendor printer with another map is refused.
  job.output_channel_map = {A::K, A::C};
  EXPECT_THROW(resolve_job_settings(job), std::invalid_argument);
  EXPECT_THROW(resolve_job_settings(job, JobSettingsOverride{}), std::invalid_argument);
}

TEST(JobSettingsResolution, ByhxExtendedOutputDefault) {
  const struct {
    Map map;
    bool extra;
    Map expected;
    bool expected_extra;
  } cases[] = {
      {{A::Y, A::M, A::C, A::K, A::W}, true,
       {A::Y, A::M, A::C, A::K, A::Spot1, A::Spot2, A::Spot3, A::Spot4, A::W, A::W}, true},
      {{A::Y, A::M, A::C, A::K, A::W, A::Off, A::K}, false,
       {A::Y, A::M, A::C, A::K, A::W, A::Off, A::K, A::Off, A::Off, A::Off}, true},
      {{A::Y, A::M, A::C, A::K, A::W, A::Off, A::Off, A::Off, A::Off, A::Off, A::Off, A::Spot7}, true,
       {A::Y, A::M, A::C, A::K, A::W, A::Off, A::Off, A::Off, A::Off, A::Off}, true},
      {{A::Y, A::M, A::C, A::K, A::W}, false, {A::Y, A::M, A::C, A::K, A::W}, false},
  };
  for (const auto& c : cases) {
    JobSettings job = default_job();
    job.device = kByhxQ3900;
    job.output_channel_map = c.map;
    job.extra_output_channels_enabled = c.extra;
    const JobSettings resolved = resolve_job_settings(job);
    EXPECT_EQ(resolved.output_channel_map, c.expected);
    EXPECT_EQ(resolved.extra_output_channels_enabled, c.expected_extra);
    EXPECT_EQ(resolved.print_mode.id, "byhx_q3900_720x1800_6pass");
  }
}

TEST(JobSettingsResolution, WhiteChokeAndResamplingInvariants) {
  const struct {
    WhiteChokeAlgorithm algorithm;
    float amount;
    std::int32_t width;
    float threshold;
    WhiteChokeAlgorithm expected_algorithm;
    float expected_amount;
    std::int32_t expected_width;
    float expected_threshold;
  } cases[] = {
      {WhiteChokeAlgorithm::Baseline, 3.0f, 0, 120.0f, WhiteChokeAlgorithm::Production, 2.5f, 1, 100.0f},
      {WhiteChokeAlgorithm::LegacySameGridDistanceMask, -1.0f, 99, kNaN, WhiteChokeAlgorithm::Production, 0.0f, 16,
       85.0f},
      {WhiteChokeAlgorithm::Adaptive, 1.0f, 4, 50.0f, WhiteChokeAlgorithm::Adaptive, 1.0f, 4, 50.0f},
      {static_cast<WhiteChokeAlgorithm>(17), 0.5f, 1, -2.0f, WhiteChokeAlgorithm::Production, 0.5f, 1, 0.0f},
  };
  for (const auto& c : cases) {
    JobSettings job = default_job();
    job.white_choke_algorithm = c.algorithm;
    job.white_choke_amount_px_at_300dpi = c.amount;
    job.white_choke_adaptive_min_width_dots = c.width;
    job.white_choke_adaptive_lightness_threshold = c.threshold;
    job.color_resampling_mode = ResamplingMode::Hard;
    job.color_resampling_linear_light = true;
    JobSettingsOverride via_override;
    via_override.white_choke_algorithm = c.algorithm;
    via_override.white_choke_amount_px_at_300dpi = c.amount;
    via_override.white_choke_adaptive_min_width_dots = c.width;
    via_override.white_choke_adaptive_lightness_threshold = c.threshold;
    for (const JobSettings& resolved : {resolve_job_settings(job), resolve_job_settings(default_job(), via_override)}) {
      EXPECT_EQ(resolved.white_choke_algorithm, c.expected_algorithm);
      EXPECT_FLOAT_EQ(resolved.white_choke_amount_px_at_300dpi, c.expected_amount);
      EXPECT_EQ(resolved.white_choke_adaptive_min_width_dots, c.expected_width);
      EXPECT_FLOAT_EQ(resolved.white_choke_adaptive_lightness_threshold, c.expected_threshold);
    }
    EXPECT_FALSE(resolve_job_settings(job).color_resampling_linear_light);
  }
  JobSettingsOverride hard_linear;
  hard_linear.color_resampling_mode = ResamplingMode::Hard;
  hard_linear.color_resampling_linear_light = true;
  EXPECT_FALSE(resolve_job_settings(default_job(), hard_linear).color_resampling_linear_light);
  hard_linear.color_resampling_mode = ResamplingMode::Smooth;
  EXPECT_TRUE(resolve_job_settings(default_job(), hard_linear).color_resampling_linear_light);
}

// The lower white percentage never ends above the upper one, with or
// without an override; the other rules apply whenever an override is given.
TEST(JobSettingsResolution, InkPercentageRules) {
  const struct {
    float total, max_white, min_white;
    bool via_override;
    float expected_total, expected_max, expected_min;
  } cases[] = {
      {120.0f, 70.0f, 90.0f, true, 50.0f, 100.0f, 60.0f},
      {80.0f, 100.5f, 10.0f, true, 50.0f, 100.0f, 60.0f},
      {80.0f, 70.0f, 90.0f, true, 80.0f, 70.0f, 70.0f},
      {-5.0f, kNaN, 30.0f, true, 0.0f, 0.0f, 0.0f},
      {80.0f, 70.0f, 65.0f, true, 80.0f, 70.0f, 65.0f},
      {80.0f, 70.0f, 90.0f, false, 80.0f, 70.0f, 70.0f},
      {120.0f, 70.0f, 40.0f, false, 120.0f, 70.0f, 40.0f},
      {-5.0f, 20.0f, -1.0f, false, -5.0f, 20.0f, -1.0f},
  };
  for (const auto& c : cases) {
    JobSettings job = default_job();
    job.total_ink_budget_pct = c.total;
    job.max_white_pct = c.max_white;
    job.min_white_pct = c.min_white;
    const JobSettings resolved =
        c.via_override ? resolve_job_settings(job, JobSettingsOverride{}) : resolve_job_settings(job);
    EXPECT_FLOAT_EQ(resolved.total_ink_budget_pct, c.expected_total) << c.total << " " << c.via_override;
    EXPECT_FLOAT_EQ(resolved.max_white_pct, c.expected_max) << c.total << " " << c.via_override;
    EXPECT_FLOAT_EQ(resolved.min_white_pct, c.expected_min) << c.total << " " << c.via_override;
  }
  // The same rules for values carried by the override itself.
  JobSettingsOverride o;
  o.total_ink_budget_pct = 120.0f;
  const JobSettings reset = resolve_job_settings(default_job(), o);
  EXPECT_FLOAT_EQ(reset.total_ink_budget_pct, 50.0f);
  o.total_ink_budget_pct = 80.0f;
  o.max_white_pct = 70.0f;
  o.min_white_pct = 90.0f;
  EXPECT_FLOAT_EQ(resolve_job_settings(default_job(), o).min_white_pct, 70.0f);
}

TEST(JobSettingsResolution, OverrideDeviceModeAndMap) {
  // Switching to a vendor printer starts from its fixed map, so the board's
  // map does not trip the refusal.
  JobSettingsOverride to_tavik;
  to_tavik.device = kTavikR900;
  JobSettings resolved = resolve_job_settings(default_job(), to_tavik);
  EXPECT_EQ(resolved.device, kTavikR900);
  EXPECT_EQ(resolved.output_channel_map, (Map{A::C, A::M, A::Y, A::K, A::W}));
  EXPECT_EQ(resolved.print_mode.id, "tavik_600x600");
  to_tavik.output_channel_map = Map{A::K, A::C};
  EXPECT_THROW(resolve_job_settings(default_job(), to_tavik), std::invalid_argument);

  // A print mode with a zero field is ignored; a valid one is normalised.
  JobSettings base = default_job();
  base.print_mode = *find_print_mode_by_id("360x1200_2pass");
  JobSettingsOverride mode;
  mode.print_mode = PrintMode{"720x600_2pass", "", 720, 600, 0, 2};
  EXPECT_EQ(resolve_job_settings(base, mode).print_mode.id, "360x1200_2pass");
  mode.print_mode->passes = 2;
  EXPECT_EQ(resolve_job_settings(base, mode).print_mode.id, "720x600_2pass");
  mode.device = kHosonQ1900;
  mode.print_mode = PrintMode{"x", "", 720, 1800, 6, 2};
  resolved = resolve_job_settings(base, mode);
  EXPECT_EQ(resolved.print_mode.id, "q1900_720x1800_observed");
  EXPECT_EQ(resolved.output_channel_map, default_output_channel_map(kHosonQ1900));

  // An override map with extras turns the flag on; an explicit false wins.
  JobSettingsOverride map;
  map.output_channel_map = Map{A::K, A::C, A::M, A::Y, A::W, A::Off, A::FlRed};
  resolved = resolve_job_settings(default_job(), map);
  EXPECT_TRUE(resolved.extra_output_channels_enabled);
  EXPECT_EQ(resolved.output_channel_map.back(), A::FlRed);
  map.extra_output_channels_enabled = false;
  resolved = resolve_job_settings(default_job(), map);
  EXPECT_FALSE(resolved.extra_output_channels_enabled);
  EXPECT_EQ(resolved.output_channel_map, (Map{A::K, A::C, A::M, A::Y, A::W, A::Off}));
  // True only where the device has room.
  JobSettingsOverride senyang_extra;
  senyang_extra.device = kSenyang;
  senyang_extra.extra_output_channels_enabled = true;
  EXPECT_FALSE(resolve_job_settings(default_job(), senyang_extra).extra_output_channels_enabled);
}

TEST(JobSettingsResolution, OverrideGeometryClamps) {
  JobSettingsOverride o;
  o.nesting_gap_in = -1.0f;
  o.sheet_width_in = kNaN;
  o.max_length_in = 0.0f;
  o.sheet_margin_left_in = -0.5f;
  o.sheet_margin_top_in = 0.75f;
  o.sheet_placement_mode = SheetPlacementMode::AlignRight;
  const JobSettings resolved = resolve_job_settings(default_job(), o);
  EXPECT_FLOAT_EQ(resolved.nesting_gap_in, 0.0f);
  EXPECT_FLOAT_EQ(resolved.sheet_width_in, 0.01f);
  EXPECT_FLOAT_EQ(resolved.max_length_in, 0.01f);
  EXPECT_FLOAT_EQ(resolved.sheet_margin_left_in, 0.0f);
  EXPECT_FLOAT_EQ(resolved.sheet_margin_top_in, 0.75f);
  EXPECT_EQ(resolved.sheet_placement_mode, SheetPlacementMode::AlignRight);
}

TEST(JobSettingsResolution, IccOverrideModes) {
  JobSettings base = default_job();
  base.icc.enabled = true;
  base.icc.output_profile = "/profiles/a.icc";
  base.tavik_profile = bound_profile("/profiles/a.icc");

  JobSettingsOverride o;
  o.icc_mode = IccOverrideMode::disabled;
  JobSettings resolved = resolve_job_settings(base, o);
  EXPECT_FALSE(resolved.icc.enabled);
  EXPECT_EQ(resolved.icc.output_profile, "/profiles/a.icc");

  IccSettings custom = base.icc;
  custom.output_profile = "/profiles/b.icc";
  o.icc_mode = IccOverrideMode::custom;
  o.icc_custom = custom;
  resolved = resolve_job_settings(base, o);
  EXPECT_EQ(resolved.icc.output_profile, "/profiles/b.icc");
  EXPECT_TRUE(resolved.tavik_profile == tavik::ProfileBinding{});  // binding cleared

  o.tavik_profile = bound_profile("/profiles/b.icc");
  EXPECT_TRUE(resolve_job_settings(base, o).tavik_profile == bound_profile("/profiles/b.icc"));

  o.tavik_profile.reset();
  o.icc_custom->output_profile = "/profiles/a.icc";
  o.icc_custom->intent = 3;
  resolved = resolve_job_settings(base, o);
  EXPECT_EQ(resolved.icc.intent, 3u);
  EXPECT_TRUE(resolved.tavik_profile == base.tavik_profile);  // same profile: binding kept

  o.icc_custom.reset();  // custom without settings changes nothing
  EXPECT_TRUE(icc_equals(resolve_job_settings(base, o).icc, base.icc));

  JobSettingsOverride only_custom;
  only_custom.icc_custom = custom;
  EXPECT_FALSE(only_custom.has_any_override());
  EXPECT_TRUE(icc_equals(resolve_job_settings(base, only_custom).icc, base.icc));
}

// An override recorded from an edit turns the base back into the edit.
TEST(JobSettingsOverrides, RecordedOverrideReproducesTheEdit) {
  const JobSettings base = resolve_job_settings(default_job());
  const struct {
    const char* name;
    void (*edit)(JobSettings&);
  } edits[] = {
      {"sheet", [](JobSettings& j) { j.sheet_width_in = 16.0f, j.sheet_margin_right_in = 0.25f; }},
      {"device", [](JobSettings& j) { j.device = kHosonQ1900; }},
      {"mode", [](JobSettings& j) { j.print_mode = *find_print_mode_by_id("720x3600_12pass"); }},
      {"map", [](JobSettings& j) { j.output_channel_map = {A::C, A::K, A::M, A::Y, A::W, A::Off}; }},
      {"extras", [](JobSettings& j) { j.output_channel_map = {A::K, A::C, A::M, A::Y, A::W, A::Off, A::Spot5}; }},
      {"icc off", [](JobSettings& j) { j.icc.enabled = false; }},
      {"icc custom", [](JobSettings& j) { j.icc.input_rgb_profile = "/profiles/rgb.icc"; }},
      {"white", [](JobSettings& j) {
         j.white_generation_mode = WhiteGenerationMode::Alpha;
         j.white_choke_algorithm = WhiteChokeAlgorithm::Adaptive;
         j.white_ink_limit_enabled = true;
         j.max_white_pct = 90.0f;
         j.color_resampling_mode = ResamplingMode::Hard;
       }},
      {"vendor", [](JobSettings& j) {
         j.device = kTavikR900;
         j.output_channel_map = {A::C, A::M, A::Y, A::K, A::W};
         j.print_mode = *find_print_mode_by_id(kTavikR900, "tavik_1200x1200");
         j.tavik.print_mode_index = 3;
         j.tavik.mdx_id = "MDX1";
       }},
  };
  for (const auto& e : edits) {
    JobSettings base_with_icc = base;
    base_with_icc.icc.enabled = true;
    JobSettings edited = base_with_icc;
    e.edit(edited);
    const JobSettingsOverride o = make_job_settings_override(base_with_icc, edited);
    EXPECT_TRUE(o.has_any_override()) << e.name;
    const JobSettings expected = resolve_job_settings(edited);
    const JobSettings actual = resolve_job_settings(base_with_icc, o);
    EXPECT_EQ(actual.device, expected.device) << e.name;
    EXPECT_EQ(actual.print_mode, expected.print_mode) << e.name;
    EXPECT_EQ(actual.output_channel_map, expected.output_channel_map) << e.name;
    EXPECT_EQ(actual.extra_output_channels_enabled, expected.extra_output_channels_enabled) << e.name;
    EXPECT_TRUE(icc_equals(actual.icc, expected.icc)) << e.name;
    EXPECT_TRUE(actual.tavik == expected.tavik) << e.name;
    EXPECT_FLOAT_EQ(actual.sheet_width_in, expected.sheet_width_in) << e.name;
    EXPECT_FLOAT_EQ(actual.sheet_margin_right_in, expected.sheet_margin_right_in) << e.name;
    EXPECT_EQ(actual.white_generation_mode, expected.white_generation_mode) << e.name;
    EXPECT_EQ(actual.white_choke_algorithm, expected.white_choke_algorithm) << e.name;
    EXPECT_EQ(actual.white_ink_limit_enabled, expected.white_ink_limit_enabled) << e.name;
    EXPECT_FLOAT_EQ(actual.max_white_pct, expected.max_white_pct) << e.name;
    EXPECT_EQ(actual.color_resampling_mode, expected.color_resampling_mode) << e.name;
  }
}

TEST(JobSettingsOverrides, DifferenceRuleDetails) {
  const JobSettings base = resolve_job_settings(default_job());
  EXPECT_FALSE(make_job_settings_override(base, base).has_any_override());

  JobSettings edited = base;
  edited.sheet_width_in += 0.000005f;                              // within tolerance
  edited.white_choke_algorithm = WhiteChokeAlgorithm::Hybrid;      // base's own
  edited.print_mode = PrintMode{"same resolution", "", 720, 1800, 2, 2};  // normalises to the base's row
  edited.white_choke_adaptive_min_width_dots = -4;                 // clamps to the base's 1
  EXPECT_FALSE(make_job_settings_override(base, edited).has_any_override());

  edited = base;
  edited.white_choke_algorithm = WhiteChokeAlgorithm::Baseline;  // normalises to production
  edited.max_length_in = kNaN;
  edited.print_mode = PrintMode{"mine", "Mine", 360, 3600, 9, 2};
  JobSettingsOverride o = make_job_settings_override(base, edited);
  ASSERT_TRUE(o.white_choke_algorithm.has_value());
  EXPECT_EQ(*o.white_choke_algorithm, WhiteChokeAlgorithm::Production);
  EXPECT_TRUE(o.max_length_in.has_value());  // NaN counts as a difference
  ASSERT_TRUE(o.print_mode.has_value());
  EXPECT_EQ(o.print_mode->id, "mine");  // recorded as stored, not normalised

  // A device change compares with the new device's defaults.
  edited = base;
  edited.device = kHosonQ1900;
  edited.print_mode = default_print_mode(kHosonQ1900);
  edited.output_channel_map = default_output_channel_map(kHosonQ1900);
  o = make_job_settings_override(base, edited);
  EXPECT_TRUE(o.device.has_value());
  EXPECT_FALSE(o.print_mode.has_value());
  EXPECT_FALSE(o.output_channel_map.has_value());
  EXPECT_FALSE(o.extra_output_channels_enabled.has_value());

  // ICC: switched off records disabled; equal settings inherit.
  JobSettings icc_base = base;
  icc_base.icc.enabled = true;
  edited = icc_base;
  edited.icc.enabled = false;
  edited.icc.output_profile = "/other.icc";
  o = make_job_settings_override(icc_base, edited);
  EXPECT_EQ(o.icc_mode, IccOverrideMode::disabled);
  EXPECT_FALSE(o.icc_custom.has_value());
  edited = icc_base;
  edited.icc.use_bpc = false;
  o = make_job_settings_override(icc_base, edited);
  EXPECT_EQ(o.icc_mode, IccOverrideMode::custom);
  ASSERT_TRUE(o.icc_custom.has_value());
  EXPECT_FALSE(o.icc_custom->use_bpc);
}

}  // namespace
}  // namespace dtf
