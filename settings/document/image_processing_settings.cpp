#include "settings/document/image_processing_settings.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "settings/document/settings_readers.h"

namespace dtf {

namespace {

using json = nlohmann::json;

constexpr const char* kPrefix = "image_processing";

struct PatternToken {
  std::string_view token;
  HalftonePattern pattern;
};

constexpr PatternToken kPatternTokens[] = {
    {"grid", HalftonePattern::grid},
    {"grid_dots", HalftonePattern::grid_dots},
    {"lines", HalftonePattern::lines},
    {"mesh_wave", HalftonePattern::mesh_wave},
    {"dot_mesh_wave", HalftonePattern::dot_mesh_wave},
    {"dot_wave", HalftonePattern::dot_wave},
    {"line_wave", HalftonePattern::line_wave},
    {"noise", HalftonePattern::noise},
    // Names of the retired patterns, read as their successors.
    {"clustered_dot", HalftonePattern::grid_dots},
    {"bayer8", HalftonePattern::grid_dots},
    {"line45", HalftonePattern::lines},
    {"line0", HalftonePattern::lines},
    {"stochastic", HalftonePattern::noise},
    {"floyd_steinberg", HalftonePattern::noise},
};

const PatternToken* find_pattern_token(const std::string& text) {
  for (const auto& entry : kPatternTokens) {
    if (text == entry.token) return &entry;
  }
  return nullptr;
}

// A non-finite value takes the fallback, the rest is clamped.
float bounded(float value, float min, float max, float fallback) {
  return std::isfinite(value) ? std::clamp(value, min, max) : fallback;
}

bool is_percentage(float value) { return std::isfinite(value) && value >= 0.0f && value <= 100.0f; }

bool fail(std::string& error, const char* message) {
  error = message;
  return false;
}

}  // namespace

ImageProcessingSettings normalize_image_processing_settings(ImageProcessingSettings s) {
  s.transparency_threshold_pct = bounded(s.transparency_threshold_pct, 0.0f, 100.0f, 11.0f);
  s.ai_upscale_below_dpi = bounded(s.ai_upscale_below_dpi, 1.0f, 1200.0f, 120.0f);
  s.ai_upscale_timeout_seconds = std::clamp<std::uint32_t>(s.ai_upscale_timeout_seconds, 1, 3600);
  if (s.ai_upscale_device == AiUpscaleDevice::cpu) s.ai_upscale_device = AiUpscaleDevice::auto_;
  if (s.ai_upscale_gpu_id < 0) {
    s.ai_upscale_gpu_id = -1;
    // A GPU device without a GPU to name is the automatic choice.
    if (s.ai_upscale_device == AiUpscaleDevice::gpu) s.ai_upscale_device = AiUpscaleDevice::auto_;
  }
  s.preview_background_color_rgb &= 0xFFFFFFu;
  s.knockout_color_rgb &= 0xFFFFFFu;
  s.post_upscale_alpha_cutoff_pct = bounded(s.post_upscale_alpha_cutoff_pct, 0.0f, 100.0f, 80.0f);
  s.halftone_cell_px = bounded(s.halftone_cell_px, 2.0f, 128.0f, 8.0f);
  switch (s.halftone_pattern) {
    case HalftonePattern::legacy_clustered_dot:
    case HalftonePattern::legacy_bayer8:
      s.halftone_pattern = HalftonePattern::grid_dots;
      break;
    case HalftonePattern::legacy_line45:
    case HalftonePattern::legacy_line0:
      s.halftone_pattern = HalftonePattern::lines;
      break;
    case HalftonePattern::legacy_stochastic:
    case HalftonePattern::legacy_floyd_steinberg:
      s.halftone_pattern = HalftonePattern::noise;
      break;
    default:
      break;
  }
  s.halftone_angle_degrees = bounded(s.halftone_angle_degrees, -180.0f, 180.0f, 45.0f);
  s.halftone_wave_amplitude_px = bounded(s.halftone_wave_amplitude_px, 0.0f, 128.0f, 6.0f);
  s.halftone_wave_length_px =
      bounded(s.halftone_wave_length_px, kHalftoneWaveLengthMinPx, kHalftoneWaveLengthMaxPx, kHalftoneWaveLengthMinPx);
  s.halftone_wave_phase_degrees = 0.0f;
  s.knockout_tolerance_pct = bounded(s.knockout_tolerance_pct, 0.0f, 100.0f, 8.0f);
  s.knockout_softness_pct = bounded(s.knockout_softness_pct, 0.0f, 100.0f, 18.0f);
  return s;
}

bool valid_alpha_optimization_settings(const ImageProcessingSettings& s) {
  return is_percentage(s.alpha_zero_threshold_pct) && is_percentage(s.alpha_max_threshold_pct) &&
         is_percentage(s.alpha_shift_pct) && s.alpha_zero_threshold_pct <= s.alpha_max_threshold_pct &&
         !(s.alpha_optimization_enabled && s.halftone_enabled);
}

HalftonePattern halftone_pattern_from_string(const std::string& text) {
  const PatternToken* entry = find_pattern_token(text);
  return entry != nullptr ? entry->pattern : HalftonePattern::grid;
}

const char* halftone_pattern_to_string(HalftonePattern pattern) {
  switch (pattern) {
    case HalftonePattern::legacy_clustered_dot:
    case HalftonePattern::legacy_bayer8:
    case HalftonePattern::grid_dots:
      return "grid_dots";
    case HalftonePattern::legacy_line45:
    case HalftonePattern::legacy_line0:
    case HalftonePattern::lines:
      return "lines";
    case HalftonePattern::legacy_stochastic:
    case HalftonePattern::legacy_floyd_steinberg:
    case HalftonePattern::noise:
      return "noise";
    case HalftonePattern::mesh_wave:
      return "mesh_wave";
    case HalftonePattern::dot_mesh_wave:
      return "dot_mesh_wave";
    case HalftonePattern::dot_wave:
      return "dot_wave";
    case HalftonePattern::line_wave:
      return "line_wave";
    default:
      return "grid";
  }
}

PreviewBackgroundMode preview_background_mode_from_string(const std::string& text) {
  return text == "solid" ? PreviewBackgroundMode::solid : PreviewBackgroundMode::checkerboard;
}

json image_processing_to_json(const ImageProcessingSettings& settings) {
  const ImageProcessingSettings s = normalize_image_processing_settings(settings);
  const auto f = [](float value) { return static_cast<double>(value); };
  return json{
      {"auto_crop_enabled", s.auto_crop_enabled},
      {"transparency_threshold_pct", f(s.transparency_threshold_pct)},
      {"ai_upscale_enabled", s.ai_upscale_enabled},
      {"ai_upscale_below_dpi", f(s.ai_upscale_below_dpi)},
      {"ai_upscale_preview_enabled", true},
      {"ai_upscale_pre_rip_enabled", true},
      {"ai_upscale_timeout_seconds", s.ai_upscale_timeout_seconds},
      {"ai_upscale_device", s.ai_upscale_device == AiUpscaleDevice::gpu ? "gpu" : "auto"},
      {"ai_upscale_gpu_id", s.ai_upscale_gpu_id},
      {"preview_background_mode", s.preview_background_mode == PreviewBackgroundMode::solid ? "solid" : "checkerboard"},
      {"preview_background_color_rgb", rgb_hex_color_to_string(s.preview_background_color_rgb)},
      {"post_upscale_alpha_cleanup_enabled", s.post_upscale_alpha_cleanup_enabled},
      {"post_upscale_alpha_cutoff_pct", f(s.post_upscale_alpha_cutoff_pct)},
      {"halftone_enabled", s.halftone_enabled},
      {"alpha_optimization_enabled", s.alpha_optimization_enabled},
      {"alpha_zero_threshold_pct", f(s.alpha_zero_threshold_pct)},
      {"alpha_max_threshold_pct", f(s.alpha_max_threshold_pct)},
      {"alpha_shift_pct", f(s.alpha_shift_pct)},
      {"halftone_pattern", halftone_pattern_to_string(s.halftone_pattern)},
      {"halftone_cell_px", f(s.halftone_cell_px)},
      {"halftone_angle_degrees", f(s.halftone_angle_degrees)},
      {"halftone_from_center", s.halftone_from_center},
      {"halftone_wave_amplitude_px", f(s.halftone_wave_amplitude_px)},
      {"halftone_wave_length_px", f(s.halftone_wave_length_px)},
      {"halftone_wave_phase_degrees", f(s.halftone_wave_phase_degrees)},
      {"color_knockout_enabled", false},
      {"knockout_color_rgb", rgb_hex_color_to_string(s.knockout_color_rgb)},
      {"knockout_tolerance_pct", f(s.knockout_tolerance_pct)},
      {"knockout_softness_pct", f(s.knockout_softness_pct)},
  };
}

bool image_processing_from_json_checked(const json& member, ImageProcessingSettings& settings, std::string& error,
                                        std::vector<std::string>* unrecognized) {
  if (!member.is_object()) return fail(error, "image_processing must be an object.");
  static constexpr const char* kKeys[] = {"auto_crop_enabled",
                                          "transparency_threshold_pct",
                                          "ai_upscale_enabled",
                                          "ai_upscale_below_dpi",
                                          "ai_upscale_preview_enabled",
                                          "ai_upscale_pre_rip_enabled",
                                          "ai_upscale_timeout_seconds",
                                          "ai_upscale_device",
                                          "ai_upscale_gpu_id",
                                          "post_upscale_alpha_cleanup_enabled",
                                          "post_upscale_alpha_cutoff_pct",
                                          "halftone_enabled",
                                          "alpha_optimization_enabled",
                                          "alpha_zero_threshold_pct",
                                          "alpha_max_threshold_pct",
                                          "alpha_shift_pct",
                                          "halftone_pattern",
                                          "halftone_cell_px",
                                          "halftone_angle_degrees",
                                          "halftone_from_center",
                                          "halftone_wave_amplitude_px",
                                          "halftone_wave_length_px",
                                          "halftone_wave_phase_degrees",
                                          "color_knockout_enabled",
                                          "knockout_color_rgb",
                                          "knockout_tolerance_pct",
                                          "knockout_softness_pct",
                                          "preview_background_mode",
                                          "preview_background_color_rgb"};
  if (!reject_unknown_object_keys(member, kKeys, kPrefix, error, unrecognized)) return false;

  ImageProcessingSettings s = settings;
  const auto pct = [&](const char* key, float& out) {
    return read_optional_float_range(member, key, out, 0.0f, 100.0f, error, kPrefix);
  };
  const auto flag = [&](const char* key, bool& out) { return read_optional_bool(member, key, out, error, kPrefix); };
  const bool typed_ok =
      flag("alpha_optimization_enabled", s.alpha_optimization_enabled) &&
      pct("alpha_zero_threshold_pct", s.alpha_zero_threshold_pct) &&
      pct("alpha_max_threshold_pct", s.alpha_max_threshold_pct) && pct("alpha_shift_pct", s.alpha_shift_pct) &&
      flag("auto_crop_enabled", s.auto_crop_enabled) &&
      pct("transparency_threshold_pct", s.transparency_threshold_pct) &&
      flag("ai_upscale_enabled", s.ai_upscale_enabled) &&
      read_optional_float_range(member, "ai_upscale_below_dpi", s.ai_upscale_below_dpi, 1.0f, 1200.0f, error,
                                kPrefix) &&
      flag("ai_upscale_preview_enabled", s.ai_upscale_preview_enabled) &&
      flag("ai_upscale_pre_rip_enabled", s.ai_upscale_pre_rip_enabled) &&
      read_optional_u32_range(member, "ai_upscale_timeout_seconds", s.ai_upscale_timeout_seconds, 3600, error,
                              kPrefix) &&
      flag("post_upscale_alpha_cleanup_enabled", s.post_upscale_alpha_cleanup_enabled) &&
      pct("post_upscale_alpha_cutoff_pct", s.post_upscale_alpha_cutoff_pct) &&
      flag("halftone_enabled", s.halftone_enabled) &&
      read_optional_float_range(member, "halftone_cell_px", s.halftone_cell_px, 2.0f, 128.0f, error, kPrefix) &&
      read_optional_float_range(member, "halftone_angle_degrees", s.halftone_angle_degrees, -180.0f, 180.0f, error,
                                kPrefix) &&
      flag("halftone_from_center", s.halftone_from_center) &&
      read_optional_float_range(member, "halftone_wave_amplitude_px", s.halftone_wave_amplitude_px, 0.0f, 128.0f, error,
                                kPrefix) &&
      read_optional_float_range(member, "halftone_wave_length_px", s.halftone_wave_length_px, kHalftoneWaveLengthMinPx,
                                kHalftoneWaveLengthMaxPx, error, kPrefix) &&
      read_optional_float_range(member, "halftone_wave_phase_degrees", s.halftone_wave_phase_degrees, -180.0f, 180.0f,
                                error, kPrefix) &&
      flag("color_knockout_enabled", s.color_knockout_enabled) &&
      read_optional_rgb_color(member, "knockout_color_rgb", s.knockout_color_rgb, error, kPrefix) &&
      pct("knockout_tolerance_pct", s.knockout_tolerance_pct) &&
      pct("knockout_softness_pct", s.knockout_softness_pct) &&
      read_optional_rgb_color(member, "preview_background_color_rgb", s.preview_background_color_rgb, error, kPrefix);
  if (!typed_ok) return false;

  std::string device = s.ai_upscale_device == AiUpscaleDevice::gpu ? "gpu" : "auto";
  if (!read_optional_string(member, "ai_upscale_device", device, error, kPrefix)) return false;
  if (device == "gpu") {
    s.ai_upscale_device = AiUpscaleDevice::gpu;
  } else if (device == "cpu") {
    s.ai_upscale_device = AiUpscaleDevice::cpu;
  } else if (device == "auto") {
    s.ai_upscale_device = AiUpscaleDevice::auto_;
  } else {
    return fail(error, "image_processing.ai_upscale_device must be auto, gpu, or cpu.");
  }

  if (const auto it = member.find("ai_upscale_gpu_id"); it != member.end()) {
    if (!it->is_number_integer()) return fail(error, "image_processing.ai_upscale_gpu_id must be an integer.");
    const bool in_range = it->is_number_unsigned() ? it->get<std::uint64_t>() <= 32
                                                   : it->get<std::int64_t>() >= -1 && it->get<std::int64_t>() <= 32;
    if (!in_range) return fail(error, "image_processing.ai_upscale_gpu_id must be in range -1..32.");
    s.ai_upscale_gpu_id = static_cast<std::int32_t>(it->get<std::int64_t>());
  }

  std::string background = s.preview_background_mode == PreviewBackgroundMode::solid ? "solid" : "checkerboard";
  if (!read_optional_string(member, "preview_background_mode", background, error, kPrefix)) return false;
  if (background != "checkerboard" && background != "solid") {
    return fail(error, "image_processing.preview_background_mode must be checkerboard or solid.");
  }
  s.preview_background_mode = preview_background_mode_from_string(background);

  std::string pattern = halftone_pattern_to_string(s.halftone_pattern);
  if (!read_optional_string(member, "halftone_pattern", pattern, error, kPrefix)) return false;
  if (find_pattern_token(pattern) == nullptr) return fail(error, "image_processing.halftone_pattern is invalid.");
  s.halftone_pattern = halftone_pattern_from_string(pattern);

  if (!valid_alpha_optimization_settings(s)) {
    if (s.alpha_optimization_enabled && s.halftone_enabled) {
      return fail(error, "image_processing.alpha_optimization_enabled must be disabled when halftone_enabled is true.");
    }
    // Which threshold the message blames is decided against the default
    // maximum of 80, not the maximum read.
    if (s.alpha_zero_threshold_pct > 80.0f) {
      return fail(error, "image_processing.alpha_zero_threshold_pct must not exceed alpha_max_threshold_pct.");
    }
    return fail(error, "image_processing.alpha_max_threshold_pct must not be below alpha_zero_threshold_pct.");
  }

  // Three switches the file cannot change: upscaled previews and pre-RIP
  // upscaling stay on, colour knockout stays off.
  s.ai_upscale_preview_enabled = true;
  s.ai_upscale_pre_rip_enabled = true;
  s.color_knockout_enabled = false;
  settings = normalize_image_processing_settings(s);
  return true;
}

}  // namespace dtf
