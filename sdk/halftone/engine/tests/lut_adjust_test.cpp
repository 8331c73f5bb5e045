// Colour and duty adjustments of a LUT's source data: the tone curves, the
// identity adjustment, saturation and brightness seen in the adjusted
// LUT, the validation codes, duty scaling, and refusal of source grids with
// cells of no width.

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/lut/lut_adjust.h"
#include "sdk/halftone/engine/tests/engine_unit_support.h"

namespace {

using engine_unit::Memory;

// A 3-D 8-bit LUT on a 5-point grid whose three inks are the complements of
// R, G and B (a CMY separation).
struct CmyLut {
  std::vector<uint8_t> data;
  LutBuildInfo build{};
  CmyLut() {
    const int32_t pos[5] = {0, 64, 128, 192, 255};
    for (int32_t r = 0; r < 5; ++r) {
      for (int32_t g = 0; g < 5; ++g) {
        for (int32_t b = 0; b < 5; ++b) {
          for (int32_t level : {pos[r], pos[g], pos[b]}) data.push_back(static_cast<uint8_t>(255 - level));
        }
      }
    }
    build.data = data.data();
    build.gridNum = 5;
    std::copy(pos, pos + 5, build.gridPos);
    build.inkNum = 3;
    build.dimension = 3;
    build.gamma = 100;
    build.dutyFactor = 1024;
    build.clearInkPos = -1;
  }
  const uint8_t* Point(const LutBuildInfo& b, int32_t r, int32_t g, int32_t bl) const {
    return static_cast<const uint8_t*>(b.data) + ((r * 5 + g) * 5 + bl) * 3;
  }
};

_QRT_CPR_OPTION_INFO Options() {
  _QRT_CPR_OPTION_INFO o{};
  QRT_CPR_GetDefaultValue(&o);
  return o;
}

const _QRT_CPR_HALFTONE_INFO kColour{1, 0, 0, 0, 3, 720, 720, 2, 0, 1, 1};

}  // namespace

TEST(LutAdjust, CurvesKeepTheirEndsAndMoveTheMiddle) {
  std::vector<int32_t> identity(kCurve8);
  std::iota(identity.begin(), identity.end(), 0);
  auto brighter = identity;
  Dcls_AdjustBrightness8bit(brighter.data(), 30);
  EXPECT_EQ(brighter[0], 0);
  EXPECT_GT(brighter[128], 128);
  EXPECT_LE(brighter[255], 255);
  auto darker = identity;
  Dcls_AdjustBrightness8bit(darker.data(), -30);
  EXPECT_LT(darker[128], 128);
  auto contrast = identity;
  Dcls_AdjustContrast8bit(contrast.data(), 40);
  EXPECT_LT(contrast[64], 64);
  EXPECT_GT(contrast[192], 192);
  auto flat = identity;
  Dcls_AdjustContrast8bit(flat.data(), -50);
  EXPECT_EQ(flat[0], 64) << "(0 x 50 + 6400) / 100";
  EXPECT_EQ(flat[255], 191);
  for (int32_t i = 1; i < kCurve8; ++i) {
    EXPECT_GE(brighter[size_t(i)], brighter[size_t(i - 1)]);
    EXPECT_GE(contrast[size_t(i)], contrast[size_t(i - 1)]);
  }
  std::vector<int32_t> wide(kCurve16);
  std::iota(wide.begin(), wide.end(), 0);
  auto wide_brighter = wide;
  Dcls_AdjustBrightness16bit(wide_brighter.data(), 30);
  EXPECT_GT(wide_brighter[2040], 2040);
  EXPECT_LE(wide_brighter[4080], 4080);
  auto wide_contrast = wide;
  Dcls_AdjustContrast16bit(wide_contrast.data(), -50);
  EXPECT_EQ(wide_contrast[0], 1020);
  // Strength adds and smooths, even at zero.
  std::vector<int32_t> three(3 * kCurve8);
  for (int32_t c = 0; c < 3; ++c) std::iota(three.begin() + c * kCurve8, three.begin() + (c + 1) * kCurve8, 0);
  three[100] = 130;
  Dcls_AdjustStrength8bit(three.data(), 0, 10, 0);
  EXPECT_EQ(three[99], (98 + 99 + 130) / 3) << "smoothed in increasing order";
  EXPECT_EQ(three[100], ((98 + 99 + 130) / 3 + 130 + 101) / 3);
  EXPECT_EQ(three[kCurve8 + 0], 10);
  EXPECT_EQ(three[kCurve8 + 255], 255);
}

