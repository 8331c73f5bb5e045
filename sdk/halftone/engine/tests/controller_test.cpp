// The controllers around the kernels: the halftone controller's width and
// direct-ink-off flags, the binarization controller's accepted
// combinations, the every-colour binarizer's modes, the dither data built
// from a print mode's resources, the data controller's settings checks and
// byte writers, and text enhancement.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sdk/halftone/engine/binarize/binarize_controller.h"
#include "sdk/halftone/engine/binarize/every_color.h"
#include "sdk/halftone/engine/binarize/text_enhance.h"
#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/convert/color_convert.h"
#include "sdk/halftone/engine/data/data_controller.h"
#include "sdk/halftone/engine/ht_controller.h"
#include "sdk/halftone/engine/tests/engine_test_support.h"
#include "sdk/halftone/engine/tests/engine_unit_support.h"
#include "sdk/halftone/kernels/intermediate_data.h"
#include "sdk/halftone/resources/reader/read_controller.h"

namespace {

using engine_unit::Memory;

struct ControllerFixture {
  Memory memory;
  _QRT_CPR_IMAGE_INFO image{104, 1, 1, 0, 1001, 0};
  _QRT_CPR_HALFTONE_INFO halftone{1, 3, 1, 0, 3, 720, 720, 2, 0, 1, 1};
  _QRT_CPR_OPTION_INFO option{};
  _QRT_CPR_JOB_SETTING job{};
  ValueSettings settings{};
  int32_t clear = 0;
  ControllerFixture() {
    QRT_CPR_GetDefaultValue(&option);
    QRT_CPR_GetDefaultJobSetting(&job);
    settings.clearFlag = &clear;
    settings.reductionMethod = -1;
    Cnv_SetQRTColorCvtWPrintParamDefaultValue(&settings.wPrintParam);
  }
  HtController* Make(int32_t output_type = 1) {
    halftone.output_type = output_type;
    ClrMgr* colours = Cgr_CreateClrMgr(output_type, halftone.bit_per_color, 0, memory.manager);
    return Htc_CreateHtController(&image, &halftone, &option, &settings, &job, colours, memory.manager);
  }
};

}  // namespace

TEST(HalftoneController, ProcessingWidthFollowsTheHorizontalExpansion) {
  EXPECT_EQ(Htc_ProcessingWidth(1000, 1), 1000);
  EXPECT_EQ(Htc_ProcessingWidth(1001, 0x20001), 501);
  EXPECT_EQ(Htc_ProcessingWidth(1000, 3), 3000);
  EXPECT_EQ(Htc_ProcessingWidth((1 << 30) + 1, 4), -1) << "2^32 + 4 would wrap to 4";
  EXPECT_EQ(Htc_ProcessingWidth(INT32_MAX, 1), INT32_MAX);
  for (const int32_t input : {104, 3}) {
    ControllerFixture f;
    f.image.input_type = input;
    f.image.h_size_max = (1 << 30) + 1;
    f.halftone.h_expansion = 4;
    EXPECT_EQ(f.Make(), nullptr) << "a line width past int32 is refused at creation, input " << input;
  }
  ControllerFixture f;
  HtController* c = f.Make();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Htc_GetWriteOutBufSize(c, 0), 252) << "1001 pixels rounded to 1008, four to a byte";
  EXPECT_EQ(Htc_GetWriteInkBufSize(c), 1008);
  EXPECT_EQ(Htc_GetColorConvertMode(c), 5);
  EXPECT_EQ(Htc_NeedLut(c), 0);
  EXPECT_EQ(Htc_GetSmlGradNum(c), 256);
  EXPECT_EQ(Htc_GetDthDataBytes(c), 2);
  EXPECT_EQ(Htc_GetDthThreshUpdatePixel(c), 4);
  EXPECT_EQ(Htc_GetDthThreshAddition(c), 8192);
  EXPECT_EQ(Htc_GetColorConvertMode(nullptr), -1);
  EXPECT_EQ(Htc_EndPage(nullptr), 0);
}

