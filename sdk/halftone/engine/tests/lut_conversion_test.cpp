// The LUT conversion of RGB and CMYK input: kernel choice at creation, the
// LUT areas attached from the data controller, the band checks, and RGB
// pages through the engine whose dot levels follow the separation LUT.

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/convert/color_convert.h"
#include "sdk/halftone/engine/convert/color_cvt_lut.h"
#include "sdk/halftone/engine/data/data_controller.h"
#include "sdk/halftone/engine/data/rand_num.h"
#include "sdk/halftone/engine/lut/lut_data.h"
#include "sdk/halftone/engine/lut/lut_rebuild.h"
#include "sdk/halftone/engine/tests/engine_test_support.h"
#include "sdk/halftone/engine/tests/engine_unit_support.h"
#include "sdk/halftone/kernels/intermediate_data.h"
#include "sdk/halftone/kernels/lut_double_gamma.h"

namespace {

using engine_test::Bytes;
using engine_test::Engine;
using engine_test::JobSpec;
using engine_test::kTile;
using engine_test::RateOf;
using engine_unit::Memory;

struct Conversion {
  Memory memory;
  ClrMgr* colours = Cgr_CreateClrMgr(1, 2, 0, memory.manager);
  _QRT_CPR_IMAGE_INFO image{3, 1, 3, 0, 64, 0};
  ValueSettings param{};
  Conversion() {
    Cnv_SetQRTColorCvtWPrintParamDefaultValue(&param.wPrintParam);
    param.reductionMethod = -1;
  }
  COLOR_CVT_ST* Make3D(int32_t h_expansion = 1, int32_t ink_element = 1) {
    return Cnv_CreateColorCvt3D(&image, &param, h_expansion, ink_element, colours, memory.manager);
  }
  COLOR_CVT_ST* Make4D(int32_t h_expansion = 1, int32_t ink_element = 1) {
    image.input_type = 4;
    image.pixel_offset = 4;
    return Cnv_CreateColorCvt4D(&image, &param, h_expansion, ink_element, colours, memory.manager);
  }
};

// A data controller of `count` LUT slots over the given LUTs of one kind.
struct FakeLuts {
  std::vector<ColorLutData> luts;
  std::vector<uint32_t> grid;
  std::vector<LutSlot> slots;
  std::vector<LutSlot*> table;
  DataController data{};
  FakeLuts(int32_t count, int32_t lut_type, int32_t grid_num) : luts(size_t(count)), grid(64, 0), slots(size_t(count)) {
    for (int32_t i = 0; i < count; ++i) {
      luts[size_t(i)].rebuiltLut = grid.data();
      luts[size_t(i)].rebuiltGridNum = grid_num;
      slots[size_t(i)] = LutSlot{&luts[size_t(i)], lut_type};
      table.push_back(&slots[size_t(i)]);
    }
    data.lutSlots = table.data();
    data.areaCount = uint32_t(count);
  }
};

}  // namespace

TEST(LutConversion, KernelPairsFollowTheScalingAndTheJobsSettings) {
  Conversion c;
  const int32_t n = Cgr_GetOutputColorNum(c.colours);
  ASSERT_EQ(n, 4);
  struct Case {
    int32_t h_expansion;
    int32_t ink_element;
    COLOR_CVT_FUNC k0, k1;
  };
  const Case cases[] = {
      {1, 1, Cnv_ColorConvert8B3D4CNormal, Cnv_ColorConvert8B3D4CNormal},
      {3, 1, Cnv_ColorConvert8B3D4CNormal, Cnv_ColorConvert8B3D4CNormal},
      {2, 1, Cnv_ColorConvert8B3D4CNormal, Cnv_ColorConvert8B3D4CExpandH2NxV2},
      {kScaleHalve, 1, Cnv_ColorConvert8B3D4CReduceH, Cnv_ColorConvert8B3D4CReduceH},
      {2, 2, Cnv_ColorConvert16B3D4CNormal, Cnv_ColorConvert16B3D4CExpandH2NxV2},
  };
  for (const Case& k : cases) {
    COLOR_CVT_ST* o = c.Make3D(k.h_expansion, k.ink_element);
    ASSERT_NE(o, nullptr) << k.h_expansion;
    EXPECT_EQ(o->kernels[0], k.k0) << k.h_expansion;
    EXPECT_EQ(o->kernels[1], k.k1) << k.h_expansion;
    EXPECT_EQ(o->wprintKernels[0], nullptr);
    EXPECT_EQ(o->pixel_offset, 3);
    EXPECT_EQ(Cnv_GetColorCvt3DLutGridNum(o), 64);
  }
  EXPECT_EQ(c.Make3D(kScaleHalve)->userKernels[0], &Cnv_ColorConvertDummy);
  EXPECT_EQ(c.Make3D(0x30001), nullptr) << "only the two-to-one reduction has kernels";
  COLOR_CVT_ST* four = c.Make4D(2);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->kernels[1], &Cnv_ColorConvert8B4D4CExpandH2NxV2);
  EXPECT_EQ(Cnv_GetColorCvt4DLutGridNum(four), 32);
  EXPECT_EQ(Cnv_GetColorCvt4DLutGridNum(nullptr), 0);
  EXPECT_EQ(Cnv_GetColorCvtClrPixelOffset(four), 4);
  EXPECT_EQ(Cnv_CreateColorCvt3D(nullptr, &c.param, 1, 1, c.colours, c.memory.manager), nullptr);
}

