#include "rip/board_file/print_file_format.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace dtf {
namespace {

// The packing rule written out pixel by pixel, to check the word kernels.
std::vector<std::uint8_t> reference_pack(const std::vector<std::uint8_t>& levels, std::uint32_t stride) {
  std::vector<std::uint8_t> out(stride, 0);
  for (std::size_t x = 0; x < levels.size(); ++x) {
    out[x / 4] |= static_cast<std::uint8_t>((levels[x] & 3) << (6 - 2 * (x % 4)));
  }
  return out;
}

TEST(RowPacking, FourLevelsPerByteLeftmostOnTop) {
  const std::vector<std::uint8_t> levels = {3, 0, 2, 1};
  std::vector<std::uint8_t> out(4, 0xAA);
  pack_drop_row(levels.data(), 4, out.data(), 4);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0xC9, 0, 0, 0}));

  // Only the low two bits of a level count; the tail of the last byte and
  // the bytes up to the stride are zero whatever the buffer held.
  const std::vector<std::uint8_t> one = {0xFF};
  std::vector<std::uint8_t> padded(8, 0xAA);
  pack_drop_row(one.data(), 1, padded.data(), 8);
  EXPECT_EQ(padded, (std::vector<std::uint8_t>{0xC0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(RowPacking, EveryWidthMatchesThePixelRule) {
  std::mt19937 rng(7);
  for (std::uint32_t width : {0u, 1u, 2u, 3u, 5u, 63u, 64u, 65u, 127u, 128u, 129u, 191u, 255u, 256u, 1001u, 4099u}) {
    std::vector<std::uint8_t> levels(width);
    for (auto& v : levels) v = static_cast<std::uint8_t>(rng());
    const auto stride = static_cast<std::uint32_t>(packed_row_bytes(width) + 9);
    for (const auto& [name, kernel] : print_file_detail::pack_row_kernels()) {
      std::vector<std::uint8_t> out(stride, 0x5A);
      kernel(levels.data(), width, out.data(), stride);
      EXPECT_EQ(out, reference_pack(levels, stride)) << name << " width " << width;
    }
  }
}

TEST(PrintFileHeader, WordOrderOfBothLayouts) {
  WriterProfile standard;
  standard.slot_count = 5;
  standard.board_word = kWellPrintBoardWord;
  standard.pass_word = 6;
  standard.wellprint_flag = 1;
  EXPECT_EQ(print_file_header_words(standard, 1001, 7, 256, 720, 1800),
            (std::vector<std::uint32_t>{0x5555, 720, 1800, 256, 7, 1001, 0x3DA516B6, 5, 2, 6, 1, 0}));

  WriterProfile byhx;
  byhx.header_kind = PrintFileHeaderKind::byhx;
  byhx.header_size = kByhxPrintFileHeaderSize;
  byhx.slot_count = 10;
  byhx.pass_word = 6;
  byhx.extended_map_flag = 1;
  byhx.byhx_constant = kByhxConstantWord;
  byhx.stride_alignment = 4;
  EXPECT_EQ(print_file_header_words(byhx, 1001, 7, 252, 720, 1800),
            (std::vector<std::uint32_t>{0x58485942, 3, 1001, 7, 10, 2, 720, 1800, 0, 252, 1, 6, 0, 768,
                                        0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace dtf