TEST(HalftoneController, DirectInkOffFlagsFromTheClearFlag) {
  struct Case {
    int32_t type, clear, input;
    bool made;
    std::vector<int32_t> flags;
    int32_t clear_pos;
  };
  const Case cases[] = {
      {7, 2, 104, true, {0, 0, 0, 0, 0, 0, 1}, 6},
      {7, 4, 104, true, {1, 1, 1, 1, 1, 1, 0}, 6},
      {1, 2, 104, true, {0, 0, 0, 0}, -1},
      {7, 3, 104, false, {}, 0},
      {7, 3, 3, true, {0, 0, 0, 0, 0, 0, 0}, 6},
  };
  for (const Case& c : cases) {
    ControllerFixture f;
    f.clear = c.clear;
    f.image.input_type = c.input;
    f.job.InkElement = 1;
    HtController* h = f.Make(c.type);
    ASSERT_EQ(h != nullptr, c.made) << c.type << " " << c.clear << " " << c.input;
    if (h == nullptr) continue;
    for (size_t i = 0; i < c.flags.size(); ++i) EXPECT_EQ(Int_GetInkDirectInkOffFlag(h->intermediate, int32_t(i)), c.flags[i]);
    EXPECT_EQ(Int_GetIntermClearPos(h->intermediate), c.clear_pos);
  }
}

TEST(HalftoneController, BandChecksComeBeforeTheConversion) {
  ControllerFixture f;
  HtController* c = f.Make();
  ASSERT_NE(c, nullptr);
  uint8_t* out[4] = {};
  const uint8_t* in[4] = {};
  EXPECT_EQ(Htc_Halftone(c, out, nullptr, in, nullptr, 10, -1, 1, 0), 1520052);
  EXPECT_EQ(Htc_Halftone(c, out, nullptr, in, nullptr, 10, 0, 1, -1), 1520052);
  EXPECT_EQ(Htc_Halftone(c, out, nullptr, in, nullptr, 10, 0, -1, 0), 1520053) << "v_size is the conversion's to check";
  EXPECT_EQ(Htc_Halftone(nullptr, out, nullptr, in, nullptr, 10, 0, 1, 0), 1520051);
  EXPECT_EQ(Htc_ConvertColor(c, nullptr, nullptr, nullptr, in, nullptr, 10, 0, 1, 0), 1520063)
      << "direct ink needs no printer-side conversion";
  EXPECT_EQ(Htc_SetHybridED(c, &f.image, &f.halftone, nullptr, f.memory.manager), 1520000);
  ClrMgr* colours = Cgr_CreateClrMgr(1, 2, 0, f.memory.manager);
  EXPECT_EQ(Htc_SetHybridED(c, &f.image, &f.halftone, colours, f.memory.manager), 0) << "ht_type 3 needs nothing";
}

TEST(BinarizationController, AcceptedCombinations) {
  Memory memory;
  ClrMgr* colours = Cgr_CreateClrMgr(1, 2, 0, memory.manager);
  ClrMgr* special = Cgr_CreateClrMgr(11, 34, 0, memory.manager);
  _QRT_CPR_OPTION_INFO option{};
  struct Case {
    int32_t format, ht, mode;
    bool made;
  };
  const Case cases[] = {{34, 5, 1, false}, {34, 3, 1, true}, {34, 3, 6, false}, {2, 4, 1, false},
                        {1, 6, 1, true},   {2, 5, 4, true},  {66, 3, 1, false}};
  for (const Case& c : cases) {
    _QRT_CPR_HALFTONE_INFO h{c.format == 34 ? 11 : 1, 0, 0, 0, c.ht, 720, 720, c.format, 0, 1, 1};
    BinarizeController* b =
        Brz_CreateBinarizeController(&h, &option, c.mode, 100, 1, c.format == 34 ? special : colours, memory.manager);
    EXPECT_EQ(b != nullptr, c.made) << c.format << " " << c.ht << " " << c.mode;
    if (b != nullptr && c.format == 34) {
      EXPECT_EQ(Brz_GetBitPerColor(b), 2);
    }
  }
  _QRT_CPR_HALFTONE_INFO h{1, 0, 0, 0, 3, 720, 720, 2, 0, 1, 1};
  for (const auto& [width, pixels] : {std::pair{1, 8}, {8, 8}, {9, 16}}) {
    EXPECT_EQ(Brz_GetPixelSize(Brz_CreateBinarizeController(&h, &option, 1, width, 1, colours, memory.manager)), pixels);
  }
  EXPECT_EQ(Brz_GetSmlGradNum(nullptr), 0);
  EXPECT_EQ(Brz_GetDthDataBytes(nullptr), 0);
  EXPECT_EQ(Brz_GetDthThreshUpdatePixel(nullptr), 0);
}

