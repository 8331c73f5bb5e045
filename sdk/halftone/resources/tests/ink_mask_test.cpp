// The ink mask: rules per conversion, mask rows scaled to the output, and
// dots cleared where the mask forbids them.

#include <gtest/gtest.h>

#include <vector>

#include "sdk/halftone/resources/mask/ink_mask.h"

namespace {

struct Band {
  std::vector<uint8_t> data;
  HT_DO_OUTPUT_ST output{};
  // inks x lines x bytes, every byte 0xFF.
  Band(std::vector<int> codes, int lines, int bytes) : data(codes.size() * static_cast<size_t>(lines * bytes), 0xFF) {
    output.outputData = data.data();
    output.outputLineNum = lines;
    output.inkNum = static_cast<int>(codes.size());
    output.outputLineSize = bytes * output.inkNum;
    output.inkOffset = lines * bytes;
    for (size_t i = 0; i < codes.size(); ++i) output.inkCode[i] = codes[i];
  }
  uint8_t at(int ink, int line, int byte) const {
    return data[static_cast<size_t>(ink * output.inkOffset + line * (output.outputLineSize / output.inkNum) + byte)];
  }
};

const HT_MASK_IMAGE_ST kMasks[2] = {{4, nullptr}, {6, nullptr}};

}  // namespace

TEST(InkMask, RulesOfOtherConversionsOrImagesAreIgnored) {
  const tagTVHD_INK_MASK_INFO rules[2] = {{4, 1, 10, 1}, {9, 0, 10, 1}};
  CHtInkMask mask;
  ASSERT_EQ(mask.Initialize(rules, 2, kMasks, 2, 0, 1, 16, 2, 360, 360), 0);
  EXPECT_EQ(mask.IsEnableMask(), 0);
  Band band({10}, 2, 2);
  const uint8_t row[16] = {};
  EXPECT_EQ(mask.CopyMaskImageData(0, row, 0, 16, 1, 16, 0, 0), 0);
  EXPECT_EQ(mask.MaskHtData(&band.output, nullptr), 0);
  EXPECT_EQ(band.at(0, 0, 0), 0xFF) << "no rule, no change";
  EXPECT_EQ(mask.Initialize(nullptr, 0, kMasks, 2, 0, 1, 16, 2, 360, 360), 0x0A000000);
}

TEST(InkMask, OneBitDotsAreClearedExactlyWhereTheMaskLacksTheBits) {
  // Two rules for image 6 with the same bits and different inks share one
  // bit entry that masks both.
  const tagTVHD_INK_MASK_INFO rules[2] = {{6, 0, 10, 0x02}, {6, 0, 11, 0x02}};
  CHtInkMask mask;
  ASSERT_EQ(mask.Initialize(rules, 2, kMasks, 2, 0, 1, 16, 2, 360, 360), 0);
  ASSERT_EQ(mask.IsEnableMask(), 1);
  uint8_t row[16];
  for (int x = 0; x < 16; ++x) row[x] = x == 3 ? 0x01 : 0x02;  // pixel 3 lacks the bit
  ASSERT_EQ(mask.CopyMaskImageData(1, row, 0, 16, 1, 16, 0, 0), 0);
  for (int x = 0; x < 16; ++x) row[x] = 0x02;
  ASSERT_EQ(mask.CopyMaskImageData(1, row, 0, 16, 1, 16, 1, 0), 0);
  Band band({10, 11, 12}, 2, 2);
  ASSERT_EQ(mask.MaskHtData(&band.output, nullptr), 0);
  EXPECT_EQ(band.at(0, 0, 0), 0xEF) << "bit 7 - 3 of ink 10";
  EXPECT_EQ(band.at(1, 0, 0), 0xEF);
  EXPECT_EQ(band.at(2, 0, 0), 0xFF) << "an ink without a rule keeps its dots";
  EXPECT_EQ(band.at(0, 0, 1), 0xFF);
  EXPECT_EQ(band.at(0, 1, 0), 0xFF);
}

TEST(InkMask, MaskRowsAreScaledToTheOutputResolution) {
  const tagTVHD_INK_MASK_INFO rules[1] = {{4, 0, 10, 0x80}};
  CHtInkMask mask;
  // 2 bits per dot, an 8-pixel image at 360 dpi printed at 720: 16 pixels.
  ASSERT_EQ(mask.Initialize(rules, 1, kMasks, 2, 0, 2, 8, 2, 720, 360), 0);
  const uint8_t row[8] = {0x80, 0, 0x80, 0x80, 0, 0, 0x80, 0x80};
  ASSERT_EQ(mask.CopyMaskImageData(0, row, 0, 8, 1, 8, 0, 0), 0);
  Band band({10}, 1, 4);
  ASSERT_EQ(mask.MaskHtData(&band.output, nullptr), 0);
  // Output pixels 0-15 follow image pixels 0,0,1,1,2,2,...: byte 0 holds
  // output pixels 0-3 (image 0, 0, 1, 1) -> 11 11 00 00.
  EXPECT_EQ(band.at(0, 0, 0), 0xF0);
  EXPECT_EQ(band.at(0, 0, 1), 0xFF);
  EXPECT_EQ(band.at(0, 0, 2), 0x00);
  EXPECT_EQ(band.at(0, 0, 3), 0xFF);
  // Rows outside the kept lines or slots, and a null row, are refused.
  EXPECT_EQ(mask.CopyMaskImageData(0, row, 0, 8, 1, 8, 2, 0), 0x0A000000);
  EXPECT_EQ(mask.CopyMaskImageData(5, row, 0, 8, 1, 8, 0, 0), 0x0A000000);
  EXPECT_EQ(mask.CopyMaskImageData(0, nullptr, 0, 8, 1, 8, 0, 0), 0x0A000000);
  EXPECT_EQ(mask.MaskHtData(nullptr, nullptr), 0x0A000000);
}
