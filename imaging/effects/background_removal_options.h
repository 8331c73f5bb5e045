#pragma once

// The background-removal settings of one preparation row: how the
// background is found (method, sampling, tolerance or an AI model), how the
// edge is treated, what clean-up runs, and the operator's hint mask. The
// values are saved with the row's effect state; the enumerations are saved
// as their integer values.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dtf {

struct RgbColor {
  std::uint8_t r = 255;
  std::uint8_t g = 255;
  std::uint8_t b = 255;
};

enum class BackgroundRemovalMethod : std::int32_t {
  auto_detect = 0,
  flat_background = 1,
  ai_ben2_base = 2,
  manual_color = 3
};
enum class BackgroundRemovalAlphaMode : std::int32_t { dtf_safe_soft_edge = 0, hard_binary = 1 };
enum class BackgroundSampleMode : std::int32_t { auto_edges = 0, corners = 1, border_ring = 2, eyedropper = 3 };

// Hint-mask instructions, one per pixel, row by row.
inline constexpr std::uint8_t kBackgroundHintNone = 0;
inline constexpr std::uint8_t kBackgroundHintKeep = 1;
inline constexpr std::uint8_t kBackgroundHintRemove = 2;

struct BackgroundRemovalOptions {
  bool enabled = false;
  std::int32_t method = 0;      // BackgroundRemovalMethod
  std::int32_t alpha_mode = 0;  // BackgroundRemovalAlphaMode
  float min_edge_opacity = 0.75f;
  std::int32_t min_edge_alpha = 191;
  std::int32_t max_edge_transition_px = 1;
  std::int32_t edge_choke_px = 1;
  bool remove_interior_background_holes = true;
  bool remove_tiny_specks = true;
  std::int32_t speck_size_threshold_px = 4;
  bool fill_tiny_holes = true;
  std::int32_t hole_size_threshold_px = 8;
  bool keep_largest_object_only = false;
  std::int32_t background_sample_mode = 0;  // BackgroundSampleMode
  bool has_manual_background_color = false;
  RgbColor manual_background_color;
  float tolerance = 18.0f;
  bool auto_tolerance = true;
  float ai_threshold = 0.5f;
  float ai_background_threshold = 0.35f;
  float ai_foreground_threshold = 0.65f;
  std::string ai_model_path;
  std::string preferred_device = "auto";
  bool preview_mask_overlay = false;
  bool checkerboard_preview = true;
  bool debug_mode = false;
  std::uint32_t hint_mask_width = 0;
  std::uint32_t hint_mask_height = 0;
  std::vector<std::uint8_t> hint_mask;  // hint_mask_width x hint_mask_height instructions
  // Asked by a running removal; true stops it. Not saved.
  std::function<bool()> cancel_query;
};

// The options with every value in its allowed range (the hint mask kept).
BackgroundRemovalOptions normalize_background_removal_options(BackgroundRemovalOptions options);

}  // namespace dtf