TEST(LutConversion, PatternDitherUnderWhiteAndWhitePrintNeedEightBitInk) {
  Conversion c;
  c.param.patternDither[1][0] = 255;
  COLOR_CVT_ST* pd = c.Make3D(1, 1);
  ASSERT_NE(pd, nullptr);
  EXPECT_EQ(pd->kernels[0], &Cnv_ColorConvert8B3D4CPdNormal);
  // Those kernels hold only 8-bit ink lines: 16-bit ink quantities would
  // leave them writing through absent lines.
  EXPECT_EQ(c.Make3D(1, 2), nullptr);
  EXPECT_EQ(c.Make4D(1, 2), nullptr);
  c.param.patternDither[1][0] = 256;
  EXPECT_NE(c.Make4D(1, 2), nullptr) << "256 is no pattern-dither value";
  c.param.pixelUnderWhite = 1;
  COLOR_CVT_ST* uw = c.Make4D(1, 1);
  ASSERT_NE(uw, nullptr);
  EXPECT_EQ(uw->kernels[0], &Cnv_ColorConvert8B4D4CUnderWhiteNormal);
  EXPECT_EQ(c.Make4D(1, 2), nullptr);
  // Under the halving the under-white table holds only the empty kernel,
  // which would leave the previous band's quantities to be binarized.
  EXPECT_EQ(c.Make4D(kScaleHalve, 1), nullptr);
  c.image = {3, 1, 3, 0, 64, 0};
  EXPECT_NE(c.Make3D(1, 2), nullptr) << "under-white is not read for RGB";
  // White print needs the white ink among the LUT colours; this set has none.
  c.param.wPrintParam.w_output_type = 0;
  EXPECT_EQ(c.Make3D(1, 1), nullptr);
}

TEST(LutConversion, AttachFillsEveryAreaAndRefusesOtherGrids) {
  Conversion c;
  COLOR_CVT_ST* o = c.Make3D();
  ASSERT_NE(o, nullptr);
  FakeLuts ten(10, kLutType3D, 64);
  ten.luts[3].patternDitherUpper[2] = 77;
  ASSERT_EQ(Cnv_SetColorCvt3DData(o, nullptr, &ten.data), 0);
  EXPECT_EQ(o->lutAreas[0]->entries, ten.grid.data());
  EXPECT_EQ(o->lutAreas[3]->pattern_dither_upper_value[2], 77u);
  EXPECT_EQ(o->lutAreas[10], o->lutAreas[0]) << "areas past the slots take area 0's LUT";
  EXPECT_EQ(o->lutAreas[63], o->lutAreas[0]);
  EXPECT_EQ(o->userLut, nullptr);
  // The kernels index a 64-point grid whatever the LUT says: a LUT rebuilt
  // on 33 points would be read far past its end.
  FakeLuts coarse(2, kLutType3D, 33);
  EXPECT_EQ(Cnv_SetColorCvt3DData(o, nullptr, &coarse.data), 1);
  FakeLuts mixed(2, kLutType3D, 64);
  mixed.luts[1].rebuiltGridNum = 32;
  EXPECT_EQ(Cnv_SetColorCvt3DData(o, nullptr, &mixed.data), 1);
  FakeLuts other_kind(1, kLutType4D, 32);
  EXPECT_EQ(Cnv_SetColorCvt3DData(o, nullptr, &other_kind.data), 1);
  EXPECT_EQ(Cnv_SetColorCvt3DData(o, nullptr, nullptr), 1);
  EXPECT_EQ(Cnv_SetColorCvt3DData(nullptr, nullptr, &ten.data), 1);
  COLOR_CVT_ST* four = c.Make4D();
  EXPECT_EQ(Cnv_SetColorCvt4DData(four, nullptr, &other_kind.data), 0);
  FakeLuts four_coarse(1, kLutType4D, 16);
  EXPECT_EQ(Cnv_SetColorCvt4DData(four, nullptr, &four_coarse.data), 1);
  EXPECT_EQ(Cnv_SetColorCvt4DData(four, nullptr, &ten.data), 1);
}

