#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace dtf {

// Lowercase hexadecimal SHA-256 (FIPS 180-4) of all bytes of `bytes`.
std::string sha256_hex(std::string_view bytes);

// Incremental form for files and streams too large to hold at once.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const void* data, std::size_t size);
  void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
  std::array<std::uint8_t, 32> finish();
  std::string finish_hex();

 private:
  void* ctx_;
};

std::string hex_lower(const std::uint8_t* data, std::size_t size);

}  // namespace dtf
