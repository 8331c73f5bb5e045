#pragma once

// 64-bit FNV-1a as the system's content signatures, cache names, render
// tokens and stage hashes use it: the usual prime, but the offset basis
// 1469598103934665603 (0x14650FB0739D0383), not 14695981039346656037.
// Stored names and recorded hashes depend on exactly this variant.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace dtf {

inline constexpr std::uint64_t kFnvOffsetBasis64 = 1469598103934665603ull;
inline constexpr std::uint64_t kFnvPrime64 = 1099511628211ull;

inline std::uint64_t fnv1a64_update(std::uint64_t state, const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) state = (state ^ data[i]) * kFnvPrime64;
  return state;
}

inline std::uint64_t fnv1a64(std::string_view bytes) {
  return fnv1a64_update(kFnvOffsetBasis64, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// 16 lowercase hexadecimal digits, zero-padded.
inline std::string hex64(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace dtf
