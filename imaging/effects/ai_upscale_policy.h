#pragma once

// The decisions taken before any AI upscale runs, all pure: whether a
// placed source is upscaled at all, how large an output of one scale factor
// would be, and which factor keeps the output within the safe limits.

#include <cstdint>
#include <string>

#include "settings/document/image_processing_settings.h"

namespace dtf {

inline constexpr const char* kAiUpscaleDefaultModel = "realesrgan-x4plus-anime";

struct AiUpscalePolicyInput {
  ImageProcessingSettings settings;
  std::uint32_t source_width_px = 0;  // as placed, after the crop
  std::uint32_t source_height_px = 0;
  double print_width_in = 0.0;
  double print_height_in = 0.0;
  bool forced = false;  // the operator asked regardless of the DPI
};

struct AiUpscalePolicyDecision {
  bool run = false;
  double effective_dpi = 0.0;
  std::string reason;
};

struct AiUpscaleOutputEstimate {
  bool ok = false;
  std::uint32_t output_width = 0;
  std::uint32_t output_height = 0;
  std::uint64_t output_pixels = 0;
  std::uint64_t max_output_pixels = 0;       // the limit applied
  std::uint32_t max_output_dimension = 0;    // the limit applied
  std::string message;                       // empty when ok
};

struct AiUpscaleScalePlan {
  bool ok = false;
  int scale = 4;
  std::string model = kAiUpscaleDefaultModel;
  bool scale_reduced = false;
  AiUpscaleOutputEstimate estimate;
  std::string message;  // the last failed estimate's reason
};

std::uint64_t ai_upscale_default_max_output_pixels();
std::uint32_t ai_upscale_default_max_output_dimension_px();
std::string ai_upscale_model_name_for_scale(int scale);
bool ai_upscale_supported_in_this_build();

// Limits of 0 mean the defaults; a scale below 2 counts as 1.
AiUpscaleOutputEstimate ai_upscale_estimate_output(std::uint32_t source_width, std::uint32_t source_height, int scale,
                                                   std::uint64_t max_output_pixels,
                                                   std::uint32_t max_output_dimension);
// Tries the requested scale (clamped to 1..4) down to the minimum.
AiUpscaleScalePlan ai_upscale_select_scale_for_output(std::uint32_t source_width, std::uint32_t source_height,
                                                      int requested_scale, int minimum_scale,
                                                      std::uint64_t max_output_pixels,
                                                      std::uint32_t max_output_dimension);
AiUpscalePolicyDecision ai_upscale_should_run(const AiUpscalePolicyInput& input);

}  // namespace dtf
