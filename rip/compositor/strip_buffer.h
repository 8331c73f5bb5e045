#pragma once

// What the strip compositor is told (CompositorConfig) and what it delivers
// (StripBuffer): horizontal strips of 8-bit ink planes on the compositor
// grid, one plane per output channel plus the auxiliary planes the RIP and
// the continuous-tone outputs read.

#include <cstdint>
#include <vector>

#include "core/settings/image_processing_settings.h"
#include "core/settings/output_channels.h"
#include "core/settings/settings_enums.h"
#include "core/settings/sheet_annotation_settings.h"
#include "rip/compositor/color_choke.h"

namespace dtf {

struct CompositorConfig {
  ImageProcessingSettings image_processing;
  float sheet_width_in = 0.0f;   // every strip is ceil(width x dpi - 0.0001) pixels wide
  float sheet_height_in = 0.0f;  // lower bound of the sheet height
  std::uint32_t source_dpi = 300;
  std::uint32_t strip_height = 256;  // rows of compose_strip(y, 0)
  std::uint32_t channels = 5;        // minimum number of output planes
  OutputChannelMap output_slots;     // empty: C, M, Y, K, W
  WhiteGenerationMode white_generation_mode = WhiteGenerationMode::Auto;
  bool source_choke_enabled = false;
  float source_choke_amount = 0.0f;
  ColorChokeStrategy source_choke_strategy = ColorChokeStrategy::production;  // production: none in this grid
  ResamplingMode color_resampling = ResamplingMode::Smooth;
  bool color_linear_light = false;
  ResamplingMode white_resampling = ResamplingMode::Smooth;
  bool white_ink_limit = false;
  bool emit_alpha = false;  // both on exactly for continuous-tone output
  bool emit_srgb = false;
  float white_ink_start = 0.0f;  // percent
  float white_max = 100.0f;
  float white_min = 100.0f;
  float color_density_max = 0.0f;  // <= 0: the output profile's maximum
  SheetAnnotationSettings annotations;
};

struct StripBuffer {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t y = 0;  // first row of the strip in its grid
  std::uint32_t plane_count = 0;
  std::vector<std::vector<std::uint8_t>> planes;  // width x height each, 0 no ink .. 255 full
  std::vector<OutputChannelAssignment> assignments;
  // 255 where the white plane holds the source's own white, which the white
  // ink limit leaves alone.
  std::vector<std::uint8_t> explicit_white;
  std::vector<std::uint8_t> white_before_adjust;  // the white plane before the underbase synthesis
  bool has_alpha = false;
  std::vector<std::uint8_t> alpha;
  bool has_srgb = false;
  std::vector<std::uint8_t> srgb;  // 3 x width x height, interleaved R, G, B

  // Sizes and zeroes every buffer from the counters and flags;
  // white_before_adjust is emptied.
  void allocate();
};

// Write pointers of one strip row: one per plane (null for a plane that is
// too short), and into explicit_white, alpha and srgb. All null when the row
// lies outside the strip.
struct StripRowPointers {
  std::vector<std::uint8_t*> planes;
  std::uint8_t* explicit_white = nullptr;
  std::uint8_t* alpha = nullptr;
  std::uint8_t* srgb = nullptr;
};
StripRowPointers strip_row_write_pointers(StripBuffer& strip, std::uint32_t row);

// The ink of every plane a configuration composes: the channel map (C, M,
// Y, K, W when empty) as the output channel rules complete it, padded with
// Off up to `channels` planes.
std::vector<OutputChannelAssignment> compositor_plane_assignments(const CompositorConfig& config);

// The white plane of a strip: the first plane assigned W, or plane 4 of a
// strip without assignments that has at least five planes; -1 when none.
int strip_white_plane_index(const StripBuffer& strip);

}  // namespace dtf
