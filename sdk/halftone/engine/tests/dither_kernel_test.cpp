// Ordered-dither binarization of one ink line: the packed codes it writes,
// which SML table each pixel uses, the edge bytes of a partial line, the
// tile wrap, and the dot density it produces from known ramps.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sdk/halftone/engine/binarize/binarize_dither.h"
#include "sdk/halftone/engine/data/tvr2_objects.h"
#include "sdk/halftone/engine/tests/engine_unit_support.h"

namespace {

using engine_unit::Matrix;
using engine_unit::Memory;
using engine_unit::Table;

int32_t Code2(const std::vector<uint8_t>& line, int32_t x) { return (line[size_t(x / 4)] >> (6 - 2 * (x % 4))) & 3; }
int32_t Code1(const std::vector<uint8_t>& line, int32_t x) { return (line[size_t(x / 8)] >> (7 - x % 8)) & 1; }

std::vector<int32_t> Uniform(int32_t w, int32_t h, int32_t value) { return std::vector<int32_t>(size_t(w) * h, value); }

}  // namespace

TEST(DitherBinarizer, CreationPicksOneKernelByFormatAndElementSize) {
  Memory memory;
  struct Case {
    int32_t mode, element, format;
    bool made;
  };
  const Case cases[] = {{1, 1, 1, true},  {1, 1, 2, true},  {1, 2, 34, true}, {4, 1, 2, true},
                        {6, 2, 1, true},  {1, 1, 66, false}, {1, 3, 2, false}, {5, 1, 0, false}};
  for (const Case& c : cases) {
    BinarizeDither* d = Bzd_CreateBinarizeDither(c.mode, c.element, c.format, memory.manager);
    EXPECT_EQ(d != nullptr, c.made) << c.mode << " " << c.element << " " << c.format;
    if (d == nullptr) continue;
    EXPECT_EQ(Bzd_GetDitherMode(d), c.mode);
    EXPECT_EQ(d->kernel8 != nullptr, c.element == 1);
    EXPECT_EQ(d->kernel16 != nullptr, c.element == 2);
    EXPECT_EQ(Bzd_GetDthThreshAddition(d), 8192);
  }
  EXPECT_EQ(Bzd_GetDitherMode(nullptr), -1);
  EXPECT_EQ(Bzd_GetDthThreshAddition(nullptr), 0);
}

TEST(DitherBinarizer, CodeCountsTheSmlEntriesAboveTheThreshold) {
  Memory memory;
  BinarizeDither* d = Bzd_CreateBinarizeDither(1, 1, 2, memory.manager);
  // Thresholds 0, 1000, 2000, 3000 across a 4-wide matrix; level 9 has
  // entries 3500, 1500, 500: codes 3, 2, 1, 1 (entries above the threshold).
  Matrix m(4, 1, 0, 0, {0, 1000, 2000, 3000});
  Table t(256, {0, 0, 0});
  t.set(9, {3500, 1500, 500});
  t.set(200, {4096, 4096, 4096});
  std::vector<uint8_t> ink = {9, 9, 9, 9, 200, 200, 200, 200, 0, 0, 0, 0};
  std::vector<uint8_t> out(3, 0xAA);
  DthOffPair off{0, 0};
  SmlTablePair pair{{&t.colour, &t.colour}};
  ASSERT_EQ(Bzd_BinarizeDither(d, out.data(), ink.data(), nullptr, 0, 12, &m.data, &off, &pair, 0), 0);
  EXPECT_EQ(Code2(out, 0), 3);
  EXPECT_EQ(Code2(out, 1), 2);
  EXPECT_EQ(Code2(out, 2), 1);
  EXPECT_EQ(Code2(out, 3), 1) << "3500 > 3000 only";
  for (int x = 4; x < 8; ++x) EXPECT_EQ(Code2(out, x), 3) << "4096 always fires";
  for (int x = 8; x < 12; ++x) EXPECT_EQ(Code2(out, x), 0);
}

