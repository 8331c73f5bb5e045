#pragma once

// Test support for the parameter table: entries defined from plain records,
// as the print-mode index would describe them, and an instance's table and
// set loaded from the generated print-mode index.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/head_driver/parameters/prt_info.h"
#include "sdk/head_driver/parameters/prt_info_set.h"
#include "sdk/head_driver/print_mode/pm_index_tags.h"
#include "sdk/head_driver/print_mode/print_mode_control.h"

namespace param_test {

// One parameter rule; the record handed to the set points into it.
struct Rule {
  int32_t id = 0;
  int32_t type = 1;
  int32_t access = 0;
  int32_t public_id = PMI_NO_PUBLIC_ID;
  int32_t value_check = 0;
  std::vector<RANGE_INFO> ranges;
  std::vector<int32_t> list;
  int32_t count_check = 0;
  std::vector<RANGE_INFO> count_ranges;
  int32_t empty_allowed = 1;
  std::string name = "PARAM";
  std::vector<uint8_t> defaults;  // in the type's storage width
  uint32_t default_num = 0;

  PARAMID_INFO Record() {
    PARAMID_INFO r{};
    r.param_id = static_cast<uint32_t>(id);
    r.public_id = public_id;
    r.value_type = type;
    r.attribute = access;
    r.value_check_kind = value_check;
    r.value_ranges = ranges.empty() ? nullptr : ranges.data();
    r.value_range_num = static_cast<int32_t>(ranges.size());
    r.value_list = list.empty() ? nullptr : list.data();
    r.value_list_num = static_cast<uint32_t>(list.size());
    r.count_check_kind = count_check;
    r.count_ranges = count_ranges.empty() ? nullptr : count_ranges.data();
    r.count_range_num = static_cast<int32_t>(count_ranges.size());
    r.count_flag = empty_allowed;
    r.name = name.data();
    r.default_num = default_num;
    r.default_values = defaults.empty() ? nullptr : defaults.data();
    return r;
  }
};

inline std::vector<uint8_t> ints(std::initializer_list<int32_t> values) {
  std::vector<uint8_t> b(values.size() * 4);
  std::memcpy(b.data(), std::data(values), b.size());
  return b;
}

inline Rule scalar_rule(int32_t id, int32_t value) {
  Rule r;
  r.id = id;
  r.defaults = ints({value});
  r.default_num = 1;
  return r;
}

inline Rule array_rule(int32_t id, int32_t type = -1) {
  Rule r;
  r.id = id;
  r.type = type;
  return r;
}

// A table of empty categories with the given rules defined in it.
class Table {
 public:
  explicit Table(TvhdSeries series = TvhdSeries::RU54) : table(series) {
    set.SetPRTInfo(&table);
    EXPECT_EQ(table.SetupParamIDTable(), 0);
  }
  int32_t Define(Rule rule) {
    PARAMID_INFO record = rule.Record();
    return set.InitializeParamIdInfo(rule.id, record);
  }
  CPRTInfo table;
  CPRTInfoSet set;
};

// An instance's parameters as creation leaves them: the generated main
// index loaded, the set initialised from it and the given ini values.
class Loaded {
 public:
  explicit Loaded(std::vector<ST_INI_VALUE> values = {{308, 0}}, const char* index = "TVHD_PM54.tdf",
                  TvhdSeries series = TvhdSeries::RU54)
      : table(series) {
    const std::string path = (sdk_test::bin_dir() / index).string();
    EXPECT_EQ(control.LoadPmIndex(path.c_str(), nullptr), 0);
    set.SetPRTInfo(&table);
    set.SetPrintModeControl(&control);
    init = set.InitializeInternalParameter(&paths, &values);
  }
  int32_t Int(int32_t id) {
    int32_t v = -12345;
    EXPECT_TRUE(set.GetInt(id, &v)) << id;
    return v;
  }
  std::vector<int32_t> Ints(int32_t id) {
    std::vector<int32_t> v(64);
    int32_t n = 64;
    EXPECT_EQ(set.GetValueWriteBack(id, v.data(), &n, 0), 0) << id;
    v.resize(static_cast<size_t>(n > 0 ? n : 0));
    return v;
  }
  CPRTInfo table;
  CPrintModeControl control;
  CPRTInfoSet set;
  std::vector<ST_MODULE_PATH> paths;
  int32_t init = -1;
};

}  // namespace param_test
