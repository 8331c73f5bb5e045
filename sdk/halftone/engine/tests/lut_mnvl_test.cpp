// The black-and-white photo LUT: built from a generated photo LUT resource,
// reshaped by the tone curve, toned by the hue circle and held to the total
// ink limit; resources whose grid is not one entry per input level are
// refused, since every reader takes 256 levels per ink.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/lut/lut_data.h"
#include "sdk/halftone/engine/lut/lut_mnvl.h"
#include "sdk/halftone/engine/tests/engine_unit_support.h"
#include "sdk/halftone/resources/parsers/lut_parser.h"
#include "sdk/resgen/halftone_blocks.h"
#include "sdk/resgen/halftone_resource.h"

namespace {

namespace gen = dtf::sdk_resgen;
using engine_unit::Memory;

// Output type 3's LUT order: 1, 4, 2, 5, 3, 0. Ink k at level i is
// i x (20 + 10 k).
std::vector<uint8_t> PhotoLut(uint16_t grid, int16_t duty) {
  gen::MonoveilTag m;
  m.ink_codes = {1, 4, 2, 5, 3, 0};
  m.grid = grid;
  m.gamma = 100;
  m.max_code = 3;
  for (uint16_t i = 0; i < grid; ++i) m.grid_points.push_back(static_cast<uint8_t>(grid > 1 ? 255 * i / (grid - 1) : 0));
  for (uint16_t i = 0; i < grid; ++i) {
    const int32_t level = grid > 1 ? 255 * i / (grid - 1) : 0;
    for (int32_t k = 0; k < 6; ++k) m.values.push_back(static_cast<uint16_t>(level * (20 + 10 * k)));
  }
  gen::ToneControlTag tone;
  tone.mode = 1;  // rates in percent
  tone.item_types = {1, 2, 3, 4, 5, 0};
  for (int16_t i = 0; i < 6; ++i) {
    tone.tones.push_back({-75, -25, 25, 75});
    tone.rates.push_back({-10, -5, 0, 5, 10, 20});
  }
  return gen::encode_tagged_resource({gen::raw_tag("rstp", {1}), gen::monoveil_tag(m), gen::tone_control_tag(tone),
                                      gen::ink_duty_tag({20, 0}, {duty, 1024}), gen::raw_tag("gama", gen::s16_bytes({100}))});
}

struct Photo {
  Memory memory;
  ClrMgr* colours = Cgr_CreateClrMgr(3, 2, 0, memory.manager);
  std::vector<uint8_t> block;
  LutResParser* parser = nullptr;
  _QRT_CPR_JOB_SETTING job{};
  _QRT_CPR_MNVL_ADJUST_INFO adjust{0, 0, 100, 0, 0, 0, 0, 0, 0};
  CreateLutParam param{kLutTypeMnvl, 256, 0, 1};
  explicit Photo(uint16_t grid = 256, int16_t duty = 900) : block(PhotoLut(grid, duty)) {
    QRT_CPR_GetDefaultJobSetting(&job);
    // No area record: the photo table names no rebuild grid.
    parser = Rsc_CreateLutResParser(block.data(), static_cast<uint32_t>(block.size()), nullptr, QRT_Strncmp,
                                    QRT_Atoi, QRT_Memcmp, memory.manager);
  }
  MnvlLutData* Build() { return Dcl_CreateLutMNVLData(parser, 1, &param, &job, &adjust, colours, memory.manager); }
  static uint32_t Value(const MnvlLutData* d, int32_t level, int32_t ink) { return d->values[level * 6 + ink]; }
};

}  // namespace

TEST(PhotoLut, NeutralSettingsKeepTheResourceValues) {
  Photo p;
  ASSERT_NE(p.parser, nullptr);
  const MnvlLutData* d = p.Build();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->gridNum, 256);
  EXPECT_EQ(d->unitWords, 3);
  for (int32_t level : {0, 1, 128, 255}) {
    for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(Photo::Value(d, level, k), uint32_t(level * (20 + 10 * k)));
  }
  EXPECT_EQ(d->gridTable[1], 0) << "the level table is written only when the job asks for it";
  p.job.MnvlLevelTable = 1;
  EXPECT_EQ(p.Build()->gridTable[5], 5 * 65536);
}

