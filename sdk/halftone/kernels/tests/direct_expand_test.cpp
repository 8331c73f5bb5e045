// Ink-channel input copied into the ink lines: repetition by the factor, the
// two lines, inks switched off, 16-bit normalisation, absent planes and the
// intent copy.

#include <gtest/gtest.h>

#include <cstring>

#include "sdk/halftone/kernels/kernel_api.h"
#include "sdk/halftone/kernels/tests/kernel_fixture.h"

namespace {

// Two inks, planar samples of the element size; line 1 holds line 0 + 100.
struct DirectBand {
  int sample_size;
  std::vector<uint8_t> plane[2][2];
  std::vector<uint8_t> intent[2];
  std::array<const uint8_t*, 4> planes{};
  std::array<const uint8_t*, 2> intents{};

  DirectBand(int size, const std::vector<uint32_t>& ink0, const std::vector<uint32_t>& ink1, bool with_intents)
      : sample_size(size) {
    for (int line = 0; line < 2; ++line) {
      for (int ink = 0; ink < 2; ++ink) {
        const std::vector<uint32_t>& v = ink == 0 ? ink0 : ink1;
        for (uint32_t s : v) Put(plane[line][ink], s + 100u * line);
        planes[line * 2 + ink] = plane[line][ink].data();
      }
      if (with_intents) {
        for (std::size_t x = 0; x < ink0.size(); ++x) Put(intent[line], uint32_t(0x41 + x + 0x10 * line));
        intents[line] = intent[line].data();
      }
    }
  }
  void Put(std::vector<uint8_t>& bytes, uint32_t v) const {
    bytes.push_back(static_cast<uint8_t>(v));
    if (sample_size == 2) bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Convert(IntermediateData* d, int32_t v_expansion, int32_t scale, int32_t kind, int32_t start, int32_t end) {
    Int_SetVExpansion(d, v_expansion);
    const uint8_t* const* set = planes.data();
    Cnv_ColorConvertDirectExpand(2, v_expansion, d, 1, sample_size, scale, &set, intents.data(),
                                 intents[0] != nullptr ? 1 : 0, kind, start, end);
  }
};

TEST(DirectExpand, RepeatsEveryPixelByTheFactorOnBothLines) {
  DirectBand band(1, {1, 2, 3}, {7, 8, 9}, true);
  kt::Buffers buffers(2, 12, 8, true, 0, 0);
  band.Convert(buffers.data(), 0, 4, 0, 1, 3);
  for (int col = 4; col < 12; ++col) {
    const uint32_t x = col / 4;
    EXPECT_EQ(buffers.Ink(0, 0, col), 1 + x) << col;
    EXPECT_EQ(buffers.Ink(1, 0, col), 7 + x) << col;
    EXPECT_EQ(buffers.Ink(0, 1, col), 101 + x) << col;
    EXPECT_EQ(buffers.Intent(0, col), 0x41 + x) << col;
    EXPECT_EQ(buffers.Intent(1, col), 0x51 + x) << col;
  }
  EXPECT_EQ(buffers.UntouchedOutside(4, 12, true), "");
  int32_t start = 0, length = 0;
  Int_GetWrittenArea(buffers.data(), &start, &length);
  EXPECT_EQ(start, 4);
  EXPECT_EQ(length, 8);
}

TEST(DirectExpand, OneInputLineWritesSlotZeroOnly) {
  DirectBand band(1, {5, 6}, {1, 2}, true);
  kt::Buffers buffers(2, 4, 8, true, 0, 0);
  band.Convert(buffers.data(), 1, 2, 0, 0, 2);
  EXPECT_EQ(buffers.Ink(0, 0, 3), 6u);
  // The physical slot 1 is untouched; read through the buffers it is slot 0.
  EXPECT_EQ(buffers.UntouchedOutside(0, 4, false), "");
  EXPECT_EQ(Int_GetInkQuantityBuf8(buffers.data(), 0, 1)[3], 6u);
}

TEST(DirectExpand, SwitchedOffInksAndAbsentPlanesAreSkipped) {
  DirectBand band(1, {5, 6}, {1, 2}, false);
  kt::GuardedArena arena;
  const int32_t off[2] = {0, 1};
  IntermediateData* d = Int_CreateIntermediateData(2, 4, 1, 0, off, -1, 0, arena.Manager());
  ASSERT_NE(d, nullptr);
  std::memset(d->ink_buffer, 0xEE, 4 * std::size_t(d->line_pixels));
  band.planes[2] = nullptr;  // ink 0 of line 1 is absent
  const void* set[4] = {band.planes[0], band.planes[1], band.planes[2], band.planes[3]};
  Int_SetValidInput(d, set, 2);
  band.Convert(d, 0, 1, 0, 0, 2);
  const uint8_t* ink0_line1 = d->ink_buffer + std::size_t(d->line_pixels);
  EXPECT_EQ(d->ink_buffer[1], 6u);
  EXPECT_EQ(ink0_line1[1], 0xEEu) << "absent plane: line left as it was";
  EXPECT_EQ(Int_GetInkQuantityBuf8(d, 1, 0)[0], 0u) << "ink off";
  EXPECT_EQ(Int_GetInkQuantityBuf8(d, 1, 1)[1], 0u) << "ink off";
  EXPECT_TRUE(arena.GuardsIntact());
}

TEST(DirectExpand, SixteenBitSamplesAreNormalisedForPlainDirectInput) {
  struct Case {
    int32_t normalize, kind;
    uint32_t ffff, hex100, hexff;
  };
  for (const Case& c : {Case{1, 0, 0xFF00, 0x00FF, 0x00FF}, Case{1, 1, 0xFFFF, 0x0100, 0x00FF},
                        Case{0, 0, 0xFFFF, 0x0100, 0x00FF}}) {
    DirectBand band(2, {0xFFFF, 0x0100, 0x00FF}, {0, 0, 0}, false);
    kt::Buffers buffers(2, 3, 16, false, 0, c.normalize);
    band.Convert(buffers.data(), 1, 1, c.kind, 0, 3);
    EXPECT_EQ(buffers.Ink(0, 0, 0), c.ffff) << c.normalize << " " << c.kind;
    EXPECT_EQ(buffers.Ink(0, 0, 1), c.hex100) << c.normalize << " " << c.kind;
    EXPECT_EQ(buffers.Ink(0, 0, 2), c.hexff) << c.normalize << " " << c.kind;
  }
  // 8-bit input is copied as it stands under the flag.
  DirectBand band8(1, {255, 128}, {0, 0}, false);
  kt::Buffers buffers8(2, 2, 8, false, 0, 1);
  band8.Convert(buffers8.data(), 1, 1, 0, 0, 2);
  EXPECT_EQ(buffers8.Ink(0, 0, 0), 255u);
}

TEST(DirectExpand, EmptyAndRefusedRangesWriteNothing) {
  struct Case {
    const char* what;
    int32_t scale, start, end;
  };
  for (const Case& c : {Case{"empty", 2, 1, 1}, Case{"reversed", 2, 2, 1}, Case{"past the line", 8, 0, 3},
                        Case{"no factor", 0, 0, 2}, Case{"beyond 32 bits", 4, 1 << 30, (1 << 30) + 1}}) {
    DirectBand band(1, {1, 2, 3}, {4, 5, 6}, true);
    kt::Buffers buffers(2, 6, 8, true, 0, 0);
    band.Convert(buffers.data(), 0, c.scale, 0, c.start, c.end);
    EXPECT_EQ(buffers.UntouchedOutside(0, 0, true), "") << c.what;
  }
}

}  // namespace
