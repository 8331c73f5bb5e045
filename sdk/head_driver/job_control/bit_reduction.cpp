// 16-bit input reduced to 8 bits with a random dither. The dither state is a
// linear congruential generator, u := u × 48828125 + 1 (mod 2^32), advanced
// once per pixel of the full image width on every line, printed or not, so a
// page's result does not depend on how it was cut into bands.

#include <cstring>
#include <new>

#include "sdk/common/result_code.h"
#include "sdk/head_driver/job_control/job_control.h"
#include "sdk/head_driver/page_structure/corvo_struct_ctrl.h"

namespace {

constexpr uint32_t kMultiplier = 48828125u;

uint32_t step(uint32_t u) { return u * kMultiplier + 1u; }

// The state after n steps, by squaring the affine map (u -> a u + c) instead
// of running it: lines above a band can number the whole page.
uint32_t skip(uint32_t u, uint64_t n) {
  uint32_t a = kMultiplier;
  uint32_t c = 1u;
  uint32_t total_a = 1u;
  uint32_t total_c = 0u;
  while (n > 0) {
    if ((n & 1u) != 0) {
      total_a = total_a * a;
      total_c = total_c * a + c;
    }
    c = c * a + c;
    a = a * a;
    n >>= 1;
  }
  return u * total_a + total_c;
}

}  // namespace

int32_t CJobControl::ReduceImageBits(int32_t image, const tagTVHD_AREA_INFO& area, tagTVHD_BANDBMP_INFO_2* bitmap,
                                     uint32_t* state) {
  if (bitmap == nullptr || state == nullptr || m_ctrl == nullptr || image < 0 || image >= kImageMax ||
      bitmap->pp_bits == nullptr) {
    return TVHD_ERR_PARAM;
  }
  const tagTVHD_RECT& band = area.band_rect;
  const int32_t width = band.right - band.left;
  const int32_t height = band.bottom - band.top;
  // The job control's copy of the image says how many channels the bitmap
  // carries (an interleaved TVR3 band may carry other than the page's).
  const int32_t channels = m_images[image].data_ch_num;
  const int32_t image_width = m_ctrl->GetImageInfo()[image].image_size_x;
  const int32_t pitch = m_pitch16[image];
  if (width <= 0 || height <= 0 || channels <= 0 || image_width <= 0) return TVHD_ERR_PARAM;
  const size_t needed = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels);
  if (m_reduction_size[image] < needed) {
    m_reduction[image].reset(new (std::nothrow) uint8_t[needed]);
    if (!m_reduction[image]) {
      m_reduction_size[image] = 0;
      return TVHD_ERR_MEMORY;
    }
    m_reduction_size[image] = needed;
  }
  uint8_t* buffer = m_reduction[image].get();
  std::memset(buffer, 0, needed);

  // The 54-series build reduces the clip, the 51-series build the whole band.
  tagTVHD_RECT rows = m_series == TvhdSeries::ZA51 ? band : area.clip_rect;
  // Never outside the band the caller handed in.
  if (rows.left < band.left) rows.left = band.left;
  if (rows.top < band.top) rows.top = band.top;
  if (rows.right > band.right) rows.right = band.right;
  if (rows.bottom > band.bottom) rows.bottom = band.bottom;

  uint32_t u = *state;
  if (rows.top > m_v_position) u = skip(u, static_cast<uint64_t>(rows.top - m_v_position) * image_width);
  for (int32_t y = rows.top; y < rows.bottom; ++y) {
    const int64_t r = y - band.top;
    for (int32_t x = 0; x < image_width; ++x) {
      if (x >= rows.left && x < rows.right) {
        const int64_t column = x - band.left;
        uint8_t* out = buffer + (r * width + column) * channels;
        for (int32_t c = 0; c < channels; ++c) {
          const unsigned char* plane = bitmap->pp_bits[c];
          if (plane == nullptr) continue;
          uint16_t g;
          std::memcpy(&g, plane + r * bitmap->bytes_for_next_line + column * pitch, 2);
          out[c] = static_cast<uint8_t>((g + (u >> 24) - (g >> 8)) >> 8);
        }
      }
      u = step(u);
    }
  }
  if (m_series != TvhdSeries::ZA51 && band.bottom > rows.bottom) {
    u = skip(u, static_cast<uint64_t>(band.bottom - rows.bottom) * image_width);
  }
  *state = u;
  for (int32_t c = 0; c < channels && c < TVHD_INK_NUM_MAX; ++c) bitmap->pp_bits[c] = buffer + c;
  bitmap->bytes_for_next_line = width * channels;
  m_images[image].bytes_for_next_pixel = channels;
  return 0;
}
