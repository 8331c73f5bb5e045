// Binary erosion and dilation on bit-packed rows. An element made of
// horizontal runs of offsets is separable: each source row is first
// filtered along x by every distinct run (a running AND or OR over the
// run's width, built by doubling the window as in the van Herk/Gil-Werman
// and sparse-table schemes for idempotent operators, so a window of L
// pixels costs about log2 L whole-row operations), then each output row is
// the AND or OR of the filtered rows its element rows point at. Sixty-four
// pixels go through every word operation.

#include "rip/engine/binary_morphology.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>

#include "rip/engine/row_chunks.h"

namespace dtf::detail {
namespace {

// out bit x = in bit (x + s) for the out_words words of out, 0 where
// x + s leaves the in_words words of in.
void shift_row(const std::uint64_t* in, std::size_t in_words, std::uint64_t* out, std::size_t out_words,
               std::int64_t s) {
  const auto word_at = [&](std::int64_t k) { return k >= 0 && k < static_cast<std::int64_t>(in_words) ? in[k] : 0; };
  const std::int64_t q = s >= 0 ? s / 64 : -((-s + 63) / 64);
  const auto r = static_cast<unsigned>(s - q * 64);  // 0 .. 63
  for (std::size_t j = 0; j < out_words; ++j) {
    const std::int64_t k = static_cast<std::int64_t>(j) + q;
    const std::uint64_t lo = word_at(k) >> r;
    const std::uint64_t hi = r == 0 ? 0 : word_at(k + 1) << (64 - r);
    out[j] = lo | hi;
  }
}

template <bool kErode>
void combine(std::uint64_t* acc, const std::uint64_t* b, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) acc[j] = kErode ? (acc[j] & b[j]) : (acc[j] | b[j]);
}

// H(x) = AND (erosion) or OR (dilation) of row(x + k) for k in lo .. hi,
// pixels outside the row counting as 0. The window is grown by doubling:
// F_2P(x) = F_P(x) op F_P(x + P), and a width L that is no power of two
// is the overlap F_P(x) op F_P(x + L - P). The row is first placed between
// zero words wide enough that windows starting left of the row keep the
// pixels they reach inside it.
template <bool kErode>
void horizontal_window(const std::uint64_t* row, std::size_t n, std::int32_t lo, std::int32_t hi, std::uint64_t* out,
                       std::vector<std::uint64_t>& a, std::vector<std::uint64_t>& b) {
  const std::int64_t width = std::int64_t{hi} - lo + 1;
  const std::size_t pad = static_cast<std::size_t>(std::max<std::int64_t>(0, -std::int64_t{lo}) + 63) / 64;
  const std::size_t m = n + pad;
  a.assign(m, 0);
  std::copy(row, row + n, a.begin() + static_cast<std::ptrdiff_t>(pad));
  b.resize(m);
  std::int64_t p = 1;
  while (2 * p <= width) {
    shift_row(a.data(), m, b.data(), m, p);
    combine<kErode>(a.data(), b.data(), m);
    p *= 2;
  }
  if (p < width) {
    shift_row(a.data(), m, b.data(), m, width - p);
    combine<kErode>(a.data(), b.data(), m);
  }
  shift_row(a.data(), m, out, n, std::int64_t{lo} + static_cast<std::int64_t>(pad) * 64);
}

template <bool kErode>
BitPlane morphology_rows(const BitPlane& src, const std::vector<MaskOffsetRowRange>& ranges, unsigned threads) {
  const std::uint32_t w = src.width();
  const std::uint32_t h = src.height();
  if (ranges.empty()) {
    // No offset can fail an erosion or set a pixel of a dilation.
    return kErode ? src : BitPlane(w, h);
  }
  BitPlane dst(w, h);
  if (h == 0) return dst;
  const std::size_t n = src.words_per_row();
  const std::uint64_t last_mask = src.last_word_mask();

  // The distinct x windows of the element, and which one each range uses.
  std::vector<std::pair<std::int32_t, std::int32_t>> windows;
  std::vector<std::size_t> window_of(ranges.size());
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const std::pair<std::int32_t, std::int32_t> win{ranges[i].dx_min, ranges[i].dx_max};
    auto it = std::find(windows.begin(), windows.end(), win);
    if (it == windows.end()) it = windows.insert(windows.end(), win);
    window_of[i] = static_cast<std::size_t>(it - windows.begin());
  }
  std::int32_t min_dy = ranges.front().dy;
  std::int32_t max_dy = ranges.front().dy;
  for (const auto& r : ranges) {
    min_dy = std::min(min_dy, r.dy);
    max_dy = std::max(max_dy, r.dy);
  }
  const auto ring_rows = static_cast<std::size_t>(std::int64_t{max_dy} - min_dy + 1);
  const std::size_t per_row = windows.size() * n;