TEST(LutConversion, BandChecksRefuseWhatTheKernelsCannotWalk) {
  Conversion c;
  c.image.h_size_max = 1 << 30;
  c.image.intent_offset = 1;
  COLOR_CVT_ST* o = c.Make3D(kScaleHalve);
  ASSERT_NE(o, nullptr);
  FakeLuts luts(1, kLutType3D, 64);
  ASSERT_EQ(Cnv_SetColorCvt3DData(o, nullptr, &luts.data), 0);
  IntermediateData* interm = Int_CreateIntermediateData(4, 16, 1, 1, nullptr, -1, 0, c.memory.manager);
  RandNum* random = Rdm_CreateRandNum(c.memory.manager);
  ASSERT_NE(interm, nullptr);
  std::array<uint8_t, 64> plane{};
  const uint8_t* lines[6] = {plane.data(), plane.data(), plane.data(), plane.data(), plane.data(), plane.data()};
  const uint8_t* intents[2] = {plane.data(), plane.data() + 1};
  // h_offset + h_size past 2^31 wraps negative in 32 bits; refused whole.
  EXPECT_EQ(Cnv_ColorConvert3D(o, interm, random, lines, intents, 1 << 30, 1 << 30, 2, 0), 1);
  EXPECT_EQ(Cnv_ColorConvert3D(o, interm, random, lines, intents, INT32_MAX - 1, 2, 2, 0), 1);
  EXPECT_EQ(Cnv_ColorConvert3D(o, interm, random, lines, intents, 2, (1 << 30) - 1, 2, 0), 1) << "odd offset";
  EXPECT_EQ(Cnv_ColorConvert3D(o, interm, random, lines, intents, 2, (1 << 30), 2, 0), 1) << "one past the end";
  EXPECT_EQ(Cnv_ColorConvert3D(o, interm, random, lines, intents, 0, (1 << 30), 2, 0), 0) << "ends at the end";
  EXPECT_EQ(Cnv_ColorConvert3D(o, interm, random, lines, intents, 3, 0, 2, 0), 1) << "odd size under halving";
  EXPECT_EQ(Cnv_ColorConvert3D(o, interm, random, lines, intents, 2, 0, 0, 0), 1);
  EXPECT_EQ(Cnv_ColorConvert3D(o, interm, random, lines, intents, 2, 0, 3, 0), 1);
  EXPECT_EQ(Cnv_ColorConvert3D(o, interm, random, lines, nullptr, 2, 0, 2, 0), 1) << "intents are due";
  const uint8_t* holes[6] = {plane.data(), plane.data(), plane.data(), plane.data(), nullptr, plane.data()};
  EXPECT_EQ(Cnv_ColorConvert3D(o, interm, random, holes, intents, 2, 0, 2, 0), 1);
  EXPECT_EQ(Cnv_ColorConvert3D(o, interm, random, holes, intents, 2, 0, 1, 0), 0) << "line 1 is not read";
  EXPECT_EQ(interm->v_expansion, 1) << "one line is expanded";
  EXPECT_EQ(Cnv_ColorConvert3D(o, interm, random, lines, intents, 2, 0, 2, 0), 0);
  EXPECT_EQ(interm->v_expansion, 0) << "same planes, different intents";
  const uint8_t* same_intents[2] = {plane.data(), plane.data()};
  EXPECT_EQ(Cnv_ColorConvert3D(o, interm, random, lines, same_intents, 2, 0, 2, 0), 0);
  EXPECT_EQ(interm->v_expansion, 1) << "the same line twice";
  EXPECT_EQ(Cnv_ColorConvert3D(o, nullptr, random, lines, intents, 2, 0, 2, 0), 1);
  EXPECT_EQ(Cnv_ColorConvert3D(o, interm, nullptr, lines, intents, 2, 0, 2, 0), 1);
  EXPECT_EQ(Cnv_ColorConvert4D(o, interm, random, lines, intents, 2, 0, 2, 0), 1) << "a 3-D object";
}

