// Dither matrices, dither offsets and the per-area dither managers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/halftone/resources/parsers/dither_parser.h"
#include "sdk/halftone/resources/tests/halftone_test_support.h"
#include "sdk/resgen/halftone_blocks.h"

namespace {

using halftone_test::Bytes;
using halftone_test::EngineMemory;
using halftone_test::FakeHost;
namespace gen = dtf::sdk_resgen;

DthResParser* dither(const Bytes& block, MemMgr* memory) {
  return Rsc_CreateDthResParser(block.data(), static_cast<uint32_t>(block.size()), QRT_Strncmp, memory);
}

gen::BlockDither block_8x8() {
  gen::BlockDither d;
  d.width = 8;
  d.height = 8;
  for (int b = 0; b < 4; ++b) {
    for (int j = 0; j < 16; ++j) d.entries.push_back(static_cast<uint16_t>(((15 - j) << 12) | (b * 100 + j)));
  }
  return d;
}

}  // namespace

TEST(DitherResource, PlainMatricesOfSixteenAndTwelveBits) {
  EngineMemory memory;
  std::vector<uint16_t> values;
  for (int i = 0; i < 12; ++i) values.push_back(static_cast<uint16_t>(i * 300 + 7));
  const Bytes sixteen = gen::encode_plain_dither({4, 3, false, 2, 0, values});
  const Bytes twelve = gen::encode_plain_dither({4, 3, true, 2, 1, values});
  const DthResParser* a = dither(sixteen, memory.manager);
  const DthResParser* b = dither(twelve, memory.manager);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(Rsc_GetDthThresh(a, x, y), values[static_cast<size_t>(x + 4 * y)]);
      EXPECT_EQ(Rsc_GetDthThresh(b, x, y), values[static_cast<size_t>(x + 4 * y)]);
    }
  }
  // Cell 0 is the low 12 bits of bytes 0-1, cell 1 the high 12 bits of 1-2.
  EXPECT_EQ(twelve[32] | ((twelve[33] & 0xF) << 8), values[0]);
  EXPECT_EQ(((twelve[33] >> 4) | (twelve[34] << 4)), values[1]);
  EXPECT_EQ(Rsc_GetDthThresh(a, 4, 0), -1);
  EXPECT_EQ(Rsc_GetDthShiftV(a), 2);
  EXPECT_EQ(Rsc_GetDthShiftH(b), 2);
  EXPECT_EQ(Rsc_GetDthResType(a), 0);
}

TEST(DitherResource, BlockOrderedMatrix) {
  EngineMemory memory;
  const Bytes block = gen::encode_block_dither(block_8x8());
  const DthResParser* p = dither(block, memory.manager);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Rsc_GetDthUBECBlockNumH(p), 2);
  EXPECT_EQ(Rsc_GetDthUBECOrder(p, 0, 13), 2);
  EXPECT_EQ(Rsc_GetDthUBECThresh(p, 0, 2), 2);
  EXPECT_EQ(Rsc_GetDthUBECThresh(p, 4, 0), -1);
  EXPECT_EQ(Rsc_GetDthThresh(p, 0, 0), -1) << "cells of a block matrix are read through the manager";
}

