#pragma once

// The ink mask: mask images (extra page images whose first channel code is
// 18) decide per pixel which inks may print. A rule says that, for this
// conversion, the dots of an ink survive only where the mask image's pixel
// has the rule's bits. CHtInkMask keeps the current lines of each mask image
// scaled to the output resolution and clears the forbidden dots of every
// halftoned band.

#include <cstdint>
#include <vector>

#include "sdk/halftone/resources/mask/ht_band_output.h"

struct HT_INK_MASK_BIT_INFO_ST {
  int32_t bits;
  std::vector<int32_t> inks;
};

struct HT_INK_MASK_INFO_ST {
  int32_t image_index;
  int32_t slot;
  int32_t conversion;
  std::vector<HT_INK_MASK_BIT_INFO_ST> entries;
};

class CHtInkMask {
 public:
  static constexpr int32_t kSlots = 3;  // mask line buffers

  CHtInkMask() = default;
  virtual ~CHtInkMask() = default;

  // 0, 0x0A000000 for a null rule list or unusable sizes, 0x09000000 when a
  // buffer cannot be allocated.
  int32_t Initialize(const tagTVHD_INK_MASK_INFO* rules, int32_t count, const HT_MASK_IMAGE_ST* masks,
                     int32_t mask_count, int32_t conversion, int32_t bits_per_dot, int32_t image_width,
                     int32_t lines_kept, int32_t output_resolution, int32_t image_resolution);
  void Clear();
  int32_t IsEnableMask() const { return m_rules.empty() ? 0 : 1; }
  // One row of a mask image (width source pixels, stride bytes apart),
  // scaled into line `line` of the slot's buffer.
  int32_t CopyMaskImageData(int32_t slot, const uint8_t* row, int32_t left, int32_t right, int32_t stride,
                            int32_t width, int32_t line, int32_t x_offset);
  int32_t MaskHtData(HT_DO_OUTPUT_ST* output, uint8_t** lines);

 private:
  int32_t m_conversion = 0;
  int32_t m_bits = 2;
  int32_t m_width = 0;
  int32_t m_lines = 2;
  int32_t m_output_resolution = 0;
  int32_t m_image_resolution = 0;
  int32_t m_pixels_per_byte = 0;
  std::vector<uint8_t> m_slots[kSlots];
  std::vector<HT_INK_MASK_INFO_ST> m_rules;
  std::vector<uint8_t> m_band_mask;
  std::vector<int32_t> m_map;
  uint8_t m_pixel_mask[8] = {};
};
