#include "rip/engine/screening_kernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "rip/driver/rip_hardware_profile.h"
#include "rip/engine/row_chunks.h"

namespace dtf::detail {

unsigned row_parallel_thread_count(std::uint32_t rows, std::uint32_t width, const RipPerformanceSettings& performance) {
  return rip_row_thread_cap(rows, width, detect_rip_hardware_profile(), read_rip_resource_env(), performance);
}

void threshold_span(const std::uint8_t* base, const std::uint8_t* below, const std::uint8_t* mask, std::uint8_t* out,
                    std::size_t n) {
  std::size_t i = 0;
  // SSE2 is part of x86-64: below - mask saturates to 0 exactly when the
  // mask value does not raise the level, so min(that, 1) is the raise.
  const __m128i one = _mm_set1_epi8(1);
  for (; i + 16 <= n; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + i));
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i));
    const __m128i raise = _mm_min_epu8(_mm_subs_epu8(t, m), one);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(b, raise));
  }
  for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(base[i] + (mask[i] < below[i] ? 1 : 0));
}

template <bool kWithPhase>
void MaskAddressing<kWithPhase>::fill_row(std::uint64_t y, std::uint8_t* out, std::uint32_t n) const {
  const std::uint8_t* r = row(y);
  if (r == nullptr) {
    std::memset(out, 0, n);
    return;
  }
  // Columns advance one by one and wrap at the tile edge, so the row is a
  // few contiguous runs of the tile row.
  std::uint32_t col = column(0);
  std::uint32_t x = 0;
  while (x < n) {
    const std::uint32_t run = std::min(masks.tile_w - col, n - x);
    std::memcpy(out + x, r + col, run);
    x += run;
    col = 0;
  }
}

template struct MaskAddressing<false>;
template struct MaskAddressing<true>;

std::array<std::uint32_t, 256> q8_curve(const std::vector<float>& lut) {
  std::array<std::uint32_t, 256> curve{};
  for (std::size_t k = 0; k < 256; ++k) {
    const float v = k < lut.size() ? lut[k] : 0.0f;
    if (!std::isfinite(v) || v < 0.0f) continue;
    curve[k] = static_cast<std::uint32_t>(std::trunc(std::min(v, 255.0f) * 256.0f + 0.5f));
  }
  return curve;
}

XMapQ8::XMapQ8(std::uint32_t src_width, std::uint32_t dev_width, std::uint32_t src_dpi, std::uint32_t x_dpi,
               const std::array<std::uint32_t, 256>& curve)
    : src_width_(src_width), curve_(curve), columns_(dev_width) {
  for (std::uint32_t i = 0; i < dev_width; ++i) {
    const AreaAxisMapEntry e = area_axis_entry(i, src_dpi, x_dpi, 0, src_width);
    Column& c = columns_[i];
    c.entry = e;
    if (e.span_q24 == 0) continue;
    c.first = e.first;
    c.count = e.last - e.first + 1;
    c.half = e.span_q24 / 2;
    c.span = ExactDivisor(e.span_q24);
    if (c.count == 2) {
      c.w0 = overlap_q24(e, e.first);
      c.w1 = overlap_q24(e, e.last);
    }
  }
  first_reader_.assign(src_width, std::numeric_limits<std::uint32_t>::max());
  last_reader_.assign(src_width, 0);
  for (std::uint32_t i = 0; i < dev_width; ++i) {
    const Column& c = columns_[i];
    for (std::uint32_t k = c.first; k < c.first + c.count && k < src_width; ++k) {
      first_reader_[k] = std::min(first_reader_[k], i);
      last_reader_[k] = std::max(last_reader_[k], i);
    }
  }
}

// The area map reads contiguous, ordered source ranges, so the devices
// columns before the first reader of `first` read only source columns
// before it, and those after the last reader of `last` only columns after.
bool XMapQ8::device_columns_reading(std::uint32_t first, std::uint32_t last, std::uint32_t& begin,
                                    std::uint32_t& end) const {
  if (first > last || last >= src_width_) return false;
  if (first_reader_[first] > last_reader_[first] || first_reader_[last] > last_reader_[last]) return false;
  begin = first_reader_[first];
  end = last_reader_[last] + 1;
  return begin < end;
}

// A two-tap column over two equal bytes is that byte's value: the overlaps
// sum to the span, so (span x v + span / 2) / span = v. Flat fills and
// empty film take this short cut.
void XMapQ8::map_row(const std::uint8_t* src_row, std::uint32_t* out) const {
  const std::size_t n = columns_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Column& c = columns_[i];
    if (c.count == 1) {
      out[i] = curve_[src_row[c.first]];
    } else if (c.count == 2) {
      const std::uint8_t b0 = src_row[c.first];
      const std::uint8_t b1 = src_row[c.first + 1];
      out[i] = b0 == b1 ? curve_[b0]
                        : static_cast<std::uint32_t>(c.span.divide(c.w0 * curve_[b0] + c.w1 * curve_[b1] + c.half));
    } else if (c.count == 0) {
      out[i] = 0;
    } else {
      std::uint64_t sum = c.half;
      for (std::uint32_t k = 0; k < c.count; ++k) sum += overlap_q24(c.entry, c.first + k) * curve_[src_row[c.first + k]];
      out[i] = static_cast<std::uint32_t>(c.span.divide(sum));
    }
  }
}

void XMapQ8::map_row_pairs(const std::uint8_t* src_row, const std::array<ThresholdPair, 256>& byte_pairs,
                           std::uint8_t* base, std::uint8_t* below) const {
  map_row_pairs(src_row, byte_pairs, base, below, 0, static_cast<std::uint32_t>(columns_.size()));
}

void XMapQ8::map_row_pairs(const std::uint8_t* src_row, const std::array<ThresholdPair, 256>& byte_pairs,
                           std::uint8_t* base, std::uint8_t* below, std::uint32_t begin, std::uint32_t end) const {
  const std::size_t n = std::min<std::size_t>(end, columns_.size());
  for (std::size_t i = begin; i < n; ++i) {
    const Column& c = columns_[i];
    ThresholdPair t;
    if (c.count == 1) {
      t = byte_pairs[src_row[c.first]];
    } else if (c.count == 2) {
      const std::uint8_t b0 = src_row[c.first];
      const std::uint8_t b1 = src_row[c.first + 1];
      t = b0 == b1 ? byte_pairs[b0]
                   : threshold_pair_q8(static_cast<std::uint32_t>(
                         c.span.divide(c.w0 * curve_[b0] + c.w1 * curve_[b1] + c.half)));
    } else if (c.count == 0) {
      t = threshold_pair_q8(0);
    } else {
      std::uint64_t sum = c.half;
      for (std::uint32_t k = 0; k < c.count; ++k) sum += overlap_q24(c.entry, c.first + k) * curve_[src_row[c.first + k]];
      t = threshold_pair_q8(static_cast<std::uint32_t>(c.span.divide(sum)));
    }
    base[i] = t.base;
    below[i] = t.below;
  }
}

void area_sample_row_y_mapped_q8(const std::uint32_t* rows, std::uint32_t width, const AreaAxisMapEntry& entry,
                                 std::uint32_t* out, std::vector<std::uint64_t>& accumulator) {
  area_sample_rows_y_q8([&](std::uint32_t k) { return rows + std::size_t{k} * width; }, width, entry, out, accumulator);
}

}  // namespace dtf::detail