TEST(EveryColourBinarizer, ModesByHalftoneTypeAndOutputType) {
  EXPECT_EQ(Brz_GetBinarizeMode(99, 3, 5), 1);
  EXPECT_EQ(Brz_GetBinarizeMode(1, 5, 3), 2);
  EXPECT_EQ(Brz_GetBinarizeMode(1, 5, 4), 0);
  EXPECT_EQ(Brz_GetBinarizeMode(0, 6, 0), 2);
  EXPECT_EQ(Brz_GetBinarizeMode(0, 6, 1), 0);
  EXPECT_EQ(Brz_GetBinarizeMode(21, 5, 0), 0) << "an output type without a row";
  EXPECT_EQ(Brz_GetBinarizeMode(1, 5, 32), 0);
  EXPECT_EQ(Brz_GetBinarizeMode(1, 4, 0), 0);
  for (int32_t t : {3, 5, 6}) EXPECT_EQ(Brz_CheckHtType(t), 0);
  for (int32_t t : {2, 4, 7}) EXPECT_EQ(Brz_CheckHtType(t), 1);

  Memory memory;
  ClrMgr* colours = Cgr_CreateClrMgr(1, 2, 0, memory.manager);
  BinarizeEveryColor* b = Bzs_CreateBinarizeEveryColor(3, 1, 2, 1, 1, colours, memory.manager);
  ASSERT_NE(b, nullptr);
  IntermediateData* interm = Int_CreateIntermediateData(4, 16, 1, 0, nullptr, -1, 0, memory.manager);
  RandNum* random = reinterpret_cast<RandNum*>(Mgr_AllocMem(memory.manager, 16));
  uint8_t* out[8] = {};
  int32_t flag = 5;
  EXPECT_EQ(Bzs_BinarizeEveryColor(b, interm, random, out, &flag, 3, 0, nullptr), 1) << "three lines";
  EXPECT_EQ(Bzs_BinarizeEveryColor(b, interm, random, out, &flag, 2, -1, nullptr), 1) << "line -1";
  EXPECT_EQ(flag, 5) << "unchanged after a failed band";
  int marker = 0;
  _QRT_CPR_BRS_FUNC brs{{&marker, nullptr}};
  EXPECT_EQ(Bzs_SetBrsBinarizeEveryColor(b, &brs), 1);
  EXPECT_EQ(Bzs_SetBrsBinarizeEveryColor(b, nullptr), 0);
  EXPECT_EQ(Bzs_ResetErrorBufferBinarizeEveryColor(b, random), 0);
  BinarizeEveryColor* hybrid = Bzs_CreateBinarizeEveryColor(5, 21, 2, 1, 1, colours, memory.manager);
  ASSERT_NE(hybrid, nullptr);
  EXPECT_EQ(Bzs_CreateBinarizeEveryColorHybridED(hybrid, 21, 720, 720, 1, 1, 2, 5, interm, random, memory.manager), 1)
      << "no colour gets a hybrid binarizer";
}