TEST(DitherBinarizer, AllZeroGroupsSkipTheTableExceptInThePhotoKernels) {
  Memory memory;
  Matrix m(4, 1, 0, 0, Uniform(4, 1, 100));
  Table t(256, {0, 0, 0});
  t.set(0, {4096, 4096, 0});
  std::vector<uint8_t> ink(8, 0);
  DthOffPair off{0, 0};
  SmlTablePair pair{{&t.colour, &t.colour}};
  std::vector<uint8_t> out(2, 0xFF);
  BinarizeDither* normal = Bzd_CreateBinarizeDither(1, 1, 2, memory.manager);
  ASSERT_EQ(Bzd_BinarizeDither(normal, out.data(), ink.data(), nullptr, 0, 8, &m.data, &off, &pair, 0), 0);
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 0}));
  BinarizeDither* photo = Bzd_CreateBinarizeDither(4, 1, 2, memory.manager);
  ASSERT_EQ(Bzd_BinarizeDither(photo, out.data(), ink.data(), nullptr, 0, 8, &m.data, &off, &pair, 0), 0);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xAA, 0xAA})) << "two entries fire: code 2 everywhere";
}

TEST(DitherBinarizer, IntentBitSixSelectsAreaOnesTable) {
  Memory memory;
  BinarizeDither* d = Bzd_CreateBinarizeDither(1, 2, 1, memory.manager);
  Matrix m(4, 2, 0, 0, Uniform(4, 2, 2000));
  Table area0(65536, {0});
  Table area1(65536, {4096});
  std::vector<uint16_t> ink(8, 0x8000);
  std::vector<uint16_t> intent = {0, 64, 65, 63, 127, 0, 64, 0};
  std::vector<uint8_t> out(1, 0);
  DthOffPair off{0, 0};
  SmlTablePair pair{{&area0.colour, &area1.colour}};
  ASSERT_EQ(Bzd_BinarizeDither(d, out.data(), ink.data(), intent.data(), 0, 8, &m.data, &off, &pair, 0), 0);
  EXPECT_EQ(out[0], 0b01101010);
  ASSERT_EQ(Bzd_BinarizeDither(d, out.data(), ink.data(), nullptr, 0, 8, &m.data, &off, &pair, 0), 0);
  EXPECT_EQ(out[0], 0) << "without intents every pixel uses area 0";
}

TEST(DitherBinarizer, PartialLinesKeepPixelsLeftOfTheStartAndClearThoseRightOfTheEnd) {
  Memory memory;
  Matrix m(4, 1, 0, 0, Uniform(4, 1, 0));
  Table t2(256, {4096, 4096, 4096});
  Table t1(256, {4096});
  std::vector<uint8_t> ink(16, 255);
  DthOffPair off{0, 0};

  BinarizeDither* two = Bzd_CreateBinarizeDither(1, 1, 2, memory.manager);
  SmlTablePair pair2{{&t2.colour, &t2.colour}};
  std::vector<uint8_t> out2 = {0x55, 0x55, 0x55, 0x55};  // every pixel code 1
  ASSERT_EQ(Bzd_BinarizeDither(two, out2.data(), ink.data(), nullptr, 5, 6, &m.data, &off, &pair2, 0), 0);
  EXPECT_EQ(Code2(out2, 4), 1) << "left of the start";
  for (int x = 5; x <= 10; ++x) EXPECT_EQ(Code2(out2, x), 3) << x;
  EXPECT_EQ(Code2(out2, 11), 0) << "right of the end";
  EXPECT_EQ(out2[0], 0x55);
  EXPECT_EQ(out2[3], 0x55) << "bytes past the line are not written";

  BinarizeDither* one = Bzd_CreateBinarizeDither(1, 1, 1, memory.manager);
  SmlTablePair pair1{{&t1.colour, &t1.colour}};
  std::vector<uint8_t> out1 = {0b10100000, 0xFF};
  ASSERT_EQ(Bzd_BinarizeDither(one, out1.data(), ink.data(), nullptr, 3, 2, &m.data, &off, &pair1, 0), 0);
  EXPECT_EQ(out1[0], 0b10111000) << "bits 7-5 kept, 4-3 dithered, 2-0 cleared";
  EXPECT_EQ(out1[1], 0xFF);
}

