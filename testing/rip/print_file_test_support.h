#pragma once

#include <cstdint>
#include <exception>
#include <functional>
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

// A standard-header board file (magic as given; "BYHX" gives the 84-byte
// layout) of `channels` slots whose pixel (x, y) of slot s holds level(s, x,
// y); rows stored bottom-up, each slot row followed by one filler byte of
// 0xFF that no reader may count.
inline std::string board_print_file_bytes(
    std::uint32_t magic, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
    const std::function<std::uint8_t(std::uint32_t, std::uint32_t, std::uint32_t)>& level) {
  const std::uint32_t stride = (width + 3) / 4 + 1;
  std::string body;
  for (std::uint32_t r = 0; r < height; ++r) {
    const std::uint32_t y = height - 1 - r;
    for (std::uint32_t s = 0; s < channels; ++s) {
      std::string row(stride, '\0');
      for (std::uint32_t x = 0; x < width; ++x) {
        row[x / 4] = static_cast<char>(row[x / 4] | ((level(s, x, y) & 3) << (6 - 2 * (x % 4))));
      }
      row.back() = '\xFF';
      body += row;
    }
  }
  std::vector<std::uint32_t> header = standard_header(width, height, stride, channels);
  header[0] = magic;
  if (magic == 0x58485942) {
    header = {magic, 3, width, height, channels, 2, 720, 1440, 0, stride, 0, 4, 0, 768, 0, 0, 0, 0, 0, 0, 0};
  }
  return print_file_bytes(header, body);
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