TEST(DitherDataBuilder, MatricesFromThePrintModesResources) {
  halftone_test::FakeHost host(engine_test::Blocks());
  _QRT_CALLBACK_FUNC callbacks = host.callbacks();
  ControllerFixture f;
  HtController* controller = f.Make();
  ASSERT_NE(controller, nullptr);
  ClrMgr* colours = Cgr_CreateClrMgr(1, 2, 0, f.memory.manager);
  ResReadController* reader = Rsc_CreateResReadController(&callbacks, f.memory.manager);
  const PrintModeKeys keys{{1, 3, 1, 0, 0, 720, 720, 2}};
  ASSERT_EQ(Rsc_FindPrintMode(reader, &keys), 0);
  ASSERT_EQ(Rsc_ReadAllResource(reader, &keys, colours), 0);
  DthDataSet* sets[1] = {};
  ASSERT_EQ(Dcd_CreateDthDataMgr(sets, reader, 1, kPrintDataTvr2, controller, &f.halftone, &f.job, colours,
                                 f.memory.manager),
            0);
  ASSERT_NE(sets[0], nullptr);
  EXPECT_EQ(sets[0]->dthNum, 1) << "every ink names the same dither resource";
  const DthData* d = sets[0]->dthData[0];
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(sets[0]->dthData[3], d);
  EXPECT_EQ(sets[0]->dthData[4], nullptr);
  EXPECT_EQ(d->sizeH, 64);
  EXPECT_EQ(d->width, 68) << "64 columns plus four of the next tile";
  const auto thresholds = engine_test::PermutedThresholds();
  EXPECT_EQ(d->thresholds[0], thresholds[0] + 8192);
  EXPECT_EQ(d->thresholds[68 + 5], thresholds[64 + 5] + 8192);
  EXPECT_EQ(d->thresholds[66], thresholds[2] + 8192) << "the extension repeats the row's own start (no shift)";

  DthDataSet* tvr3[1] = {};
  ASSERT_EQ(Dcd_CreateDthDataMgr(tvr3, reader, 1, kPrintDataTvr3, controller, &f.halftone, &f.job, colours,
                                 f.memory.manager),
            0);
  EXPECT_EQ(tvr3[0]->dthData[0]->width, 64);
  EXPECT_EQ(tvr3[0]->dthData[0]->thresholds[0], thresholds[0]) << "printer-side data has no addition";
  f.job.DitherOrderType = 1;
  EXPECT_EQ(Dcd_CreateDthDataMgr(tvr3, reader, 1, kPrintDataTvr2, controller, &f.halftone, &f.job, colours,
                                 f.memory.manager),
            910002)
      << "the host binarizer reads row order only";
  ASSERT_EQ(Dcd_CreateDthDataMgr(tvr3, reader, 1, kPrintDataTvr3, controller, &f.halftone, &f.job, colours,
                                 f.memory.manager),
            0);
  EXPECT_EQ(tvr3[0]->dthData[0]->thresholds[1], thresholds[64]) << "pairs of rows side by side";
  EXPECT_EQ(Dcd_CreateDthDataMgr(nullptr, reader, 1, kPrintDataTvr3, controller, &f.halftone, &f.job, colours,
                                 f.memory.manager),
            910000);
  Rsc_DeleteResReadController(reader);
}

TEST(DitherDataBuilder, NarrowOrEmptyMatricesAreRefused) {
  for (const auto& [w, h, made] : {std::tuple{3, 8, false}, {4, 0, false}, {4, 1, true}, {10, 3, true}}) {
    auto blocks = engine_test::Blocks();
    std::vector<uint16_t> t(size_t(w) * size_t(std::max(h, 1)), 100);
    blocks[engine_test::gen::kDither16] = halftone_test::compress(
        engine_test::gen::encode_plain_dither({uint16_t(w), uint16_t(h), false, 0, 1, t}));
    halftone_test::FakeHost host(blocks);
    _QRT_CALLBACK_FUNC callbacks = host.callbacks();
    ControllerFixture f;
    HtController* controller = f.Make();
    ClrMgr* colours = Cgr_CreateClrMgr(1, 2, 0, f.memory.manager);
    ResReadController* reader = Rsc_CreateResReadController(&callbacks, f.memory.manager);
    const PrintModeKeys keys{{1, 3, 1, 0, 0, 720, 720, 2}};
    ASSERT_EQ(Rsc_FindPrintMode(reader, &keys), 0);
    if (Rsc_ReadAllResource(reader, &keys, colours) == 0) {
      DthDataSet* sets[1] = {};
      const int32_t r = Dcd_CreateDthDataMgr(sets, reader, 1, kPrintDataTvr2, controller, &f.halftone, &f.job,
                                             colours, f.memory.manager);
      EXPECT_EQ(r == 0, made) << w << "x" << h;
    } else {
      EXPECT_FALSE(made) << "the reader refused " << w << "x" << h;
    }
    Rsc_DeleteResReadController(reader);
  }
}