TEST(DitherBinarizer, GroupsRunIntoTheShiftedTileAcrossTheRightEdge) {
  Memory memory;
  BinarizeDither* d = Bzd_CreateBinarizeDither(1, 1, 1, memory.manager);
  // W = 10, H = 4, vertical shift 1: row 0 holds thresholds 0 (fires for
  // entry 2048), row 1 thresholds 4000 (does not).
  std::vector<int32_t> th(40, 4000);
  for (int x = 0; x < 10; ++x) th[size_t(x)] = 0;
  Matrix m(10, 4, 0, 1, th);
  Table t(256, {2048});
  std::vector<uint8_t> ink(16, 1);
  std::vector<uint8_t> out(2, 0);
  DthOffPair off{0, 0};
  SmlTablePair pair{{&t.colour, &t.colour}};
  ASSERT_EQ(Bzd_BinarizeDither(d, out.data(), ink.data(), nullptr, 0, 16, &m.data, &off, &pair, 0), 0);
  // Columns 0-9 of row 0 fire; the group at 8 reads columns 8, 9 and then
  // the start of row 1 (not firing); the next group starts at column 2 of
  // row 1.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(Code1(out, x), 1) << x;
  for (int x = 10; x < 16; ++x) EXPECT_EQ(Code1(out, x), 0) << x;
}

TEST(DitherBinarizer, MatrixPositionFollowsLineOffsetsAndShifts) {
  Memory memory;
  BinarizeDither* d = Bzd_CreateBinarizeDither(1, 1, 1, memory.manager);
  // Only one cell fires; a pixel fires exactly where it falls on that cell.
  // The line starts at the cell of the tile formula; along the line the
  // column advances and each tile to the right lies shiftV rows lower.
  const int32_t W = 8, H = 8;
  for (const int32_t shiftH : {0, 3}) {
    for (const auto& [line, offH, offV] : {std::tuple{0, 0, 0}, {9, 3, 5}, {17, 1, 2}}) {
      for (int32_t cell = 0; cell < W * H; cell += 7) {
        std::vector<int32_t> th(W * H, 4095);
        th[size_t(cell)] = 0;
        Matrix m(W, H, shiftH, 2, th);
        Table t(256, {100});
        std::vector<uint8_t> ink(32, 7);
        std::vector<uint8_t> out(4, 0);
        DthOffPair off{offH, offV};
        SmlTablePair pair{{&t.colour, &t.colour}};
        ASSERT_EQ(Bzd_BinarizeDither(d, out.data(), ink.data(), nullptr, 0, 32, &m.data, &off, &pair, line), 0);
        DthCell start{};
        ASSERT_EQ(P2d_CalcDitherOffset(&start, W, H, shiftH, 2, 0, line, offH, offV), 0);
        for (int32_t x = 0; x < 32; ++x) {
          const int32_t h = (start.h + x) % W;
          const int32_t v = (start.v + 2 * ((start.h + x) / W)) % H;
          EXPECT_EQ(Code1(out, x), v * W + h == cell ? 1 : 0) << "line " << line << " x " << x << " cell " << cell;
          if (shiftH == 0) {
            DthCell own{};
            P2d_CalcDitherOffset(&own, W, H, shiftH, 2, x, line, offH, offV);
            EXPECT_EQ(own.h * 100 + own.v, h * 100 + v) << "without a horizontal shift the tile formula holds per pixel";
          }
        }
      }
    }
  }
}

