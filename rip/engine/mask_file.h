#pragma once

// The blue-noise mask file: its name, its 56-byte header and its hash.
// Header-only so that the build-time generator can write files without
// linking the engine.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace dtf {

// Parameters of one blue-noise threshold mask set. `sigma` is the Gaussian
// width of the void-and-cluster energy filter that made the set; readers
// only compare it with the file.
struct MaskParams {
  std::uint32_t tile_w = 1024;
  std::uint32_t tile_h = 1024;
  std::uint32_t n_masks = 6;
  float sigma = 1.5f;
  std::uint32_t version = 5;
};

namespace mask_file {

inline constexpr char kMagic[4] = {'B', 'M', 'S', 'K'};
inline constexpr std::uint32_t kFormat = 5;
// magic, format, tile_w, tile_h, n_masks, sigma, version (7 x 4 bytes),
// 20 reserved bytes, then the 64-bit payload hash.
inline constexpr std::size_t kHashOffset = 48;
inline constexpr std::size_t kHeaderSize = 56;
inline constexpr std::uint64_t kMaxPayloadBytes = 536870912;  // 512 MiB

// FNV-1a 64 with the published offset basis and prime.
inline constexpr std::uint64_t kFnvOffsetBasis = 14695981039346656037ull;
inline constexpr std::uint64_t kFnvPrime = 1099511628211ull;

inline std::uint64_t fnv1a64(const void* data, std::size_t size, std::uint64_t hash = kFnvOffsetBasis) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= p[i];
    hash *= kFnvPrime;
  }
  return hash;
}

// "bnmask_v5_1024x1024_m6_sg15.bin": sigma enters as sigma x 10 truncated.
inline std::string file_name(const MaskParams& p) {
  const auto sg = static_cast<std::int32_t>(std::trunc(p.sigma * 10.0f));
  return "bnmask_v" + std::to_string(p.version) + "_" + std::to_string(p.tile_w) + "x" + std::to_string(p.tile_h) +
         "_m" + std::to_string(p.n_masks) + "_sg" + std::to_string(sg) + ".bin";
}

inline void put_u32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFFu);
}

inline std::uint32_t get_u32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t get_u64(const unsigned char* p) {
  return static_cast<std::uint64_t>(get_u32(p)) | (static_cast<std::uint64_t>(get_u32(p + 4)) << 32);
}

// The complete file for `payload` (the planes one after another, each
// tile_h rows of tile_w threshold bytes), little-endian.
inline std::string encode(const MaskParams& p, std::string_view payload) {
  std::string out(kHeaderSize, '\0');
  std::memcpy(out.data(), kMagic, 4);
  put_u32(out, 4, kFormat);
  put_u32(out, 8, p.tile_w);
  put_u32(out, 12, p.tile_h);
  put_u32(out, 16, p.n_masks);
  std::uint32_t sigma_bits = 0;
  std::memcpy(&sigma_bits, &p.sigma, 4);
  put_u32(out, 20, sigma_bits);
  put_u32(out, 24, p.version);
  const std::uint64_t hash = fnv1a64(payload.data(), payload.size());
  put_u32(out, kHashOffset, static_cast<std::uint32_t>(hash));
  put_u32(out, kHashOffset + 4, static_cast<std::uint32_t>(hash >> 32));
  out.append(payload);
  return out;
}

}  // namespace mask_file
}  // namespace dtf
