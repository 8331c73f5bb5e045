// Dot-size, rate, adjustment and configuration resources.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/halftone/resources/parsers/cfg_parser.h"
#include "sdk/halftone/resources/parsers/rate_parser.h"
#include "sdk/halftone/resources/parsers/sml_parser.h"
#include "sdk/halftone/resources/tests/halftone_test_support.h"
#include "sdk/resgen/halftone_blocks.h"

namespace {

using halftone_test::Bytes;
using halftone_test::EngineMemory;
using halftone_test::FakeHost;
namespace gen = dtf::sdk_resgen;

SmlResParser* sml(const Bytes& block, MemMgr* memory) {
  return Rsc_CreateSmlResParser(block.data(), static_cast<uint32_t>(block.size()), nullptr, QRT_Strncmp, memory);
}

gen::SmlInk ink(uint8_t code, std::vector<int16_t> weights, uint16_t steps) {
  gen::SmlInk i;
  i.code = code;
  i.weights_x10 = weights;
  for (size_t d = 0; d < weights.size(); ++d) {
    std::vector<uint16_t> rates;
    for (uint16_t s = 0; s < steps; ++s) rates.push_back(static_cast<uint16_t>(1000 * d + s));
    i.rates.push_back(rates);
  }
  return i;
}

}  // namespace

TEST(SmlResource, InksDotsWeightsAndRates) {
  gen::SmlSpec spec;
  spec.steps = 8;
  spec.inks = {ink(1, {15, 30, -25}, 8), ink(1, {99}, 8), ink(2, {10, 20, 30, 40, 50, 60}, 8)};
  const Bytes block = gen::encode_sml(spec);
  EngineMemory memory;
  const SmlResParser* p = sml(block, memory.manager);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Rsc_GetSmlDotNum(p, 1), 3) << "the first ink with the code answers";
  EXPECT_EQ(Rsc_GetSmlDotWeight(p, 1, 0), 1);
  EXPECT_EQ(Rsc_GetSmlDotWeight(p, 1, 2), -2) << "-25 / 10 truncates toward zero";
  EXPECT_EQ(Rsc_GetSmlDotWeight(p, 1, 3), 0);
  EXPECT_EQ(Rsc_GetSmlGenerateRate(p, 1, 2, 7), 2007);
  EXPECT_EQ(Rsc_GetSmlGenerateRate(p, 1, 3, 0), -1);
  EXPECT_EQ(Rsc_GetSmlGenerateRate(p, 1, 0, 8), -1);
  EXPECT_EQ(Rsc_GetSmlGradNum(p, 2), 8);
  EXPECT_EQ(Rsc_GetSmlMaxValue(p, 2), 4080);
  EXPECT_EQ(Rsc_GetSmlDoubleGamma0(p, 9), -1);
  EXPECT_EQ(Rsc_GetSmlGradNum(p, 9), 0);
}

TEST(SmlResource, RefusedResourcesRecordTheirDetailCodes) {
  gen::SmlSpec good;
  good.steps = 4;
  good.inks = {ink(1, {10, 20}, 4)};
  const Bytes base = gen::encode_sml(good);
  auto mutate = [&](size_t at, uint8_t value) {
    Bytes b = base;
    b.at(at) = value;
    return b;
  };
  gen::SmlSpec seven = good;
  seven.inks = {ink(1, {1, 2, 3, 4, 5, 6, 7}, 4)};
  struct Case {
    std::string name;
    Bytes bytes;
    int32_t detail;
  };
  // The first ink record follows the directory (1 + 4 tables of 3 + 5/4
  // bytes each): at 20 + 1 + 8 + 7 + 7 + 7 = 50.
  const std::vector<Case> cases = {
      {"signature", mutate(7, 0), RSC_SML_ERR_SIGNATURE},
      {"version", mutate(8, 4), RSC_SML_ERR_VERSION},
      {"ink record's second byte", mutate(51, 0), RSC_SML_ERR_INK_RECORD},
      {"seven dot sizes", gen::encode_sml(seven), RSC_SML_ERR_DOTS},
      {"rate index out of range", mutate(50, 3), RSC_SML_ERR_RATE_TABLE},
      {"no tables", mutate(20, 0), 0},
      {"table type 6", mutate(21, 6), 0},
      {"records past the end", Bytes(base.begin(), base.begin() + 60), RSC_SML_ERR_DOT_TABLE},
  };
  for (const Case& c : cases) {
    EngineMemory memory;
    QRT_CPR_SetErrorInfo(0);
    EXPECT_EQ(sml(c.bytes, memory.manager), nullptr) << c.name;
    EXPECT_EQ(QRT_GetErrorInfo(nullptr), c.detail) << c.name;
  }
  QRT_CPR_SetErrorInfo(0);
}