TEST(DitherBinarizer, RampGivesDotDensityOfItsRates) {
  Memory memory;
  BinarizeDither* d = Bzd_CreateBinarizeDither(1, 1, 2, memory.manager);
  // A 64 x 64 matrix holding every threshold 0..4095 once: over one tile a
  // level whose cumulative entries are e0 >= e1 >= e2 fires level k at
  // exactly e_k of the 4096 cells.
  std::vector<int32_t> th(64 * 64);
  for (int32_t i = 0; i < 64 * 64; ++i) th[size_t(i)] = (i * 1237) % 4096;
  Matrix m(64, 64, 0, 0, th);
  Table t(256, {0, 0, 0});
  for (int32_t level = 0; level < 256; ++level) {
    const uint32_t large = uint32_t(level) * 4;
    const uint32_t medium = large + uint32_t(level) * 3;
    const uint32_t small = medium + uint32_t(level) * 2;
    t.set(level, {small, medium, large});
  }
  DthOffPair off{0, 0};
  SmlTablePair pair{{&t.colour, &t.colour}};
  for (int32_t level : {0, 1, 17, 128, 255}) {
    std::vector<uint8_t> ink(64, static_cast<uint8_t>(level));
    int64_t counts[4] = {0, 0, 0, 0};
    for (int32_t y = 0; y < 64; ++y) {
      std::vector<uint8_t> out(16, 0);
      ASSERT_EQ(Bzd_BinarizeDither(d, out.data(), ink.data(), nullptr, 0, 64, &m.data, &off, &pair, y), 0);
      for (int32_t x = 0; x < 64; ++x) ++counts[Code2(out, x)];
    }
    EXPECT_EQ(counts[3], level * 4) << level;
    EXPECT_EQ(counts[2], level * 3) << level;
    EXPECT_EQ(counts[1], level * 2) << level;
    EXPECT_EQ(counts[0], 4096 - level * 9) << level;
  }
}

TEST(DitherBinarizer, RefusesWhatTheKernelsCannotReadAndSkipsMissingInk) {
  Memory memory;
  BinarizeDither* d = Bzd_CreateBinarizeDither(1, 1, 2, memory.manager);
  Matrix m(4, 1, 0, 0, Uniform(4, 1, 0));
  Table t(256, {4096, 4096, 4096});
  Table short_table(16, {4096, 4096, 4096});
  Table one_entry(256, {4096});
  std::vector<uint8_t> ink(8, 255);
  std::vector<uint8_t> out(2, 0x5A);
  DthOffPair off{0, 0};
  SmlTablePair pair{{&t.colour, &t.colour}};
  EXPECT_EQ(Bzd_BinarizeDither(d, out.data(), nullptr, nullptr, 0, 8, &m.data, &off, &pair, 0), 0);
  EXPECT_EQ(out[0], 0x5A) << "a colour without input keeps its line";
  EXPECT_EQ(Bzd_BinarizeDither(nullptr, out.data(), ink.data(), nullptr, 0, 8, &m.data, &off, &pair, 0), 1);
  SmlTablePair missing{{&t.colour, nullptr}};
  EXPECT_EQ(Bzd_BinarizeDither(d, out.data(), ink.data(), nullptr, 0, 8, &m.data, &off, &missing, 0), 1);
  SmlTablePair too_short{{&t.colour, &short_table.colour}};
  EXPECT_EQ(Bzd_BinarizeDither(d, out.data(), ink.data(), nullptr, 0, 8, &m.data, &off, &too_short, 0), 1);
  SmlTablePair wrong_entries{{&one_entry.colour, &one_entry.colour}};
  EXPECT_EQ(Bzd_BinarizeDither(d, out.data(), ink.data(), nullptr, 0, 8, &m.data, &off, &wrong_entries, 0), 1);
  DthData narrow = m.data;
  narrow.width = 5;  // a stride the group reads cannot stay inside
  EXPECT_EQ(Bzd_BinarizeDither(d, out.data(), ink.data(), nullptr, 0, 8, &narrow, &off, &pair, 0), 1);
  DthData pairs = m.data;
  pairs.orderType = 1;
  EXPECT_EQ(Bzd_BinarizeDither(d, out.data(), ink.data(), nullptr, 0, 8, &pairs, &off, &pair, 0), 1);
  EXPECT_EQ(out[0], 0x5A) << "refusals write nothing";
  // Negative offsets land on the matrix as the tiling continues leftwards.
  DthOffPair negative{-5, -3};
  EXPECT_EQ(Bzd_BinarizeDither(d, out.data(), ink.data(), nullptr, 0, 8, &m.data, &negative, &pair, 0), 0);
  EXPECT_EQ(out[0], 0xFF);
}
