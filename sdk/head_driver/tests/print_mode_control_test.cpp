// The print-mode control over the generated main and added-media indexes:
// the plug-in's codes, the added media inheriting from the main print modes,
// signature checks.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/head_driver/print_mode/pm_index_tags.h"
#include "sdk/head_driver/print_mode/print_mode_control.h"
#include "sdk/resgen/print_mode_index.h"

namespace {

using namespace dtf::sdk_resgen;

std::string bin(const std::string& name) { return (sdk_test::bin_dir() / name).string(); }

std::vector<uint8_t> encoded(const PrintModeIndexSpec& spec) {
  return encode_tdff_document(build_print_mode_index(spec), 0);
}

std::vector<int32_t> values(CPrintModeControl& control, int32_t print_mode, int32_t item) {
  int32_t count = 0;
  const int32_t sizing = control.GetPmInfoValue(print_mode, item, nullptr, 0, &count);
  if (sizing != 0x02603100) {
    EXPECT_EQ(sizing, 0) << print_mode << "/" << item << std::hex << " " << sizing;
    return {};
  }
  std::vector<int32_t> out(static_cast<size_t>(count));
  EXPECT_EQ(control.GetPmInfoValue(print_mode, item, out.data(), count, &count), 0);
  return out;
}

class Control54 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(control_.LoadPmIndex(bin("TVHD_PM54.tdf").c_str(), bin("tvmc54/tvmc_pmi.tdf").c_str()), 0);
  }
  CPrintModeControl control_;
};

TEST_F(Control54, EnumeratesMainThenAddedPrintModes) {
  EXPECT_EQ(control_.GetPrintIndexNum(), 6);
  int32_t ids[6] = {};
  int32_t count = 0;
  EXPECT_EQ(control_.EnumPmIndex(ids, 4, &count), 0x02603100);
  EXPECT_EQ(count, 6);
  ASSERT_EQ(control_.EnumPmIndex(ids, 6, &count), 0);
  EXPECT_EQ(std::vector<int32_t>(ids, ids + 6),
            (std::vector<int32_t>{402200, 402203, 402400, 500000, 100000001, 100000002}));
  EXPECT_EQ(control_.EnumPmIndex(ids, 6, nullptr), 0x04000000);
  EXPECT_EQ(control_.EnumPmIndex(ids, -1, &count), 0x03000000);
}

struct ServedRow {
  int32_t print_mode;
  int32_t item;
  std::vector<int32_t> values;
};

// An added-media print mode answers what it defines itself and inherits
// everything else from the main print mode it extends.
TEST_F(Control54, TableOfServedValues) {
  const std::vector<ServedRow> rows = {
      {402200, 769, {4022}},
      {402200, 770, {720}},
      {402400, 786, {200, 201, 202, 203}},
      {100000001, 769, {9001}},                          // its own item
      {100000001, 770, {720}},                           // from 402200
      {100000001, 786, {200, 201, 202, 203, 218, 219}},  // its own MC entry
      {100000001, 1570, {0, 1, 2, 3}},                   // HT item of 402200
      {100000002, 771, {720}},                           // everything from 500000
  };
  for (const ServedRow& r : rows) EXPECT_EQ(values(control_, r.print_mode, r.item), r.values) << r.print_mode;
  int32_t intents[8] = {};
  int32_t count = 0;
  ASSERT_EQ(control_.GetSupportIntent(100000002, intents, 8, &count), 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(control_.GetPmInfoValue(402200, 4242, nullptr, 0, &count), 0x03603200);
  EXPECT_EQ(control_.GetPmInfoValue(100000009, 769, nullptr, 0, &count), 0x03603200);
  EXPECT_EQ(control_.GetPmInfoValue(402200, 769, nullptr, 0, nullptr), 0x04000000);
  EXPECT_EQ(control_.GetPmInfoValue(402200, 769, nullptr, -1, &count), 0x03000000);
}

TEST_F(Control54, PublicValuesOnlyForPublicItems) {
  int32_t ids[8] = {};
  int32_t count = 0;
  ASSERT_EQ(control_.EnumPublicPmInfoID(ids, 8, &count), 0);
  EXPECT_EQ(count, 5);
  int32_t x = 0;
  ASSERT_EQ(control_.GetPublicPmInfoValue(402200, 770, &x, 1, &count), 0);
  EXPECT_EQ(x, 720);
  EXPECT_EQ(control_.GetPublicPmInfoValue(402200, 1566, &x, 1, &count), 0x03603200);
}

TEST_F(Control54, AllValuesOfAPrintModeInOneBlock) {
  int32_t count = 0;
  int32_t size = 0;
  EXPECT_EQ(control_.EnumPmInfoValue(402200, nullptr, &count, &size), 0x02603100);
  EXPECT_EQ(count, 9);
  EXPECT_EQ(size, static_cast<int32_t>(9 * sizeof(PRINTMODE_INFO) + 4 * 12));
  std::vector<uint8_t> block(static_cast<size_t>(size));
  auto* records = reinterpret_cast<PRINTMODE_INFO*>(block.data());
  ASSERT_EQ(control_.EnumPmInfoValue(402200, records, &count, &size), 0);
  EXPECT_EQ(records[0].info_id, 769u);
  EXPECT_EQ(records[0].values[0], 4022);
  EXPECT_EQ(records[8].info_id, 1570u);
  ASSERT_EQ(records[8].value_num, 4);
  EXPECT_EQ(records[8].values[3], 3);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(records[8].values + 4), block.data() + block.size());
  EXPECT_EQ(control_.EnumPmInfoValue(402200, records, nullptr, &size), 0x0A000000);
}