TEST(SmlResource, LaterTableOfATypeReplacesTheEarlierOne) {
  // Two type-0 tables: the second names ink code 9 where the first named 1.
  gen::SmlSpec spec;
  spec.steps = 2;
  spec.inks = {ink(1, {10}, 2)};
  Bytes b = gen::encode_sml(spec);
  // Directory: count at 20, table 0 at 21 (type, count, size, one entry).
  const Bytes table0(b.begin() + 21, b.begin() + 21 + 3 + 5);
  Bytes twice(b.begin(), b.begin() + 21);
  twice[20] = 5;
  twice.insert(twice.end(), table0.begin(), table0.end());
  Bytes second = table0;
  second[3] = 9;
  twice.insert(twice.end(), second.begin(), second.end());
  const size_t shift = second.size();
  twice.insert(twice.end(), b.begin() + 21 + 8, b.end());
  // Offsets after the directory moved by one table.
  auto bump = [&](size_t at) {
    uint32_t v = twice[at] | (twice[at + 1] << 8) | (twice[at + 2] << 16) | (static_cast<uint32_t>(twice[at + 3]) << 24);
    v += static_cast<uint32_t>(shift);
    for (int i = 0; i < 4; ++i) twice[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  bump(21 + 4);
  bump(21 + 8 + 4);
  for (size_t t = 0; t < 3; ++t) bump(21 + 16 + 3 + t * 7);
  EngineMemory memory;
  const SmlResParser* p = sml(twice, memory.manager);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Rsc_GetSmlDotNum(p, 9), 1);
  EXPECT_EQ(Rsc_GetSmlDotNum(p, 1), 0);
}

TEST(SmlResource, AreaListsFromAResourceOrAnAreaChange) {
  EngineMemory memory;
  FakeHost host(halftone_test::stored_blocks());
  RscResMgr* manager = host.manager(memory.manager);
  SmlReadInfo* direct = Rsc_GetSmlReadInfo(gen::kSmlColour, QRT_Strncmp, manager, memory.manager);
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(direct->areaCount, 1);
  EXPECT_EQ(direct->flag, -1);
  SmlReadInfo* areas = Rsc_GetSmlReadInfo(gen::kSmlChange, QRT_Strncmp, manager, memory.manager);
  ASSERT_NE(areas, nullptr);
  EXPECT_EQ(Rsc_GetSmlChgResAreaNum(areas), 2);
  SmlResParser** parsers = Rsc_CreateMultipleAreaSmlResParser(areas, manager, memory.manager, QRT_Strncmp);
  ASSERT_NE(parsers, nullptr);
  EXPECT_EQ(parsers[0], parsers[1]);
  EXPECT_EQ(Rsc_GetAddDotrateFlag(parsers[0]), 1);
  EXPECT_EQ(Rsc_GetSmlDoubleGamma0(parsers[0], 3), 103);
  Rsc_DeleteResMgr(manager);
}

TEST(RateResource, CorrectionValuesAndAdjustmentAreas) {
  EngineMemory memory;
  std::map<int32_t, Bytes> blocks = halftone_test::stored_blocks();
  gen::RateRow twice{1, {std::array<int16_t, 4>{0, 10, 10, 20}}};
  gen::RateRow flat{1, {std::array<int16_t, 4>{5, 10, 5, 20}}};
  blocks[901] = gen::encode_rate({twice, gen::RateRow{1, {std::array<int16_t, 4>{0, 1, 1, 1}}}}, 1);
  blocks[902] = gen::encode_rate({flat}, 1);
  FakeHost host(blocks);
  RscResMgr* manager = host.manager(memory.manager);
  RateReadInfo* info = Rsc_GetRateReadInfo(gen::kRateChange, -1, QRT_Strncmp, manager, memory.manager);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(Rsc_GetRateChgResAreaNum(info), 2);
  AdjustmentInfo** adjust = Rsc_CreateAdjustmentInfoParser(info, memory.manager);
  ASSERT_NE(adjust, nullptr);
  EXPECT_EQ(Rsc_GetColorControlFlag(adjust[1]), 0);
  EXPECT_EQ(Rsc_GetPrecisionCorrectionFlag(adjust[1]), 0);
  EXPECT_EQ(Rsc_GetColorBaseFlag(nullptr), 1);
  RateResParser** rates = Rsc_CreateMultipleAreaRateResParser(info, manager, memory.manager, QRT_Strncmp);
  ASSERT_NE(rates, nullptr);
  EXPECT_EQ(rates[1], nullptr) << "no precision correction in area 1";
  const RateResParser* p = rates[0];
  for (int32_t input : {0, 100, 255}) EXPECT_EQ(Rsc_GetCorrectValue(p, 2, 0, input), 65536) << input;
  EXPECT_EQ(Rsc_GetCorrectValue(p, 2, 0, 256), -1);
  EXPECT_EQ(Rsc_GetCorrectValue(p, 2, 2, 10), -1) << "a column without points";
  QRT_CPR_SetErrorInfo(0);
  EXPECT_EQ(Rsc_GetCorrectValue(p, 2, 3, 10), -1);
  EXPECT_EQ(QRT_GetErrorInfo(nullptr), RSC_RATE_ERR_COLUMN);
  QRT_CPR_SetErrorInfo(0);
  int32_t points[4];
  ASSERT_EQ(Rsc_GetRateData2Point(p, points, 0, 1), 0);
  EXPECT_EQ(points[1], 120);

  uint32_t size = 0;
  const uint8_t* two_rows = Rsc_GetResource(manager, 901, 5, &size);
  RateResParser* first = Rsc_CreateRateResParser(two_rows, size, QRT_Strncmp, memory.manager);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Rsc_GetCorrectValue(first, 1, 0, 5), ((5 * 20 + 10 * 5) * 256) / 10 + 32768) << "the first row answers";
  const uint8_t* vertical = Rsc_GetResource(manager, 902, 5, &size);
  RateResParser* same_x = Rsc_CreateRateResParser(vertical, size, QRT_Strncmp, memory.manager);
  EXPECT_EQ(Rsc_GetCorrectValue(same_x, 1, 0, 5), -1);
  EXPECT_EQ(QRT_GetErrorInfo(nullptr), RSC_RATE_ERR_POINTS);
  QRT_CPR_SetErrorInfo(0);
  Rsc_DeleteResMgr(manager);
}

