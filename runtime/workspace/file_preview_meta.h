#pragma once

// What the runtime knows about a preparation row's source file from probing
// it: pixel size, layout DPI, print size, alpha and layer facts, the Auto
// Crop rectangles. Kept per row id; the row record itself carries only what
// the window shows.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/types/source_crop_rect.h"
#include "runtime/contract/preparation_row.h"

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

struct RuntimeFilePreviewMeta {
  std::string path;
  std::uint32_t page_index = 0;
  std::uint32_t page_count = 1;
  bool probe_flag = false;  // copied from the probed metadata
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float dpi_x = 96.0f;  // layout DPI; 96 before a probe
  float dpi_y = 96.0f;
  float print_width_in = 0.0f;
  float print_height_in = 0.0f;
  std::uint16_t probe_value = 0;  // copied from the probed metadata
  bool has_alpha = false;
  bool layered = false;
  bool white_or_extra_channels = false;
  bool alpha_optimization_excluded = false;
  SourceCropRect detected_crop;  // alpha bounds; all 0 when none
  SourceCropRect active_crop;    // the detected crop while Auto Crop is on
  bool probed = false;
  std::string error;  // a failed crop analysis
  // The captured identity of the path joins here once source identities
  // exist as a record.
  bool valid = false;  // print width and height above 0
};

// The row's metadata, or null when it has none (yet).
const RuntimeFilePreviewMeta* preview_meta_for_row(const ProductQtRuntimeService& service,
                                                   const dtf::qtui::PreparationRow& row);
const RuntimeFilePreviewMeta* preview_meta_for_row_id(const ProductQtRuntimeService& service, std::string_view row_id);

}  // namespace dtf::gui::runtime
