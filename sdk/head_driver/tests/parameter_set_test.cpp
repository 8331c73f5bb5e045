// The internal parameter set: initialisation from the generated print-mode
// index, public ids, the ids with rules of their own, print-mode loading,
// MDF ratios, conversion tables and the calibration check.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/common/lut_cache.h"
#include "sdk/common/os_memory.h"
#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/head_driver/parameters/param_ids.h"
#include "sdk/head_driver/tests/param_table_support.h"

namespace {

using param_test::array_rule;
using param_test::Loaded;
using param_test::Rule;
using param_test::scalar_rule;
using param_test::Table;

TEST(ParameterSet, InitialisesFromTheGeneratedIndex) {
  Loaded p;
  ASSERT_EQ(p.init, 0) << p.set.GetErrorText();
  EXPECT_EQ(p.Int(PARAM_FIXED_2366), 2366);
  EXPECT_EQ(p.Int(PARAM_PRINT_MODE), 402200);
  // 402203 lists spool type 0 among its own; the others name none.
  EXPECT_EQ(p.Int(PARAM_PRINT_MODE_NUM), 4);
  // The print mode's own items reached the table.
  EXPECT_EQ(p.Int(PARAM_PRT_RES_X), 720);
  EXPECT_EQ(p.Int(PARAM_PRT_RES_Y), 1440);
  EXPECT_EQ(p.Int(1645), 2);
  EXPECT_EQ(p.Ints(PARAM_INKSET_ALL), (std::vector<int32_t>{200, 201, 202, 203, 218}));
  EXPECT_EQ(p.Int(PARAM_SPOOL_TYPE), 0);
  // The 51-series index loads into the shorter table.
  Loaded za51({{308, 0}}, "TVHD_PM51.tdf", TvhdSeries::ZA51);
  ASSERT_EQ(za51.init, 0) << za51.set.GetErrorText();
  EXPECT_EQ(za51.Int(PARAM_PRINT_MODE), 300100);
}

TEST(ParameterSet, ModulePathsAndIniValuesBecomeParameters) {
  Loaded p({{289, 4}, {308, 0}});
  ST_MODULE_PATH cr{};
  cr.id = PARAM_CR_PATH;
  Str_Strcpy(cr.path, sizeof(cr.path), "/x/TVHD_CM54.bin");
  p.paths = {cr};
  const std::vector<ST_INI_VALUE> values = {{289, 4}, {308, 0}};
  ASSERT_EQ(p.set.InitializeInternalParameter(&p.paths, &values), 0) << p.set.GetErrorText();
  void* text = nullptr;
  ASSERT_EQ(p.set.GetValue(PARAM_CR_PATH, &text, 0), 0);
  EXPECT_STREQ(static_cast<const char*>(text), "/x/TVHD_CM54.bin");
  EXPECT_EQ(p.Int(289), 4);
  // A value the parameter refuses ends the initialisation with its message.
  const std::vector<ST_INI_VALUE> bad = {{289, 99}};
  EXPECT_EQ(p.set.InitializeInternalParameter(&p.paths, &bad), 0x03000000);
  EXPECT_STREQ(p.set.GetErrorText(), "Initialize Parameter Error! : SetValue(id=121h, value=99) failed. id \n");
}

TEST(ParameterSet, ReinitialisationNeedsCountOne) {
  Loaded p;
  ASSERT_EQ(p.init, 0);
  const int32_t zero = 0;
  EXPECT_EQ(p.set.SetValue(PARAM_REINITIALIZE, &zero, 1, 0), 0);
  const int32_t two[2] = {1, 1};
  EXPECT_EQ(p.set.SetValue(PARAM_REINITIALIZE, two, 2, 0), 0x03000000);
  // A real re-run: values changed since go back to the resource's.
  const int32_t mode = 1;
  ASSERT_EQ(p.set.SetValue(PARAM_PAGE_MODE, &mode, 1, 0), 0);
  const int32_t one = 1;
  ASSERT_EQ(p.set.SetValue(PARAM_REINITIALIZE, &one, 1, 0), 0) << p.set.GetErrorText();
  EXPECT_EQ(p.Int(PARAM_PAGE_MODE), 0);
}

TEST(ParameterSet, PublicInkSetsLeaveOutEmptyPlaces) {
  Loaded p;
  // The rule allows only ink codes, so the gaps go in below the checks.
  const int32_t with_gaps[4] = {200, -1, 203, -1};
  ASSERT_EQ(p.table.SetPointer(PARAM_INKSET_ALL, std::memcpy(Mem_Alloc(16), with_gaps, 16), 4), 0);
  int32_t out[4] = {};
  int32_t n = 4;
  ASSERT_EQ(p.set.GetValueWriteBack(PARAM_INKSET_ALL, out, &n, 1), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(out[0], 200);
  EXPECT_EQ(out[1], 203);
  n = 1;
  EXPECT_EQ(p.set.GetValueWriteBack(PARAM_INKSET_ALL, out, &n, 1), 0x02000000);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(p.set.GetValueNum(PARAM_INKSET_ALL, &n, 1), 0);
  EXPECT_EQ(n, 2);
}

TEST(ParameterSet, JobInformationIsCutToItsLongestCount) {
  Loaded p;
  const std::string long_text(300, 'a');
  ASSERT_EQ(p.set.SetValue(1281, long_text.c_str(), 301, 1), 0);
  void* stored = nullptr;
  int32_t n = 0;
  ASSERT_EQ(p.set.GetValue(1281, &stored, 0), 0);
  ASSERT_EQ(p.set.GetValueNum(1281, &n, 0), 0);
  EXPECT_EQ(n, 256);
  EXPECT_EQ(std::strlen(static_cast<const char*>(stored)), 255u);
  // The comment also records its length.
  const char comment[12] = "hello world";
  ASSERT_EQ(p.set.SetValue(PARAM_JOB_COMMENT, comment, 12, 1), 0);
  EXPECT_EQ(p.Int(PARAM_COMMENT_LENGTH), 11);
}

TEST(ParameterSet, ByteStringLosesItsLeadingStep) {
  Table t;
  ASSERT_EQ(t.Define(array_rule(PARAM_BYTE_STEP_STRING, -3)), 0);
  const uint8_t given[6] = {0x20, 0x05, 0x20, 0x03, 0x01, 0x7F};
  ASSERT_EQ(t.set.SetValue(PARAM_BYTE_STEP_STRING, given, 6, 0), 0);
  uint8_t out[8] = {};
  int32_t n = 8;
  ASSERT_EQ(t.set.GetValueWriteBack(PARAM_BYTE_STEP_STRING, out, &n, 0), 0);
  EXPECT_EQ(std::vector<uint8_t>(out, out + n), (std::vector<uint8_t>{0x20, 0x03, 0x01, 0x7F}));
  // Any other pattern is stored as given.
  const uint8_t plain[6] = {0x20, 0x04, 0x20, 0x03, 0x01, 0x7F};
  ASSERT_EQ(t.set.SetValue(PARAM_BYTE_STEP_STRING, plain, 6, 0), 0);
  n = 8;
  ASSERT_EQ(t.set.GetValueWriteBack(PARAM_BYTE_STEP_STRING, out, &n, 0), 0);
  EXPECT_EQ(n, 6);
}

TEST(ParameterSet, PublicIdConversion) {
  int32_t pub = 0;
  struct Case {
    int32_t id, public_id;
  } cases[] = {{1027, 403}, {796, 322}, {1570, 622}, {258, 102}, {512, 200}, {1571, -1}, {260, -1}};
  for (const Case& c : cases) {
    ASSERT_EQ(CPRTInfoSet::ConvertOldParamID(c.id, &pub), 0);
    EXPECT_EQ(pub, c.public_id) << c.id;
  }
  EXPECT_EQ(CPRTInfoSet::ConvertOldParamID(1027, nullptr), 0x0A000000);

  Loaded p;
  int32_t id = 0;
  ASSERT_EQ(p.set.ConvertParamID(315, &id), 0);
  EXPECT_EQ(id, PARAM_INKSET_ALL);
  ASSERT_EQ(p.set.ConvertParamID(102, &id), 0);
  EXPECT_EQ(id, PARAM_PRINT_MODE);
  // 528 is not recorded: it falls back to the ink set.
  ASSERT_EQ(p.set.ConvertParamID(528, &id), 0);
  EXPECT_EQ(id, PARAM_INKSET_ALL);
  EXPECT_EQ(p.set.ConvertParamID(99999, &id), 0x03000000);
  // The last pair recorded is searched as well.
  ASSERT_EQ(p.set.ConvertParamID(622, &id), 0);
  ASSERT_EQ(p.set.ConvertParamIDToPublic(PARAM_INKSET_ALL, &pub), 0);
  EXPECT_EQ(pub, 315);
  EXPECT_EQ(p.set.ConvertParamIDToPublic(PARAM_PAPER_SIZE_ID, &pub), 0x03000000);
}

TEST(ParameterSet, AvailablePrintModesFollowTheSpoolType) {
  // Spool type 3: a print mode listing 2 and 5 is out, one naming none is in.
  Loaded p({{308, 3}});
  ASSERT_EQ(p.init, 0) << p.set.GetErrorText();
  int32_t list[8] = {};
  int32_t n = 8;
  ASSERT_EQ(p.set.GetAvalablePrintMode(list, &n), 0);
  EXPECT_EQ(std::vector<int32_t>(list, list + n), (std::vector<int32_t>{402200, 402400, 500000}));
  n = 1;
  EXPECT_EQ(p.set.GetAvalablePrintMode(list, &n), 0x02000000);
  EXPECT_EQ(n, 3);
  n = -1;
  EXPECT_EQ(p.set.GetAvalablePrintMode(list, &n), 0x03000000);
  EXPECT_EQ(p.set.GetAvalablePrintMode(list, nullptr), 0x04000000);
  Loaded five({{308, 5}});
  n = 8;
  ASSERT_EQ(five.set.GetAvalablePrintMode(list, &n), 0);
  EXPECT_EQ(std::vector<int32_t>(list, list + n), (std::vector<int32_t>{402200, 402203, 402400, 500000}));
}

TEST(ParameterSet, PrintModeLoadIsUndoneWhenItFails) {
  Loaded p;
  ASSERT_EQ(p.init, 0);
  const int32_t colour_only = 402400;
  ASSERT_EQ(p.set.SetValue(PARAM_PRINT_MODE, &colour_only, 1, 1), 0) << p.set.GetErrorText();
  EXPECT_EQ(p.Int(PARAM_PRINT_MODE), 402400);
  EXPECT_EQ(p.Int(PARAM_PRT_RES_X), 1440);
  EXPECT_EQ(p.Ints(PARAM_INKSET_ALL), (std::vector<int32_t>{200, 201, 202, 203}));
  EXPECT_EQ(p.Int(PARAM_HT_BITS), 1);
  // A print mode the index does not hold: the load fails and 402400 stays.
  const int32_t broken = 123456;
  EXPECT_EQ(p.set.SetValue(PARAM_PRINT_MODE, &broken, 1, 1), 0x03603200);
  EXPECT_STREQ(p.set.GetErrorText(), "PMI Error! : EnumPmInfoValue() failed.\n");
  EXPECT_EQ(p.Int(PARAM_PRINT_MODE), 402400);
  EXPECT_EQ(p.Int(PARAM_PRT_RES_X), 1440);
  const int32_t negative = -3;
  EXPECT_EQ(p.set.SetValue(PARAM_PRINT_MODE, &negative, 1, 1), 0x03000000);
  EXPECT_EQ(p.set.SetValue(PARAM_PRINT_MODE, nullptr, 0, 1), 0x04000000);
}

TEST(ParameterSet, IntentCheckAgainstTheCurrentPrintMode) {
  Loaded p;
  EXPECT_EQ(p.set.CheckIntentValue(3), 0);
  EXPECT_EQ(p.set.CheckIntentValue(7), 0x03000000);
  const int32_t mode = 402400;
  ASSERT_EQ(p.set.SetValue(PARAM_PRINT_MODE, &mode, 1, 0), 0);
  EXPECT_EQ(p.set.CheckIntentValue(0), 0x03000000);
  EXPECT_EQ(p.set.CheckIntentValue(1), 0);
}

TEST(ParameterSet, AddedMediaIndexFromAFolder) {
  Loaded p;
  const std::string folder = (sdk_test::bin_dir() / "tvmc54").string() + "/";
  ASSERT_EQ(p.set.SetValue(PARAM_ADDED_MEDIA_FOLDER, folder.c_str(), static_cast<int32_t>(folder.size() + 1), 0), 0);
  EXPECT_EQ(p.Int(PARAM_PRINT_MODE_NUM), 6);
  const int32_t added = 100000001;
  ASSERT_EQ(p.set.SetValue(PARAM_PRINT_MODE, &added, 1, 0), 0) << p.set.GetErrorText();
  EXPECT_EQ(p.Int(769), 9001);
  EXPECT_EQ(p.set.SetValue(PARAM_ADDED_MEDIA_FOLDER, "nofolder", 9, 0), 0x06000000);
  EXPECT_EQ(p.set.SetValue(PARAM_ADDED_MEDIA_FOLDER, "abc", 3, 0), 0x03000000);  // no terminator
  ASSERT_EQ(p.set.SetValue(PARAM_ADDED_MEDIA_FOLDER, nullptr, 0, 0), 0);
  EXPECT_EQ(p.Int(PARAM_PRINT_MODE_NUM), 4);
}

TEST(ParameterSet, MdfConversions) {
  EXPECT_EQ(CPRTInfoSet::ConvertMdfRaw2Ratio(1024), 100);
  EXPECT_EQ(CPRTInfoSet::ConvertMdfRaw2Ratio(512), 50);
  EXPECT_EQ(CPRTInfoSet::ConvertMdfRaw2Ratio(10), 1);
  EXPECT_EQ(CPRTInfoSet::ConvertMdfRatio2Raw(100), 1024);
  EXPECT_EQ(CPRTInfoSet::ConvertMdfRatio2Raw(33), 338);
  EXPECT_DOUBLE_EQ(CPRTInfoSet::ConvertMdfRatio2Real(33), 337.92);
}

TEST(ParameterSet, MdfRatiosKeepTheirTwinsInStep) {
  Loaded p;
  const int32_t ratios[5] = {100, 50, 100, 100, 80};
  ASSERT_EQ(p.set.SetValue(PARAM_MDF_RATIOS, ratios, 5, 0), 0);
  EXPECT_EQ(p.Ints(PARAM_MDF_VALUES), (std::vector<int32_t>{1024, 512, 1024, 1024, 819}));
  double real[5] = {};
  int32_t n = 5;
  ASSERT_EQ(p.set.GetValueWriteBack(PARAM_MDF_VALUES_REAL, real, &n, 0), 0);
  EXPECT_DOUBLE_EQ(real[0], 1024.0);
  EXPECT_DOUBLE_EQ(real[1], 512.0);
  // Colour inks 200..203: (100 + 50 + 100 + 100) / 4 = 87.5 → 88; white 80.
  EXPECT_EQ(p.Int(PARAM_MDF_COLOR_RATIO), 88);
  EXPECT_EQ(p.Int(PARAM_MDF_WHITE_RATIO), 80);
  EXPECT_EQ(p.Int(PARAM_MDF_219_RATIO), 100);
  // Setting the white ratio alone changes only the white ink's entries.
  const int32_t white = 40;
  ASSERT_EQ(p.set.SetValue(PARAM_MDF_WHITE_RATIO, &white, 1, 0), 0);
  EXPECT_EQ(p.Ints(PARAM_MDF_RATIOS), (std::vector<int32_t>{100, 50, 100, 100, 40}));
  EXPECT_EQ(p.Ints(PARAM_MDF_VALUES)[4], 410);
  EXPECT_EQ(p.set.SetValue(PARAM_MDF_COLOR_RATIO, nullptr, 0, 0), 0x04000000);
}

TEST(ParameterSet, ConversionConditions) {
  Table t;
  ASSERT_EQ(t.Define(array_rule(287)), 0);
  ASSERT_EQ(t.Define(scalar_rule(300, 0)), 0);
  struct Case {
    std::vector<int32_t> current;
    std::vector<int32_t> condition;
    int32_t matched;
  } cases[] = {
      {{5, 6}, {-1, 9}, 1},  {{2, -1}, {2, -3}, 1}, {{2, 4}, {2, -3}, 0},   {{7}, {-2}, 1},
      {{-2}, {-2}, 1},       {{-5}, {-2}, 0},       {{3, 3}, {3, 3}, 1},    {{3, 4}, {3, 3}, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(t.set.SetValue(287, c.current.data(), static_cast<int32_t>(c.current.size()), 0), 0);
    CONVERTTABLE_INFO table;
    table.conditions.push_back({287, c.condition});
    int32_t matched = -1;
    ASSERT_EQ(t.set.CheckConvertCondition(table, &matched), 0);
    EXPECT_EQ(matched, c.matched) << ::testing::PrintToString(c.current);
  }
  // A table without conditions matches.
  CONVERTTABLE_INFO empty;
  int32_t matched = 0;
  ASSERT_EQ(t.set.CheckConvertCondition(empty, &matched), 0);
  EXPECT_EQ(matched, 1);
}

TEST(ParameterSet, PaperSizeFromThe360thTable) {
  Loaded p;
  CONVERTTABLE_INFO table;
  table.conditions.push_back({PARAM_PAPER_SIZE_ID, {-1}});
  table.results.push_back({PARAM_PAPER_SIZE_X, {180}});
  table.results.push_back({PARAM_PAPER_SIZE_Y, {720}});
  const int32_t unit = 720;
  ASSERT_EQ(p.table.SetValue(PARAM_UNITS_PER_INCH_X, &unit, 1, 0), 0);
  const int32_t zero = 0;
  const int32_t ninety = 90;
  ASSERT_EQ(p.set.SetValue(PARAM_PAPER_SIZE_X, &zero, 1, 0), 0);
  ASSERT_EQ(p.set.SetValue(PARAM_PAPER_SIZE_Y, &ninety, 1, 0), 0);
  int32_t matched = 0;
  ASSERT_EQ(p.set.ConvertParamIDValue(table, &matched), 0);
  EXPECT_EQ(matched, 1);
  EXPECT_EQ(p.Int(PARAM_PAPER_SIZE_X), 360);
  EXPECT_EQ(p.Int(PARAM_PAPER_SIZE_Y), 90);
}

TEST(ParameterSet, ResourceConversionTablesRunPerGroup) {
  Loaded p({{308, 2}});
  ASSERT_EQ(p.init, 0);
  ASSERT_EQ(p.set.SetInternalParameters(), 0);
  // Spool type 2 turns on dot counting only; results go in as the table
  // gives them, so the twin of 1299 keeps its own value.
  EXPECT_EQ(p.Int(PARAM_OUTPUT_MODE), 2);
  EXPECT_EQ(p.Int(PARAM_INKAMOUNT_CALC_MODE), 1);
}

TEST(ParameterSet, MicroweaveParameterSetsMustMatchTheHeadSplit) {
  Loaded p;
  // Off: nothing is looked up.
  EXPECT_EQ(p.set.SetMWParameters(2), 0);
  const int32_t on = 1;
  ASSERT_EQ(p.table.SetValue(PARAM_MICROWEAVE_SWITCH, &on, 1, 0), 0);
  EXPECT_EQ(p.set.SetMWParameters(2), 0x03000000);
  // A head split that matches needs the halftone resource, which is not set.
  EXPECT_EQ(p.set.SetMWParameters(1), 0x7F000000);
}

TEST(ParameterSet, FilesReadIntoParameters) {
  Loaded p;
  sdk_test::TempDir dir;
  const std::string empty = (dir / "empty.bin").string();
  sdk_test::write_text(empty, "");
  ASSERT_EQ(p.set.SetValue(PARAM_DATA_FILE_A, empty.c_str(), static_cast<int32_t>(empty.size() + 1), 0), 0);
  EXPECT_EQ(p.set.ReadFileToMemory(PARAM_DATA_IN_USE_A, PARAM_DATA_FILE_A), 0x07000000);
  const std::string data = (dir / "data.bin").string();
  sdk_test::write_text(data, "abc");
  ASSERT_EQ(p.set.SetValue(PARAM_DATA_FILE_A, data.c_str(), static_cast<int32_t>(data.size() + 1), 0), 0);
  ASSERT_EQ(p.set.ReadFileToMemory(PARAM_DATA_IN_USE_A, PARAM_DATA_FILE_A), 0);
  int32_t n = 0;
  ASSERT_EQ(p.set.GetValueNum(PARAM_DATA_IN_USE_A, &n, 0), 0);
  EXPECT_EQ(n, 3);
  const std::string missing = (dir / "missing.bin").string();
  ASSERT_EQ(p.set.SetValue(PARAM_DATA_FILE_A, missing.c_str(), static_cast<int32_t>(missing.size() + 1), 0), 0);
  EXPECT_EQ(p.set.ReadFileToMemory(PARAM_DATA_IN_USE_A, PARAM_DATA_FILE_A), 0x06000000);
  // Without a path the parameter goes back to its default.
  ASSERT_EQ(p.set.SetValue(PARAM_DATA_FILE_A, nullptr, 0, 0), 0);
  ASSERT_EQ(p.set.ReadFileToMemory(PARAM_DATA_IN_USE_A, PARAM_DATA_FILE_A), 0);
  ASSERT_EQ(p.set.GetValueNum(PARAM_DATA_IN_USE_A, &n, 0), 0);
  EXPECT_EQ(n, 0);
}

TEST(ParameterSet, TwinOfTheInkAmountMode) {
  Loaded p;
  const int32_t two = 2;
  ASSERT_EQ(p.set.SetValue(PARAM_INKAMOUNT_CALC_MODE, &two, 1, 0), 0);
  EXPECT_EQ(p.Int(PARAM_OUTPUT_MODE), 2);
  // 1295 takes 0..2 but 1299 refuses 3 ... and 1295 refuses it first.
  const int32_t three = 3;
  EXPECT_EQ(p.set.SetValue(PARAM_INKAMOUNT_CALC_MODE, &three, 1, 0), 0x03000000);
  EXPECT_EQ(p.Int(PARAM_INKAMOUNT_CALC_MODE), 2);
}

TEST(ParameterSet, EditCacheIsClearedAtInitialisation) {
  Loaded p;
  CLut cache{};
  cache.resource_num = 1;
  cache.resources[0].bytes = static_cast<uint8_t*>(Mem_Alloc(32));
  cache.edit.g0 = static_cast<int32_t*>(Mem_Alloc(16));
  cache.edit.ink_count = 4;
  ASSERT_EQ(p.table.SetValue(PARAM_LUT_EDIT_CACHE, &cache, sizeof(cache), 0), 0);
  ASSERT_EQ(p.set.InitializeInternalParameter(&p.paths, nullptr), 0);
  int32_t n = -1;
  ASSERT_EQ(p.set.GetValueNum(PARAM_LUT_EDIT_CACHE, &n, 0), 0);
  EXPECT_EQ(n, 0);
}

}  // namespace