TEST(DitherResource, RefusedMatricesRecordTheirDetailCodes) {
  struct Case {
    std::string name;
    Bytes bytes;
    int32_t detail;
  };
  const Bytes plain = gen::encode_plain_dither({4, 4, false, 0, 1, std::vector<uint16_t>(16, 1)});
  auto patch = [](Bytes b, size_t at, std::vector<uint8_t> v) {
    for (size_t i = 0; i < v.size(); ++i) b.at(at + i) = v[i];
    return b;
  };
  const Bytes ordered = gen::encode_block_dither(block_8x8());
  gen::BlockDither both = block_8x8();
  both.shift_h = 4;
  both.shift_v = 4;
  gen::BlockDither odd_shift = block_8x8();
  odd_shift.shift_h = 2;
  gen::BlockDither twelve_cells = block_8x8();
  twelve_cells.cells = 12;
  gen::BlockDither eight_by_one = block_8x8();
  eight_by_one.cells = 8;
  eight_by_one.block_width = 8;
  eight_by_one.block_height = 1;
  gen::BlockDither narrow = block_8x8();
  narrow.width = 6;
  const std::vector<Case> cases = {
      {"unknown signature", patch(plain, 7, {0}), RSC_DTH_ERR_SIGNATURE},
      {"plain version bytes", patch(plain, 8, {2}), RSC_DTH_ERR_VERSION},
      {"plain maximum", patch(plain, 16, {0xEF}), RSC_DTH_ERR_MAX},
      {"plain zero width", patch(plain, 12, {0, 0}), RSC_DTH_ERR_SIZE},
      {"plain direction 2", patch(plain, 26, {2}), RSC_DTH_ERR_DIRECTION},
      {"plain 8-bit format", patch(plain, 22, {1, 0}), RSC_DTH_ERR_FORMAT},
      {"plain reserved byte", patch(plain, 27, {1}), RSC_DTH_ERR_RESERVED},
      {"plain data past the end", patch(plain, 14, {200, 0}), RSC_DTH_ERR_SIGNATURE},
      {"block version", patch(ordered, 8, {3}), RSC_DTH_ERR_VERSION},
      {"block data offset", patch(ordered, 12, {80}), RSC_DTH_ERR_DATA_OFFSET},
      {"block maximum", patch(ordered, 40, {0}), RSC_DTH_ERR_BLOCK_MAX},
      {"block zero height", patch(ordered, 36, {0}), RSC_DTH_ERR_BLOCK_SIZE},
      {"block 8 x 1", gen::encode_block_dither(eight_by_one), RSC_DTH_ERR_SHAPE},
      {"block of 12 cells", gen::encode_block_dither(twelve_cells), RSC_DTH_ERR_CELLS},
      {"width not a multiple", gen::encode_block_dither(narrow), RSC_DTH_ERR_WIDTH},
      {"block count", patch(ordered, 28, {5}), RSC_DTH_ERR_BLOCK_COUNT},
      {"shifts in both directions", gen::encode_block_dither(both), RSC_DTH_ERR_SHIFTS},
      {"shift not a multiple", gen::encode_block_dither(odd_shift), RSC_DTH_ERR_SHIFT_H},
      {"block reserved", patch(ordered, 60, {1}), RSC_DTH_ERR_BLOCK_RESERVED},
      {"block data past the end", Bytes(ordered.begin(), ordered.end() - 1), RSC_DTH_ERR_SIGNATURE},
  };
  for (const Case& c : cases) {
    EngineMemory memory;
    QRT_CPR_SetErrorInfo(0);
    EXPECT_EQ(dither(c.bytes, memory.manager), nullptr) << c.name;
    EXPECT_EQ(QRT_GetErrorInfo(nullptr), c.detail) << c.name;
  }
  QRT_CPR_SetErrorInfo(0);
}

TEST(DitherResource, OffsetsByEntry) {
  EngineMemory memory;
  halftone_test::FourColours colours;
  const Bytes block = gen::encode_dither_offset(1, {{1, 2, 3, 3, 4, 1}, {1, 0, 0, 0, 0, 0}});
  const DthOffResParser* p =
      Rsc_CreateDthOffResParser(block.data(), static_cast<uint32_t>(block.size()), QRT_Strncmp, &colours.manager,
                                memory.manager);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Rsc_GetDthOffsetH(p, 0, 64), 35);
  EXPECT_EQ(Rsc_GetDthOffsetV(p, 0, 64), 49);
  QRT_CPR_SetErrorInfo(0);
  EXPECT_EQ(Rsc_GetDthOffsetH(p, 1, 64), -1);
  EXPECT_EQ(QRT_GetErrorInfo(nullptr), RSC_DTHOFF_ERR_DIVISOR);
  QRT_CPR_SetErrorInfo(0);
  EXPECT_EQ(Rsc_GetDthOffsetH(p, 2, 64), -1);
  EXPECT_EQ(QRT_GetErrorInfo(nullptr), RSC_DTHOFF_ERR_INDEX);
  QRT_CPR_SetErrorInfo(0);
  const Bytes other_format = gen::encode_dither_offset(2, {{1, 2, 3, 3, 4, 1}});
  EXPECT_EQ(Rsc_CreateDthOffResParser(other_format.data(), static_cast<uint32_t>(other_format.size()), QRT_Strncmp,
                                      &colours.manager, memory.manager),
            nullptr);
  Bytes too_many = block;
  too_many[16] = 200;
  EXPECT_EQ(Rsc_CreateDthOffResParser(too_many.data(), static_cast<uint32_t>(too_many.size()), QRT_Strncmp,
                                      &colours.manager, memory.manager),
            nullptr);
  EXPECT_EQ(QRT_GetErrorInfo(nullptr), RSC_DTHOFF_ERR_SIGNATURE);
  QRT_CPR_SetErrorInfo(0);
}

