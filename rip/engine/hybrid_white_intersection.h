#pragma once

// The hybrid white choke: a binary (grey-level) erosion of the white plane
// by the context's structuring element, restricted to a region mask and
// bypassed on explicit white and light-protected pixels. Smaller values
// mean less white, so the same routine serves float and q8 densities,
// palette density indices and byte masks.

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "rip/engine/mask_rows.h"
#include "rip/engine/rip_engine.h"
#include "rip/engine/row_chunks.h"

namespace dtf::detail {

// run[i] = min(run[i], src[i]) over n elements, sixteen bytes at a time
// (SSE2 is part of x86-64; unsigned lanes without a native minimum are
// biased into signed range first).
template <typename T>
inline void elementwise_min(T* run, const T* src, std::size_t n) {
  std::size_t i = 0;
  constexpr std::size_t kLanes = 16 / sizeof(T);
  for (; i + kLanes <= n; i += kLanes) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i m;
    if constexpr (std::is_same_v<T, float>) {
      // No NaN reaches here; equal values are equal either way.
      m = _mm_castps_si128(_mm_min_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b)));
    } else if constexpr (sizeof(T) == 1) {
      m = _mm_min_epu8(a, b);
    } else if constexpr (sizeof(T) == 2) {
      const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
      m = _mm_xor_si128(_mm_min_epi16(_mm_xor_si128(a, bias), _mm_xor_si128(b, bias)), bias);
    } else {
      const __m128i bias = _mm_set1_epi32(static_cast<int>(0x80000000u));
      const __m128i a_greater = _mm_cmpgt_epi32(_mm_xor_si128(a, bias), _mm_xor_si128(b, bias));
      m = _mm_or_si128(_mm_and_si128(a_greater, b), _mm_andnot_si128(a_greater, a));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(run + i), m);
  }
  for (; i < n; ++i) run[i] = std::min(run[i], src[i]);
}

// The same thirty-two bytes at a time where the processor has AVX2. The
// rest goes through the SSE2 form, so every element meets the same
// operation as there (which matters only for the sign of a float zero).
template <typename T>
__attribute__((target("avx2"))) void elementwise_min_avx2(T* run, const T* src, std::size_t n) {
  std::size_t i = 0;
  constexpr std::size_t kLanes = 32 / sizeof(T);
  for (; i + kLanes <= n; i += kLanes) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    __m256i m;
    if constexpr (std::is_same_v<T, float>) {
      m = _mm256_castps_si256(_mm256_min_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b)));
    } else if constexpr (sizeof(T) == 1) {
      m = _mm256_min_epu8(a, b);
    } else if constexpr (sizeof(T) == 2) {
      m = _mm256_min_epu16(a, b);
    } else {
      m = _mm256_min_epu32(a, b);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(run + i), m);
  }
  elementwise_min(run + i, src + i, n - i);
}

// The element-wise minimum for this processor, chosen once per call.
template <typename T>
using ElementwiseMin = void (*)(T*, const T*, std::size_t);
template <typename T>
ElementwiseMin<T> elementwise_min_for_this_cpu() {
  return __builtin_cpu_supports("avx2") ? &elementwise_min_avx2<T> : &elementwise_min<T>;
}

