// The print-mode index as the plug-in reads it, from the index the build
// generated into build/bin and from small indexes made for one case.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/head_driver/print_mode/pm_index_tags.h"
#include "sdk/head_driver/print_mode/pmi_resource_reader.h"
#include "sdk/resgen/print_mode_index.h"

namespace {

using namespace dtf::sdk_resgen;

const std::string kIndex = "TVHD_PM54.tdf";

std::vector<int32_t> ints(CPmIndexTdff& index, int32_t print_mode, int32_t item) {
  uint32_t type = 0;
  uint32_t count = 0;
  const uint32_t sizing = index.GetPmItemInfo(print_mode, item, &type, &count, nullptr, 0);
  if (sizing != 0x3100) return {};
  EXPECT_EQ(type, 6u);
  std::vector<int32_t> values(count);
  EXPECT_EQ(index.GetPmItemInfo(print_mode, item, &type, &count, values.data(), count), 0u);
  return values;
}

std::vector<int32_t> visible(CPmIndexTdff& index) {
  std::vector<int32_t> ids;
  int32_t id = 0;
  for (uint32_t n = 0; index.EnumPmIndex(n, &id) == 0; ++n) ids.push_back(id);
  return ids;
}

class GeneratedIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (sdk_test::bin_dir() / kIndex).string();
    ASSERT_EQ(reader_.Load(path_.c_str(), 0), 0u) << path_;
  }
  std::string path_;
  CPmiResourceReader reader_;
};

struct PrintModeRow {
  int32_t id;
  int32_t media, x, y, layers, white;
  int32_t ht, wv, mc;
  std::vector<int32_t> intents;
  int32_t halftone_bits;
};

// The table of print modes: what the generated index says of each one that
// is visible in the file's own country.
TEST_F(GeneratedIndex, TableOfPrintModes) {
  const std::vector<PrintModeRow> rows = {
      {402200, 4022, 720, 1440, 2, 1, 1, 1, 1, {0, 1, 2, 3}, 2},
      {402203, 4022, 720, 720, 2, 1, 2, 1, 1, {0, 1}, 1},  // its own bits override its HT entry's
      {402400, 4024, 1440, 1440, 1, 0, 3, 2, 2, {1}, 1},
      {500000, 5000, 360, 720, 1, 1, 1, 0, 0, {0, 1, 2, 3}, 2},
  };
  std::vector<int32_t> expected_ids;
  for (const PrintModeRow& r : rows) expected_ids.push_back(r.id);
  EXPECT_EQ(visible(reader_), expected_ids);
  EXPECT_EQ(reader_.GetPmIndexNum(), 4);
  for (const PrintModeRow& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(ints(reader_, r.id, 769), std::vector<int32_t>{r.media});
    EXPECT_EQ(ints(reader_, r.id, 770), std::vector<int32_t>{r.x});
    EXPECT_EQ(ints(reader_, r.id, 771), std::vector<int32_t>{r.y});
    EXPECT_EQ(ints(reader_, r.id, 1645), std::vector<int32_t>{r.layers});
    EXPECT_EQ(ints(reader_, r.id, 808), std::vector<int32_t>{r.white});
    EXPECT_EQ(ints(reader_, r.id, 1568), std::vector<int32_t>{r.halftone_bits});
    int32_t index = -1;
    ASSERT_EQ(reader_.GetHtIndex(r.id, &index), 0u);
    EXPECT_EQ(index, r.ht);
    ASSERT_EQ(reader_.GetWvIndex(r.id, &index), 0u);
    EXPECT_EQ(index, r.wv);
    ASSERT_EQ(reader_.GetMcIndex(r.id, &index), 0u);
    EXPECT_EQ(index, r.mc);
    int32_t intents[8] = {};
    uint32_t count = 0;
    ASSERT_EQ(reader_.GetSupportIntent(r.id, intents, 8, &count), 0u);
    EXPECT_EQ(std::vector<int32_t>(intents, intents + count), r.intents);
  }
}

