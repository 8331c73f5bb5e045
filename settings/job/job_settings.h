#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "settings/colour/icc_settings.h"
#include "settings/devices/tavik_profile_binding.h"
#include "settings/devices/tavik_settings.h"
#include "settings/document/rip_settings.h"
#include "settings/document/settings_enums.h"
#include "settings/job/output_channels.h"
#include "settings/print_modes/print_mode_catalogue.h"
#include "settings/print_modes/vendor_printer_choices.h"

namespace dtf {

// Everything that decides how one job is ripped. The application-wide
// default is job_settings.json; rows and nests of the preparation list keep
// a JobSettingsOverride against it. Apart from tavik_printers and
// board_output the field names are also the keys of the session documents.
struct JobSettings {
  DeviceSpec device;
  tavik::Settings tavik;
  tavik::ProfileBinding tavik_profile;
  PrintMode print_mode{"", "", 720, 1800, 6, 2};
  IccSettings icc;  // intent 1, black-point compensation on
  std::vector<OutputChannelAssignment> output_channel_map;
  // Whether the map may use slots beyond the device's default map and the
  // extended colours.
  bool extra_output_channels_enabled = false;
  float nesting_gap_in = 0.5f;
  float sheet_width_in = 23.0f;
  float max_length_in = 120.0f;
  float sheet_margin_left_in = 0.0f;
  float sheet_margin_right_in = 0.0f;
  float sheet_margin_top_in = 0.0f;
  float sheet_margin_bottom_in = 0.0f;
  SheetPlacementMode sheet_placement_mode = SheetPlacementMode::AlignCenter;
  ScreeningPhasePolicy screening_phase_policy = ScreeningPhasePolicy::SheetLockedLegacy;
  WhiteGenerationMode white_generation_mode = WhiteGenerationMode::Auto;
  bool white_choke_enabled = true;
  float white_choke_amount_px_at_300dpi = 0.5f;
  WhiteChokeAlgorithm white_choke_algorithm = WhiteChokeAlgorithm::Hybrid;
  std::int32_t white_choke_adaptive_min_width_dots = 1;
  bool white_choke_adaptive_protect_light_enabled = true;
  float white_choke_adaptive_lightness_threshold = 85.0f;
  ResamplingMode color_resampling_mode = ResamplingMode::Smooth;
  bool color_resampling_linear_light = false;  // always false with hard resampling
  ResamplingMode white_resampling_mode = ResamplingMode::Smooth;
  bool white_ink_limit_enabled = false;
  float total_ink_budget_pct = 50.0f;
  float max_white_pct = 100.0f;
  float min_white_pct = 60.0f;  // never above max_white_pct once resolved
  std::map<PrinterBackend, TavikPrinterPreferences> tavik_printers;
  std::optional<SavedBoardOutput> board_output;
};

// How an override treats the base's ICC settings.
enum class IccOverrideMode : std::int32_t {
  inherit = 0,   // the base's
  disabled = 1,  // the base's with ICC switched off
  custom = 2,    // icc_custom
};

// The fields in which one row or nest differs from the default job settings.
struct JobSettingsOverride {
  std::optional<DeviceSpec> device;
  std::optional<tavik::Settings> tavik;
  std::optional<tavik::ProfileBinding> tavik_profile;
  std::optional<PrintMode> print_mode;
  IccOverrideMode icc_mode = IccOverrideMode::inherit;
  std::optional<IccSettings> icc_custom;
  std::optional<std::vector<OutputChannelAssignment>> output_channel_map;
  std::optional<bool> extra_output_channels_enabled;
  std::optional<float> nesting_gap_in;
  std::optional<float> sheet_width_in;
  std::optional<float> max_length_in;
  std::optional<float> sheet_margin_left_in;
  std::optional<float> sheet_margin_right_in;
  std::optional<float> sheet_margin_top_in;
  std::optional<float> sheet_margin_bottom_in;
  std::optional<SheetPlacementMode> sheet_placement_mode;
  std::optional<ScreeningPhasePolicy> screening_phase_policy;
  std::optional<WhiteGenerationMode> white_generation_mode;
  std::optional<bool> white_choke_enabled;
  std::optional<float> white_choke_amount_px_at_300dpi;
  std::optional<WhiteChokeAlgorithm> white_choke_algorithm;
  std::optional<std::int32_t> white_choke_adaptive_min_width_dots;
  std::optional<bool> white_choke_adaptive_protect_light_enabled;
  std::optional<float> white_choke_adaptive_lightness_threshold;
  std::optional<ResamplingMode> color_resampling_mode;
  std::optional<bool> color_resampling_linear_light;
  std::optional<ResamplingMode> white_resampling_mode;
  std::optional<bool> white_ink_limit_enabled;
  std::optional<float> total_ink_budget_pct;
  std::optional<float> max_white_pct;
  std::optional<float> min_white_pct;

  // Any field present, or an ICC mode other than inherit (icc_custom alone
  // does not count).
  bool has_any_override() const;
};

// The job settings of the application settings and ICC settings: the
// default device with its default mode and map, the sheet geometry and the
// application's print mode where the device's table has it.
JobSettings make_job_settings(const RipSettings& settings, const IccSettings& icc);

// The base with the override applied, normalised for its device. Without an
// override it only normalises. Lets the channel-map refusal of a Tavik device
// pass (std::invalid_argument).
JobSettings resolve_job_settings(const JobSettings& base,
                                 const std::optional<JobSettingsOverride>& override_settings = std::nullopt);

// The override that turns the base into the edited job.
JobSettingsOverride make_job_settings_override(const JobSettings& base, const JobSettings& edited);

// Any percentage above 100 resets all three to 50, 100 and 60; otherwise
// negative (and NaN) values become 0 and the minimum white is kept at or
// below the maximum.
void settle_ink_percentages(JobSettings& job);

// With the BYHX board, the Q3900 head and extra outputs on: a map without
// extras becomes the extended default; any other map is normalised and
// fitted to the ten slots.
void apply_byhx_extended_output_default_if_requested(JobSettings& job);

}  // namespace dtf