// One row y of the intersection: out (width elements) from the source rows
// that row_of(r) returns for rows r of the strip (only rows that offsets
// reach inside the strip are asked for), under the region row. Writes every
// element of out.
template <typename T, typename RowOf>
void intersect_hybrid_white_row(std::uint32_t y, RowOf&& row_of, const std::uint8_t* region, T* out,
                                const RipEngine::DeviceDomainChokeContext& ctx, ElementwiseMin<T> min_into) {
  const std::uint32_t w = ctx.width;
  const std::uint32_t h = ctx.height;
  const std::size_t row = std::size_t{y} * w;
  const T* own = row_of(y);
  // Protection planes shorter than the plane count as 0 beyond their end.
  const std::size_t explicit_size = ctx.explicit_white.size();
  const std::size_t light_size = ctx.light_protect.size();
  std::uint32_t a = static_cast<std::uint32_t>(find_in_mask_row(region, 0, w, true));
  std::fill(out, out + a, T{});
  while (a < w) {
    const auto b = static_cast<std::uint32_t>(find_in_mask_row(region, a, w, false));
    if (b - a >= 16) {
      // Offset by offset over the whole run: clip to the columns whose
      // neighbour lies inside the image, zero the clipped ends.
      T* run = out + a;
      const std::size_t n = b - a;
      std::copy(own + a, own + b, run);
      for (const auto& o : ctx.source_offsets) {
        const std::int64_t ny = std::int64_t{y} + o.dy;
        if (ny < 0 || ny >= h) {
          std::fill(run, run + n, T{});
          break;
        }
        const std::int64_t lo = std::max<std::int64_t>(a, -std::int64_t{o.dx});
        const std::int64_t hi = std::min<std::int64_t>(b, std::int64_t{w} - o.dx);
        if (hi <= lo) {
          std::fill(run, run + n, T{});
          continue;
        }
        std::fill(run, run + (lo - a), T{});
        std::fill(run + (hi - a), run + n, T{});
        min_into(run + (lo - a), row_of(static_cast<std::uint32_t>(ny)) + (lo + o.dx), static_cast<std::size_t>(hi - lo));
      }
    } else {
      for (std::uint32_t x = a; x < b; ++x) {
        T v = own[x];
        for (const auto& o : ctx.source_offsets) {
          if (v == T{}) break;
          const std::int64_t nx = std::int64_t{x} + o.dx;
          const std::int64_t ny = std::int64_t{y} + o.dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) {
            v = T{};
            break;
          }
          v = std::min(v, row_of(static_cast<std::uint32_t>(ny))[nx]);
        }
        out[x] = v;
      }
    }
    // Explicit white and white under light colour keep their density.
    for (const auto& [plane, size] : {std::pair{ctx.explicit_white.data(), explicit_size},
                                      std::pair{ctx.light_protect.data(), light_size}}) {
      const std::size_t limit = size > row ? std::min<std::size_t>(b, size - row) : 0;
      const std::uint8_t* p = plane + row;
      for (std::size_t x = find_in_mask_row(p, a, limit, true); x < limit; x = find_in_mask_row(p, x, limit, true)) {
        const std::size_t e = find_in_mask_row(p, x, limit, false);
        std::copy(own + x, own + e, out + x);
        x = e;
      }
    }
    a = static_cast<std::uint32_t>(find_in_mask_row(region, b, w, true));
    std::fill(out + b, out + a, T{});
  }
}

template <typename SrcPlane, typename DstPlane, typename RegionPlane>
void intersect_hybrid_white_rows(const SrcPlane& src, DstPlane& dst, const RegionPlane& region,
                                 const RipEngine::DeviceDomainChokeContext& ctx, unsigned threads) {
  using T = typename SrcPlane::value_type;
  const std::uint32_t w = ctx.width;
  const std::uint32_t h = ctx.height;
  const ElementwiseMin<T> min_into = elementwise_min_for_this_cpu<T>();
  auto row_of = [&](std::uint32_t r) { return src.data() + std::size_t{r} * w; };
  auto rows = [&](std::uint32_t first, std::uint32_t end) {
    for (std::uint32_t y = first; y < end; ++y) {
      intersect_hybrid_white_row<T>(y, row_of, region.data() + std::size_t{y} * w, dst.data() + std::size_t{y} * w,
                                    ctx, min_into);
    }
  };
  const unsigned chunks = std::min<unsigned>(h, std::max(1u, threads));
  if (chunks <= 1) {
    rows(0, h);
  } else {
    run_row_chunks(h, chunks, rows);
  }
}

// `reusable_copy`, when given, keeps the working copy's memory from one
// call to the next; a fresh copy of a large plane costs more in page faults
// than the intersection itself.
template <typename T>
void apply_device_domain_hybrid_white_intersection_impl(std::vector<T>& plane,
                                                       const RipEngine::DeviceDomainChokeContext& ctx,
                                                       unsigned threads, std::vector<T>* reusable_copy = nullptr) {
  const std::size_t n = std::size_t{ctx.width} * ctx.height;
  if (!ctx.hybrid_white || plane.size() != n || ctx.white_keep.size() != n) return;
  // The copy lets rows be rewritten while other rows still read them.
  std::vector<T> local;
  std::vector<T>& copy = reusable_copy != nullptr ? *reusable_copy : local;
  copy.resize(n);
  const unsigned chunks = std::min<unsigned>(ctx.height, std::max(1u, threads));
  run_row_chunks(ctx.height, chunks, [&](std::uint32_t first, std::uint32_t end) {
    const std::size_t a = std::size_t{first} * ctx.width;
    const std::size_t b = std::size_t{end} * ctx.width;
    std::copy(plane.begin() + static_cast<std::ptrdiff_t>(a), plane.begin() + static_cast<std::ptrdiff_t>(b),
              copy.begin() + static_cast<std::ptrdiff_t>(a));
  });
  intersect_hybrid_white_rows(copy, plane, ctx.white_keep, ctx, threads);
}

}  // namespace dtf::detail