TEST(DataController, MdfAndDutyFactorEntries) {
  std::array<uint32_t, 32> mdf{};
  mdf.fill(1024);
  EXPECT_EQ(Dcm_CheckMDFParam(mdf.data(), 8), 0);
  mdf[4] = 4097;
  EXPECT_EQ(Dcm_CheckMDFParam(mdf.data(), 8), 1);
  EXPECT_EQ(Dcm_CheckMDFParam(mdf.data(), 4), 0);
  EXPECT_EQ(Dcm_CheckMDFParam(mdf.data(), 33), 1);
  EXPECT_EQ(Dcm_CheckMDFParam(nullptr, 33), 0);

  std::array<uint32_t, 32> duty{};
  duty.fill(0xFFFFFFFFu);
  for (int i = 0; i < 4; ++i) duty[size_t(i)] = CPR_DFMODE_ID[i];
  for (const auto& [value, check, read] : {std::tuple{128u, 0, 128}, {8192u, 0, 8192}, {127u, 2, -1}, {8193u, 2, -1}}) {
    duty[4] = value;
    EXPECT_EQ(Dcm_CheckDutyFactorParam(duty.data()), check) << value;
    EXPECT_EQ(Dcm_GetDutyFactorValue(duty.data()), read) << value;
  }
  duty[4] = 500;
  duty[17] = 0;
  EXPECT_EQ(Dcm_CheckDutyFactorParam(duty.data()), 1);
  EXPECT_EQ(Dcm_GetDutyFactorValue(duty.data()), 1024);
  duty[17] = 0xFFFFFFFFu;

  std::vector<uint32_t> table(64, 1024);
  std::array<uint32_t, 32> entry{};
  entry.fill(700);
  EXPECT_EQ(Dcm_SetMDFValue(table.data(), 0, 2, entry.data()), 0);
  EXPECT_EQ(table[0], 700u);
  std::copy(duty.begin(), duty.end(), table.begin());
  EXPECT_EQ(Dcm_SetMDFValue(table.data(), 0, 2, entry.data()), 50010) << "a duty-factor entry stays";
  EXPECT_EQ(table[4], 500u);
  EXPECT_EQ(Dcm_SetMDFValue(table.data(), 0, 2, nullptr), 50010);

  Memory memory;
  ClrMgr* colours = Cgr_CreateClrMgr(1, 2, 0, memory.manager);
  int32_t mode = 0;
  std::vector<uint32_t> lists(64, 1024);
  EXPECT_EQ(Dcls_MdfDfCheck(&mode, lists.data(), 2, colours), 0);
  EXPECT_EQ(mode, 1);
  std::vector<uint32_t> factors(64, 0xFFFFFFFFu);
  std::copy(duty.begin(), duty.end(), factors.begin());
  EXPECT_EQ(Dcls_MdfDfCheck(&mode, factors.data(), 2, colours), 0);
  EXPECT_EQ(mode, 2);
  std::vector<uint32_t> mixed = lists;
  std::copy(duty.begin(), duty.end(), mixed.begin());
  QRT_CPR_SetErrorInfo(0);
  EXPECT_EQ(Dcls_MdfDfCheck(&mode, mixed.data(), 2, colours), 710012);
  EXPECT_EQ(QRT_GetErrorInfo(nullptr), 710012);
  QRT_CPR_SetErrorInfo(0);
}

TEST(DataController, AdditionalLutAndClearFlag) {
  Memory memory;
  ValueSettings settings{};
  std::vector<uint32_t> mdf(32, 0xFFFFFFFFu);
  for (int i = 0; i < 4; ++i) mdf[size_t(i)] = CPR_DFMODE_ID[i];
  mdf[4] = 1024;
  settings.mdfTable = mdf.data();
  AdditionalLut table[2] = {};
  const uint16_t values[5] = {1, 2, 3, 4, 5};
  AdditionalLut record{10, 2, const_cast<uint16_t*>(values)};
  EXPECT_EQ(Dcm_SetCopyAdditionalLUT(table, 0, 2, &settings, &record, kPrintDataTvr2, memory.manager), 50020);
  ASSERT_EQ(Dcm_SetCopyAdditionalLUT(table, -1, 2, &settings, &record, kPrintDataRh, memory.manager), 0);
  EXPECT_EQ(static_cast<const uint16_t*>(table[1].data)[4], 5);
  EXPECT_NE(table[1].data, table[0].data);
  record.elementSize = 3;
  EXPECT_EQ(Dcm_SetCopyAdditionalLUT(table, 0, 2, &settings, &record, kPrintDataRh, memory.manager), 50023);

  halftone_test::FakeHost host(engine_test::Blocks());
  _QRT_CALLBACK_FUNC callbacks = host.callbacks();
  int32_t flags[2] = {};
  const int32_t on = 1;
  const int32_t off = 0;
  EXPECT_EQ(Dcm_SetClearFlag(flags, 0, 2, &on, 1, &callbacks), 50031);
  EXPECT_EQ(Dcm_SetClearFlag(flags, 0, 2, &off, 1, &callbacks), 0);
  EXPECT_EQ(Dcm_SetClearFlag(flags, -1, 2, &on, 7, &callbacks), 0);
  EXPECT_EQ(flags[1], 1);
  EXPECT_EQ(Dcm_SetClearFlag(flags, 0, 2, nullptr, 7, &callbacks), 50030);
}

