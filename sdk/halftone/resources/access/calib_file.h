#pragma once

// The calibration data of parameter 1612 as the LUT editing reads it: where
// the calibration resource (the profile the calibration job applies) lies
// inside it.

#include <cstdint>

namespace ht {

class CTCalibFile {
 public:
  static constexpr uint32_t kHeaderSize = 768;

  void SetCalibDataPtr(const uint8_t* data, uint32_t size) {
    m_data = data;
    m_size = data != nullptr ? size : 0;
  }
  // "TKCC" or the 7-byte compressed-resource signature.
  static bool IsTCalibFile(const uint8_t* data, uint32_t size);
  bool IsExistCalibData() const;
  // The calibration resource: for "TKCC" data, the bytes from 8 + h (h the
  // int32 at 4) to the int32 at 284, which must satisfy 0 <= h and
  // 8 + h <= end <= the data size; for the other signature the whole data.
  // 0, or 0x7F000000.
  int32_t GetCalibResource(const uint8_t** bytes, int32_t* size) const;

 private:
  const uint8_t* m_data = nullptr;
  uint32_t m_size = 0;
};

}  // namespace ht
