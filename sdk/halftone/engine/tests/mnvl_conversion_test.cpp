// The black-and-white photo conversion: grey levels of RGB bands written as
// the first ink's quantities, widened by the horizontal factor, its kernel
// choice, band checks and the areas' photo LUTs.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/convert/color_cvt_mnvl.h"
#include "sdk/halftone/engine/data/data_controller.h"
#include "sdk/halftone/engine/data/rand_num.h"
#include "sdk/halftone/engine/lut/lut_data.h"
#include "sdk/halftone/engine/lut/lut_mnvl.h"
#include "sdk/halftone/engine/tests/engine_unit_support.h"
#include "sdk/halftone/kernels/intermediate_data.h"

namespace {

using engine_unit::Memory;

struct Photo {
  Memory memory;
  ClrMgr* colours = Cgr_CreateClrMgr(1, 2, 0, memory.manager);
  _QRT_CPR_IMAGE_INFO image{3, 1, 1, 0, 16, 0};
  RandNum* random = Rdm_CreateRandNum(memory.manager);
  IntermediateData* Interm(int32_t element, int32_t normalize = 0) {
    return Int_CreateIntermediateData(4, 64, element, 0, nullptr, -1, normalize, memory.manager);
  }
  COLOR_CVT_MNVL_ST* Make(int32_t h_expansion, int32_t ink_element = 1) {
    return Cnv_CreateColorCvtMNVL(&image, h_expansion, ink_element, colours, memory.manager);
  }
};

}  // namespace

TEST(PhotoConversion, GreyLevelsAndTheirWidening) {
  Photo p;
  // Pixels: (255,255,255), (1,1,1), (0,0,9), (1,0,0) on line 0; line 1 other.
  const uint8_t r0[4] = {255, 1, 0, 1}, g0[4] = {255, 1, 0, 0}, b0[4] = {255, 1, 9, 0};
  const uint8_t r1[4] = {100, 200, 0, 0}, g1[4] = {100, 200, 0, 0}, b1[4] = {100, 200, 0, 0};
  const uint8_t* lines[6] = {r0, g0, b0, r1, g1, b1};
  COLOR_CVT_MNVL_ST* one = p.Make(1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->normal, &Cnv_MNVLConvertNormal);
  IntermediateData* interm = p.Interm(1);
  ASSERT_EQ(Cnv_ColorConvertMNVL(one, interm, p.random, lines, nullptr, 3, 0, 2), 0);
  const uint8_t* l0 = Int_GetInkQuantityBuf8(interm, 0, 0);
  const uint8_t* l1 = Int_GetInkQuantityBuf8(interm, 0, 1);
  EXPECT_EQ(std::vector<int>(l0, l0 + 4), (std::vector<int>{255, 1, 0, 0})) << "position 3 repeats pixel 2";
  EXPECT_EQ(std::vector<int>(l1, l1 + 3), (std::vector<int>{100, 200, 0}));
  int32_t start = 0, size = 0;
  ASSERT_EQ(Int_GetWrittenArea(interm, &start, &size), 0);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(size, 3);

  COLOR_CVT_MNVL_ST* three = p.Make(3);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->expand, &Cnv_MNVLConvertNormal) << "odd factors have no expansion kernel";
  ASSERT_EQ(Cnv_ColorConvertMNVL(three, interm, p.random, lines, nullptr, 2, 0, 2), 0);
  EXPECT_EQ(std::vector<int>(l0, l0 + 6), (std::vector<int>{255, 255, 255, 1, 1, 1}));
  EXPECT_EQ(std::vector<int>(l1, l1 + 6), (std::vector<int>{100, 100, 100, 200, 200, 200}));

  COLOR_CVT_MNVL_ST* two = p.Make(2);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->expand, &Cnv_MNVLConvertExpandH2NxV2);
  ASSERT_EQ(Cnv_ColorConvertMNVL(two, interm, p.random, lines, nullptr, 2, 1, 1), 0);
  EXPECT_EQ(interm->v_expansion, 1);
  EXPECT_EQ(std::vector<int>(l0 + 2, l0 + 6), (std::vector<int>{1, 1, 0, 0}));
  EXPECT_NE(p.Make(65536), nullptr);
  EXPECT_EQ(p.Make(65537), nullptr) << "no photo kernel reduces";
  EXPECT_EQ(p.Make(0x20001), nullptr);
}

