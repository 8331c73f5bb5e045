// The resource read controller over the generator's synthetic halftone
// resource: every print mode's blocks read and parsed per area.

#include <gtest/gtest.h>

#include "sdk/halftone/resources/reader/read_controller.h"
#include "sdk/halftone/resources/tests/halftone_test_support.h"
#include "sdk/resgen/halftone_blocks.h"

namespace {

using halftone_test::Bytes;
using halftone_test::EngineMemory;
using halftone_test::FakeHost;
namespace gen = dtf::sdk_resgen;

PrintModeKeys keys_of(int mode) {
  PrintModeKeys keys{};
  const auto k = gen::synthetic_print_modes()[static_cast<size_t>(mode)].keys;
  for (int i = 0; i < 8; ++i) keys.keys[i] = k[static_cast<size_t>(i)];
  return keys;
}

struct Reader {
  EngineMemory memory;
  FakeHost host;
  _QRT_CALLBACK_FUNC callbacks;
  halftone_test::FourColours colours;
  ResReadController* controller;
  explicit Reader(std::map<int32_t, Bytes> blocks = halftone_test::stored_blocks())
      : host(std::move(blocks)), callbacks(host.callbacks()) {
    controller = Rsc_CreateResReadController(&callbacks, memory.manager);
  }
  int32_t read(int mode) {
    const PrintModeKeys keys = keys_of(mode);
    if (const int32_t found = Rsc_FindPrintMode(controller, &keys); found != 0) return found;
    return Rsc_ReadAllResource(controller, &keys, &colours.manager);
  }
};

}  // namespace

TEST(ResourceReadController, SingleAreaPrintModeServesEveryAreaNumber) {
  Reader r;
  ASSERT_NE(r.controller, nullptr);
  ASSERT_EQ(r.read(0), 0);
  EXPECT_EQ(Rsc_GetBlackInkCode(r.controller), 0);
  EXPECT_STREQ(Rsc_GetMicroStr(r.controller), "MW4P");
  EXPECT_EQ(Rsc_GetDblGamma0(r.controller), 100);
  LutResParser* lut = Rsc_GetLutParser(r.controller, 0);
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(Rsc_GetLutParser(r.controller, 63), lut);
  EXPECT_EQ(Rsc_GetLutParser(r.controller, 64), nullptr);
  EXPECT_EQ(Rsc_GetLutParser(r.controller, -1), nullptr);
  EXPECT_NE(Rsc_GetSmlParser(r.controller, 1, 0), nullptr);
  EXPECT_EQ(Rsc_GetSmlParser(r.controller, 2, 0), nullptr);
  EXPECT_NE(Rsc_GetRateParser(r.controller, 5), nullptr);
  EXPECT_EQ(Rsc_GetAdjustmentParser(r.controller, 0), nullptr);
  DthResMgr* dither = Rsc_GetDthResMgr(r.controller, 0);
  ASSERT_NE(dither, nullptr);
  EXPECT_EQ(Rsc_GetDthResMgrSizeH(dither, 0), 8);
  CfgResParser* cfg = Rsc_GetCfgRateParser(r.controller);
  ASSERT_NE(cfg, nullptr);
  const CorrectRecord record = Rsc_SearchCorrectMode(cfg, 1, 2, Rsc_GetMicroStr(r.controller),
                                                     Rsc_GetInkSetStr(r.controller), QRT_Strncmp);
  CorrectOffset ids{};
  Rsc_GetCorrectOffset(&ids, record, 2, 1, Rsc_GetIdPosSize(cfg), &r.colours.manager);
  EXPECT_EQ(ids.count, 2);
  EXPECT_EQ(ids.id[0], 4);
  EXPECT_EQ(Rsc_DeleteResReadController(r.controller), 0);
  EXPECT_EQ(r.host.outstanding, 0);
}

TEST(ResourceReadController, AreaPrintModeSharesParsersAndFreesThemOnce) {
  Reader r;
  ASSERT_EQ(r.read(1), 0);
  EXPECT_EQ(Rsc_GetLutParser(r.controller, 0), Rsc_GetLutParser(r.controller, 1));
  EXPECT_EQ(Rsc_GetLutParser(r.controller, 2), nullptr);
  EXPECT_EQ(Rsc_GetSmlParser(r.controller, 0, 0), Rsc_GetSmlParser(r.controller, 0, 1));
  EXPECT_EQ(Rsc_GetSmlParser(r.controller, 1, 0), nullptr) << "no monochrome SML";
  EXPECT_NE(Rsc_GetRateParser(r.controller, 0), nullptr);
  EXPECT_EQ(Rsc_GetRateParser(r.controller, 1), nullptr);
  EXPECT_EQ(Rsc_GetColorControlFlag(Rsc_GetAdjustmentParser(r.controller, 1)), 0);
  EXPECT_EQ(Rsc_GetDthResMgr(r.controller, 0), Rsc_GetDthResMgr(r.controller, 1));
  EXPECT_EQ(Rsc_DeleteResReadController(r.controller), 0);
}

