#pragma once

#include <cstdint>
#include <vector>

#include "rip/compositor/color_choke.h"
#include "settings/document/image_processing_settings.h"
#include "settings/document/settings_enums.h"
#include "settings/document/sheet_annotation_settings.h"
#include "settings/job/output_channels.h"

namespace dtf {

// The strip compositor's configuration, copied whole into a compositor.
// Percent fields are 0..100.
struct CompositorConfig {
  ImageProcessingSettings image_processing;
  float sheet_width_in = 0.0f;   // strips are ceil(width x dpi - 0.0001) pixels wide
  float sheet_height_in = 0.0f;  // lower bound of the sheet height
  std::uint32_t source_dpi = 0;  // the compositor grid
  std::uint32_t strip_height = 0;
  std::uint32_t channels = 0;  // minimum number of output planes
  std::vector<OutputChannelAssignment> output_slots;  // empty: C, M, Y, K, W
  WhiteGenerationMode white_generation_mode = WhiteGenerationMode::Auto;
  bool source_choke_enabled = false;
  float source_choke_amount = 0.0f;
  // production: no choke in the compositor grid, the engine chokes.
  ColorChokeStrategy source_choke_strategy = ColorChokeStrategy::baseline;
  ResamplingMode color_resampling = ResamplingMode::Smooth;
  bool color_linear_light = false;
  ResamplingMode white_resampling = ResamplingMode::Smooth;
  bool white_ink_limit = false;
  // Both set for continuous-tone output (file export, vendor printer path).
  bool emit_alpha = false;
  bool emit_srgb = false;
  float white_ink_start = 0.0f;    // colour density where white starts to drop
  float white_max = 0.0f;          // white at low colour density
  float white_min = 0.0f;          // white at full colour density
  float color_density_max = 0.0f;  // <= 0: the output profile's maximum
  SheetAnnotationSettings annotations;
  // The most memory one source image may take once decoded, from the
  // sheet's working-memory plan; 0: the image readers' default limit.
  std::uint64_t source_memory_limit_bytes = 0;
};

// The ink of each composed plane: the output slots (C, M, Y, K, W when
// none are set) as the compositor composes them, padded with Off up to
// `channels` planes.
std::vector<OutputChannelAssignment> compositor_plane_assignments(const CompositorConfig& config);

}  // namespace dtf
