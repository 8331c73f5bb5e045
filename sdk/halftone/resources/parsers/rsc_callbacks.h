#pragma once

// The host utilities the resource parsers are handed (entries of the
// engine's callback table), and the bounded little-endian reads every parser
// makes of a decoded block.

#include <cstdint>

using RscCompareNFunc = int32_t (*)(const char* a, const char* b, int32_t n);
using RscCompareFunc = int32_t (*)(const char* a, const char* b);
using RscCopyStringFunc = char* (*)(char* destination, const char* source);
using RscAtoiFunc = int32_t (*)(const char* text);
using RscStrlenFunc = int32_t (*)(const char* text);
using RscCompareMemoryFunc = int32_t (*)(const void* a, const void* b, uint32_t length);

// A decoded resource block: its bytes and how many there are. Every offset,
// count and table a parser takes from the block must end inside it.
struct RscBlock {
  const uint8_t* data = nullptr;
  uint32_t size = 0;

  bool Has(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
  // Each read is checked by the caller with Has first.
  uint8_t U8(uint64_t at) const { return data[at]; }
  uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(data[at] | (data[at + 1] << 8)); }
  int16_t S16(uint64_t at) const { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(uint64_t at) const {
    return static_cast<uint32_t>(data[at]) | (static_cast<uint32_t>(data[at + 1]) << 8) |
           (static_cast<uint32_t>(data[at + 2]) << 16) | (static_cast<uint32_t>(data[at + 3]) << 24);
  }
  int32_t S32(uint64_t at) const { return static_cast<int32_t>(U32(at)); }
  const char* Text(uint64_t at) const { return reinterpret_cast<const char*>(data + at); }
  // The four signature bytes at offset 4 that tell the binary resources
  // apart, compared with the host's n-character comparison.
  bool SignatureIs(const uint8_t signature[4], RscCompareNFunc compare) const {
    return Has(0, 8) && compare(Text(4), reinterpret_cast<const char*>(signature), 4) == 0;
  }
};