TEST(LutConversion, RgbPageGivesTheDotLevelsOfItsSeparation) {
  JobSpec spec;
  spec.input_type = 3;
  Engine engine(spec);
  ASSERT_EQ(engine.created, 0);
  ASSERT_EQ(engine.Start(), 0);
  ASSERT_EQ(QRT_CPR_StartPage(engine.handle), 0);
  // The generator's separation: C, M, Y the complements of R, G, B, black
  // the smallest complement. One colour per page; its inks through the
  // single-colour conversion must match the LUT's rule, and the page's dot
  // counts the dot-size rates of those inks.
  const std::array<uint8_t, 3> rgb = {255, 0, 255};
  _QRT_CPR_IMAGE_INFO image = engine_test::ImageOf(spec);
  uint8_t inks[32] = {};
  ASSERT_EQ(QRT_CPR_GetColorConvertData(engine.handle, inks, rgb.data(), 0, &image), 0);
  EXPECT_EQ(inks[0], 0);
  EXPECT_EQ(inks[1], 255);
  EXPECT_EQ(inks[2], 0);
  EXPECT_EQ(inks[3], 0);
  EXPECT_EQ(QRT_CPR_GetColorConvertData(engine.handle, inks, rgb.data(), 64, &image), 93006);
  const auto planes =
      engine.Run(0, kTile, [&](int32_t channel, int32_t, int32_t) { return uint32_t(rgb[size_t(channel)]); });
  ASSERT_EQ(planes.size(), 4u);
  int8_t codes[32] = {};
  ASSERT_EQ(QRT_CPR_GetOutputColorOrder(engine.handle, codes), 4);
  for (size_t ink = 0; ink < 4; ++ink) engine_test::ExpectCodesAtTheRatesOf(planes[ink], spec.width, inks[ink], ink);
  EXPECT_EQ(QRT_CPR_EndPage(engine.handle), 0);
  EXPECT_EQ(QRT_CPR_EndJob(engine.handle), 0);
}

TEST(LutConversion, RgbRampFollowsTheSeparationsInkAmounts) {
  JobSpec spec;
  spec.input_type = 3;
  spec.width = 256;
  Engine engine(spec);
  ASSERT_EQ(engine.Start(), 0);
  _QRT_CPR_IMAGE_INFO image = engine_test::ImageOf(spec);
  // Red rises along the line: cyan falls, magenta and yellow stay full.
  const auto planes = engine.Run(0, kTile, [](int32_t channel, int32_t x, int32_t) {
    return channel == 0 ? uint32_t(x) : 0u;
  });
  ASSERT_EQ(planes.size(), 4u);
  for (int32_t quarter = 0; quarter < 4; ++quarter) {
    int64_t amount[4] = {};
    int64_t expected = 0;
    for (int32_t x = quarter * 64; x < quarter * 64 + 64; ++x) {
      const uint8_t rgb[3] = {uint8_t(x), 0, 0};
      uint8_t inks[32] = {};
      ASSERT_EQ(QRT_CPR_GetColorConvertData(engine.handle, inks, rgb, 0, &image), 0);
      expected += inks[0];
      for (size_t ink = 0; ink < 4; ++ink) {
        for (const Bytes& line : planes[ink]) amount[ink] += (line[size_t(x / 4)] >> (6 - 2 * (x % 4))) & 3;
      }
    }
    // Mean drop code per pixel against the LUT's mean grade: the dot-size
    // rates put three codes at full ink.
    const double mean_code = double(amount[0]) / (64.0 * kTile);
    EXPECT_NEAR(mean_code, 6.0 * RateOf(int32_t(expected / 64)) / 4096.0, 0.08) << quarter;
    EXPECT_GT(amount[1], 0);
  }
}