TEST(LutAdjust, IdentityAdjustmentLeavesTheLutAndFourDimensionalLutsPass) {
  Memory memory;
  CmyLut lut;
  const auto before = lut.data;
  _QRT_CPR_OPTION_INFO option = Options();
  ASSERT_EQ(Dcl_AdjustColor(&lut.build, nullptr, &kColour, &option, 1, 1, memory.manager), 0);
  const auto* after = static_cast<const uint8_t*>(lut.build.data);
  EXPECT_EQ(std::vector<uint8_t>(after, after + before.size()), before);

  CmyLut four;
  four.build.dimension = 4;
  option.color_adj.brightness = 40;
  ASSERT_EQ(Dcl_AdjustColor(&four.build, nullptr, &kColour, &option, 1, 1, memory.manager), 0);
  EXPECT_EQ(four.build.data, four.data.data()) << "4-D LUTs are not colour-adjusted";
}

TEST(LutAdjust, BrightnessAndSaturationShowInTheAdjustedInks) {
  Memory memory;
  _QRT_CPR_OPTION_INFO option = Options();
  option.color_adj.brightness = 30;
  CmyLut bright;
  ASSERT_EQ(Dcl_AdjustColor(&bright.build, nullptr, &kColour, &option, 1, 1, memory.manager), 0);
  CmyLut plain;
  // A mid-grey point needs less ink once brightened; black and white stay.
  EXPECT_LT(bright.Point(bright.build, 2, 2, 2)[0], plain.Point(plain.build, 2, 2, 2)[0]);
  EXPECT_EQ(bright.Point(bright.build, 0, 0, 0)[0], 255);
  EXPECT_EQ(bright.Point(bright.build, 4, 4, 4)[2], 0);
  // colorControl 0 keeps only the gamma: brightness does nothing.
  CmyLut controlled;
  ASSERT_EQ(Dcl_AdjustColor(&controlled.build, nullptr, &kColour, &option, 1, 0, memory.manager), 0);
  EXPECT_EQ(controlled.Point(controlled.build, 2, 2, 2)[0], plain.Point(plain.build, 2, 2, 2)[0]);

  option = Options();
  option.color_adj.saturation = 40;
  CmyLut saturated;
  ASSERT_EQ(Dcl_AdjustColor(&saturated.build, nullptr, &kColour, &option, 1, 1, memory.manager), 0);
  // A reddish point (R 192, G 64, B 64): more red, so less cyan ink; its
  // smallest coordinates (G, B) keep their ink.
  const uint8_t* more = saturated.Point(saturated.build, 3, 1, 1);
  const uint8_t* base = plain.Point(plain.build, 3, 1, 1);
  EXPECT_LT(more[0], base[0]);
  EXPECT_NEAR(more[1], base[1], 2);
}

