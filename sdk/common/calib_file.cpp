#include "sdk/common/calib_file.h"

#include <cstring>

#include "sdk/common/os_memory.h"
#include "sdk/common/result_code.h"

namespace {

uint32_t be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

constexpr uint32_t kDeviceClassAt = 12;
constexpr uint32_t kColorSpaceAt = 16;
constexpr uint32_t kDateAt = 24;
constexpr uint32_t kTagCountAt = 128;
constexpr uint32_t kTagTableAt = 132;
constexpr uint32_t kTagEntrySize = 12;

const uint8_t kSevenByteSignature[7] = {0x7A, 0xCF, 0x86, 0x5C, 0x7D, 0x90, 0x3C};

// The six creation-date values of a header.
void read_date(const uint8_t* header, uint16_t out[6]) {
  for (int i = 0; i < 6; ++i) out[i] = be16(header + kDateAt + 2 * i);
}

}  // namespace

// ---- ICC profile

void CIccProfileInfo::SetProfileDataPtr(const void* data, uint32_t size) {
  m_data = static_cast<const uint8_t*>(data);
  m_size = data != nullptr ? size : 0;
}

int CIccProfileInfo::IsExistProfileData() const {
  return HasHeader() && std::memcmp(m_data + kDeviceClassAt, "prtr", 4) == 0 ? 1 : 0;
}

int32_t CIccProfileInfo::GetProfileSize(uint32_t* size) const {
  if (size == nullptr || !HasHeader()) return TVHD_ERR_PARAM;
  *size = be32(m_data);
  return 0;
}

int32_t CIccProfileInfo::GetProfileColorSpace(char* space, int32_t* length) const {
  if (length == nullptr || !HasHeader()) return TVHD_ERR_PARAM;
  const int32_t given = *length;
  *length = 4;
  if (given < 4) return TVHD_ERR_BUFFER;
  if (space != nullptr) std::memcpy(space, m_data + kColorSpaceAt, 4);
  return 0;
}

int32_t CIccProfileInfo::GetProfileCreateDate(uint16_t* year, uint16_t* month, uint16_t* day, uint16_t* hours,
                                              uint16_t* minutes, uint16_t* seconds) const {
  if (!HasHeader()) return TVHD_ERR_PARAM;
  uint16_t date[6];
  read_date(m_data, date);
  uint16_t* outs[6] = {year, month, day, hours, minutes, seconds};
  for (int i = 0; i < 6; ++i) {
    if (outs[i] != nullptr) *outs[i] = date[i];
  }
  return 0;
}

int32_t CIccProfileInfo::GetProfileName(char* name, int32_t* length) const {
  if (length == nullptr || m_data == nullptr || m_size <= kHeaderSize) return TVHD_ERR_PARAM;
  if (static_cast<uint64_t>(kTagCountAt) + 4 > m_size) return TVHD_ERR_FILE;
  // The tag table must lie inside the profile before any entry is read.
  const uint64_t count = be32(m_data + kTagCountAt);
  if (kTagTableAt + count * kTagEntrySize > m_size) return TVHD_ERR_FILE;
  const int32_t capacity = *length;
  bool found = false;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* entry = m_data + kTagTableAt + i * kTagEntrySize;
    if (std::memcmp(entry, "desc", 4) != 0) continue;
    const uint64_t offset = be32(entry + 4);
    // The count field and the text it announces must both be inside.
    if (offset + 12 > m_size) return TVHD_ERR_FILE;
    const uint64_t text_length = be32(m_data + offset + 8);
    if (offset + 12 + text_length > m_size || text_length > INT32_MAX) return TVHD_ERR_FILE;
    *length = static_cast<int32_t>(text_length);
    if (capacity < *length) return TVHD_ERR_BUFFER;
    if (name != nullptr && text_length > 0) std::memcpy(name, m_data + offset + 12, static_cast<size_t>(text_length));
    found = true;
  }
  if (!found) *length = 0;
  return 0;
}

// ---- calibration resource

void CTCalibFile::SetCalibDataPtr(const void* data, uint32_t size) {
  m_data = static_cast<const uint8_t*>(data);
  m_size = data != nullptr ? size : 0;
}

bool CTCalibFile::HasSevenByteSignature(const uint8_t* data, uint32_t size) {
  return data != nullptr && size >= sizeof(kSevenByteSignature) &&
         std::memcmp(data, kSevenByteSignature, sizeof(kSevenByteSignature)) == 0;
}

