// The LUT selection and LUT resource parsers, read through the resource
// manager from what the generator writes and the compressor stores.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/halftone/resources/parsers/lut_parser.h"
#include "sdk/halftone/resources/tests/halftone_test_support.h"
#include "sdk/resgen/halftone_blocks.h"

namespace {

using halftone_test::Bytes;
using halftone_test::EngineMemory;
using halftone_test::FakeHost;
namespace gen = dtf::sdk_resgen;

LutResParser* parse(const Bytes& block, MemMgr* memory, const std::vector<int32_t>& rebuild = {}) {
  std::vector<int32_t> area(257, -1);
  if (!rebuild.empty()) {
    area[0] = static_cast<int32_t>(rebuild.size());
    std::copy(rebuild.begin(), rebuild.end(), area.begin() + 1);
  }
  return Rsc_CreateLutResParser(block.data(), static_cast<uint32_t>(block.size()), area.data(), QRT_Strncmp, QRT_Atoi,
                                QRT_Memcmp, memory);
}

gen::TagBytes clut(std::vector<uint8_t> grid_counts, std::vector<uint8_t> codes, std::vector<uint16_t> points = {}) {
  gen::ColorTableTag t;
  t.grid_counts = grid_counts;
  t.ink_positions = codes;
  const uint8_t g = grid_counts.empty() ? 0 : grid_counts[0];
  if (points.empty()) {
    for (uint8_t i = 0; i < g; ++i) points.push_back(static_cast<uint16_t>(g > 1 ? 255 * i / (g - 1) : 0));
  }
  for (size_t axis = 0; axis < grid_counts.size(); ++axis) t.grid_points.insert(t.grid_points.end(), points.begin(), points.end());
  size_t nodes = 1;
  for (uint8_t c : grid_counts) nodes *= c;
  for (size_t n = 0; n < nodes * codes.size(); ++n) t.values.push_back(static_cast<uint16_t>(n % 251));
  return gen::color_table_tag(t);
}

gen::TagBytes mlut(std::vector<uint16_t> points) {
  gen::MonochromeTag t;
  t.grid = static_cast<uint8_t>(points.size());
  t.grid_points = points;
  t.values.assign(points.size(), 9);
  return gen::monochrome_tag(t);
}

gen::TagBytes mnvl_tag(std::vector<uint8_t> codes) {
  gen::MonoveilTag m;
  m.ink_codes = codes;
  m.grid = 3;
  m.grid_points = {0, 128, 255};
  m.values.assign(3 * codes.size(), 77);
  return gen::monoveil_tag(m);
}

gen::TagBytes ctcn(std::array<int16_t, 6> ranges, std::vector<uint8_t> types) {
  gen::ToneControlTag t;
  t.ranges = ranges;
  t.item_types = types;
  for (size_t i = 0; i < types.size(); ++i) {
    t.tones.push_back({static_cast<int16_t>(i), static_cast<int16_t>(10 + i), static_cast<int16_t>(20 + i),
                       static_cast<int16_t>(30 + i)});
    t.rates.push_back({static_cast<int16_t>(100 * i), 1, 2, 3, 4, 5});
  }
  return gen::tone_control_tag(t);
}

Bytes resource(std::vector<gen::TagBytes> tags) { return gen::encode_tagged_resource(tags); }

}  // namespace

