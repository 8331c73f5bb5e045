#include "settings/job/job_settings.h"

namespace dtf {
namespace {

// Differences below this are edits lost in float round trips, not changes.
constexpr float kFloatTolerance = 0.00001f;

constexpr float kDefaultTotalInkBudgetPct = 50.0f;
constexpr float kDefaultMaxWhitePct = 100.0f;
constexpr float kDefaultMinWhitePct = 60.0f;

// The larger of value and bound; NaN yields the bound.
float at_least(float value, float bound) { return value >= bound ? value : bound; }

WhiteChokeAlgorithm supported_choke_algorithm(WhiteChokeAlgorithm algorithm) {
  return algorithm == WhiteChokeAlgorithm::Adaptive || algorithm == WhiteChokeAlgorithm::Hybrid
             ? algorithm
             : WhiteChokeAlgorithm::Production;
}

void clamp_white_choke(JobSettings& job) {
  job.white_choke_amount_px_at_300dpi = clamp_white_choke_amount(job.white_choke_amount_px_at_300dpi);
  job.white_choke_algorithm = supported_choke_algorithm(job.white_choke_algorithm);
  job.white_choke_adaptive_min_width_dots =
      clamp_white_choke_adaptive_min_width_dots(job.white_choke_adaptive_min_width_dots);
  job.white_choke_adaptive_lightness_threshold =
      clamp_white_choke_adaptive_lightness_threshold(job.white_choke_adaptive_lightness_threshold);
}

// The print mode and the map become the device's, and the extra-outputs
// flag turns on when the map already uses extras, but only where the device
// has slots for them.
void fit_to_device(JobSettings& job) {
  job.print_mode = normalize_print_mode_for_device(job.device, job.print_mode);
  job.output_channel_map = normalize_output_channel_map(job.device, job.output_channel_map);
  const bool uses_extras = output_channel_map_has_extra_assignments(job.device, job.output_channel_map);
  job.extra_output_channels_enabled =
      (job.extra_output_channels_enabled || uses_extras) && device_supports_extra_output_channels(job.device);
}

void settle_channel_map(JobSettings& job) {
  apply_byhx_extended_output_default_if_requested(job);
  if (!job.extra_output_channels_enabled) {
    job.output_channel_map = standard_output_channel_map_only(job.device, job.output_channel_map);
  }
}

void settle_resampling(JobSettings& job) {
  if (job.color_resampling_mode == ResamplingMode::Hard) job.color_resampling_linear_light = false;
}

// The lower white percentage may never exceed the upper one: the white
// limit would otherwise ask for a band that does not exist.
void keep_min_white_within_max(JobSettings& job) {
  if (job.min_white_pct > job.max_white_pct) job.min_white_pct = job.max_white_pct;
}

template <typename T>
void take(const std::optional<T>& value, T& field) {
  if (value) field = *value;
}

void take_at_least(const std::optional<float>& value, float bound, float& field) {
  if (value) field = at_least(*value, bound);
}

void apply_override(JobSettings& job, const JobSettings& base, const JobSettingsOverride& o) {
  if (o.device) {
    job.device = *o.device;
    // The vendor printers take only their fixed map; starting from it keeps
    // the refusal of any other map from firing on a mere backend switch.
    if (is_tavik_device(job.device) && job.device.backend != base.device.backend) {
      job.output_channel_map = default_output_channel_map(job.device);
    }
  }
  take(o.tavik, job.tavik);
  take(o.tavik_profile, job.tavik_profile);

  fit_to_device(job);

  if (o.print_mode && o.print_mode->x_dpi != 0 && o.print_mode->y_dpi != 0 && o.print_mode->passes != 0) {
    job.print_mode = normalize_print_mode_for_device(job.device, *o.print_mode);
  }
  if (o.output_channel_map) {
    job.output_channel_map = normalize_output_channel_map(job.device, *o.output_channel_map);
    job.extra_output_channels_enabled = job.extra_output_channels_enabled ||
                                        output_channel_map_has_extra_assignments(job.device, job.output_channel_map);
  }
  if (o.extra_output_channels_enabled) {
    job.extra_output_channels_enabled =
        *o.extra_output_channels_enabled && device_supports_extra_output_channels(job.device);
  }

  switch (o.icc_mode) {
    case IccOverrideMode::inherit: break;
    case IccOverrideMode::disabled:
      job.icc = base.icc;
      job.icc.enabled = false;
      break;
    case IccOverrideMode::custom:
      if (!o.icc_custom) break;
      job.icc = *o.icc_custom;
      // A vendor binding proves one particular output profile; another
      // profile must not travel under it.
      if (!o.tavik_profile && job.icc.output_profile != base.icc.output_profile) {
        job.tavik_profile = tavik::ProfileBinding{};
      }
      break;
  }

  take_at_least(o.nesting_gap_in, 0.0f, job.nesting_gap_in);
  take_at_least(o.sheet_width_in, 0.01f, job.sheet_width_in);
  take_at_least(o.max_length_in, 0.01f, job.max_length_in);
  take_at_least(o.sheet_margin_left_in, 0.0f, job.sheet_margin_left_in);
  take_at_least(o.sheet_margin_right_in, 0.0f, job.sheet_margin_right_in);
  take_at_least(o.sheet_margin_top_in, 0.0f, job.sheet_margin_top_in);
  take_at_least(o.sheet_margin_bottom_in, 0.0f, job.sheet_margin_bottom_in);
  take(o.sheet_placement_mode, job.sheet_placement_mode);
  take(o.screening_phase_policy, job.screening_phase_policy);
  take(o.white_generation_mode, job.white_generation_mode);
  take(o.white_choke_enabled, job.white_choke_enabled);
  take(o.white_choke_amount_px_at_300dpi, job.white_choke_amount_px_at_300dpi);
  take(o.white_choke_algorithm, job.white_choke_algorithm);
  take(o.white_choke_adaptive_min_width_dots, job.white_choke_adaptive_min_width_dots);
  take(o.white_choke_adaptive_protect_light_enabled, job.white_choke_adaptive_protect_light_enabled);
  take(o.white_choke_adaptive_lightness_threshold, job.white_choke_adaptive_lightness_threshold);
  take(o.color_resampling_mode, job.color_resampling_mode);
  take(o.color_resampling_linear_light, job.color_resampling_linear_light);
  take(o.white_resampling_mode, job.white_resampling_mode);
  take(o.white_ink_limit_enabled, job.white_ink_limit_enabled);
  take(o.total_ink_budget_pct, job.total_ink_budget_pct);
  take(o.max_white_pct, job.max_white_pct);
  take(o.min_white_pct, job.min_white_pct);

  settle_ink_percentages(job);
  // Brings the choke fields just taken, and any the base carried out of
  // range, into range.
  clamp_white_choke(job);
  settle_channel_map(job);
  settle_resampling(job);
}

bool floats_differ(float a, float b) { return !is_near(a, b, kFloatTolerance); }

template <typename T>
void record_if_unequal(const T& base, const T& edited, std::optional<T>& field) {
  if (!(base == edited)) field = edited;
}

void record_if_float_differs(float base, float edited, std::optional<float>& field) {
  if (floats_differ(base, edited)) field = edited;
}

}  // namespace

bool JobSettingsOverride::has_any_override() const {
  return device || tavik || tavik_profile || print_mode || icc_mode != IccOverrideMode::inherit ||
         output_channel_map || extra_output_channels_enabled || nesting_gap_in || sheet_width_in || max_length_in ||
         sheet_margin_left_in || sheet_margin_right_in || sheet_margin_top_in || sheet_margin_bottom_in ||
         sheet_placement_mode || screening_phase_policy || white_generation_mode || white_choke_enabled ||
         white_choke_amount_px_at_300dpi || white_choke_algorithm || white_choke_adaptive_min_width_dots ||
         white_choke_adaptive_protect_light_enabled || white_choke_adaptive_lightness_threshold ||
         color_resampling_mode || color_resampling_linear_light || white_resampling_mode || white_ink_limit_enabled ||
         total_ink_budget_pct || max_white_pct || min_white_pct;
}

JobSettings make_job_settings(const RipSettings& settings, const IccSettings& icc) {
  JobSettings job;
  job.icc = icc;
  job.print_mode = default_print_mode(job.device);
  job.output_channel_map = default_output_channel_map(job.device);
  job.nesting_gap_in = at_least(settings.nesting_gap_in, 0.0f);
  job.sheet_width_in = at_least(settings.sheet_width_in, 0.01f);
  job.max_length_in = at_least(settings.max_length_in, 0.01f);
  if (const PrintMode* mode = find_print_mode_by_id(job.device, settings.print_mode_id)) job.print_mode = *mode;
  return job;
}

void settle_ink_percentages(JobSettings& job) {
  if (job.total_ink_budget_pct > 100.0f || job.max_white_pct > 100.0f || job.min_white_pct > 100.0f) {
    job.total_ink_budget_pct = kDefaultTotalInkBudgetPct;
    job.max_white_pct = kDefaultMaxWhitePct;
    job.min_white_pct = kDefaultMinWhitePct;
    return;
  }
  for (float* pct : {&job.total_ink_budget_pct, &job.max_white_pct, &job.min_white_pct}) {
    *pct = at_least(*pct, 0.0f);
  }
  keep_min_white_within_max(job);
}

void apply_byhx_extended_output_default_if_requested(JobSettings& job) {
  if (job.device.board != DeviceBoard::BYHX || job.device.head != PrintHead::Q3900 ||
      !job.extra_output_channels_enabled) {
    return;
  }
  if (!output_channel_map_has_extra_assignments(job.device, job.output_channel_map)) {
    job.output_channel_map = default_extended_output_channel_map(job.device);
    return;
  }
  job.output_channel_map = normalize_output_channel_map(job.device, job.output_channel_map);
  job.output_channel_map.resize(device_output_channel_slot_count(job.device), OutputChannelAssignment::Off);
}

JobSettings resolve_job_settings(const JobSettings& base, const std::optional<JobSettingsOverride>& override_settings) {
  JobSettings job = base;
  if (override_settings) {
    apply_override(job, base, *override_settings);
    return job;
  }
  fit_to_device(job);
  settle_channel_map(job);
  clamp_white_choke(job);
  settle_resampling(job);
  // The other ink-percentage rules belong to overrides; this one holds for
  // every resolved job.
  keep_min_white_within_max(job);
  return job;
}

JobSettingsOverride make_job_settings_override(const JobSettings& base, const JobSettings& edited) {
  JobSettingsOverride o;
  const bool device_changed = base.device.backend != edited.device.backend ||
                              base.device.board != edited.device.board || base.device.head != edited.device.head;
  const auto reference_map = device_changed ? default_output_channel_map(edited.device)
                                            : normalize_output_channel_map(base.device, base.output_channel_map);
  const auto edited_map = normalize_output_channel_map(edited.device, edited.output_channel_map);
  if (device_changed) o.device = edited.device;

  if (!(base.tavik == edited.tavik)) o.tavik = edited.tavik;
  if (base.tavik_profile != edited.tavik_profile) o.tavik_profile = edited.tavik_profile;

  const std::string reference_mode_id = device_changed
                                            ? default_print_mode(edited.device).id
                                            : normalize_print_mode_for_device(base.device, base.print_mode).id;
  if (normalize_print_mode_for_device(edited.device, edited.print_mode).id != reference_mode_id) {
    o.print_mode = edited.print_mode;
  }

  if (reference_map != edited_map) o.output_channel_map = edited_map;

  const bool edited_extra =
      edited.extra_output_channels_enabled || output_channel_map_has_extra_assignments(edited.device, edited_map);
  const bool base_extra = (!device_changed && base.extra_output_channels_enabled) ||
                          output_channel_map_has_extra_assignments(edited.device, reference_map);
  if (edited_extra != base_extra) o.extra_output_channels_enabled = edited_extra;

  record_if_float_differs(base.nesting_gap_in, edited.nesting_gap_in, o.nesting_gap_in);
  record_if_float_differs(base.sheet_width_in, edited.sheet_width_in, o.sheet_width_in);
  record_if_float_differs(base.max_length_in, edited.max_length_in, o.max_length_in);
  record_if_float_differs(base.sheet_margin_left_in, edited.sheet_margin_left_in, o.sheet_margin_left_in);
  record_if_float_differs(base.sheet_margin_right_in, edited.sheet_margin_right_in, o.sheet_margin_right_in);
  record_if_float_differs(base.sheet_margin_top_in, edited.sheet_margin_top_in, o.sheet_margin_top_in);
  record_if_float_differs(base.sheet_margin_bottom_in, edited.sheet_margin_bottom_in, o.sheet_margin_bottom_in);
  record_if_float_differs(base.white_choke_amount_px_at_300dpi, edited.white_choke_amount_px_at_300dpi,
                          o.white_choke_amount_px_at_300dpi);
  record_if_float_differs(base.total_ink_budget_pct, edited.total_ink_budget_pct, o.total_ink_budget_pct);
  record_if_float_differs(base.max_white_pct, edited.max_white_pct, o.max_white_pct);
  record_if_float_differs(base.min_white_pct, edited.min_white_pct, o.min_white_pct);

  record_if_unequal(supported_choke_algorithm(base.white_choke_algorithm),
                    supported_choke_algorithm(edited.white_choke_algorithm), o.white_choke_algorithm);
  record_if_unequal(clamp_white_choke_adaptive_min_width_dots(base.white_choke_adaptive_min_width_dots),
                    clamp_white_choke_adaptive_min_width_dots(edited.white_choke_adaptive_min_width_dots),
                    o.white_choke_adaptive_min_width_dots);
  const auto threshold = clamp_white_choke_adaptive_lightness_threshold;
  record_if_float_differs(threshold(base.white_choke_adaptive_lightness_threshold),
                          threshold(edited.white_choke_adaptive_lightness_threshold),
                          o.white_choke_adaptive_lightness_threshold);

  record_if_unequal(base.sheet_placement_mode, edited.sheet_placement_mode, o.sheet_placement_mode);
  record_if_unequal(base.screening_phase_policy, edited.screening_phase_policy, o.screening_phase_policy);
  record_if_unequal(base.white_generation_mode, edited.white_generation_mode, o.white_generation_mode);
  record_if_unequal(base.white_choke_enabled, edited.white_choke_enabled, o.white_choke_enabled);
  record_if_unequal(base.white_choke_adaptive_protect_light_enabled, edited.white_choke_adaptive_protect_light_enabled,
                    o.white_choke_adaptive_protect_light_enabled);
  record_if_unequal(base.white_ink_limit_enabled, edited.white_ink_limit_enabled, o.white_ink_limit_enabled);
  record_if_unequal(base.color_resampling_mode, edited.color_resampling_mode, o.color_resampling_mode);
  record_if_unequal(base.color_resampling_linear_light, edited.color_resampling_linear_light,
                    o.color_resampling_linear_light);
  record_if_unequal(base.white_resampling_mode, edited.white_resampling_mode, o.white_resampling_mode);

  if (!edited.icc.enabled && base.icc.enabled) {
    o.icc_mode = IccOverrideMode::disabled;
  } else if (!icc_equals(edited.icc, base.icc)) {
    o.icc_mode = IccOverrideMode::custom;
    o.icc_custom = edited.icc;
  }
  return o;
}

}  // namespace dtf
