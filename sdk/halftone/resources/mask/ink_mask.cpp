#include "sdk/halftone/resources/mask/ink_mask.h"

#include <algorithm>
#include <new>

#include "sdk/common/result_code.h"

void CHtInkMask::Clear() {
  for (auto& slot : m_slots) slot.clear();
  m_rules.clear();
  m_band_mask.clear();
  m_map.clear();
}

int32_t CHtInkMask::Initialize(const tagTVHD_INK_MASK_INFO* rules, int32_t count, const HT_MASK_IMAGE_ST* masks,
                               int32_t mask_count, int32_t conversion, int32_t bits_per_dot, int32_t image_width,
                               int32_t lines_kept, int32_t output_resolution, int32_t image_resolution) {
  if (rules == nullptr) return TVHD_ERR_PARAM;
  if ((bits_per_dot != 1 && bits_per_dot != 2 && bits_per_dot != 4 && bits_per_dot != 8) || image_width < 0 ||
      lines_kept <= 0 || output_resolution <= 0 || image_resolution <= 0) {
    return TVHD_ERR_PARAM;
  }
  m_conversion = conversion;
  m_bits = bits_per_dot;
  m_lines = lines_kept;
  m_output_resolution = output_resolution;
  m_image_resolution = image_resolution;
  const int64_t scaled = (static_cast<int64_t>(image_width) * output_resolution + image_resolution - 1) / image_resolution;
  if (scaled > INT32_MAX / lines_kept) return TVHD_ERR_PARAM;
  m_width = static_cast<int32_t>(scaled);
  m_rules.clear();
  try {
    for (int32_t r = 0; r < count; ++r) {
      const tagTVHD_INK_MASK_INFO& rule = rules[r];
      if (rule.conv_index != conversion) continue;
      int32_t slot = -1;
      for (int32_t m = 0; m < mask_count && masks != nullptr; ++m) {
        if (masks[m].image_index == rule.mask_image_index) {
          slot = m;
          break;
        }
      }
      // Three mask line buffers: rules of further mask images are not kept.
      if (slot < 0 || slot >= kSlots) continue;
      auto it = std::find_if(m_rules.begin(), m_rules.end(), [&](const HT_INK_MASK_INFO_ST& e) {
        return e.image_index == rule.mask_image_index && e.conversion == conversion;
      });
      if (it == m_rules.end()) {
        m_rules.push_back({rule.mask_image_index, slot, conversion, {{rule.mask_bits, {rule.ink_code}}}});
        continue;
      }
      auto bits = std::find_if(it->entries.begin(), it->entries.end(),
                               [&](const HT_INK_MASK_BIT_INFO_ST& b) { return b.bits == rule.mask_bits; });
      if (bits == it->entries.end()) {
        it->entries.push_back({rule.mask_bits, {rule.ink_code}});
      } else {
        bits->inks.push_back(rule.ink_code);
      }
    }
    if (!m_rules.empty()) {
      const size_t bytes = static_cast<size_t>(m_width) * static_cast<size_t>(m_lines);
      for (int32_t m = 0; m < mask_count && m < kSlots; ++m) m_slots[m].resize(bytes);
      m_band_mask.assign(bytes, 0);
      m_map.resize(static_cast<size_t>(m_width));
      for (int32_t j = 0; j < m_width; ++j) {
        m_map[static_cast<size_t>(j)] =
            static_cast<int32_t>(static_cast<int64_t>(image_resolution) * j / output_resolution);
      }
    }
  } catch (const std::bad_alloc&) {
    return TVHD_ERR_MEMORY;
  }
  // The leftmost pixel of a byte sits in its highest bits.
  m_pixels_per_byte = 8 / m_bits;
  for (int32_t k = 0; k < m_pixels_per_byte; ++k) {
    m_pixel_mask[k] = static_cast<uint8_t>(((1u << m_bits) - 1) << (8 - m_bits * (k + 1)));
  }
  return 0;
}