TEST(LutResourceParser, ReadsTheGeneratedEightBitLutThroughTheCompressor) {
  EngineMemory memory;
  FakeHost host(halftone_test::stored_blocks());
  RscResMgr* manager = host.manager(memory.manager);
  LutReadInfo* info = Rsc_GetLutReadInfo(gen::kLut8, QRT_Strncmp, manager, memory.manager);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(Rsc_GetLutChgResAreaNum(info), 1);
  int32_t flag = -1;
  LutResParser** parsers =
      Rsc_CreateMultipleAreaLutResParser(info, manager, memory.manager, QRT_Strncmp, QRT_Atoi, QRT_Memcmp, &flag);
  ASSERT_NE(parsers, nullptr);
  EXPECT_EQ(flag, 0);
  const LutResParser* p = parsers[0];
  EXPECT_EQ(Rsc_GetLutRscInkElement(p), 1);
  EXPECT_EQ(Rsc_GetLutColorDimension(p), 3);
  EXPECT_EQ(Rsc_GetLutColorGridNum(p), 5);
  EXPECT_EQ(Rsc_GetLutColorInkNum(p), 4);
  EXPECT_EQ(Rsc_GetLutColorGridPos(p, 4), 255);
  EXPECT_EQ(Rsc_GetLutColorDblGamma0(p), 100);
  EXPECT_EQ(Rsc_GetLutMonoDblGamma0(p), 110);
  EXPECT_EQ(Rsc_GetLutGamma(p), -1);
  uint8_t inks[4];
  ASSERT_EQ(Rsc_GetLutColor3dLut(p, 0, 2, 4, 0, 0, inks), 0);
  EXPECT_EQ(std::vector<uint8_t>(inks, inks + 4), (std::vector<uint8_t>{255, 128, 0, 0}));
  ASSERT_EQ(Rsc_GetLutColor3dLut(p, 0, 2, 4, 2, 1, inks), 0);
  EXPECT_EQ(std::vector<uint8_t>(inks, inks + 4), (std::vector<uint8_t>{0, 128, 0, 0}));
  ASSERT_EQ(Rsc_GetLutColor3dLut(p, 0, 2, 4, 1, 1, inks), 0);
  EXPECT_EQ(std::vector<uint8_t>(inks, inks + 4), (std::vector<uint8_t>{255, 0, 0, 0}));
  EXPECT_EQ(Rsc_GetLutColor3dLut(p, 0, 2, 5, 0, 0, inks), -1);
  EXPECT_EQ(Rsc_GetLutColor4dLut(p, 0, 0, 0, 0, 0, 0, inks), -1);
  std::vector<uint32_t> decode(4 * 256);
  for (uint32_t i = 0; i < decode.size(); ++i) decode[i] = (i % 256) * 256;
  uint16_t wide[4];
  ASSERT_EQ(Rsc_GetLutColor3dLut16bit(p, 0, 2, 4, 0, 0, decode.data(), wide), 0);
  EXPECT_EQ(wide[0], 255 * 256);
  int32_t count = 0;
  EXPECT_EQ(Rsc_GetColorRebGrid(p, &count, nullptr), 0);
  EXPECT_EQ(count, -1) << "a single LUT has no rebuild grid";
  EXPECT_EQ(Rsc_DeleteLutReadInfo(info, memory.manager), 0);
  EXPECT_EQ(Rsc_DeleteLutResParser(parsers[0], memory.manager), 0);
  EXPECT_EQ(Rsc_DeleteResMgr(manager), 0);
}

TEST(LutResourceParser, AreasNamingTheSameLutShareOneParser) {
  EngineMemory memory;
  FakeHost host(halftone_test::stored_blocks());
  RscResMgr* manager = host.manager(memory.manager);
  LutReadInfo* info = Rsc_GetLutReadInfo(gen::kLutChange, QRT_Strncmp, manager, memory.manager);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(Rsc_GetLutChgResAreaNum(info), 2);
  int32_t flag = -1;
  LutResParser** parsers =
      Rsc_CreateMultipleAreaLutResParser(info, manager, memory.manager, QRT_Strncmp, QRT_Atoi, QRT_Memcmp, &flag);
  ASSERT_NE(parsers, nullptr);
  EXPECT_EQ(parsers[0], parsers[1]);
  int32_t count = 0;
  int32_t values[256];
  ASSERT_EQ(Rsc_GetColorRebGrid(parsers[0], &count, values), 0);
  EXPECT_EQ(count, 17);
  EXPECT_EQ(values[16], 255);
  EXPECT_EQ(Rsc_GetLutChgResAreaNum(nullptr), 0);
  Rsc_DeleteResMgr(manager);
}

