#pragma once

#include <cstdint>

namespace dtf {

// a × b in 64 bits; false when the product does not fit. Every reader checks
// its size products with this before it allocates or copies, and throws its
// own message naming the quantity.
inline bool checked_mul_u64(std::uint64_t a, std::uint64_t b, std::uint64_t& product) {
  return !__builtin_mul_overflow(a, b, &product);
}

// The fewest PackBits bytes that can stand for `width` bytes: a two-byte
// repeat run yields at most 128, so a row packed into fewer bytes than this
// cannot be what its header claims.
inline std::uint64_t packbits_least_bytes(std::uint64_t width) { return 2 * ((width + 127) / 128); }

}  // namespace dtf
