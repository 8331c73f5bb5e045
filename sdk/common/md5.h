#pragma once

// The MD5 message digest (RFC 1321), used only to check that a resource file
// is whole; it guards against damage, not against tampering.

#include <array>
#include <cstddef>
#include <cstdint>

namespace ukt {

class MD5 {
 public:
  static void CalculateDigest(uint8_t* digest, const uint8_t* data, size_t length);
};

}  // namespace ukt