TEST(DitherManager, SwitchSlotsAndBlockLookups) {
  EngineMemory memory;
  halftone_test::FourColours colours;
  FakeHost host(halftone_test::stored_blocks());
  RscResMgr* manager = host.manager(memory.manager);
  DthResMgr* by_switch = Rsc_CreateDthResMgr(gen::kDitherSwitch, gen::kDitherOffset, &colours.manager, QRT_Strncmp,
                                             manager, memory.manager);
  ASSERT_NE(by_switch, nullptr);
  EXPECT_EQ(Rsc_IsSameDth(by_switch, 0, 2), 1);
  EXPECT_EQ(Rsc_IsSameDth(by_switch, 0, 1), 0);
  EXPECT_EQ(Rsc_GetDthResMgrShiftH(by_switch, 0), 4);
  EXPECT_EQ(Rsc_GetDthResMgrShiftV(by_switch, 1), 2);
  EXPECT_EQ(Rsc_GetDthResMgrOffsetH(by_switch, 1), 4) << "8 x 1 / 2 + 0";
  EXPECT_EQ(Rsc_GetDthResMgrOffsetV(by_switch, 3), 5) << "8 x 1 / 2 + 1";
  EXPECT_EQ(Rsc_GetDthResMgrSizeH(by_switch, 4), -1) << "no fifth colour";
  EXPECT_EQ(QRT_GetErrorInfo(nullptr), 0) << "the switch attempt leaves no detail code";

  DthResMgr* ordered = Rsc_CreateDthResMgr(gen::kDitherBlock, gen::kDitherOffset, &colours.manager, QRT_Strncmp,
                                           manager, memory.manager);
  ASSERT_NE(ordered, nullptr);
  // (9, 3): block (3 / 4) * 2 + (9 / 4) % 2 = 0, entry 1 + 4 * 3 = 13 whose
  // order 15 - 13 = 2 names entry 2 of block 0: threshold 0 * 256 + 2 * 16.
  EXPECT_EQ(Rsc_GetDthResMgrThresh(ordered, 0, 9, 3), 32);
  EXPECT_EQ(Rsc_GetDthResMgrThresh(ordered, 0, 1, 3), 32) << "repeats every matrix width";
  EXPECT_EQ(Rsc_GetDthResMgrThresh(ordered, 0, 1, 8), -1) << "no vertical repeat";
  EXPECT_EQ(Rsc_DeleteDthResMgr(by_switch, memory.manager), 0);
  EXPECT_EQ(Rsc_DeleteDthResMgr(ordered, memory.manager), 0);
  Rsc_DeleteResMgr(manager);
}

TEST(DitherManager, AreasMixingMatrixKindsOrTooManyColoursAreRefused) {
  EngineMemory memory;
  std::map<int32_t, Bytes> blocks = halftone_test::stored_blocks();
  blocks[950] = gen::encode_area_change(gen::kDitherChangeSignature, {gen::kDither16, gen::kDitherBlock});
  blocks[951] = gen::encode_area_change(gen::kDitherOffsetChangeSignature, {gen::kDitherOffset, 952});
  blocks[952] = gen::encode_dither_offset(1, {{1, 1, 0, 1, 1, 0}, {1, 1, 0, 1, 1, 0}, {1, 1, 0, 1, 1, 0}, {1, 1, 0, 1, 1, 0}});
  FakeHost host(blocks);
  RscResMgr* manager = host.manager(memory.manager);
  EXPECT_EQ(Rsc_GetDthReadInfo(950, QRT_Strncmp, manager, memory.manager), nullptr);

  halftone_test::FourColours colours;
  colours.row.count = 33;
  EXPECT_EQ(Rsc_CreateDthResMgr(gen::kDither16, gen::kDitherOffset, &colours.manager, QRT_Strncmp, manager,
                                memory.manager),
            nullptr);

  halftone_test::FourColours four;
  DthReadInfo* dithers = Rsc_GetDthReadInfo(gen::kDitherChange, QRT_Strncmp, manager, memory.manager);
  DthReadInfo* offsets = Rsc_GetDthoffReadInfo(951, QRT_Strncmp, manager, memory.manager);
  ASSERT_NE(dithers, nullptr);
  ASSERT_NE(offsets, nullptr);
  DthResMgr** managers =
      Rsc_CreateMultipleAreaDthResMgr(dithers, offsets, &four.manager, QRT_Strncmp, manager, memory.manager);
  ASSERT_NE(managers, nullptr);
  EXPECT_NE(managers[0], managers[1]) << "same dither, different offsets";
  Rsc_DeleteResMgr(manager);
}