TEST(PhotoLut, ToneCurveStepsResampleTheLut) {
  Photo highlight;
  highlight.adjust.highlight_point = 1;
  const MnvlLutData* h = highlight.Build();
  ASSERT_NE(h, nullptr);
  // The top entry is read at level 255 x 0.9608 = 245.004.
  EXPECT_EQ(Photo::Value(h, 255, 0), uint32_t(245 * 20 + 20 * 0.004));
  EXPECT_EQ(Photo::Value(h, 0, 0), 0u);

  Photo gamma;
  gamma.adjust.mono_gamma = 0;
  const MnvlLutData* g = gamma.Build();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(Photo::Value(g, 0, 2), 0u);
  EXPECT_EQ(Photo::Value(g, 1, 2), 255u * 40) << "every curve value above 0 becomes 1";

  Photo brighter;
  brighter.adjust.mono_brightness = 20;
  const MnvlLutData* b = brighter.Build();
  ASSERT_NE(b, nullptr);
  EXPECT_GT(Photo::Value(b, 100, 0), 100u * 20);
  for (int32_t level = 1; level < 256; ++level) EXPECT_GE(Photo::Value(b, level, 0), Photo::Value(b, level - 1, 0));
}

TEST(PhotoLut, ToningAndTheTotalInkLimit) {
  Photo toned;
  toned.adjust.circle_x = 40;
  const MnvlLutData* t = toned.Build();
  ASSERT_NE(t, nullptr);
  Photo plain;
  const MnvlLutData* n = plain.Build();
  ASSERT_NE(n, nullptr);
  // The three axes take different factors: the ratios of the role inks at
  // a level change against the untoned LUT.
  const double ratio_toned = double(Photo::Value(t, 200, 0)) / Photo::Value(t, 200, 4);
  const double ratio_plain = double(Photo::Value(n, 200, 0)) / Photo::Value(n, 200, 4);
  EXPECT_NE(ratio_toned, ratio_plain);

  Photo limited(256, 150);  // limit 150 / 255 x 65280 = 38400 per entry
  const MnvlLutData* l = limited.Build();
  ASSERT_NE(l, nullptr);
  for (int32_t level = 0; level < 256; ++level) {
    uint32_t sum = 0;
    for (int32_t k = 0; k < 6; ++k) sum += Photo::Value(l, level, k);
    EXPECT_LE(sum, 38400u) << level;
  }
  EXPECT_EQ(Photo::Value(l, 255, 5), 255u * 70) << "code 0 has no role and is never limited";
  EXPECT_EQ(Photo::Value(l, 10, 0), Photo::Value(n, 10, 0) * Photo::Value(l, 255, 0) / Photo::Value(n, 255, 0))
      << "every entry is scaled by the same factors";
}

TEST(PhotoLut, RefusedSettingsAndResources) {
  Photo circle;
  circle.adjust.circle_x = 60;
  circle.adjust.circle_y = 50;
  EXPECT_EQ(circle.Build(), nullptr) << "outside the hue circle";
  circle.param.colorControl = 0;
  const MnvlLutData* raw = circle.Build();
  ASSERT_NE(raw, nullptr) << "without colour control the settings are not read";
  EXPECT_EQ(Photo::Value(raw, 10, 1), 10u * 30);
  Photo seventeen(17);
  ASSERT_NE(seventeen.parser, nullptr);
  EXPECT_EQ(seventeen.Build(), nullptr) << "a photo LUT of 17 entries would be read as 256";
  Photo wrong_order;
  wrong_order.colours = Cgr_CreateClrMgr(1, 2, 0, wrong_order.memory.manager);
  EXPECT_EQ(wrong_order.Build(), nullptr);
}
