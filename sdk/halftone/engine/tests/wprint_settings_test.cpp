// The white-print settings as the engine's value call stores them: the white
// amounts in their held units, the reduction curves copied from a reduction
// table, and refusals that leave the record as it was.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sdk/halftone/engine/convert/color_convert.h"
#include "sdk/halftone/engine/engine_interface.h"
#include "sdk/halftone/engine/tests/engine_test_support.h"

namespace {

// `curves` curves of 256 entries; curve k entry j = 4096 - 16 j + k.
std::vector<uint8_t> ReductionTable(int32_t curves, uint16_t entries = 256, uint8_t bytes = 2, uint8_t bits = 12) {
  std::vector<uint8_t> t = {uint8_t(curves), uint8_t(entries & 0xFF), uint8_t(entries >> 8), bytes, bits};
  for (int32_t k = 0; k < curves; ++k) {
    for (int32_t j = 0; j < 256; ++j) {
      const uint16_t v = uint16_t(4096 - 16 * j + k);
      t.push_back(uint8_t(v & 0xFF));
      t.push_back(uint8_t(v >> 8));
    }
  }
  return t;
}

}  // namespace

TEST(WhitePrintSettings, WhiteAmountsAreHeldInTheKernelsUnits) {
  engine_test::Engine engine;
  auto* e = static_cast<EngineInstance*>(engine.handle);
  const ColorCvtWPrintParam& p = e->settings.wPrintParam;
  EXPECT_EQ(p.w_output_type, -1);
  EXPECT_EQ(p.w_max_rated, 0u);
  EXPECT_EQ(p.reduction_color_curve, nullptr);
  std::array<uint32_t, 67> w{};
  w[0] = 0x8000;
  w[32] = 0xFF000;
  w[64] = 0xFF000;
  w[65] = 0xFF000;
  w[66] = 16;
  ASSERT_EQ(QRT_CPR_SetValue(engine.handle, QRT_CPR_VALUE_WPRINT_W, 0, w.data()), 0);
  EXPECT_EQ(p.reduction_rate[0], 0x8000u);
  EXPECT_EQ(p.reduction_w_min[0], 0xFF000u * 256);
  EXPECT_EQ(p.w_max, 0xFF000u * 256);
  EXPECT_EQ(p.w_max_rated, 0xFF00000u) << "held to 255.0";
  w[65] = 0x1000;
  w[66] = 1;
  ASSERT_EQ(QRT_CPR_SetValue(engine.handle, QRT_CPR_VALUE_WPRINT_W, 0, w.data()), 0);
  EXPECT_EQ(p.w_min_rated, 0x100000u);
  w[1] = 0x8001;
  EXPECT_EQ(QRT_CPR_SetValue(engine.handle, QRT_CPR_VALUE_WPRINT_W, 0, w.data()), 50011);
  w[1] = 0;
  w[65] = 0xFF001;
  EXPECT_EQ(QRT_CPR_SetValue(engine.handle, QRT_CPR_VALUE_WPRINT_W, 0, w.data()), 50011) << "w_min above w_max";
  const int32_t off = -1;
  EXPECT_EQ(QRT_CPR_SetValue(engine.handle, QRT_CPR_VALUE_WPRINT_OUTPUT, 0, &off), 50008);
}

TEST(WhitePrintSettings, ReductionCurvesAndRefusalsThatLeaveTheRecordAlone) {
  engine_test::Engine engine;
  auto* e = static_cast<EngineInstance*>(engine.handle);
  const ColorCvtWPrintParam& p = e->settings.wPrintParam;
  const std::vector<uint8_t> table = ReductionTable(3);
  WPrintReductionInfo r{3, {10, 20, 30, 99}, {40, 200, 50, 99}, 2, 1, table.data()};
  ASSERT_EQ(QRT_CPR_SetValue(engine.handle, QRT_CPR_VALUE_WPRINT_REDUCTION, 0, &r), 0);
  EXPECT_EQ(p.set_flags & 2u, 2u);
  EXPECT_EQ(p.range_color_max, 200u);
  EXPECT_EQ(p.target_color[3], 0u);
  ASSERT_NE(p.reduction_color_curve, nullptr);
  ASSERT_NE(p.reduction_white_curve, nullptr);
  EXPECT_EQ(p.reduction_color_curve[0], 4098u);
  EXPECT_EQ(p.reduction_color_curve[255], 4096u - 16 * 255 + 2);
  EXPECT_EQ(p.reduction_white_curve[10], 4096u - 160 + 1);
  const uint32_t* colour = p.reduction_color_curve;
  const uint32_t* white = p.reduction_white_curve;

  // Each refusal keeps the accepted curves, colours and flag: a curve
  // pointer left null under the reduction flag would be read by the kernels.
  const std::vector<uint8_t> wrong_count = ReductionTable(3, 255);
  const std::vector<uint8_t> wrong_bits = ReductionTable(3, 256, 2, 8);
  struct Case {
    WPrintReductionInfo record;
    const char* why;
  };
  const Case refused[] = {
      {{2, {1, 1, 1, 0}, {1, 1, 1, 0}, 0, 0, table.data()}, "dimension 2"},
      {{3, {256, 1, 1, 0}, {1, 1, 1, 0}, 0, 0, table.data()}, "a colour of 256"},
      {{3, {1, 1, 1, 0}, {1, 1, 1, 0}, 3, 0, table.data()}, "colour curve index = count"},
      {{3, {1, 1, 1, 0}, {1, 1, 1, 0}, 0, 3, table.data()}, "white curve index = count"},
      {{3, {1, 1, 1, 0}, {1, 1, 1, 0}, 0, -1, table.data()}, "negative white curve index"},
      {{3, {1, 1, 1, 0}, {1, 1, 1, 0}, 0, 0, wrong_count.data()}, "255 entries"},
      {{3, {1, 1, 1, 0}, {1, 1, 1, 0}, 0, 0, wrong_bits.data()}, "8-bit precision"},
      {{3, {1, 1, 1, 0}, {1, 1, 1, 0}, 0, 0, nullptr}, "no table"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(QRT_CPR_SetValue(engine.handle, QRT_CPR_VALUE_WPRINT_REDUCTION, 0, &c.record), 50013) << c.why;
    EXPECT_EQ(p.reduction_color_curve, colour) << c.why;
    EXPECT_EQ(p.reduction_white_curve, white) << c.why;
    EXPECT_EQ(p.range_color_max, 200u) << c.why;
    EXPECT_EQ(p.target_color[0], 10u) << c.why;
  }
  EXPECT_EQ(QRT_CPR_SetValue(engine.handle, QRT_CPR_VALUE_WPRINT_REDUCTION, 0, nullptr), 50002);
}