TEST(PhotoConversion, SixteenBitSamplesAndQuantities) {
  Photo p;
  p.image.element_size = 2;
  const uint16_t white[1] = {0x12FF};
  const uint8_t* w = reinterpret_cast<const uint8_t*>(white);
  const uint8_t* lines[3] = {w, w, w};
  IntermediateData* eight = p.Interm(1);
  ASSERT_EQ(Cnv_ColorConvertMNVL(p.Make(1, 1), eight, p.random, lines, nullptr, 1, 0, 1), 0);
  EXPECT_EQ(Int_GetInkQuantityBuf8(eight, 0, 0)[0], 0x12) << "the high byte";
  const uint16_t full[1] = {65535};
  const uint8_t* f = reinterpret_cast<const uint8_t*>(full);
  const uint8_t* full_lines[3] = {f, f, f};
  for (const auto& [normalize, expected] : {std::pair{0, 65535}, std::pair{1, 65280}, std::pair{2, 65535}}) {
    IntermediateData* wide = p.Interm(2, normalize);
    ASSERT_EQ(Cnv_ColorConvertMNVL(p.Make(1, 2), wide, p.random, full_lines, nullptr, 1, 0, 1), 0);
    EXPECT_EQ(Int_GetInkQuantityBuf16(wide, 0, 0)[0], expected) << normalize;
  }
  p.image.element_size = 1;
  const uint8_t byte[1] = {255};
  const uint8_t* b = byte;
  const uint8_t* byte_lines[3] = {b, b, b};
  IntermediateData* wide = p.Interm(2);
  ASSERT_EQ(Cnv_ColorConvertMNVL(p.Make(2, 2), wide, p.random, byte_lines, nullptr, 1, 0, 1), 0);
  EXPECT_EQ(Int_GetInkQuantityBuf16(wide, 0, 0)[0], 65280);
  EXPECT_EQ(Int_GetInkQuantityBuf16(wide, 0, 0)[1], 65280);
}

TEST(PhotoConversion, BandChecksAndTheAreasLuts) {
  Photo p;
  p.image.h_size_max = 1 << 30;
  p.image.intent_offset = 1;
  COLOR_CVT_MNVL_ST* o = p.Make(2);
  ASSERT_NE(o, nullptr);
  IntermediateData* interm = p.Interm(1);
  const uint8_t px[4] = {};
  const uint8_t* lines[6] = {px, px, px, px, px, px};
  const uint8_t* intents[2] = {px, px};
  // The sum 2^30 + 2^30 wraps negative in 32 bits; the band is refused whole.
  EXPECT_EQ(Cnv_ColorConvertMNVL(o, interm, p.random, lines, intents, 1 << 30, 1 << 30, 2), 1);
  EXPECT_EQ(Cnv_ColorConvertMNVL(o, interm, p.random, lines, intents, INT32_MAX, 1, 2), 1);
  EXPECT_EQ(Cnv_ColorConvertMNVL(o, interm, p.random, lines, intents, 2, 0, 0), 1);
  EXPECT_EQ(Cnv_ColorConvertMNVL(o, interm, p.random, lines, intents, 2, 0, 3), 1);
  EXPECT_EQ(Cnv_ColorConvertMNVL(o, interm, p.random, lines, nullptr, 2, 0, 2), 1);
  EXPECT_EQ(Cnv_ColorConvertMNVL(o, interm, nullptr, lines, intents, 2, 0, 2), 1);
  const uint8_t* hole[6] = {px, px, px, px, nullptr, px};
  EXPECT_EQ(Cnv_ColorConvertMNVL(o, interm, p.random, hole, intents, 2, 0, 2), 1);

  MnvlLutData a{}, b{};
  uint32_t va[4] = {1}, vb[4] = {2};
  a.values = va;
  b.values = vb;
  LutSlot slots[6] = {{&a, kLutTypeMnvl}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}, {&b, kLutTypeMnvl}};
  LutSlot* table[6] = {&slots[0], &slots[1], &slots[2], &slots[3], &slots[4], &slots[5]};
  DataController data{};
  data.lutSlots = table;
  data.areaCount = 6;
  ASSERT_EQ(Cnv_SetColorCvtMNVLData(o, &data), 0);
  EXPECT_EQ(Cnv_GetColorCvtMNVLLutInfo(o, 0)->lut, va);
  EXPECT_EQ(Cnv_GetColorCvtMNVLLutInfo(o, 0)->colourCount, Cgr_GetLutColorNum(p.colours));
  EXPECT_EQ(Cnv_GetColorCvtMNVLLutInfo(o, 3)->lut, va) << "a slot without a photo LUT takes area 0's";
  EXPECT_EQ(Cnv_GetColorCvtMNVLLutInfo(o, 5)->lut, vb);
  EXPECT_EQ(Cnv_GetColorCvtMNVLLutInfo(o, 63)->lut, va);
  EXPECT_EQ(Cnv_GetColorCvtMNVLLutInfo(o, 64), nullptr);
  EXPECT_EQ(Cnv_GetColorCvtMNVLLutInfo(nullptr, 0), nullptr);
  slots[0].lutType = kLutType3D;
  EXPECT_EQ(Cnv_SetColorCvtMNVLData(o, &data), 1);
  EXPECT_EQ(Cnv_GetColorCvtMNVLLutInfo(o, 0), nullptr);
}