TEST_F(GeneratedIndex, ItemsAreSoughtOnlyWhereEntriesExist) {
  // Asked alternately, so the one-print-mode cache switches each time.
  EXPECT_EQ(ints(reader_, 402400, 786), (std::vector<int32_t>{200, 201, 202, 203}));
  uint32_t type = 0;
  uint32_t count = 0;
  EXPECT_EQ(reader_.GetPmItemInfo(500000, 786, &type, &count, nullptr, 0), 0x3200u);
  EXPECT_EQ(ints(reader_, 402200, 786), (std::vector<int32_t>{200, 201, 202, 203, 218}));
  EXPECT_EQ(reader_.GetPmItemInfo(402200, 9999, &type, &count, nullptr, 0), 0x3200u);
  EXPECT_EQ(reader_.GetPmItemInfo(0, 769, &type, &count, nullptr, 0), 0x3200u);  // id 0 is looked up, not found
  int32_t one[4];
  EXPECT_EQ(reader_.GetPmItemInfo(402200, 786, &type, &count, one, 4), 0x3100u);
  EXPECT_EQ(count, 5u);
}

// A WV index of 0 means the print mode has no WV entry: there is nothing to
// look a unit number up in.
TEST_F(GeneratedIndex, UnitNumbersByThreshold) {
  struct Case {
    int32_t print_mode, key;
    uint32_t value;
    uint32_t code;
    int32_t unit;
  } cases[] = {{402200, 1, 2000, 0, 1},     {402200, 1, 1440, 0, 1},      {402200, 1, 1000, 0, 2},
               {402200, 1, 100, 0, 3},      {402200, 2, 5, 0, 7},         {402400, 1, 800, 0, 4},
               {402400, 1, 10, 0, 5},       {500000, 1, 100, 0x3200, -1}, {402200, 9, 100, 0x3200, -1}};
  for (const Case& c : cases) {
    int32_t unit = -1;
    EXPECT_EQ(reader_.GetUnitNo(c.print_mode, c.key, c.value, &unit), c.code) << c.print_mode << "/" << c.value;
    EXPECT_EQ(unit, c.unit);
  }
}

TEST_F(GeneratedIndex, RootItemsAndDates) {
  uint32_t count = 0;
  EXPECT_EQ(reader_.GetSignature(nullptr, &count), 0x3100u);
  EXPECT_EQ(count, 5u);
  char signature[5];
  ASSERT_EQ(reader_.GetSignature(signature, &count), 0u);
  EXPECT_STREQ(signature, "PMID");
  uint32_t model = 0;
  ASSERT_EQ(reader_.GetModelCode(&model), 0u);
  EXPECT_EQ(model, 0x0900u);
  VALUEDATE date{};
  ASSERT_EQ(reader_.GetFileDate(PMI_TAG_FILE_DATE1, &date, 0), 0u);
  EXPECT_EQ(date.value[0], 2024);
  ASSERT_EQ(reader_.GetFileDate(PMI_TAG_PM_DATE2, &date, 402200), 0u);
  EXPECT_EQ(date.value[1], 4);
  EXPECT_EQ(reader_.GetFileDate(PMI_TAG_MODEL_CODE, &date, 0), 0x3000u);
  std::vector<int32_t> items(16);
  ASSERT_EQ(reader_.EnumPublicPmItem(items.data(), 16, &count), 0u);
  EXPECT_EQ(std::vector<int32_t>(items.begin(), items.begin() + count),
            (std::vector<int32_t>{769, 770, 771, 1645, 808}));
}

