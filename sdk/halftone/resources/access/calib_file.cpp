#include "sdk/halftone/resources/access/calib_file.h"

#include <cstring>

#include "sdk/common/result_code.h"
#include "sdk/halftone/resources/codec/resource_block.h"

namespace ht {

namespace {
int32_t le32(const uint8_t* at) {
  return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                              (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24));
}
}  // namespace

bool CTCalibFile::IsTCalibFile(const uint8_t* data, uint32_t size) {
  if (data == nullptr) return false;
  if (size >= 4 && std::memcmp(data, "TKCC", 4) == 0) return true;
  return size >= 7 && std::memcmp(data, kRscPlainSignature, 7) == 0;
}

bool CTCalibFile::IsExistCalibData() const {
  return m_data != nullptr && m_size > kHeaderSize && IsTCalibFile(m_data, m_size);
}

int32_t CTCalibFile::GetCalibResource(const uint8_t** bytes, int32_t* size) const {
  if (bytes == nullptr || size == nullptr || !IsExistCalibData()) return TVHD_ERR_UNKNOWN;
  if (std::memcmp(m_data, "TKCC", 4) != 0) {
    *bytes = m_data;
    *size = static_cast<int32_t>(m_size);
    return 0;
  }
  // The header length and the end come from the data: both must keep the
  // resource inside it.
  const int64_t h = le32(m_data + 4);
  const int64_t end = le32(m_data + 284);
  if (h < 0 || 8 + h > end || end > static_cast<int64_t>(m_size)) return TVHD_ERR_UNKNOWN;
  *bytes = m_data + 8 + h;
  *size = static_cast<int32_t>(end - (8 + h));
  return 0;
}

}  // namespace ht
