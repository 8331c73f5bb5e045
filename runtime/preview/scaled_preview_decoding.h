#pragma once

// Decoding one page of a source into a bounded BGRA preview (thumbnails,
// detail previews, processed sources), streamed in bands so the full image
// is never held.

#include <cstdint>
#include <string>

#include "core/types/source_crop_rect.h"
#include "runtime/contract/preview_model.h"

namespace dtf::gui::runtime {

struct RuntimeThumbnailPreview {
  dtf::qtui::PreviewImage image;
  std::uint32_t target_width = 0;
  std::uint32_t target_height = 0;
  bool has_alpha = false;
  bool has_soft_alpha = false;
  float soft_alpha_percent = 0.0f;
  SourceCropRect content_bounds;
  bool valid = false;
  std::string error;
};

// 512 for a request of 0 or less; else 4 x the request when that is at
// least 516, else 512; never above 4096.
int runtime_thumbnail_long_side_cap_for_request(int request);
// Never throws: a failure leaves `valid` false and names itself in `error`.
RuntimeThumbnailPreview load_runtime_scaled_preview(const std::string& path, std::uint32_t page, int max_short_side,
                                                    std::uint64_t max_pixels, int max_long_side, const char* label);

}  // namespace dtf::gui::runtime
