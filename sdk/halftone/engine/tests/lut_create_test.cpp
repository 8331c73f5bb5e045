// LUT creation from a print mode's LUT resource: the generator's RGB
// separation LUT (each ink the complement of one input, black their
// minimum) read, checked, adjusted and rebuilt, its values read back from
// the rebuilt grid; and the create parameters of host binarization.

#include <gtest/gtest.h>

#include <algorithm>

#include "sdk/halftone/engine/clr_mgr.h"
#include "sdk/halftone/engine/convert/color_convert.h"
#include "sdk/halftone/engine/data/data_controller.h"
#include "sdk/halftone/engine/ht_controller.h"
#include "sdk/halftone/engine/lut/lut_data.h"
#include "sdk/halftone/engine/tests/engine_test_support.h"
#include "sdk/halftone/engine/tests/engine_unit_support.h"
#include "sdk/halftone/resources/reader/read_controller.h"

namespace {

using engine_unit::Memory;

int32_t Lane8(const uint32_t* row, int32_t ink) {
  static constexpr int32_t kShift[4] = {0, 16, 8, 24};
  return (row[ink / 4] >> kShift[ink % 4]) & 0xFF;
}

struct LutJob {
  Memory memory;
  halftone_test::FakeHost host{engine_test::Blocks()};
  _QRT_CALLBACK_FUNC callbacks = host.callbacks();
  _QRT_CPR_IMAGE_INFO image{3, 1, 1, 0, 64, 0};
  _QRT_CPR_HALFTONE_INFO halftone{1, 3, 1, 0, 3, 720, 720, 2, 0, 1, 1};
  _QRT_CPR_OPTION_INFO option{};
  _QRT_CPR_JOB_SETTING job{};
  ValueSettings settings{};
  int32_t clear[2] = {0, 0};
  ClrMgr* colours = nullptr;
  HtController* controller = nullptr;
  ResReadController* reader = nullptr;
  int32_t sml_gamma[128];
  LutJob() {
    QRT_CPR_GetDefaultValue(&option);
    QRT_CPR_GetDefaultJobSetting(&job);
    settings.clearFlag = clear;
    settings.reductionMethod = -1;
    Cnv_SetQRTColorCvtWPrintParamDefaultValue(&settings.wPrintParam);
    std::fill(sml_gamma, sml_gamma + 128, 100);
    colours = Cgr_CreateClrMgr(1, 2, 0, memory.manager);
    controller = Htc_CreateHtController(&image, &halftone, &option, &settings, &job, colours, memory.manager);
    reader = Rsc_CreateResReadController(&callbacks, memory.manager);
    const PrintModeKeys keys{{1, 3, 1, 0, 0, 720, 720, 2}};
    if (Rsc_FindPrintMode(reader, &keys) != 0 || Rsc_ReadAllResource(reader, &keys, colours) != 0) reader = nullptr;
  }
  ~LutJob() { Rsc_DeleteResReadController(reader); }
  int32_t CreateAll(LutSlot** slots, uint32_t kind = kPrintDataTvr2) {
    return Dcl_CreateLutDataMgr(slots, reader, controller, &halftone, &option, &settings, &job, kind, 1, colours,
                                memory.manager, sml_gamma);
  }
};

}  // namespace

TEST(LutCreation, SeparationLutIsRebuiltOntoTheSixtyFourPointGrid) {
  LutJob j;
  ASSERT_NE(j.reader, nullptr);
  ASSERT_NE(j.controller, nullptr);
  EXPECT_EQ(Htc_GetLutType(j.controller), 3);
  LutSlot* slots[1] = {};
  ASSERT_EQ(j.CreateAll(slots), 0);
  const ColorLutData* lut = Dcl_GetLut3DColor(slots[0]);
  ASSERT_NE(lut, nullptr);
  EXPECT_EQ(Dcl_GetLut4DColor(slots[0]), nullptr);
  EXPECT_EQ(lut->rebuiltGridNum, 64);
  EXPECT_EQ(lut->unitWords, 1);
  EXPECT_EQ(lut->rebuiltGridPos[63], 255);
  EXPECT_EQ(lut->rebuiltGridPos[64], -1);
  EXPECT_EQ(lut->sourceGridNum, 5);
  EXPECT_EQ(lut->preTable[255], 63 << 8);
  int32_t g0 = 0, g255 = 0;
  EXPECT_EQ(Dcl_GetLutDoubleGamma(slots[0], &g0, &g255), 0);
  EXPECT_EQ(g0, 100);
  const int32_t* pos = lut->rebuiltGridPos;
  for (int32_t r = 0; r < 64; r += 9) {
    for (int32_t g = 0; g < 64; g += 7) {
      for (int32_t b = 0; b < 64; b += 5) {
        const uint32_t* row = lut->rebuiltLut + (int64_t(r) * 64 * 64 + g * 64 + b);
        EXPECT_NEAR(Lane8(row, 0), 255 - pos[r], 1);
        EXPECT_NEAR(Lane8(row, 1), 255 - pos[g], 1);
        EXPECT_NEAR(Lane8(row, 2), 255 - pos[b], 1);
        EXPECT_NEAR(Lane8(row, 3), 255 - std::max({pos[r], pos[g], pos[b]}), 1) << "black is the smallest complement";
      }
    }
  }
}

