#pragma once

// Decoding one page of a source into a bounded BGRA preview (thumbnails,
// detail previews, processed sources), streamed in bands so the full image
// is never held.

#include <cstdint>
#include <string>

#include "core/types/source_crop_rect.h"
#include "runtime/contract/preview_model.h"
#include "runtime/preview/preview_pixels.h"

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

// The limits choose the kind: exactly the detail limits sample bilinearly;
// 2,000,000 pixels with the thumbnail cap of the short side is a thumbnail
// (a PNG may take its reader's own scaled decode); anything else samples
// nearest. A null or empty label reads "preview".
// Never throws: a failure leaves `valid` false and names itself in `error`.
RuntimeThumbnailPreview load_runtime_scaled_preview(const std::string& path, std::uint32_t page, int max_short_side,
                                                    std::uint64_t max_pixels, int max_long_side, const char* label);

}  // namespace dtf::gui::runtime