TEST(LutConversion, CmykBandAtGridNodesGivesTheNodesInks) {
  Conversion c;
  COLOR_CVT_ST* o = c.Make4D();
  ASSERT_NE(o, nullptr);
  // An identity LUT on the 32-point grid: ink k at a node is the level of
  // the node's axis k.
  constexpr int32_t kGrid = 32;
  std::vector<uint32_t> nodes(size_t(kGrid) * kGrid * kGrid * kGrid);
  static constexpr int32_t kShift[4] = {0, 16, 8, 24};
  for (size_t i = 0; i < nodes.size(); ++i) {
    uint32_t word = 0;
    size_t rest = i;
    for (int32_t axis = 3; axis >= 0; --axis) {
      word |= uint32_t(_CPR_Rebuild4DGridPos32[rest % kGrid]) << kShift[axis];
      rest /= kGrid;
    }
    nodes[i] = word;
  }
  FakeLuts luts(1, kLutType4D, kGrid);
  luts.luts[0].rebuiltLut = nodes.data();
  ASSERT_EQ(Dcl_GetPreTable(luts.luts[0].preTable, _CPR_Rebuild4DGridPos32, 1, kGrid), 0);
  ASSERT_EQ(Dcl_CreateDoubleGammaTables(luts.luts[0].decodeTable, luts.luts[0].encodeTable, 100, 100), 0);
  ASSERT_EQ(Cnv_SetColorCvt4DData(o, nullptr, &luts.data), 0);

  IntermediateData* interm = Int_CreateIntermediateData(4, 64, 1, 0, nullptr, -1, 0, c.memory.manager);
  RandNum* random = Rdm_CreateRandNum(c.memory.manager);
  ASSERT_NE(interm, nullptr);
  // Interleaved CMYK pixels (pixel_offset 4), one node colour per pixel.
  const int32_t width = 16;
  std::vector<uint8_t> line(size_t(width) * 4);
  for (int32_t x = 0; x < width; ++x) {
    for (int32_t k = 0; k < 4; ++k) line[size_t(x * 4 + k)] = uint8_t(_CPR_Rebuild4DGridPos32[(x * 7 + k * 11) % kGrid]);
  }
  const uint8_t* lines[4] = {line.data(), line.data() + 1, line.data() + 2, line.data() + 3};
  ASSERT_EQ(Cnv_ColorConvert4D(o, interm, random, lines, nullptr, width, 0, 1, 0), 0);
  int32_t start = -1, size = 0;
  ASSERT_EQ(Int_GetWrittenArea(interm, &start, &size), 0);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(size, width);
  for (int32_t k = 0; k < 4; ++k) {
    const uint8_t* ink = Int_GetInkQuantityBuf8(interm, k, 0);
    ASSERT_NE(ink, nullptr);
    for (int32_t x = 0; x < width; ++x) EXPECT_EQ(ink[x], line[size_t(x * 4 + k)]) << "ink " << k << " pixel " << x;
  }
  // The same colour through the single-colour conversion.
  uint8_t out[4] = {};
  ASSERT_EQ(Cnv_GetColorConvert4DData(o, out, line.data() + 4, 1, 0, 4, c.colours), 0);
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(out[k], line[size_t(4 + k)]) << k;
  EXPECT_EQ(Cnv_GetColorConvert4DData(o, out, line.data(), 2, 0, 4, c.colours), 1) << "depth 2";
  EXPECT_EQ(Cnv_GetColorConvert4DData(o, out, line.data(), 1, 64, 4, c.colours), 1) << "area 64";
  EXPECT_EQ(Cnv_GetColorConvert4DData(o, out, line.data(), 1, -1, 4, c.colours), 1) << "area -1";
  EXPECT_EQ(Cnv_GetColorConvert4DData(o, out, line.data(), 1, 0, 4, nullptr), 1);
}
