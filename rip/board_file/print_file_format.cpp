#include "rip/board_file/print_file_format.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace dtf {

static_assert(std::endian::native == std::endian::little, "row packing loads drop levels as little-endian words");

std::vector<std::uint32_t> print_file_header_words(const WriterProfile& profile, std::uint32_t width,
                                                   std::uint32_t height, std::uint32_t stride,
                                                   std::uint32_t x_dpi, std::uint32_t y_dpi) {
  if (profile.header_kind == PrintFileHeaderKind::byhx) {
    std::vector<std::uint32_t> words = {
        kByhxPrintFileMagic,
        3,  // BYHX layout version
        width,
        height,
        profile.slot_count,
        profile.direction_word,
        x_dpi,
        y_dpi,
        0,
        stride,
        profile.extended_map_flag,
        profile.pass_word,
        0,
        profile.byhx_constant,
    };
    words.resize(kByhxPrintFileHeaderSize / 4, 0);
    return words;
  }
  return {
      kStandardPrintFileMagic, x_dpi,          y_dpi,
      stride,                  height,         width,
      profile.board_word,      profile.slot_count, profile.direction_word,
      profile.pass_word,       profile.wellprint_flag, profile.reserved_word,
  };
}

namespace {

using print_file_detail::PackRowKernel;

// Four levels in one little-endian word become one byte: masking keeps two
// bits per byte, and the multiplier 0x40100401 (2^30 + 2^20 + 2^10 + 1)
// shifts byte k's bits to 30 - 2k, so bits 24..31 hold p0 p1 p2 p3 with p0
// on top. The partial products never overlap, so nothing carries.
inline std::uint8_t pack4(const std::uint8_t* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return static_cast<std::uint8_t>(((w & 0x03030303u) * 0x40100401u) >> 24);
}

#if defined(__x86_64__)
// Sixteen levels to four packed values, one per 32-bit lane. Even bytes
// (p0, p2) and odd bytes (p1, p3) are split into 16-bit lanes and weighted
// with pmaddwd: p0*64 + p2*4 and p1*16 + p3.
inline __m128i pack16_lanes(__m128i v) {
  const __m128i low2 = _mm_set1_epi16(0x0003);
  const __m128i even = _mm_and_si128(v, low2);
  const __m128i odd = _mm_and_si128(_mm_srli_epi16(v, 8), low2);
  const __m128i even_weights = _mm_set1_epi32(0x00040040);
  const __m128i odd_weights = _mm_set1_epi32(0x00010010);
  return _mm_add_epi32(_mm_madd_epi16(even, even_weights), _mm_madd_epi16(odd, odd_weights));
}

// 64 levels to 16 packed bytes.
inline void pack64_sse2(const std::uint8_t* in, std::uint8_t* out) {
  const auto* src = reinterpret_cast<const __m128i*>(in);
  const __m128i a = pack16_lanes(_mm_loadu_si128(src + 0));
  const __m128i b = pack16_lanes(_mm_loadu_si128(src + 1));
  const __m128i c = pack16_lanes(_mm_loadu_si128(src + 2));
  const __m128i d = pack16_lanes(_mm_loadu_si128(src + 3));
  // Lane values are at most 255, so the saturating packs are exact.
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
}

__attribute__((target("avx2"))) inline __m256i pack32_lanes_avx2(__m256i v) {
  const __m256i low2 = _mm256_set1_epi16(0x0003);
  const __m256i even = _mm256_and_si256(v, low2);
  const __m256i odd = _mm256_and_si256(_mm256_srli_epi16(v, 8), low2);
  return _mm256_add_epi32(_mm256_madd_epi16(even, _mm256_set1_epi32(0x00040040)),
                          _mm256_madd_epi16(odd, _mm256_set1_epi32(0x00010010)));
}

// 128 levels to 32 packed bytes. The AVX2 packs work per 128-bit half, so
// the 4-byte groups come out as a.lo b.lo c.lo d.lo | a.hi b.hi c.hi d.hi
// and one cross-lane permute restores pixel order.
__attribute__((target("avx2"))) inline void pack128_avx2(const std::uint8_t* in, std::uint8_t* out) {
  const auto* src = reinterpret_cast<const __m256i*>(in);
  const __m256i a = pack32_lanes_avx2(_mm256_loadu_si256(src + 0));
  const __m256i b = pack32_lanes_avx2(_mm256_loadu_si256(src + 1));
  const __m256i c = pack32_lanes_avx2(_mm256_loadu_si256(src + 2));
  const __m256i d = pack32_lanes_avx2(_mm256_loadu_si256(src + 3));
  const __m256i mixed = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
  const __m256i ordered = _mm256_permutevar8x32_epi32(mixed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), ordered);
}
#endif

// The end of a row: whole groups of four, then the last partial byte, then
// zeros up to the stride.
inline void pack_row_tail(const std::uint8_t* levels, std::uint32_t x, std::uint32_t width, std::uint8_t* out,
                          std::uint8_t* dst, std::uint32_t stride) {
  for (; width - x >= 4; x += 4) *dst++ = pack4(levels + x);
  if (x < width) {
    std::uint8_t last = 0;
    for (unsigned shift = 6; x < width; ++x, shift -= 2) last |= static_cast<std::uint8_t>((levels[x] & 3u) << shift);
    *dst++ = last;
  }
  const auto used = static_cast<std::size_t>(dst - out);
  if (used < stride) std::memset(dst, 0, stride - used);
}

void pack_row_scalar(const std::uint8_t* levels, std::uint32_t width, std::uint8_t* out, std::uint32_t stride) {
  pack_row_tail(levels, 0, width, out, out, stride);
}

#if defined(__x86_64__)
void pack_row_sse2(const std::uint8_t* levels, std::uint32_t width, std::uint8_t* out, std::uint32_t stride) {
  std::uint32_t x = 0;
  std::uint8_t* dst = out;
  for (; width - x >= 64; x += 64, dst += 16) pack64_sse2(levels + x, dst);
  pack_row_tail(levels, x, width, out, dst, stride);
}

__attribute__((target("avx2"))) void pack_row_avx2(const std::uint8_t* levels, std::uint32_t width,
                                                   std::uint8_t* out, std::uint32_t stride) {
  std::uint32_t x = 0;
  std::uint8_t* dst = out;
  for (; width - x >= 128; x += 128, dst += 32) pack128_avx2(levels + x, dst);
  for (; width - x >= 64; x += 64, dst += 16) pack64_sse2(levels + x, dst);
  pack_row_tail(levels, x, width, out, dst, stride);
}
#endif

// Chosen once per process from what the CPU offers.
PackRowKernel select_pack_row_kernel() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return pack_row_avx2;
  return pack_row_sse2;
#else
  return pack_row_scalar;
#endif
}

const PackRowKernel g_pack_row = select_pack_row_kernel();

}  // namespace

void pack_drop_row(const std::uint8_t* levels, std::uint32_t width, std::uint8_t* out, std::uint32_t stride) {
  g_pack_row(levels, width, out, stride);
}

namespace print_file_detail {

std::vector<std::pair<const char*, PackRowKernel>> pack_row_kernels() {
  std::vector<std::pair<const char*, PackRowKernel>> kernels = {{"scalar", pack_row_scalar}};
#if defined(__x86_64__)
  kernels.emplace_back("sse2", pack_row_sse2);
  if (__builtin_cpu_supports("avx2")) kernels.emplace_back("avx2", pack_row_avx2);
#endif
  return kernels;
}

}  // namespace print_file_detail

}  // namespace dtf
