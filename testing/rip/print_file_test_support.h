#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "settings/print_modes/print_mode_catalogue.h"

namespace dtf::testing {

inline void append_le32(std::string& bytes, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
}

inline std::uint32_t le32_at(const std::string& bytes, std::size_t offset) {
  std::uint32_t word = 0;
  for (int i = 0; i < 4; ++i) word |= std::uint32_t{static_cast<std::uint8_t>(bytes.at(offset + i))} << (8 * i);
  return word;
}

// A print file from header words and body bytes.
inline std::string print_file_bytes(const std::vector<std::uint32_t>& words, const std::string& body) {
  std::string bytes;
  for (std::uint32_t w : words) append_le32(bytes, w);
  return bytes + body;
}

// Standard header words: magic, x_dpi, y_dpi, stride, height, width, board
// word, channels, direction, pass word, WellPrint flag, reserved.
inline std::vector<std::uint32_t> standard_header(std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                                                  std::uint32_t channels) {
  return {0x5555, 720, 1800, stride, height, width, 0, channels, 2, 6, 0, 0};
}

// The text of the exception `f` throws, or "" when it throws none.
template <typename F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

inline DeviceSpec board_device(DeviceBoard board, PrintHead head) { return DeviceSpec{board, head, PrinterBackend::Board}; }

}  // namespace dtf::testing