TEST(LutResourceParser, TableCombinationsDecideTheInkElement) {
  struct Case {
    std::string name;
    std::vector<gen::TagBytes> tags;
    int32_t element;  // 0: refused
    int32_t detail;
  };
  const std::vector<Case> cases = {
      {"clut alone", {clut({3, 3, 3}, {1, 2})}, 1, 0},
      {"clut and mlut", {clut({3, 3, 3}, {1, 2}), mlut({0, 128, 255})}, 1, 0},
      {"clut and wmlt", {clut({3, 3, 3}, {1, 2}), gen::monochrome_tag({"wmlt", 1, 1, 0, 2, {0, 0xFF00}, {1, 2}})}, 0, 0},
      {"a decreasing mlut grid drops the table", {clut({3, 3, 3}, {1, 2}), mlut({0, 200, 100, 255})}, 1,
       RSC_LUT_ERR_MONO_POSITIONS},
      {"4-D grid counts 17 17 17 9", {clut({17, 17, 17, 9}, {1})}, 0, RSC_LUT_ERR_GRID_COUNTS},
      {"dimension 2", {clut({3, 3}, {1})}, 0, RSC_LUT_ERR_DIMENSION},
      {"grid not ending at 255", {clut({3, 3, 3}, {1}, {0, 100, 200})}, 0, RSC_LUT_ERR_GRID_POSITIONS},
      {"mnvl alone", {mnvl_tag({0, 4, 5})}, 2, 0},
      {"mnvl and clut", {mnvl_tag({0}), clut({3, 3, 3}, {1})}, 0, 0},
      {"ctcn with ranges of 80", {mnvl_tag({0}), ctcn({80, -80, 80, -80, 80, -80}, {1})}, 0, 0},
      {"ctcn with an invalid item type", {mnvl_tag({0}), ctcn({75, -75, 75, -75, 75, -75}, {6})}, 0, 0},
      {"egry and gama that differ",
       {clut({3, 3, 3}, {1}), gen::gray_table_tag({1, {1}, 2, 180, 0, {0, 255}, {1, 2}}),
        gen::raw_tag("gama", gen::s16_bytes({200}))},
       0, RSC_LUT_ERR_GAMMA},
      {"egry code above 3", {clut({3, 3, 3}, {1}), gen::gray_table_tag({1, {1}, 2, 180, 4, {0, 255}, {1, 2}})}, 0,
       RSC_LUT_ERR_GRAY_CODE},
  };
  for (const Case& c : cases) {
    EngineMemory memory;
    QRT_CPR_SetErrorInfo(0);
    const Bytes block = resource(c.tags);
    const LutResParser* p = parse(block, memory.manager);
    EXPECT_EQ(p == nullptr ? 0 : Rsc_GetLutRscInkElement(p), c.element) << c.name;
    EXPECT_EQ(QRT_GetErrorInfo(nullptr), c.detail) << c.name;
    if (p != nullptr && c.detail == RSC_LUT_ERR_MONO_POSITIONS) {
      uint8_t out[4];
      EXPECT_EQ(Rsc_GetLutMonoLut(p, 1, out), -1) << "a table that failed its check is not readable";
      EXPECT_EQ(Rsc_GetLutMonoGridNum(p), -1);
    }
  }
  QRT_CPR_SetErrorInfo(0);
}

// The rebuild-grid values become rebuild levels that index a 256-entry table
// and divide by their steps; only a list from 0 rising strictly to full scale
// is usable.
TEST(LutResourceParser, RebuildGridsMustRiseStrictlyFromZeroToFullScale) {
  struct Case {
    std::string name;
    std::vector<int32_t> grid;
    bool sixteen_bit;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"0 to 255", {0, 64, 128, 255}, false, true},
      {"0 to 65280", {0, 16384, 65280}, true, true},
      {"above the top", {0, 128, 300}, false, false},
      {"negative", {-5, 128, 255}, false, false},
      {"repeated", {0, 128, 128, 255}, false, false},
      {"not from zero", {10, 128, 255}, false, false},
      {"8-bit levels on a 16-bit LUT", {0, 128, 255}, true, false},
      {"a single level", {0}, false, false},
  };
  for (const Case& c : cases) {
    EngineMemory memory;
    const Bytes block = c.sixteen_bit ? dtf::sdk_resgen::synthetic_halftone_blocks()[gen::kLut16]
                                      : dtf::sdk_resgen::synthetic_lut8();
    EXPECT_EQ(parse(block, memory.manager, c.grid) != nullptr, c.accepted) << c.name;
  }
  QRT_CPR_SetErrorInfo(0);
}

TEST(LutResourceParser, BlackAndWhitePhotoTableAndItsToneControl) {
  EngineMemory memory;
  const Bytes block = dtf::sdk_resgen::synthetic_halftone_blocks()[gen::kLutMnvl];
  const LutResParser* p = parse(block, memory.manager);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Rsc_GetLutRscInkElement(p), 2);
  EXPECT_EQ(Rsc_GetLutMNVLInkNum(p), 3) << "codes 0, 4, 5, 255";
  EXPECT_EQ(Rsc_GetLutMNVLTotalInkDuty(p), 900);
  EXPECT_EQ(Rsc_GetLutMNVLMaxValue(p), 65280);
  EXPECT_EQ(Rsc_GetLutMNVLGamma(p), 220);
  EXPECT_EQ(Rsc_GetLutMNVLGridPos(p, 16), 255);
  int32_t values[12];
  ASSERT_EQ(Rsc_GetLutMNVLLut(p, 0, values), 0);
  EXPECT_EQ(values[1], 16 * 4080 * 2 / 64);
  EXPECT_EQ(Rsc_GetLutMNVLLut(p, 17, values), -1);
  int32_t tone[3][6];
  int32_t rate[3][6];
  ASSERT_EQ(Rsc_GetLutMNVLColorControlParam(p, tone, rate), 0);
  // Codes 4 and 5 present: the outputs come from item types 4, 5 and 3.
  EXPECT_EQ(tone[0][4], -75);
  EXPECT_EQ(tone[0][5], 75);
  EXPECT_EQ(Rsc_GetLutMNVLCtcnNum(p), 4);
  EXPECT_EQ(Rsc_GetLutMNVLCtcnIncAndDecRate(p), 0);
  EXPECT_EQ(Rsc_GetLutColorDimension(p), -1) << "no colour table beside the photo table";
}