TEST_F(GeneratedIndex, ConversionRules) {
  uint32_t tables = 0;
  ASSERT_EQ(reader_.GetConvertTableNum(&tables), 0u);
  EXPECT_EQ(tables, 2u);
  CONVERTTABLE_INFO rule;
  ASSERT_EQ(reader_.GetConvertInfo(0, 1, &rule), 0u);
  ASSERT_EQ(rule.conditions.size(), 1u);
  EXPECT_EQ(rule.conditions[0].param_id, 308u);
  EXPECT_EQ(rule.conditions[0].values, std::vector<int32_t>{2});
  ASSERT_EQ(rule.results.size(), 2u);
  EXPECT_EQ(rule.results[1].param_id, 1299u);

  std::vector<std::vector<CONVERTTABLE_INFO>> all;
  ASSERT_EQ(reader_.EnumConvInfo(&all), 0u);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].size(), 2u);
  ASSERT_EQ(all[1].size(), 1u);
  ASSERT_EQ(all[1][0].conditions.size(), 2u);
  EXPECT_EQ(all[1][0].conditions[0].values, std::vector<int32_t>{402200});
  EXPECT_EQ(all[1][0].results[0].values, std::vector<int32_t>{4});
}

const PARAMID_INFO* find_param(const std::vector<uint8_t>& buffer, uint32_t count, uint32_t id) {
  const auto* records = reinterpret_cast<const PARAMID_INFO*>(buffer.data());
  for (uint32_t i = 0; i < count; ++i) {
    if (records[i].param_id == id) return &records[i];
  }
  return nullptr;
}

bool inside(const std::vector<uint8_t>& buffer, const void* p) {
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  return b >= buffer.data() && b < buffer.data() + buffer.size() && reinterpret_cast<uintptr_t>(p) % 4 == 0;
}

std::vector<uint8_t> param_records(CPmIndexTdff& index, uint32_t* count) {
  uint32_t size = 0;
  EXPECT_EQ(index.EnumParamIDInfo(nullptr, count, &size), 0x3100u);
  std::vector<uint8_t> buffer(size);
  uint32_t used = size;
  EXPECT_EQ(index.EnumParamIDInfo(buffer.data(), count, &used), 0u);
  EXPECT_EQ(used, size);
  return buffer;
}

TEST_F(GeneratedIndex, ParameterRulesInOneBuffer) {
  uint32_t count = 0;
  const std::vector<uint8_t> buffer = param_records(reader_, &count);
  ASSERT_EQ(count, synthetic_print_mode_index(Series::ru54).params.size());
  const PARAMID_INFO* threads = find_param(buffer, count, 289);
  ASSERT_NE(threads, nullptr);
  EXPECT_EQ(threads->public_id, 289);
  EXPECT_EQ(threads->value_check_kind, 1);
  ASSERT_EQ(threads->value_range_num, 1);
  ASSERT_TRUE(inside(buffer, threads->value_ranges));
  EXPECT_EQ(threads->value_ranges[0].minimum, 1);
  EXPECT_EQ(threads->value_ranges[0].maximum, 16);
  ASSERT_EQ(threads->default_num, 1u);
  EXPECT_EQ(*static_cast<const int32_t*>(threads->default_values), 1);
  ASSERT_TRUE(inside(buffer, threads->name));
  EXPECT_STREQ(threads->name, "HT_THREAD_NUM");

  // A parameter without any check item: checks 0, lists empty, no public id.
  const PARAMID_INFO* level = find_param(buffer, count, 270);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->value_check_kind, 0);
  EXPECT_EQ(level->value_ranges, nullptr);
  EXPECT_EQ(level->count_check_kind, 0);
  EXPECT_EQ(level->count_flag, 0);
  EXPECT_EQ(level->public_id, -9999);
  // The same with a negative value type: a variable count, so the flag is 1.
  const PARAMID_INFO* folder = find_param(buffer, count, 299);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->count_check_kind, 0);
  EXPECT_EQ(folder->count_flag, 1);
  const PARAMID_INFO* path = find_param(buffer, count, 262);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->count_check_kind, 1);
  EXPECT_EQ(path->count_ranges[0].maximum, 1024);

  const PARAMID_INFO* inks = find_param(buffer, count, 786);
  ASSERT_NE(inks, nullptr);
  EXPECT_EQ(inks->public_id, 315);
  EXPECT_EQ(inks->value_list_num, 6u);
  EXPECT_EQ(inks->value_list[4], 218);

  // The accessor without caches hands out the same records.
  CPmIndexTdff plain;
  ASSERT_EQ(plain.Load(path_.c_str(), 0), 0u);
  uint32_t plain_count = 0;
  const std::vector<uint8_t> plain_buffer = param_records(plain, &plain_count);
  EXPECT_EQ(plain_count, count);
  EXPECT_EQ(plain_buffer.size(), buffer.size());
  EXPECT_STREQ(find_param(plain_buffer, plain_count, 308)->name, "SPOOL_FUNC_TYPE");

  uint32_t size = 0;
  ASSERT_EQ(reader_.GetParamIDInfo(308, nullptr, &size), 0x3100u);
  std::vector<uint8_t> one(size);
  ASSERT_EQ(reader_.GetParamIDInfo(308, one.data(), &size), 0u);
  EXPECT_EQ(reinterpret_cast<const PARAMID_INFO*>(one.data())->value_list_num, 9u);
  EXPECT_EQ(reader_.GetParamIDInfo(4242, nullptr, &size), 0x3200u);
}