int32_t CHtInkMask::CopyMaskImageData(int32_t slot, const uint8_t* row, int32_t left, int32_t right, int32_t stride,
                                      int32_t width, int32_t line, int32_t x_offset) {
  if (m_rules.empty()) return 0;
  if (row == nullptr) return TVHD_ERR_PARAM;
  if (slot < 0 || slot >= kSlots || m_slots[slot].empty() || line < 0 || line >= m_lines || stride <= 0) {
    return TVHD_ERR_PARAM;
  }
  auto scale = [this](int64_t x) {
    return std::clamp<int64_t>(x * m_output_resolution / m_image_resolution, 0, m_width);
  };
  const int64_t from = scale(left);
  const int64_t to = std::max(from, scale(right));
  const int64_t end = std::max(to, scale(width));
  uint8_t* out = m_slots[slot].data() + static_cast<size_t>(line) * static_cast<size_t>(m_width);
  std::fill(out, out + from, 0);
  int64_t index = static_cast<int64_t>(left - x_offset) * m_output_resolution / m_image_resolution;
  for (int64_t j = from; j < to; ++j, ++index) {
    // The map is followed no further than its end, and a source pixel only
    // within the row's width.
    const int64_t at = std::clamp<int64_t>(index, 0, static_cast<int64_t>(m_map.size()) - 1);
    const int64_t source = m_map[static_cast<size_t>(at)];
    out[j] = source < width ? row[source * stride] : 0;
  }
  std::fill(out + to, out + std::min<int64_t>(end, m_width), 0);
  return 0;
}

int32_t CHtInkMask::MaskHtData(HT_DO_OUTPUT_ST* output, uint8_t** /*lines*/) {
  if (m_rules.empty()) return 0;
  if (output == nullptr) return TVHD_ERR_PARAM;
  if (output->inkNum <= 0 || output->outputData == nullptr) return 0;
  const int32_t line_bytes = output->outputLineSize / output->inkNum;
  // The mask keeps m_lines lines of m_width pixels.
  const int32_t lines = std::min(output->outputLineNum, m_lines);
  const int32_t bytes = std::min(line_bytes, m_width);
  for (const HT_INK_MASK_INFO_ST& rule : m_rules) {
    if (rule.conversion != m_conversion) continue;
    const uint8_t* mask = m_slots[rule.slot].data();
    for (const HT_INK_MASK_BIT_INFO_ST& entry : rule.entries) {
      std::fill(m_band_mask.begin(), m_band_mask.end(), 0);
      for (int32_t k = 0; k < lines; ++k) {
        for (int32_t b = 0; b < bytes; ++b) {
          uint8_t allowed = 0;
          for (int32_t p = 0; p < m_pixels_per_byte; ++p) {
            const int32_t pixel = b * m_pixels_per_byte + p;
            if (pixel >= m_width) break;
            if ((mask[static_cast<size_t>(k) * m_width + pixel] & entry.bits) != 0) allowed |= m_pixel_mask[p];
          }
          m_band_mask[static_cast<size_t>(k) * m_width + b] = allowed;
        }
      }
      for (int32_t i = 0; i < output->inkNum && i < 20; ++i) {
        if (std::find(entry.inks.begin(), entry.inks.end(), output->inkCode[i]) == entry.inks.end()) continue;
        for (int32_t k = 0; k < output->outputLineNum; ++k) {
          uint8_t* ink_line = output->outputData + static_cast<int64_t>(i) * output->inkOffset +
                              static_cast<int64_t>(k) * line_bytes;
          for (int32_t b = 0; b < line_bytes; ++b) {
            // Lines and bytes beyond the mask's have no mask pixels: nothing
            // is allowed there.
            const uint8_t allowed =
                k < lines && b < bytes ? m_band_mask[static_cast<size_t>(k) * m_width + b] : 0;
            ink_line[b] &= allowed;
          }
        }
      }
    }
  }
  return 0;
}
