#pragma once

#include <algorithm>
#include <cstdint>

namespace dtf {

// Crop of a source image in source pixels. A width or height of 0 means the
// whole image; all four zero means nothing to crop.
struct SourceCropRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool empty() const { return x == 0 && y == 0 && width == 0 && height == 0; }

  friend bool operator==(const SourceCropRect&, const SourceCropRect&) = default;
};

// The crop clamped to an image of width x height: the whole image when the
// crop or the image has no area. A crop starting beyond the image is pulled
// in to its last column or row, so it never comes out empty.
inline SourceCropRect clamp_source_crop(const SourceCropRect& crop, std::uint32_t width, std::uint32_t height) {
  if (crop.width == 0 || crop.height == 0 || width == 0 || height == 0) return {0, 0, width, height};
  SourceCropRect c;
  c.x = std::min(crop.x, width - 1);
  c.y = std::min(crop.y, height - 1);
  c.width = std::min(width - c.x, crop.width);
  c.height = std::min(height - c.y, crop.height);
  return c;
}

}  // namespace dtf
