#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace dtf {

// An enumerator that would be a C++ keyword carries a trailing underscore.
enum class AiUpscaleDevice : std::int32_t { auto_ = 0, gpu = 1, cpu = 2 };
enum class PreviewBackgroundMode : std::int32_t { checkerboard = 0, solid = 1 };

// Values 0 to 5 are patterns of older versions; no token produces them and
// normalisation replaces them by their successors.
enum class HalftonePattern : std::int32_t {
  legacy_clustered_dot = 0,
  legacy_bayer8 = 1,
  legacy_line45 = 2,
  legacy_line0 = 3,
  legacy_stochastic = 4,
  legacy_floyd_steinberg = 5,
  grid = 6,
  grid_dots = 7,
  lines = 8,
  mesh_wave = 9,
  dot_mesh_wave = 10,
  dot_wave = 11,
  line_wave = 12,
  noise = 13,
};

inline constexpr float kHalftoneWaveLengthMinPx = 200.0f;
inline constexpr float kHalftoneWaveLengthMaxPx = 2000.0f;

// "image_processing" of settings.json: the defaults of the preparation
// applied to artwork before nesting and RIP. Colours are 0xRRGGBB.
struct ImageProcessingSettings {
  bool auto_crop_enabled = true;
  float transparency_threshold_pct = 11.0f;
  bool ai_upscale_enabled = false;
  float ai_upscale_below_dpi = 120.0f;
  bool ai_upscale_preview_enabled = true;  // held on by every load
  bool ai_upscale_pre_rip_enabled = true;  // held on by every load
  std::uint32_t ai_upscale_timeout_seconds = 180;
  AiUpscaleDevice ai_upscale_device = AiUpscaleDevice::auto_;
  std::int32_t ai_upscale_gpu_id = -1;  // -1: automatic
  PreviewBackgroundMode preview_background_mode = PreviewBackgroundMode::checkerboard;
  std::uint32_t preview_background_color_rgb = 0x111820;
  bool post_upscale_alpha_cleanup_enabled = true;
  float post_upscale_alpha_cutoff_pct = 80.0f;
  bool halftone_enabled = false;
  bool alpha_optimization_enabled = false;
  float alpha_zero_threshold_pct = 60.0f;
  float alpha_max_threshold_pct = 80.0f;
  float alpha_shift_pct = 60.0f;
  HalftonePattern halftone_pattern = HalftonePattern::grid;
  float halftone_cell_px = 8.0f;
  float halftone_angle_degrees = 45.0f;
  bool halftone_from_center = false;
  float halftone_wave_amplitude_px = 6.0f;
  float halftone_wave_length_px = 200.0f;
  float halftone_wave_phase_degrees = 0.0f;  // always 0 once normalised
  bool color_knockout_enabled = false;       // held off by every load
  std::uint32_t knockout_color_rgb = 0x000000;
  float knockout_tolerance_pct = 8.0f;
  float knockout_softness_pct = 18.0f;
};

// Bounds every member to its stored range (see the settings file's rules);
// never fails.
ImageProcessingSettings normalize_image_processing_settings(ImageProcessingSettings settings);
// The alpha thresholds are each 0..100 with zero not above max, and alpha
// optimisation is not on together with the halftone effect.
bool valid_alpha_optimization_settings(const ImageProcessingSettings& settings);

// Exact tokens: the eight patterns and six legacy names; anything else is
// grid.
HalftonePattern halftone_pattern_from_string(const std::string& text);
const char* halftone_pattern_to_string(HalftonePattern pattern);
// Exactly "solid" gives solid.
PreviewBackgroundMode preview_background_mode_from_string(const std::string& text);

nlohmann::json image_processing_to_json(const ImageProcessingSettings& settings);
bool image_processing_from_json_checked(const nlohmann::json& member, ImageProcessingSettings& settings,
                                        std::string& error, std::vector<std::string>* unrecognized = nullptr);

}  // namespace dtf