TEST(LutResourceParser, ColorControlParamsFollowTheLightInks) {
  EngineMemory memory;
  const std::array<int16_t, 6> ranges = {75, -75, 75, -75, 75, -75};
  // Parsers point into their blocks, which stay alive with them.
  const Bytes light_block = resource({mnvl_tag({0, 4, 5}), ctcn(ranges, {1, 2, 3, 4, 5})});
  const Bytes one_block = resource({mnvl_tag({0, 4}), ctcn(ranges, {1, 2, 3, 4, 5})});
  const Bytes none_block = resource({mnvl_tag({0, 1}), ctcn(ranges, {1, 2, 3, 4, 5})});
  const LutResParser* with_light = parse(light_block, memory.manager);
  const LutResParser* one_light = parse(one_block, memory.manager);
  const LutResParser* none = parse(none_block, memory.manager);
  ASSERT_NE(with_light, nullptr);
  ASSERT_NE(one_light, nullptr);
  ASSERT_NE(none, nullptr);
  int32_t tone[3][6];
  int32_t rate[3][6];
  ASSERT_EQ(Rsc_GetLutMNVLColorControlParam(with_light, tone, rate), 0);
  // Item k (from 0) of type t has tones {k, 10+k, 20+k, 30+k}; output 0 is
  // type 4 (k = 3): {20+k, k, 30+k, 10+k, -75, 75}.
  EXPECT_EQ((std::vector<int32_t>(tone[0], tone[0] + 6)), (std::vector<int32_t>{23, 3, 33, 13, -75, 75}));
  EXPECT_EQ(rate[0][5], 300);
  EXPECT_EQ(Rsc_GetLutMNVLColorControlParam(one_light, tone, rate), -1);
  ASSERT_EQ(Rsc_GetLutMNVLColorControlParam(none, tone, rate), 0);
  EXPECT_EQ(tone[0][1], 0) << "type 1 is the first item";
}

TEST(LutResourceParser, InkNumbersEndAtTheFirstInvalidCode) {
  EngineMemory memory;
  const Bytes block = resource({clut({2, 2, 2}, {0, 1, 2, 255, 3})});
  const LutResParser* p = parse(block, memory.manager);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Rsc_GetLutColorInkNum(p), 3);
  EXPECT_EQ(Rsc_GetLutColorInkCode(p, 4), 3);
  EXPECT_EQ(Rsc_GetLutColorInkCode(p, 5), -1);
}

TEST(LutResourceParser, SelectionsWithPhotoTablesInSomeAreasOnlyAreRefused) {
  EngineMemory memory;
  std::map<int32_t, Bytes> blocks = halftone_test::stored_blocks();
  blocks[900] = gen::encode_lut_change({{gen::kLut8, {0, 255}}, {gen::kLutMnvl, {0, 65280}}, {gen::kLut8, {0, 255}}});
  FakeHost host(blocks);
  RscResMgr* manager = host.manager(memory.manager);
  LutReadInfo* info = Rsc_GetLutReadInfo(900, QRT_Strncmp, manager, memory.manager);
  ASSERT_NE(info, nullptr);
  int32_t flag = -1;
  EXPECT_EQ(Rsc_CreateMultipleAreaLutResParser(info, manager, memory.manager, QRT_Strncmp, QRT_Atoi, QRT_Memcmp, &flag),
            nullptr);
  Rsc_DeleteResMgr(manager);
}

TEST(LutResourceParser, ChangeTablesWithUnequalOrOutOfRangeCountsAreRefused) {
  for (const auto& areas : std::vector<std::vector<gen::LutArea>>{
           {{1, {0, 255}}, {1, {0, 128, 255}}},  // counts differ
           {},                                   // no area
       }) {
    const Bytes block = gen::encode_lut_change(areas);
    EngineMemory memory;
    LutReadInfo info{};
    int32_t grids[64][257];
    for (int i = 0; i < 64; ++i) info.rebuildGrids[i] = grids[i];
    EXPECT_EQ(Rsc_CreateLutChgResParser(block.data(), static_cast<uint32_t>(block.size()), &info), -1);
  }
  const Bytes wrong_format = gen::encode_lut_change({{1, {0, 255}}}, 2);
  LutReadInfo info{};
  int32_t grids[64][257];
  for (int i = 0; i < 64; ++i) info.rebuildGrids[i] = grids[i];
  EXPECT_EQ(Rsc_CreateLutChgResParser(wrong_format.data(), static_cast<uint32_t>(wrong_format.size()), &info), -1);
}