TEST(LutAdjust, ValidationCodes) {
  Memory memory;
  CmyLut lut;
  struct Case {
    _QRT_CPR_COLOR_ADJUST_INFO adjust;
    int32_t output_type;
    int32_t code;
  };
  const Case cases[] = {
      {{-1, 51, 0, 0, 0, 0, 0}, 1, 2040001}, {{-1, 0, 0, 0, 0, 0, -51}, 1, 2040001},
      {{49, 0, 0, 0, 0, 0, 0}, 1, 2040002},  {{301, 0, 0, 0, 0, 0, 0}, 1, 2040002},
      {{-1, 0, 0, 5, 0, 0, 0}, 0, 2040003},  {{-1, 0, 0, 0, 1, 0, 0}, 0, 2040003},
  };
  for (const Case& c : cases) {
    _QRT_CPR_OPTION_INFO option = Options();
    option.color_adj = c.adjust;
    _QRT_CPR_HALFTONE_INFO halftone = kColour;
    halftone.output_type = c.output_type;
    QRT_CPR_SetErrorInfo(0);
    EXPECT_EQ(Dcl_AdjustColor(&lut.build, nullptr, &halftone, &option, 1, 1, memory.manager), 1);
    EXPECT_EQ(QRT_GetErrorInfo(nullptr), c.code);
  }
  QRT_CPR_SetErrorInfo(0);
  _QRT_CPR_OPTION_INFO option = Options();
  EXPECT_EQ(Dcl_AdjustColor(&lut.build, nullptr, &kColour, &option, 3, 1, memory.manager), 1) << "ink element 3";
}

TEST(LutAdjust, SourceGridsWithCellsOfNoWidthAreRefused) {
  Memory memory;
  CmyLut lut;
  lut.build.gridPos[2] = 64;  // positions 0, 64, 64, 192, 255: never decreasing, one cell of width 0
  _QRT_CPR_OPTION_INFO option = Options();
  option.color_adj.contrast = 20;
  EXPECT_EQ(Dcl_AdjustColor(&lut.build, nullptr, &kColour, &option, 1, 1, memory.manager), 1);
  GrayLutInfo gray{};
  std::vector<uint32_t> values = {255, 128, 128, 0};
  gray.data = values.data();
  gray.gridNum = 4;
  const int32_t positions[4] = {0, 100, 100, 255};
  std::copy(positions, positions + 4, gray.gridPos);
  gray.inkNum = 1;
  gray.gamma = 100;
  CmyLut fine;
  EXPECT_EQ(Dcl_AdjustColor(&fine.build, &gray, &kColour, &option, 1, 1, memory.manager), 1)
      << "the gray table's positions divide as well";
}

TEST(LutAdjust, DutyScalesThreeDimensionalInksAndStoresTheFactorForFourDimensions) {
  Memory memory;
  ClrMgr* colours = Cgr_CreateClrMgr(1, 2, 0, memory.manager);
  ClrMgr* direct = Cgr_CreateClrMgr(1010, 2, 0, memory.manager);
  _QRT_CPR_OPTION_INFO option = Options();
  std::array<uint32_t, 32> duty{};
  duty.fill(0xFFFFFFFFu);
  for (int i = 0; i < 4; ++i) duty[size_t(i)] = CPR_DFMODE_ID[i];
  duty[4] = 512;
  std::copy(duty.begin(), duty.end(), option.multi_duty);
  CmyLut lut;
  ASSERT_EQ(Dcl_AdjustDuty(&lut.build, nullptr, &option, 1, colours), 0);
  EXPECT_EQ(lut.Point(lut.build, 0, 0, 0)[0], 128) << "(512 x 255 + 512) >> 10";
  EXPECT_EQ(lut.build.dutyFactor, 512);
  CmyLut four;
  four.build.dimension = 4;
  ASSERT_EQ(Dcl_AdjustDuty(&four.build, nullptr, &option, 1, colours), 0);
  EXPECT_EQ(four.build.dutyFactor, 512);
  EXPECT_EQ(four.data[0], 255) << "the rebuild applies it";
  EXPECT_EQ(Dcl_AdjustDuty(&four.build, nullptr, &option, 1, direct), 1);
  option.multi_duty[4] = 9000;
  EXPECT_EQ(Dcl_AdjustDuty(&four.build, nullptr, &option, 1, colours), 1);
  EXPECT_EQ(four.build.dutyFactor, 1024);
  _QRT_CPR_OPTION_INFO plain = Options();
  CmyLut unchanged;
  EXPECT_EQ(Dcl_AdjustDuty(&unchanged.build, nullptr, &plain, 1, colours), 0);
  EXPECT_EQ(unchanged.data[0], 255);
}