TEST(LutCreation, DutyFactorScalesTheSeparation) {
  LutJob j;
  ASSERT_NE(j.reader, nullptr);
  uint32_t duty[32];
  std::fill(duty, duty + 32, 0xFFFFFFFFu);
  std::copy(CPR_DFMODE_ID, CPR_DFMODE_ID + 4, duty);
  duty[4] = 512;
  std::copy(duty, duty + 32, j.option.multi_duty);
  LutSlot* slots[1] = {};
  ASSERT_EQ(j.CreateAll(slots), 0);
  const ColorLutData* lut = Dcl_GetLut3DColor(slots[0]);
  ASSERT_NE(lut, nullptr);
  EXPECT_NEAR(Lane8(lut->rebuiltLut, 0), 128, 1) << "full cyan at half duty";
}

TEST(LutCreation, CreateParametersAndRefusals) {
  LutJob j;
  ASSERT_NE(j.reader, nullptr);
  const LutResParser* parser = Rsc_GetLutParser(j.reader, 0);
  CreateLutParam param{};
  ASSERT_EQ(P2l_GetCreateLutParam(&param, parser, nullptr, j.controller, &j.halftone, &j.option, &j.settings, 0), 0);
  EXPECT_EQ(param.lutType, 3);
  EXPECT_EQ(param.rebuildGridNum, 64);
  EXPECT_EQ(param.colorControl, 1);
  EXPECT_EQ(P2l_GetCreateLutParam(&param, nullptr, nullptr, j.controller, &j.halftone, &j.option, &j.settings, 0),
            1010001);
  ValueSettings no_flags{};
  EXPECT_EQ(P2l_GetCreateLutParam(&param, parser, nullptr, j.controller, &j.halftone, &j.option, &no_flags, 0), 1010002);

  LutSlot* slots[1] = {};
  EXPECT_EQ(j.CreateAll(slots, kPrintDataTvr3), 710021)
      << "the printer-side forms' LUT steps are not built";
  // A requested 4-D LUT over the 3-D resource.
  param.lutType = 4;
  QRT_CPR_SetErrorInfo(0);
  EXPECT_EQ(Dcl_CreateLutData(parser, 4, &param, &j.halftone, &j.option, &j.job, 0, j.colours, j.memory.manager,
                              j.sml_gamma),
            nullptr);
  EXPECT_EQ(QRT_GetErrorInfo(nullptr), 720005);
  QRT_CPR_SetErrorInfo(0);
  // Colour adjustments out of range fail the LUT.
  j.option.color_adj.brightness = 70;
  param.lutType = 3;
  EXPECT_EQ(Dcl_CreateLutData(parser, 3, &param, &j.halftone, &j.option, &j.job, 0, j.colours, j.memory.manager,
                              j.sml_gamma),
            nullptr);
  EXPECT_EQ(QRT_GetErrorInfo(nullptr), 2040001);
  QRT_CPR_SetErrorInfo(0);

  LutSlot photo{nullptr, kLutTypeMnvl};
  int32_t g0 = 0, g255 = 0;
  EXPECT_EQ(Dcl_GetLutDoubleGamma(&photo, &g0, &g255), 0);
  EXPECT_EQ(g0, 100);
  EXPECT_EQ(P2l_SetPatternDitherUpperValue(&photo, 5, 0), 0);
}
