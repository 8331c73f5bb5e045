#pragma once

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

}  // namespace dtf
