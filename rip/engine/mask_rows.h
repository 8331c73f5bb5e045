#pragma once

// Scans over rows of byte masks (0 or 255 per pixel), sixteen pixels at a
// time. SSE2 is part of x86-64, so these need no dispatch.

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace dtf::detail {

// The first index i in [from, n) with row[i] != 0 (set = true) or
// row[i] == 0 (set = false), or n when there is none.
inline std::size_t find_in_mask_row(const std::uint8_t* row, std::size_t from, std::size_t n, bool set) {
  const __m128i zero = _mm_setzero_si128();
  // Bits of the lanes that hold zero; the wanted lanes are those bits
  // (clear wanted) or their complement (set wanted).
  const int flip = set ? 0xFFFF : 0;
  std::size_t i = from;
  while (i + 16 <= n) {
    const int zeros = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)), zero));
    const int wanted = (zeros ^ flip) & 0xFFFF;
    if (wanted != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(wanted)));
    i += 16;
  }
  while (i < n && (row[i] != 0) != set) ++i;
  return i;
}

// The first set column of a row and the last set column + 1, or (n, 0)
// for a row without any.
struct MaskRowSpan {
  std::size_t begin;
  std::size_t end;
};
inline MaskRowSpan mask_row_span(const std::uint8_t* row, std::size_t n) {
  const __m128i zero = _mm_setzero_si128();
  auto zero_lanes = [&](std::size_t i) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)), zero));
  };
  std::size_t a = 0;
  while (a + 16 <= n && zero_lanes(a) == 0xFFFF) a += 16;
  while (a < n && row[a] == 0) ++a;
  if (a == n) return {n, 0};
  std::size_t b = n;
  while (b >= a + 16 && zero_lanes(b - 16) == 0xFFFF) b -= 16;
  while (row[b - 1] == 0) --b;
  return {a, b};
}

}  // namespace dtf::detail
