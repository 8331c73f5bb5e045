// The typed parameter table: id ranges, the checks of values and counts,
// storage, defaults, write-back, the reference callback and the table dump.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/common/os_memory.h"
#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/head_driver/debug_log/debug_log.h"
#include "sdk/head_driver/tests/param_table_support.h"

namespace {

using param_test::array_rule;
using param_test::ints;
using param_test::Rule;
using param_test::scalar_rule;
using param_test::Table;

TEST(ParameterTable, IdsOutsideTheCategoriesAreRefusedByEveryOperation) {
  Table t;
  int32_t v = 1;
  void* p = nullptr;
  int32_t n = 4;
  int32_t lo = 0;
  int32_t hi = 0;
  for (int32_t id : {317, 2365, 2366, -1, 255, 533, 1103}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(t.table.GetTableElementPtr(id), nullptr);
    EXPECT_EQ(t.table.SetValue(id, &v, 1, 0), 0x03000000);
    EXPECT_EQ(t.table.GetValue(id, &p, 0), 0x03000000);
    EXPECT_EQ(t.table.GetValueNum(id, &n, 0), 0x03000000);
    EXPECT_EQ(t.table.GetValueWriteBack(id, &v, &n, 0), 0x03000000);
    EXPECT_EQ(t.table.ResetValue(id, 0), 0x03000000);
    EXPECT_EQ(t.table.GetMinMaxValue(id, &lo, &hi), 0x03000000);
    EXPECT_EQ(t.table.CheckValue(id, &v, 1), 0x03000000);
  }
  EXPECT_NE(t.table.GetTableElementPtr(2364), nullptr);
  EXPECT_NE(t.table.GetTableElementPtr(316), nullptr);
  EXPECT_NE(t.table.GetTableElementPtr(1670), nullptr);
  // The 51-series build has shorter categories 1, 3, 5 and 6.
  Table za51(TvhdSeries::ZA51);
  for (int32_t id : {316, 869, 1319, 1321, 1670}) EXPECT_EQ(za51.table.GetTableElementPtr(id), nullptr) << id;
  for (int32_t id : {315, 868, 1318, 1669, 2364}) EXPECT_NE(za51.table.GetTableElementPtr(id), nullptr) << id;
}

TEST(ParameterTable, ScalarCountsOtherThanOneLeaveTheValue) {
  Table t;
  ASSERT_EQ(t.Define(scalar_rule(300, 7)), 0);
  const int32_t two[2] = {1, 2};
  EXPECT_EQ(t.table.SetValue(300, two, 2, 0), 0x03000000);
  EXPECT_EQ(t.table.SetValue(300, two, 0, 0), 0x04000000);
  EXPECT_EQ(t.table.SetValue(300, nullptr, 1, 0), 0x04000000);
  int32_t v = 0;
  int32_t n = 1;
  ASSERT_EQ(t.table.GetValueWriteBack(300, &v, &n, 0), 0);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(n, 1);
}

TEST(ParameterTable, CountRangesOfAnArray) {
  Table t;
  Rule r = array_rule(786);
  r.count_check = 1;
  r.count_ranges = {{1, 4}, {8, 8}};
  r.empty_allowed = 0;
  r.defaults = ints({1});
  r.default_num = 1;
  ASSERT_EQ(t.Define(r), 0);
  const std::vector<int32_t> eight(8, 3);
  EXPECT_EQ(t.table.SetValue(786, eight.data(), 8, 0), 0);
  EXPECT_EQ(t.table.SetValue(786, eight.data(), 5, 0), 0x03000000);
  EXPECT_EQ(t.table.SetValue(786, eight.data(), 0, 0), 0x03000000);  // empty not allowed
  EXPECT_EQ(t.table.SetValue(786, eight.data(), -1, 0), 0x03000000);
  int32_t n = 0;
  ASSERT_EQ(t.table.GetValueNum(786, &n, 0), 0);
  EXPECT_EQ(n, 8);
}

TEST(ParameterTable, ArraysGrowByReallocatingAndShrinkInPlace) {
  Table t;
  ASSERT_EQ(t.Define(array_rule(287)), 0);
  const int32_t three[3] = {1, 2, 3};
  const int32_t six[6] = {4, 5, 6, 7, 8, 9};
  ASSERT_EQ(t.table.SetValue(287, three, 3, 0), 0);
  const ST_IDTABLE_ELEMENT* e = t.table.GetTableElementPtr(287);
  EXPECT_EQ(e->capacity, 3);
  ASSERT_EQ(t.table.SetValue(287, six, 6, 0), 0);
  EXPECT_EQ(e->capacity, 6);
  const void* grown = e->array;
  ASSERT_EQ(t.table.SetValue(287, three, 2, 0), 0);
  EXPECT_EQ(e->array, grown);
  EXPECT_EQ(e->value_num, 2);
  EXPECT_EQ(e->capacity, 6);
  // An empty value keeps the block.
  ASSERT_EQ(t.table.SetValue(287, nullptr, 0, 0), 0);
  EXPECT_EQ(e->value_num, 0);
  EXPECT_EQ(e->array, grown);
}

TEST(ParameterTable, TextThatMustNameAFile) {
  Table t;
  Rule r = array_rule(262, -4);
  r.value_check = 3;
  ASSERT_EQ(t.Define(r), 0);
  sdk_test::TempDir dir;
  const std::string folder = dir.str();
  EXPECT_EQ(t.table.SetValue(262, folder.c_str(), static_cast<int32_t>(folder.size() + 1), 0), 0x06000000);
  const std::string file = (dir / "x.tdf").string();
  sdk_test::write_text(file, "x");
  EXPECT_EQ(t.table.SetValue(262, file.c_str(), static_cast<int32_t>(file.size() + 1), 0), 0);
  // Without its terminator within the count the text is refused.
  EXPECT_EQ(t.table.SetValue(262, file.c_str(), static_cast<int32_t>(file.size()), 0), 0x03000000);
  // Kind 3 on a number is a broken rule.
  Rule n = scalar_rule(300, 0);
  n.value_check = 3;
  n.defaults.clear();
  n.default_num = 0;
  t.Define(n);
  int32_t v = 1;
  EXPECT_EQ(t.table.SetValue(300, &v, 1, 0), 0x7F000000);
}

TEST(ParameterTable, WriteBackTwoCallProtocol) {
  Table t;
  ASSERT_EQ(t.Define(array_rule(287)), 0);
  const int32_t five[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(t.table.SetValue(287, five, 5, 0), 0);
  int32_t out[5] = {};
  int32_t n = 2;
  EXPECT_EQ(t.table.GetValueWriteBack(287, out, &n, 0), 0x02000000);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(t.table.GetValueWriteBack(287, out, &n, 0), 0);
  EXPECT_EQ(out[4], 5);
  n = -1;
  EXPECT_EQ(t.table.GetValueWriteBack(287, out, &n, 0), 0x03000000);
  EXPECT_EQ(t.table.GetValueWriteBack(287, out, nullptr, 0), 0x04000000);
  ASSERT_EQ(t.table.SetValue(287, nullptr, 0, 0), 0);
  n = 7;
  EXPECT_EQ(t.table.GetValueWriteBack(287, nullptr, &n, 0), 0);
  EXPECT_EQ(n, 0);
}

TEST(ParameterTable, AnArrayNeverSetHasNoValue) {
  Table t;
  Rule r = array_rule(855);
  t.Define(r);
  // Defining an entry stores its (empty) default; a fresh slot was never set.
  ST_IDTABLE_ELEMENT* e = t.table.GetTableElementPtr(855);
  e->value_num = -1;
  int32_t n = 0;
  ASSERT_EQ(t.table.GetValueNum(855, &n, 0), 0);
  EXPECT_EQ(n, -1);
  void* p = reinterpret_cast<void*>(1);
  ASSERT_EQ(t.table.GetValue(855, &p, 0), 0);
  EXPECT_EQ(p, nullptr);
}

TEST(ParameterTable, MinimumAndMaximumOverAllRanges) {
  Table t;
  Rule r = scalar_rule(777, 0);
  r.value_check = 1;
  r.ranges = {{0, 10}, {-5, 3}};
  ASSERT_EQ(t.Define(r), 0);
  int32_t lo = 0;
  int32_t hi = 0;
  ASSERT_EQ(t.table.GetMinMaxValue(777, &lo, &hi), 0);
  EXPECT_EQ(lo, -5);
  EXPECT_EQ(hi, 10);
  EXPECT_EQ(t.table.GetMinMaxValue(777, nullptr, &hi), 0x0A000000);
  ASSERT_EQ(t.Define(scalar_rule(778, 0)), 0);
  EXPECT_EQ(t.table.GetMinMaxValue(778, &lo, &hi), 0x04000000);
  // Values are checked against every range.
  int32_t v = -4;
  EXPECT_EQ(t.table.SetValue(777, &v, 1, 0), 0);
  v = 11;
  EXPECT_EQ(t.table.SetValue(777, &v, 1, 0), 0x03000000);
}

TEST(ParameterTable, DoublesAreCheckedAgainstTheIntegerBounds) {
  Table t;
  Rule r = array_rule(1669, -7);
  r.value_check = 1;
  r.ranges = {{0, 2048}};
  ASSERT_EQ(t.Define(r), 0);
  const double ok[2] = {1024.0, 2048.0};
  const double bad[2] = {1024.0, 2048.5};
  EXPECT_EQ(t.table.SetValue(1669, ok, 2, 0), 0);
  EXPECT_EQ(t.table.SetValue(1669, bad, 2, 0), 0x03000000);
}

TEST(ParameterTable, AccessRulesOfThePublicInterface) {
  struct Case {
    int32_t access;
    bool read, write;
  } cases[] = {{0, true, true}, {1, true, false}, {2, false, true}, {3, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    Table t;
    Rule r = scalar_rule(300, 1);
    r.access = c.access;
    ASSERT_EQ(t.Define(r), 0);
    int32_t v = 2;
    int32_t n = 1;
    EXPECT_EQ(t.table.SetValue(300, &v, 1, 1) == 0, c.write);
    EXPECT_EQ(t.table.GetValueWriteBack(300, &v, &n, 1) == 0, c.read);
    // Internal calls are never refused.
    EXPECT_EQ(t.table.SetValue(300, &v, 1, 0), 0);
  }
}

TEST(ParameterTable, ResetTakesTheDefault) {
  Table t;
  Rule r = array_rule(284);
  r.defaults = ints({200, 201});
  r.default_num = 2;
  ASSERT_EQ(t.Define(r), 0);
  const int32_t other[1] = {218};
  ASSERT_EQ(t.table.SetValue(284, other, 1, 0), 0);
  ASSERT_EQ(t.table.ResetValue(284, 0), 0);
  int32_t out[4];
  int32_t n = 4;
  ASSERT_EQ(t.table.GetValueWriteBack(284, out, &n, 0), 0);
  EXPECT_EQ(std::vector<int32_t>(out, out + n), (std::vector<int32_t>{200, 201}));
  // A truth value is stored as 0 or 1.
  Rule b = scalar_rule(288, 5);
  b.type = 2;
  ASSERT_EQ(t.Define(b), 0);
  int32_t truth = 0;
  n = 1;
  ASSERT_EQ(t.table.GetValueWriteBack(288, &truth, &n, 0), 0);
  EXPECT_EQ(truth, 1);
}

TEST(ParameterTable, PointerHandOverRefusesScalars) {
  Table t;
  ASSERT_EQ(t.Define(array_rule(1585, -3)), 0);
  ASSERT_EQ(t.Define(scalar_rule(300, 0)), 0);
  void* block = Mem_Alloc(16);
  std::memset(block, 7, 16);
  EXPECT_EQ(t.table.SetPointer(300, block, 16), 0x0C000000);
  EXPECT_EQ(t.table.SetPointer(1585, nullptr, 16), 0x0A000000);
  ASSERT_EQ(t.table.SetPointer(1585, block, 16), 0);  // the table owns it from here
  int32_t n = 0;
  ASSERT_EQ(t.table.GetValueNum(1585, &n, 0), 0);
  EXPECT_EQ(n, 16);
}

TEST(ParameterTable, ReferenceCallbackReportsTypeSizeAndCount) {
  Table t;
  ASSERT_EQ(t.Define(scalar_rule(300, 9)), 0);
  Rule text = array_rule(302, -4);
  ASSERT_EQ(t.Define(text), 0);
  ASSERT_EQ(t.table.SetValue(302, "ab", 3, 0), 0);
  void* p = nullptr;
  int32_t size = 0;
  int32_t type = 0;
  EXPECT_EQ(CPRTInfo::ElementReferenceValue(&t.table, 300, &p, &size, &type), 1);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(*static_cast<int32_t*>(p), 9);
  EXPECT_EQ(CPRTInfo::ElementReferenceValue(&t.table, 302, &p, &size, &type), 3);
  EXPECT_EQ(type, -4);
  EXPECT_EQ(size, 1);
  // A slot the resource did not define, an id outside the table, no table.
  EXPECT_EQ(CPRTInfo::ElementReferenceValue(&t.table, 301, &p, &size, &type), 0);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(CPRTInfo::ElementReferenceValue(&t.table, 9999, &p, &size, &type), 0);
  EXPECT_EQ(CPRTInfo::ElementReferenceValue(nullptr, 300, &p, &size, &type), 0);
  EXPECT_EQ(t.table.ElementReferenceValue(300, nullptr, &size, &type), 0);
  // The setting callback: the count on success, 0 on refusal.
  int32_t v = 11;
  EXPECT_EQ(CPRTInfo::ElementSetingValue(&t.table, 300, &v, 1), 1);
  EXPECT_EQ(CPRTInfo::ElementSetingValue(&t.table, 300, &v, 2), 0);
  EXPECT_EQ(CPRTInfo::ElementSetingValue(nullptr, 300, &v, 3), 3);
}

TEST(ParameterTable, DumpLinesAlignTheIdAndTheName) {
  sdk_test::TempDir dir;
  sdk_test::ScopedEnv home("ZUVRA_LOG_HOME", dir.str().c_str());
  const std::filesystem::path folder = dir / "tvhdlog";
  sdk_test::make_private_folder(folder);
  CDebugLog log;
  ASSERT_EQ(log.SetDataPath(folder.c_str()), 1);
  Table t;
  Rule r = scalar_rule(0x10A, 7);
  r.name = "ABCDE";
  ASSERT_EQ(t.Define(r), 0);
  Rule b = scalar_rule(0x301, 1);
  b.type = 2;
  b.name = "FLAG";
  ASSERT_EQ(t.Define(b), 0);
  ASSERT_EQ(t.table.DumpIDTable(&log, 1), 0);
  const std::string dump = sdk_test::read_text(log.GetTableLogPath());
  EXPECT_EQ(dump, "[ParamID]\n"
                  " 10a ABCDE" + std::string(35, ' ') + "[SINT32  ] 7 \n"
                  " 301 FLAG" + std::string(36, ' ') + "[BOOL    ] TV_TRUE\n");
  EXPECT_EQ(t.table.DumpIDTable(nullptr, 0), 0x04000000);
  // Without logging the table file cannot be opened.
  CDebugLog off;
  EXPECT_EQ(t.table.DumpIDTable(&off, 0), 0x06000000);
}

}  // namespace