TEST_F(Control54, RulesComeFromTheMainIndex) {
  std::vector<std::vector<CONVERTTABLE_INFO>> tables;
  ASSERT_EQ(control_.EnumConvInfo(&tables), 0);
  EXPECT_EQ(tables.size(), 2u);
  uint32_t count = 0;
  uint32_t size = 0;
  EXPECT_EQ(control_.EnumParamIDInfo(nullptr, &count, &size), 0x02603100);
  EXPECT_EQ(count, synthetic_print_mode_index(Series::ru54).params.size());
  // The added print mode has no custom rules of its own: those of 402200.
  EXPECT_EQ(control_.EnumCustomParamIDInfo(100000001, nullptr, &count, &size), 0x02603100);
  EXPECT_EQ(count, 2u);
}

TEST(PrintModeControl, SignatureChecks) {
  const std::string pm = bin("TVHD_PM54.tdf");
  const std::string added = bin("tvmc54/tvmc_pmi.tdf");
  EXPECT_EQ(CPrintModeControl::CheckFormat(pm.c_str(), PMI_KIND_PRINT_MODE_INDEX), 0);
  EXPECT_EQ(CPrintModeControl::CheckFormat(pm.c_str(), PMI_KIND_ADDED_MEDIA_INDEX), 0x07000000);
  EXPECT_EQ(CPrintModeControl::CheckFormat(added.c_str(), PMI_KIND_ADDED_MEDIA_INDEX), 0);
  EXPECT_EQ(CPrintModeControl::CheckFormat(pm.c_str(), 7), 0);  // not checked
  EXPECT_EQ(CPrintModeControl::CheckFormat(bin("TVHD_CM54.bin").c_str(), 0), 0x07000000);
  EXPECT_EQ(CPrintModeControl::CheckFormat("/no/such/index.tdf", 0), 0x06000000);
  for (const char* signature : {"JAR", "TKSP", "MWR"}) {
    PrintModeIndexSpec spec;
    spec.signature = signature;
    const std::vector<uint8_t> bytes = encoded(spec);
    const int32_t kind = std::string(signature) == "JAR" ? 2 : std::string(signature) == "TKSP" ? 3 : 4;
    EXPECT_EQ(CPrintModeControl::CheckFormat(bytes.data(), static_cast<uint32_t>(bytes.size()), kind), 0);
    EXPECT_EQ(CPrintModeControl::CheckFormat(bytes.data(), static_cast<uint32_t>(bytes.size()), 0), 0x07000000);
  }
}

TEST(PrintModeControl, WrongSignatureLeavesTheMainIndexEmpty) {
  PrintModeIndexSpec spec = synthetic_print_mode_index(Series::ru54);
  spec.signature = "JAR";
  const std::vector<uint8_t> bytes = encoded(spec);
  CPrintModeControl control;
  EXPECT_EQ(control.LoadPmIndex(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, 0), 0x07300000);
  EXPECT_EQ(control.GetPrintIndexNum(), 0);
  int32_t count = 0;
  EXPECT_EQ(control.EnumPmIndex(nullptr, 0, &count), 0x7F000000);
}

TEST(PrintModeControl, AddedMediaOfAnotherModelIsRefused) {
  const std::vector<uint8_t> main = encoded(synthetic_print_mode_index(Series::ru54));
  const std::vector<uint8_t> other = encoded(synthetic_added_media_index(Series::za51));
  CPrintModeControl control;
  EXPECT_EQ(control.LoadPmIndex(main.data(), static_cast<uint32_t>(main.size()), other.data(),
                                static_cast<uint32_t>(other.size())),
            0x05601000);
  EXPECT_EQ(control.GetPrintIndexNum(), 4);
  // Added media alone needs a main index to compare model codes with.
  CPrintModeControl no_main;
  EXPECT_EQ(no_main.LoadPmIndex(nullptr, 0, other.data(), static_cast<uint32_t>(other.size())), 0x07601200);
}

