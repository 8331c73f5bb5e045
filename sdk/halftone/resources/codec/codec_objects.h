#pragma once

// The codec objects of the calibration code: CTKRPCompress writes a resource
// as a compressed resource block (making the 8-bit colour table of a LUT
// resource planar first), CTKRPDecompress reads one back; both hand their
// result over in a CTKRPMemData.

#include <cstdint>

// Result codes.
constexpr int32_t TKRP_COMP_OK = 0;
constexpr int32_t TKRP_COMP_ERR_ARGUMENT = 0x20000;
constexpr int32_t TKRP_COMP_ERR_MEMORY = 0x10001;
constexpr int32_t TKRP_COMP_ERR_DATA = 0x80003;
constexpr int32_t TKRP_COMP_ERR_OPEN = 0x4000B;
constexpr int32_t TKRP_COMP_ERR_WRITE = 0x4000D;
constexpr int32_t TKRP_COMP_ERR_UNKNOWN = 0x7FFFFFFE;

class CTKRPMemData {
 public:
  CTKRPMemData() = default;
  ~CTKRPMemData();
  CTKRPMemData(const CTKRPMemData&) = delete;
  CTKRPMemData& operator=(const CTKRPMemData&) = delete;

  // n new, uninitialised bytes in place of the old ones; 0 fails and keeps
  // the old bytes; a failed allocation leaves the block empty.
  bool resize(uint32_t n);
  void clear();
  uint8_t* Data() { return m_data; }
  const uint8_t* Data() const { return m_data; }
  uint32_t Size() const { return m_size; }

 private:
  uint8_t* m_data = nullptr;
  uint32_t m_size = 0;
};

struct tag_StCompCommon {
  uint8_t* data;
  int32_t length;
};

struct tag_StCompressHeader {
  int32_t signature_length;
  uint8_t* plain;
  uint8_t* rearranged;
};

namespace NTKRPInternalComp {
// Copies the source into a new array of the destination (freeing what it
// held); 0 without copying for a missing or empty source; 0x10001 on memory.
int32_t Copy(const tag_StCompCommon& source, tag_StCompCommon& destination);
// The block exists, has data and is longer than n bytes.
bool Check(const tag_StCompCommon* block, int32_t n);
void Delete(tag_StCompCommon& block);
int32_t CreateHeader(tag_StCompressHeader& header);
void DeleteHeader(tag_StCompressHeader& header);
}  // namespace NTKRPInternalComp

class CTKRPCompress {
 public:
  int32_t Compress(const char* data, int32_t length, CTKRPMemData& out);
  // With a path the block is written to that file (replacing it whole, so a
  // failure leaves the previous file as it was) instead of into out.
  int32_t CompressCommon(const char* path, int32_t length, const char* data, CTKRPMemData& out);
  int32_t WriteFile(const char* path, int32_t length, const uint8_t* data);
  // Makes the 8-bit colour table of a LUT resource channel-planar.
  int32_t ArrangeColorData(tag_StCompCommon& block);
};

class CTKRPDecompress {
 public:
  int32_t Decompress(const char* data, uint32_t length, CTKRPMemData& out);
  int32_t DecompressCommon(tag_StCompCommon& block, CTKRPMemData& out);
};
