#pragma once

// Two readers over memory blocks that the caller owns: CIccProfileInfo reads
// the header facts and the description of an ICC output profile, and
// CTCalibFile checks a calibration resource and decides whether it is
// effective for the media profile in use: the resource carries a copy of the
// header and the name of the profile it was measured with, and it applies
// only when they match. Both the plug-in and the halftone library use them.
//
// The profile comes from the printer or from a media file, so every offset
// and length read from it is checked against the block before it is used.

#include <cstddef>
#include <cstdint>

class CIccProfileInfo {
 public:
  static constexpr uint32_t kHeaderSize = 128;

  CIccProfileInfo() = default;
  CIccProfileInfo(const void* data, uint32_t size) { SetProfileDataPtr(data, size); }
  void SetProfileDataPtr(const void* data, uint32_t size);

  // 1 for a printer ("prtr") profile of at least a header, else 0.
  int IsExistProfileData() const;
  int32_t GetProfileSize(uint32_t* size) const;
  int32_t GetProfileColorSpace(char* space, int32_t* length) const;
  int32_t GetProfileCreateDate(uint16_t* year, uint16_t* month, uint16_t* day, uint16_t* hours, uint16_t* minutes,
                               uint16_t* seconds) const;
  // The text of the profile's "desc" tag. `length` is the capacity on
  // entry and the text's byte count (terminator included) on return; 0 when
  // the profile has no description.
  int32_t GetProfileName(char* name, int32_t* length) const;

 private:
  bool HasHeader() const { return m_data != nullptr && m_size >= kHeaderSize; }

  const uint8_t* m_data = nullptr;
  uint32_t m_size = 0;
};

class CTCalibFile {
 public:
  static constexpr uint32_t kMinimumSize = 769;
  static constexpr uint32_t kHeaderCopyAt = 292;
  static constexpr uint32_t kNameAt = 420;
  static constexpr uint32_t kNameMax = 256;
  static constexpr size_t kMessageSize = 2048;

  void SetCalibDataPtr(const void* data, uint32_t size);
  // The resource's signature: "TKCC", or the seven-byte form.
  static bool IsTCalibFile(const void* data, uint32_t size);
  int IsExistCalibData();
  int32_t GetProfileName(char* name, int32_t* length);
  int IsExistProfileData(const void* profile, uint32_t size, int cmyk_accepted, int rgb_accepted);
  int GetEffectiveStatus(const void* profile, uint32_t size);
  // The message length (0 when none); the text is copied when it fits, and
  // the message is cleared.
  int32_t GetDebugMes(char* text, int32_t size);

 private:
  static bool HasSevenByteSignature(const uint8_t* data, uint32_t size);
  void SetMessage(const char* text);

  const uint8_t* m_data = nullptr;
  uint32_t m_size = 0;
  char m_message[kMessageSize] = {};
};