TEST_F(GeneratedIndex, CustomRulesOfOnePrintMode) {
  for (int32_t print_mode : {402200, 402400, 402200}) {
    uint32_t count = 0;
    uint32_t size = 0;
    ASSERT_EQ(reader_.EnumCustomParamIDInfo(print_mode, nullptr, &count, &size), 0x3100u);
    std::vector<uint8_t> buffer(size);
    ASSERT_EQ(reader_.EnumCustomParamIDInfo(print_mode, buffer.data(), &count, &size), 0u);
    const auto* records = reinterpret_cast<const CUSTOM_PARAMID_INFO*>(buffer.data());
    if (print_mode == 402200) {
      ASSERT_EQ(count, 2u);
      EXPECT_EQ(records[0].param_id, 786u);
      EXPECT_EQ(records[0].value_check_given, 1);
      EXPECT_EQ(records[0].count_check_given, 0);
      EXPECT_EQ(records[0].default_given, 1);
      EXPECT_EQ(records[1].param_id, 289u);
      EXPECT_EQ(records[1].value_ranges[0].maximum, 8);
      EXPECT_EQ(records[1].default_given, 0);
    } else {
      ASSERT_EQ(count, 1u);
      EXPECT_EQ(records[0].count_check_given, 1);
      EXPECT_EQ(records[0].count_ranges[0].minimum, 4);
    }
  }
  uint32_t count = 0;
  uint32_t size = 0;
  EXPECT_EQ(reader_.EnumCustomParamIDInfo(402203, nullptr, &count, &size), 0x3200u);
}

TEST(PrintModeIndex, CountrySelectionHidesPrintModes) {
  const std::vector<uint8_t> bytes =
      encode_tdff_document(build_print_mode_index(synthetic_print_mode_index(Series::ru54)), 0);
  CPmIndexTdff index;
  ASSERT_EQ(index.Load(bytes.data(), static_cast<uint32_t>(bytes.size()), 0), 0u);
  EXPECT_EQ(visible(index), (std::vector<int32_t>{402200, 402203, 402400, 500000}));
  index.SelectCountry(0x2);
  EXPECT_EQ(visible(index), (std::vector<int32_t>{402200, 402203, 402400, 600000}));
  int32_t id = 0;
  EXPECT_EQ(index.EnumPmIndex(4, &id), 0x3000u);

  // Without a country item every print mode is visible on a fresh accessor.
  PrintModeIndexSpec spec = synthetic_print_mode_index(Series::ru54);
  spec.country.reset();
  const std::vector<uint8_t> open = encode_tdff_document(build_print_mode_index(spec), 0);
  CPmiResourceReader reader;
  ASSERT_EQ(reader.Load(open.data(), static_cast<uint32_t>(open.size()), 0), 0u);
  EXPECT_EQ(visible(reader).size(), 5u);
}