  run_row_chunks(h, threads, [&](std::uint32_t first, std::uint32_t end) {
    // Filtered source rows, a ring over the rows the element spans.
    std::vector<std::uint64_t> ring(ring_rows * per_row);
    std::vector<std::int64_t> tags(ring_rows, -1);
    std::vector<std::uint64_t> a;
    std::vector<std::uint64_t> b;
    auto filtered = [&](std::int64_t s, std::size_t window) {
      const std::size_t slot = static_cast<std::size_t>(s) % ring_rows;
      std::uint64_t* base = ring.data() + slot * per_row;
      if (tags[slot] != s) {
        for (std::size_t k = 0; k < windows.size(); ++k) {
          horizontal_window<kErode>(src.row(static_cast<std::uint32_t>(s)), n, windows[k].first, windows[k].second,
                                    base + k * n, a, b);
        }
        tags[slot] = s;
      }
      return static_cast<const std::uint64_t*>(base + window * n);
    };
    for (std::uint32_t y = first; y < end; ++y) {
      std::uint64_t* out = dst.row(y);
      if (kErode) {
        if (std::int64_t{y} + min_dy < 0 || std::int64_t{y} + max_dy >= h) continue;  // stays 0
        std::fill(out, out + n, ~std::uint64_t{0});
      }
      // Source rows are visited in increasing order within a row so that
      // the ring never evicts a row the current output row still needs.
      for (std::int64_t s = std::max<std::int64_t>(0, std::int64_t{y} + min_dy);
           s <= std::min<std::int64_t>(std::int64_t{h} - 1, std::int64_t{y} + max_dy); ++s) {
        filtered(s, 0);
      }
      for (std::size_t i = 0; i < ranges.size(); ++i) {
        const std::int64_t s = std::int64_t{y} + ranges[i].dy;
        if (s < 0 || s >= h) continue;
        combine<kErode>(out, filtered(s, window_of[i]), n);
      }
      out[n - 1] &= last_mask;
    }
  });
  return dst;
}

}  // namespace

void pack_mask_row(const std::uint8_t* bytes, std::uint32_t width, std::uint64_t* words) {
  const __m128i zero = _mm_setzero_si128();
  std::uint32_t x = 0;
  // Sixteen bytes to sixteen bits: the lanes that are not zero.
  for (; x + 16 <= width; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + x));
    const auto set = static_cast<std::uint64_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) & 0xFFFF);
    words[x / 64] |= set << (x % 64);
  }
  for (; x < width; ++x) {
    if (bytes[x] != 0) words[x / 64] |= std::uint64_t{1} << (x % 64);
  }
}

BitPlane pack_mask_plane(const std::uint8_t* bytes, std::uint32_t width, std::uint32_t height, unsigned threads,
                         const std::vector<std::uint8_t>* rows) {
  BitPlane plane(width, height);
  run_row_chunks(height, threads, [&](std::uint32_t first, std::uint32_t end) {
    for (std::uint32_t y = first; y < end; ++y) {
      if (rows != nullptr && (*rows)[y] == 0) continue;
      pack_mask_row(bytes + std::size_t{y} * width, width, plane.row(y));
    }
  });
  return plane;
}

std::pair<std::uint32_t, std::uint32_t> unpack_mask_row(const std::uint64_t* words, std::uint32_t width,
                                                        std::uint8_t* bytes) {
  // Eight bits to eight bytes of 0 or 255 through a 256-entry table.
  static const auto spread = [] {
    std::array<std::uint64_t, 256> t{};
    for (std::uint32_t v = 0; v < 256; ++v) {
      for (std::uint32_t k = 0; k < 8; ++k) {
        if ((v >> k) & 1u) t[v] |= std::uint64_t{0xFF} << (8 * k);
      }
    }
    return t;
  }();
  const std::size_t n = (std::size_t{width} + 63) / 64;
  std::size_t lo = n;
  std::size_t hi = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const std::uint64_t word = words[j];
    if (word == 0) continue;
    lo = std::min(lo, j);
    hi = j;
    const std::size_t x0 = j * 64;
    const std::size_t count = std::min<std::size_t>(64, width - x0);
    for (std::size_t k = 0; k < count; k += 8) {
      const std::uint64_t pattern = spread[(word >> k) & 0xFF];
      if (pattern == 0) continue;
      if (count - k >= 8) {
        std::memcpy(bytes + x0 + k, &pattern, 8);
      } else {
        for (std::size_t b = 0; b < count - k; ++b) bytes[x0 + k + b] = static_cast<std::uint8_t>(pattern >> (8 * b));
      }
    }
  }
  if (hi < lo) return {width, 0};
  return {static_cast<std::uint32_t>(lo * 64 + static_cast<std::size_t>(__builtin_ctzll(words[lo]))),
          static_cast<std::uint32_t>(hi * 64 + 64 - static_cast<std::size_t>(__builtin_clzll(words[hi])))};
}

void unpack_mask_plane(const BitPlane& bits, std::uint8_t* bytes, std::vector<std::uint32_t>& row_begin,
                       std::vector<std::uint32_t>& row_end, unsigned threads) {
  const std::uint32_t w = bits.width();
  const std::uint32_t h = bits.height();
  row_begin.assign(h, w);
  row_end.assign(h, 0);
  run_row_chunks(h, threads, [&](std::uint32_t first, std::uint32_t end) {
    for (std::uint32_t y = first; y < end; ++y) {
      std::tie(row_begin[y], row_end[y]) = unpack_mask_row(bits.row(y), w, bytes + std::size_t{y} * w);
    }
  });
}

std::vector<MaskOffsetRowRange> offset_row_ranges(std::vector<std::pair<std::int32_t, std::int32_t>> offsets) {
  std::sort(offsets.begin(), offsets.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  std::vector<MaskOffsetRowRange> ranges;
  for (const auto& [dx, dy] : offsets) {
    if (!ranges.empty() && ranges.back().dy == dy && ranges.back().dx_max + 1 == dx) {
      ranges.back().dx_max = dx;
      ++ranges.back().count;
    } else {
      ranges.push_back({dy, dx, dx, 1});
    }
  }
  return ranges;
}

BitPlane binary_morphology(const BitPlane& src, const std::vector<MaskOffsetRowRange>& ranges, bool erode,
                           unsigned threads) {
  return erode ? morphology_rows<true>(src, ranges, threads) : morphology_rows<false>(src, ranges, threads);
}

}  // namespace dtf::detail