bool CTCalibFile::IsTCalibFile(const void* data, uint32_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (p == nullptr) return false;
  return (size >= 4 && std::memcmp(p, "TKCC", 4) == 0) || HasSevenByteSignature(p, size);
}

void CTCalibFile::SetMessage(const char* text) { Str_Strcpy(m_message, sizeof(m_message), text); }

int CTCalibFile::IsExistCalibData() {
  if (m_data == nullptr || m_size < kMinimumSize) return 0;
  if (!IsTCalibFile(m_data, m_size)) {
    SetMessage("CALIB:Calib Resource is illegal data.!\n");
    return 0;
  }
  return 1;
}

int32_t CTCalibFile::GetProfileName(char* name, int32_t* length) {
  if (length == nullptr) return TVHD_ERR_PARAM;
  if (IsExistCalibData() == 0) return 0;
  const char* text = reinterpret_cast<const char*>(m_data + kNameAt);
  const size_t n = strnlen(text, kNameMax);
  if (n == 0) return 0;
  const int32_t given = *length;
  *length = static_cast<int32_t>(n + 1);
  if (given < *length) return TVHD_ERR_BUFFER;
  if (name != nullptr) {
    std::memcpy(name, text, n);
    name[n] = '\0';
  }
  return 0;
}

int CTCalibFile::IsExistProfileData(const void* profile, uint32_t size, int cmyk_accepted, int rgb_accepted) {
  const CIccProfileInfo icc(profile, size);
  if (icc.IsExistProfileData() == 0) {
    SetMessage("CALIB:Media Profile is illegal data.!\n");
    return 0;
  }
  char space[4];
  int32_t length = 4;
  icc.GetProfileColorSpace(space, &length);
  const bool cmyk = std::memcmp(space, "CMYK", 4) == 0;
  const bool rgb = std::memcmp(space, "RGB ", 4) == 0;
  if ((cmyk && cmyk_accepted == 0) || (rgb && rgb_accepted == 0)) {
    SetMessage("CALIB:Media Profile is illegal data(color spase).!\n");
    return 0;
  }
  return 1;
}

int CTCalibFile::GetEffectiveStatus(const void* profile, uint32_t size) {
  const CIccProfileInfo icc(profile, size);
  if (IsExistCalibData() == 0 || profile == nullptr || size < CIccProfileInfo::kHeaderSize) return 0;
  if (HasSevenByteSignature(m_data, m_size)) return 1;
  const uint8_t* header = m_data + kHeaderCopyAt;
  const auto* bytes = static_cast<const uint8_t*>(profile);
  if (std::memcmp(header + kColorSpaceAt, bytes + kColorSpaceAt, 4) != 0) {
    SetMessage("CALIB:Color Space of Profile is different in Calib Resouce and Profile!\n");
    return 0;
  }
  if (be32(header) != be32(bytes)) {
    SetMessage("CALIB:File size of Profile is different in Calib Resouce and Profile!\n");
    return 0;
  }
  uint16_t a[6];
  uint16_t b[6];
  read_date(header, a);
  read_date(bytes, b);
  if (std::memcmp(a, b, sizeof(a)) != 0) {
    SetMessage("CALIB:Create date of Profile is different in Calib Resouce and Profile!\n");
    return 0;
  }
  char description[kNameMax] = {};
  int32_t description_length = kNameMax;
  char name[kNameMax + 1] = {};
  int32_t name_length = kNameMax + 1;
  const int32_t read_description = icc.GetProfileName(description, &description_length);
  const int32_t read_name = GetProfileName(name, &name_length);
  // A description that cannot be read, or none, matches no name.
  if (read_description != 0 || read_name != 0 || description_length == 0 || description_length != name_length ||
      std::memcmp(description, name, static_cast<size_t>(name_length)) != 0) {
    SetMessage("CALIB:File name of Profile is different in Calib Resouce and Profile!\n");
    return 0;
  }
  return 1;
}

int32_t CTCalibFile::GetDebugMes(char* text, int32_t size) {
  const size_t n = strnlen(m_message, sizeof(m_message));
  if (n == 0) return 0;
  if (text != nullptr && size > 0 && static_cast<size_t>(size) > n) Str_Strcpy(text, static_cast<size_t>(size), m_message);
  m_message[0] = '\0';
  return static_cast<int32_t>(n);
}
