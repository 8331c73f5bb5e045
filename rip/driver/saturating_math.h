#pragma once

#include <cstdint>
#include <limits>

namespace dtf {

// Byte and work counters that must never wrap into small numbers: a sum
// stops at 2^64 - 1, a difference at 0.
inline std::uint64_t saturating_add_u64(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

inline std::uint64_t saturating_sub_u64(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

inline std::uint64_t saturating_mul_u64(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max() : product;
}

}  // namespace dtf
