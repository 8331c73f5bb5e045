#pragma once

// The raw raster file of the Hoson, BYHX, Senyang and WellPrint / Lancelot
// M1630 controller boards: a header of little-endian 32-bit words, then
// `height` row cycles stored bottom-up. A row cycle is one packed row per
// physical ink slot, slot 0 first, each `stride` bytes; a packed row holds
// four 2-bit drop levels per byte, leftmost pixel in the top bits. There is
// no trailer and no checksum: the size alone says whether a file is whole.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace dtf {

inline constexpr std::uint32_t kStandardPrintFileMagic = 0x5555;
inline constexpr std::uint32_t kByhxPrintFileMagic = 0x58485942;  // "BYHX" read as a little-endian word
inline constexpr std::uint32_t kStandardPrintFileHeaderSize = 48;
inline constexpr std::uint32_t kByhxPrintFileHeaderSize = 84;
inline constexpr std::uint32_t kPrintFileDirectionWord = 2;
// The bit pattern of the single-precision float 0.08060972 that WellPrint /
// Lancelot M1630 boards expect at offset 24 (not the pattern of 0.0806).
inline constexpr std::uint32_t kWellPrintBoardWord = 0x3DA516B6;
inline constexpr std::uint32_t kByhxConstantWord = 768;

enum class PrintFileHeaderKind : std::uint32_t { standard = 0, byhx = 1 };

// What a board expects of its print file; resolved from device and print
// mode (writer_profile.h).
struct WriterProfile {
  PrintFileHeaderKind header_kind = PrintFileHeaderKind::standard;
  std::uint32_t header_size = kStandardPrintFileHeaderSize;
  std::uint32_t slot_count = 0;
  std::uint32_t direction_word = kPrintFileDirectionWord;
  std::uint32_t board_word = 0;       // standard header, offset 24
  std::uint32_t pass_word = 0;        // standard header, offset 36
  std::uint32_t wellprint_flag = 0;   // standard header, offset 40
  std::uint32_t reserved_word = 0;    // standard header, offset 44
  std::uint32_t extended_map_flag = 0;  // BYHX header, offset 40
  std::uint32_t byhx_constant = 0;      // BYHX header, offset 52
  std::uint32_t stride_alignment = 1;
};

// The header words in file order (12 for the standard layout, 21 for BYHX).
// The print mode's pass count reaches the BYHX header through the profile's
// pass word.
std::vector<std::uint32_t> print_file_header_words(const WriterProfile& profile, std::uint32_t width,
                                                   std::uint32_t height, std::uint32_t stride,
                                                   std::uint32_t x_dpi, std::uint32_t y_dpi);

inline constexpr std::uint64_t packed_row_bytes(std::uint32_t width) { return (std::uint64_t{width} + 3) / 4; }

// Packs one row of drop levels (only the low two bits of each byte count)
// and fills `out` with zeros up to `stride` bytes, which must be at least
// packed_row_bytes(width).
void pack_drop_row(const std::uint8_t* levels, std::uint32_t width, std::uint8_t* out, std::uint32_t stride);

namespace print_file_detail {
// Every packing kernel this CPU can run, so tests can check each against
// the pixel rule; pack_drop_row uses the fastest.
using PackRowKernel = void (*)(const std::uint8_t*, std::uint32_t, std::uint8_t*, std::uint32_t);
std::vector<std::pair<const char*, PackRowKernel>> pack_row_kernels();
}  // namespace print_file_detail

}  // namespace dtf
