#pragma once

// The nested sheet as everything downstream of nesting sees it: the
// compositor and the RIP driver read these records whichever nesting path
// (box, scanline, vector, contour) produced them.

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/source_crop_rect.h"

namespace dtf {

// One placed copy; lengths in inches, (x_in, y_in) the top-left corner of
// its box, y along the film.
struct PlacedItem {
  struct DebugContourPoint {
    float x = 0.0F;
    float y = 0.0F;
  };

  std::string id;  // copy name
  std::string source_id;
  std::string source_path;
  float x_in = 0.0F;
  float y_in = 0.0F;
  float width_in = 0.0F;  // as placed, after rotation
  float height_in = 0.0F;
  float source_width_in = 0.0F;  // the item's print size before rotation
  float source_height_in = 0.0F;
  bool rotated = false;  // a quarter turn: the placed width is the source height
  double rotation_degrees = 0.0;
  std::int32_t page_index = 0;
  std::int32_t page_count = 1;
  SourceCropRect crop;
  std::vector<std::vector<DebugContourPoint>> contour;
  std::vector<std::vector<DebugContourPoint>> debug_contour;
  std::string title;
  bool preserve_source_alpha = false;
  // The operator chose to print this copy without the pre-RIP AI upscale
  // (or its assessment refused it).
  bool skip_pre_rip_upscale = false;
};

struct Sheet {
  std::vector<PlacedItem> items;
  float used_length = 0.0F;  // the largest y + height of its items
  std::string label;
  std::int32_t sheet_index = 0;
  std::int32_t sheet_count = 0;
};

}  // namespace dtf