TEST(DataController, ByteWritersMeasureAndWrite) {
  uint8_t buffer[16] = {};
  WriteCursor cursor{buffer};
  int32_t total = Dcm_WriteLe4Byte(&cursor, 0x12345678) + Dcm_WriteLe2Byte(&cursor, 0xABCD) +
                  Dcm_Write1Byte(&cursor, 0x1FF) + Dcm_Write0(&cursor, 3);
  EXPECT_EQ(total, 10);
  EXPECT_EQ(cursor.at, buffer + 10);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 7), (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB, 0xFF}));
  WriteCursor measuring{nullptr};
  total = Dcm_WriteLe4Byte(&measuring, 1) + Dcm_WriteLe2Byte(&measuring, 1) + Dcm_Write1Byte(&measuring, 1) +
          Dcm_Write0(&measuring, 3);
  EXPECT_EQ(total, 10);
  EXPECT_EQ(measuring.at, nullptr);
  for (const auto& [size, pad4] : {std::pair{0, 0}, {1, 3}, {2, 2}, {3, 1}}) EXPECT_EQ(Dcm_GetBurySizeAlign4(size), pad4);
  EXPECT_EQ(Dcm_GetBurySizeAlign2(10), 0);
  EXPECT_EQ(Dcm_GetBurySizeAlign2(11), 1);
}

TEST(TextEnhancement, ConditionAndEdgePass) {
  Memory memory;
  ClrMgr* four = Cgr_CreateClrMgr(1, 2, 0, memory.manager);
  ClrMgr* three = Cgr_CreateClrMgr(2, 2, 0, memory.manager);
  ClrMgr* five = Cgr_CreateClrMgr(24, 2, 0, memory.manager);
  _QRT_CPR_HALFTONE_INFO h{1, 0, 0, 0, 3, 720, 720, 2, 0, 1, 1};
  int32_t stored = 0;
  const int32_t on = 3;
  EXPECT_EQ(Txe_SetTextEnhance(&stored, &on, &h, four), 0);
  h.h_expansion = 0x20001;
  EXPECT_EQ(Txe_SetTextEnhance(&stored, &on, &h, four), 1);
  EXPECT_EQ(stored, 3);
  EXPECT_EQ(Txe_SetTextEnhance(&stored, &on, &h, three), 0);
  EXPECT_EQ(Txe_SetTextEnhance(&stored, &on, &h, five), 1);
  h.bit_per_color = 1;
  EXPECT_EQ(Txe_SetTextEnhance(&stored, &on, &h, four), 0);
  const int32_t two = 2;
  EXPECT_EQ(Txe_SetTextEnhance(&stored, &two, &h, four), 0);

  // Columns 10 and 11 of line 0 are black and white: output pixel 5.
  std::vector<uint8_t> r(16, 128), g(16, 128), b(16, 128);
  r[10] = g[10] = b[10] = 0;
  r[11] = g[11] = b[11] = 255;
  r[12] = 1, g[12] = 0, b[12] = 0;  // no edge: not pure black
  r[13] = g[13] = b[13] = 255;
  const uint8_t* input[3] = {r.data(), g.data(), b.data()};
  std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(4, 0xFF));
  uint8_t* output[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
  ASSERT_EQ(Txe_TextEnhanceColor(3, 1, input, output, 16, 0, 1, 4, 3), 0);
  for (int32_t j = 0; j < 4; ++j) {
    const int32_t code = (planes[size_t(j)][1] >> 4) & 3;  // pixel 5
    EXPECT_EQ(code, j == 3 ? 2 : 0) << j;
    EXPECT_EQ((planes[size_t(j)][1] >> 2) & 3, 3) << "pixel 6 (columns 12, 13) is no edge";
  }
  EXPECT_EQ(Txe_TextEnhanceColor(1, 1, input, output, 16, 0, 1, 4, 3), 1) << "an edge with a value other than 3";
  // Odd width: the last pair's second pixel is past the band and forms no
  // edge.
  EXPECT_EQ(Txe_TextEnhanceColor(1, 1, input, output, 11, 0, 1, 4, 3), 0);
}