TEST(ResourceReadController, PhotoAndSixteenBitPrintModes) {
  Reader photo;
  ASSERT_EQ(photo.read(2), 0);
  EXPECT_EQ(Rsc_GetLutRscInkElement(Rsc_GetLutParser(photo.controller, 0)), 2);
  EXPECT_EQ(Rsc_GetDthResMgrThresh(Rsc_GetDthResMgr(photo.controller, 0), 1, 0, 0), 15 * 16);
  Rsc_DeleteResReadController(photo.controller);
  Reader wide;
  ASSERT_EQ(wide.read(3), 0);
  EXPECT_EQ(Rsc_GetLutRscInkElement(Rsc_GetLutParser(wide.controller, 0)), 2);
  Rsc_DeleteResReadController(wide.controller);
}

TEST(ResourceReadController, FailuresReturnTheirCodes) {
  {
    Reader r;
    PrintModeKeys keys = keys_of(0);
    keys.keys[2] = 24;  // a black-and-white photo intent on a colour LUT
    ASSERT_EQ(Rsc_FindPrintMode(r.controller, &keys), RSC_READ_ERR_PRINT_MODE) << "no such row";
    keys = keys_of(2);
    ASSERT_EQ(Rsc_FindPrintMode(r.controller, &keys), 0);
    keys.keys[2] = 1;
    EXPECT_EQ(Rsc_ReadAllResource(r.controller, &keys, &r.colours.manager), RSC_READ_ERR_MNVL);
    EXPECT_EQ(Rsc_DeleteResReadController(r.controller), 0);
  }
  {
    Reader r;
    const PrintModeKeys keys = keys_of(0);
    EXPECT_EQ(Rsc_ReadAllResource(r.controller, &keys, &r.colours.manager), RSC_READ_ERR_NOT_FOUND_YET);
    EXPECT_EQ(Rsc_ReadAllResource(r.controller, &keys, nullptr), RSC_READ_ERR_ARGUMENTS);
    EXPECT_EQ(Rsc_DeleteResReadController(r.controller), RSC_INDEX_ERR_DELETE);
  }
  {
    std::map<int32_t, Bytes> blocks = halftone_test::stored_blocks();
    std::string text(reinterpret_cast<const char*>(dtf::sdk_resgen::synthetic_halftone_blocks()[0].data()));
    const size_t row = text.find("110 ");
    text.insert(row, text.substr(row, text.find("\r\n", row) + 2 - row));
    blocks[0] = Bytes(text.begin(), text.end());
    blocks[0].push_back(0);
    Reader r(blocks);
    QRT_CPR_SetErrorInfo(0);
    const PrintModeKeys keys = keys_of(1);
    EXPECT_EQ(Rsc_FindPrintMode(r.controller, &keys), RSC_READ_ERR_PRINT_MODE);
    EXPECT_EQ(QRT_GetErrorInfo(nullptr), RSC_READ_DETAIL_SEVERAL);
    QRT_CPR_SetErrorInfo(0);
    Rsc_DeleteResReadController(r.controller);
  }
  {
    std::map<int32_t, Bytes> blocks = halftone_test::stored_blocks();
    blocks.erase(gen::kConfiguration);
    blocks.erase(0);
    Reader r(blocks);
    const PrintModeKeys keys = keys_of(0);
    EXPECT_EQ(Rsc_FindPrintMode(r.controller, &keys), RSC_READ_ERR_NO_INDEX);
    Rsc_DeleteResReadController(r.controller);
  }
  {
    std::map<int32_t, Bytes> blocks = halftone_test::stored_blocks();
    blocks.erase(gen::kConfiguration);
    Reader r(blocks);
    ASSERT_EQ(r.read(0), 0);
    EXPECT_EQ(Rsc_GetCfgRateParser(r.controller), nullptr);
    Rsc_DeleteResReadController(r.controller);
  }
  EXPECT_EQ(Rsc_DeleteResReadController(nullptr), RSC_READ_ERR_DELETE);
  EXPECT_EQ(Rsc_GetBlackInkCode(nullptr), -1);
}
