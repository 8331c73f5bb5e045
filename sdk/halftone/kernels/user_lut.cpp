#include "sdk/halftone/kernels/user_lut.h"

#include <cstring>

int32_t Dcl_RearrangeLut(uint32_t* words, const uint32_t* values, int32_t n) {
  if (n <= 0) return 0;
  static constexpr uint32_t kShift[4] = {0, 16, 8, 24};
  const int32_t count = (n + 3) / 4;
  for (int32_t w = 0; w < count; ++w) words[w] = 0;
  for (int32_t i = 0; i < n; ++i) words[i / 4] |= values[i] << kShift[i % 4];
  return count;
}

int32_t Dcl_RearrangeLut16bit(uint32_t* words, const uint32_t* values, int32_t n) {
  if (n <= 0) return 0;
  const int32_t count = (n + 1) / 2;
  for (int32_t w = 0; w < count; ++w) words[w] = 0;
  for (int32_t i = 0; i < n; ++i) words[i / 2] |= (values[i] & 0xFFFF) << (16 * (i % 2));
  return count;
}

uint32_t* P2l_CreateTVR2LutUserData(const uint8_t* table, std::size_t table_size, int32_t clear_flag,
                                    const UserLutInks& inks, int32_t ink_element, MemMgr* memory) {
  if (table == nullptr || table_size < 4) return nullptr;
  const int32_t channels = table[0];
  const int32_t value_size = table[1] == 0 ? 1 : table[1];
  const int32_t rows = table[2] | (table[3] << 8);
  if (channels < 1 || channels > 32 || (value_size != 1 && value_size != 2) || rows < 1 || rows > kUserLutEntries) {
    return nullptr;
  }
  if (inks.lut_colour_count < 1 || inks.lut_colour_count > 32 || inks.lut_colour_count != channels) return nullptr;
  if (value_size != ink_element) return nullptr;
  const std::size_t needed = 4 + std::size_t(rows) * std::size_t(channels) * std::size_t(value_size);
  if (table_size < needed) return nullptr;

  const int32_t words = UserLutEntryWords(channels, value_size);
  auto* lut = static_cast<uint32_t*>(Mgr_AllocMem(memory, uint32_t(kUserLutEntries) * words * sizeof(uint32_t)));
  if (lut == nullptr) return nullptr;
  std::memset(lut, 0, std::size_t(kUserLutEntries) * words * sizeof(uint32_t));

  const int32_t ink10 = inks.ink10_position;
  const bool has_ink10 = ink10 >= 0 && ink10 < channels;
  const uint8_t* row = table + 4;
  for (int32_t r = 0; r < rows; ++r) {
    uint32_t values[32];
    for (int32_t c = 0; c < channels; ++c) {
      values[c] = value_size == 1 ? row[c] : uint32_t(row[2 * c]) | (uint32_t(row[2 * c + 1]) << 8);
    }
    if (has_ink10 && clear_flag == 2) values[ink10] = 0;
    if (has_ink10 && (clear_flag == 4 || clear_flag == 5)) {
      for (int32_t c = 0; c < channels; ++c) {
        if (c != ink10) values[c] = 0;
      }
    }
    if (value_size == 1) {
      Dcl_RearrangeLut(lut + r * words, values, channels);
    } else {
      Dcl_RearrangeLut16bit(lut + r * words, values, channels);
    }
    row += std::size_t(channels) * value_size;
  }
  return lut;
}