TEST(RateResource, RefusedResources) {
  const Bytes base = gen::encode_rate({gen::RateRow{1, {std::array<int16_t, 4>{0, 1, 2, 3}}}}, 1);
  struct Case {
    std::string name;
    size_t at;
    uint8_t value;
    int32_t detail;
  };
  for (const Case& c : {Case{"signature", 0, 0, RSC_RATE_ERR_SIGNATURE}, Case{"version", 8, 2, RSC_RATE_ERR_VERSION},
                        Case{"byte 20", 20, 0, RSC_RATE_ERR_BYTE20}, Case{"rows past the end", 18, 200, RSC_RATE_ERR_SIGNATURE}}) {
    Bytes b = base;
    b[c.at] = c.value;
    EngineMemory memory;
    QRT_CPR_SetErrorInfo(0);
    EXPECT_EQ(Rsc_CreateRateResParser(b.data(), static_cast<uint32_t>(b.size()), QRT_Strncmp, memory.manager), nullptr)
        << c.name;
    EXPECT_EQ(QRT_GetErrorInfo(nullptr), c.detail) << c.name;
  }
  QRT_CPR_SetErrorInfo(0);
}

TEST(ConfigurationResource, ModesNamesAndIdPositions) {
  gen::CfgMode any;
  any.first = 1;
  any.second = 2;
  any.per_row = 4;
  for (int r = 0; r < 12; ++r) any.rows.push_back({255, 7, 255, 9});
  gen::CfgMode specific = any;
  specific.micro = 1;
  specific.ink_set = 255;
  specific.rows[7] = {1, 2, 3, 4};
  const Bytes block = gen::encode_configuration(2, {{"MW4P", 0}, {"MW8P", 1}}, {{"0", 0}}, {specific, any});
  EngineMemory memory;
  const CfgResParser* p = Rsc_CreateCfgResParser(block.data(), static_cast<uint32_t>(block.size()), QRT_Strncmp,
                                                 memory.manager);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Rsc_GetIdPosSize(p), 1);
  halftone_test::FourColours colours;
  CorrectOffset out{};
  const CorrectRecord first = Rsc_SearchCorrectMode(p, 1, 2, "MW8P", "0", QRT_Strncmp);
  // Colour code 3 has dither-offset order 2; two colours of 3 dot sizes
  // before it: dot 1 is row 7.
  Rsc_GetCorrectOffset(&out, first, 3, 1, 1, &colours.manager);
  EXPECT_EQ(out.count, 4);
  EXPECT_EQ(out.id[3], 4);
  const CorrectRecord fallback = Rsc_SearchCorrectMode(p, 1, 2, "UNKNOWN", "0", QRT_Strncmp);
  Rsc_GetCorrectOffset(&out, fallback, 3, 1, 1, &colours.manager);
  EXPECT_EQ(out.count, 2) << "filler positions are skipped";
  EXPECT_EQ(out.id[0], 7);
  EXPECT_EQ(out.id[1], 9);
  EXPECT_EQ(Rsc_SearchCorrectMode(p, 1, 3, "MW4P", "0", QRT_Strncmp).data, nullptr);
  QRT_CPR_SetErrorInfo(0);
  Rsc_GetCorrectOffset(&out, fallback, 0, 2, 1, &colours.manager);
  EXPECT_EQ(out.count, 2) << "row 11, the last";
  Rsc_GetCorrectOffset(&out, fallback, 0, 3, 1, &colours.manager);
  EXPECT_EQ(out.count, 0) << "dot index beyond the colour's dot sizes";
}

