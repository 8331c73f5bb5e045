#pragma once

// The records in which the print-mode index hands out parameter rules,
// conversion rules and print-mode values. Pointers in the parameter records
// lead into the caller's buffer, behind the records.

#include <cstdint>
#include <vector>

struct RANGE_INFO {
  int32_t minimum;
  int32_t maximum;
};

struct PARAMID_INFO {
  uint32_t param_id;
  int32_t public_id;          // -9999 when absent
  int32_t value_type;         // negative for a variable number of values
  int32_t attribute;          // the second attribute, handed on unchanged
  int32_t value_check_kind;   // 1 ranges, 2 list
  RANGE_INFO* value_ranges;
  int32_t value_range_num;
  int32_t* value_list;
  uint32_t value_list_num;
  int32_t count_check_kind;
  RANGE_INFO* count_ranges;
  int32_t count_range_num;
  int32_t count_flag;
  char* name;
  uint32_t default_num;
  void* default_values;       // in the item's own type
};

struct CUSTOM_PARAMID_INFO {
  uint32_t param_id;
  int32_t value_check_given;
  int32_t value_check_kind;
  RANGE_INFO* value_ranges;
  int32_t value_range_num;
  int32_t* value_list;
  uint32_t value_list_num;
  int32_t count_check_given;
  int32_t count_check_kind;
  RANGE_INFO* count_ranges;
  int32_t count_range_num;
  int32_t count_flag;
  int32_t default_given;
  int32_t default_num;
  void* default_values;
};

// One condition or result of a conversion rule: a parameter and its values.
struct CONVERT_ELEMENT {
  uint32_t param_id = 0;
  std::vector<int32_t> values;
};

struct CONVERTTABLE_INFO {
  std::vector<CONVERT_ELEMENT> conditions;
  std::vector<CONVERT_ELEMENT> results;
};

// One information item of a print mode.
struct PRINTMODE_INFO {
  uint32_t info_id;
  int32_t* values;
  int32_t value_num;
};