TEST(PrintModeIndex, EmptyIndexes) {
  CPmiResourceReader never_loaded;
  EXPECT_EQ(never_loaded.GetPmIndexNum(), -1);
  int32_t id = 0;
  EXPECT_NE(never_loaded.EnumPmIndex(0, &id), 0u);
  PrintModeIndexSpec spec;
  spec.model_code = 1;
  const std::vector<uint8_t> bytes = encode_tdff_document(build_print_mode_index(spec), 0);
  CPmiResourceReader reader;
  ASSERT_EQ(reader.Load(bytes.data(), static_cast<uint32_t>(bytes.size()), 0), 0u);
  EXPECT_EQ(reader.GetPmIndexNum(), 0);
  std::vector<std::vector<CONVERTTABLE_INFO>> tables(3);
  EXPECT_EQ(reader.EnumConvInfo(&tables), 0u);
  EXPECT_TRUE(tables.empty());
  uint32_t count = 9;
  uint32_t size = 9;
  EXPECT_EQ(reader.EnumParamIDInfo(nullptr, &count, &size), 0u);
  EXPECT_EQ(count, 0u);
}

// A print mode without one of its three index items cannot be looked up.
TEST(PrintModeIndex, PrintModeMissingAnIndexItem) {
  PrintModeIndexSpec spec = synthetic_print_mode_index(Series::ru54);
  spec.print_modes[0].mc_index.reset();
  const std::vector<uint8_t> bytes = encode_tdff_document(build_print_mode_index(spec), 0);
  CPmiResourceReader reader;
  ASSERT_EQ(reader.Load(bytes.data(), static_cast<uint32_t>(bytes.size()), 0), 0u);
  uint32_t type = 0;
  uint32_t count = 0;
  EXPECT_EQ(reader.GetPmItemInfo(402200, 769, &type, &count, nullptr, 0), 0x3200u);
  EXPECT_EQ(reader.GetPmItemInfo(402203, 769, &type, &count, nullptr, 0), 0x3100u);
}

TEST(PrintModeIndex, ParameterRulesWrittenIntoAnEditableIndex) {
  const std::vector<uint8_t> bytes =
      encode_tdff_document(build_print_mode_index(synthetic_print_mode_index(Series::ru54)), 0);
  CPmIndexTdff read_only;
  ASSERT_EQ(read_only.Load(bytes.data(), static_cast<uint32_t>(bytes.size()), 0), 0u);
  PARAMID_INFO record{};
  record.value_type = 1;
  EXPECT_EQ(read_only.SetParamIDInfo(900, &record, 1, 6), 0x3200u);

  CPmIndexTdff edit;
  ASSERT_EQ(edit.Load(bytes.data(), static_cast<uint32_t>(bytes.size()), 1), 0u);
  RANGE_INFO ranges[] = {{2, 3}};
  int32_t defaults[] = {2};
  char name[] = "NEW_PARAM";
  record.param_id = 900;
  record.public_id = 901;
  record.value_check_kind = 1;
  record.value_ranges = ranges;
  record.value_range_num = 1;
  record.name = name;
  record.default_num = 1;
  record.default_values = defaults;
  ASSERT_EQ(edit.SetParamIDInfo(900, &record, 1, 6), 0u);
  uint32_t size = 0;
  ASSERT_EQ(edit.Save(nullptr, 0, &size, 0), 0x3100u);
  std::vector<uint8_t> saved(size);
  ASSERT_EQ(edit.Save(saved.data(), size, &size, 0), 0u);

  CPmiResourceReader reader;
  ASSERT_EQ(reader.Load(saved.data(), size, 0), 0u);
  uint32_t info_size = 0;
  ASSERT_EQ(reader.GetParamIDInfo(900, nullptr, &info_size), 0x3100u);
  std::vector<uint8_t> buffer(info_size);
  ASSERT_EQ(reader.GetParamIDInfo(900, buffer.data(), &info_size), 0u);
  const auto* back = reinterpret_cast<const PARAMID_INFO*>(buffer.data());
  EXPECT_EQ(back->public_id, 901);
  EXPECT_EQ(back->value_ranges[0].maximum, 3);
  EXPECT_STREQ(back->name, "NEW_PARAM");
  EXPECT_EQ(*static_cast<const int32_t*>(back->default_values), 2);
}

}  // namespace