TEST(PrintModeControl, OnlyIntegersAndTextsAreServed) {
  PrintModeIndexSpec spec = synthetic_print_mode_index(Series::ru54);
  spec.print_modes[0].text_items = {{777, "Glossy film"}};
  spec.all_items.push_back(777);
  const std::vector<uint8_t> bytes = encoded(spec);
  CPrintModeControl control;
  ASSERT_EQ(control.LoadPmIndex(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, 0), 0);
  char text[32] = {};
  int32_t count = 0;
  EXPECT_EQ(control.GetPmInfoValue(402200, 777, nullptr, 0, &count), 0x02603100);
  EXPECT_EQ(count, 12);
  ASSERT_EQ(control.GetPmInfoValue(402200, 777, text, 32, &count), 0);
  EXPECT_STREQ(text, "Glossy film");
  // In the block of all values a text takes four bytes per character, its
  // characters at the start.
  int32_t size = 0;
  ASSERT_EQ(control.EnumPmInfoValue(402200, nullptr, &count, &size), 0x02603100);
  std::vector<uint8_t> block(static_cast<size_t>(size));
  auto* records = reinterpret_cast<PRINTMODE_INFO*>(block.data());
  ASSERT_EQ(control.EnumPmInfoValue(402200, records, &count, &size), 0);
  EXPECT_EQ(records[9].value_num, 12);
  EXPECT_STREQ(reinterpret_cast<const char*>(records[9].values), "Glossy film");
}

TEST(PrintModeControl, DoubleItemsAreNotServed) {
  TdffNode root = build_print_mode_index(synthetic_print_mode_index(Series::ru54));
  TdffNode& mode = *root.subdirectory(PMI_TAG_PM_INDEX)->subdirectory(PMI_TAG_PRINT_MODES)->subdirectory(402200);
  std::vector<uint8_t> half(8);
  const double value = 0.5;
  std::memcpy(half.data(), &value, 8);
  mode.raw(779, 9, 1, half);
  const std::vector<uint8_t> bytes = encode_tdff_document(root, 0);
  CPrintModeControl control;
  ASSERT_EQ(control.LoadPmIndex(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, 0), 0);
  int32_t count = 0;
  EXPECT_EQ(control.GetPmInfoValue(402200, 779, nullptr, 0, &count), 0x03603200);
}

TEST(PrintModeControl, ErrorCodeConversion) {
  struct Case {
    uint32_t container;
    int32_t plugin;
  } cases[] = {{0, 0},
               {0x1000, 0x05601000},
               {0x1100, 0x06601100},
               {0x1200, 0x07601200},
               {0x1300, 0x08601300},
               {0x2000, 0x09602000},
               {0x2001, 0x09602001},
               {0x3000, 0x0A603000},
               {0x3100, 0x02603100},
               {0x3200, 0x03603200},
               {0xFFFF, 0x7F60FFFF}};
  for (const Case& c : cases) EXPECT_EQ(ConvertHrErrorCode(c.container), c.plugin) << std::hex << c.container;
}

TEST(PrintModeControl, AddedMediaIndexPath) {
  CTVMCFilePathCtrl paths;
  std::string path;
  ASSERT_EQ(paths.Initialize("/a/b"), 1);
  ASSERT_EQ(paths.GetFilePath(0, &path), 1);
  EXPECT_EQ(path, "/a/b/tvmc_pmi.tdf");
  paths.Initialize("/a/b/");
  ASSERT_EQ(paths.GetFilePath(0, &path), 1);
  EXPECT_EQ(path, "/a/b/tvmc_pmi.tdf");
  EXPECT_EQ(paths.GetFilePath(1, &path), 0);
  paths.Initialize("media");
  EXPECT_EQ(paths.GetFilePath(0, &path), 0);
}

TEST(PrintModeControl, EmptyIndexFileIsNoIndex) {
  sdk_test::TempDir dir;
  const std::string empty = (dir / "empty.tdf").string();
  sdk_test::write_text(empty, "");
  CPrintModeControl control;
  EXPECT_EQ(control.LoadPmIndex(empty.c_str(), nullptr), 0x07300000);
  EXPECT_EQ(control.LoadPmIndex((dir / "missing.tdf").c_str(), nullptr), 0x06000000);
}

}  // namespace