TEST(ConfigurationResource, RefusedResources) {
  gen::CfgMode mode;
  mode.rows = {{1}};
  struct Case {
    std::string name;
    Bytes bytes;
    int32_t detail;
  };
  Bytes wrong = gen::encode_configuration(2, {}, {}, {mode});
  wrong[2] = 'x';
  Bytes lists_past_end = gen::encode_configuration(2, {{"A", 0}}, {}, {mode});
  lists_past_end[16] = 0xF0;
  const std::vector<Case> cases = {
      {"signature", wrong, RSC_CFG_ERR_SIGNATURE},
      {"version 4", gen::encode_configuration(4, {}, {}, {mode}), RSC_CFG_ERR_VERSION},
      {"equal microweave names", gen::encode_configuration(2, {{"AB", 0}, {"C", 1}, {"AB", 2}}, {}, {mode}),
       RSC_CFG_ERR_MICRO_NAMES},
      {"equal ink-set names", gen::encode_configuration(3, {}, {{"x", 0}, {"x", 1}}, {mode}), RSC_CFG_ERR_INK_SET_NAMES},
      {"equal mode keys", gen::encode_configuration(2, {}, {}, {mode, mode}), RSC_CFG_ERR_MODES},
      {"a list past the end", lists_past_end, RSC_CFG_ERR_SIGNATURE},
  };
  for (const Case& c : cases) {
    EngineMemory memory;
    QRT_CPR_SetErrorInfo(0);
    EXPECT_EQ(Rsc_CreateCfgResParser(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), QRT_Strncmp, memory.manager),
              nullptr)
        << c.name;
    EXPECT_EQ(QRT_GetErrorInfo(nullptr), c.detail) << c.name;
  }
  QRT_CPR_SetErrorInfo(0);
}
