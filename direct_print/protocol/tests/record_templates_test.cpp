#include <gtest/gtest.h>

#include "direct_print/profile/profile_parsers_internal.h"
#include "testing/support/test_support.h"

namespace dtf::direct_print::profile_detail {
namespace {

using dtf::testing::thrown_message;

struct RecordsCase {
  const char* name;
  const char* records;
  // "" when the list is accepted.
  std::string error;
};

void PrintTo(const RecordsCase& c, std::ostream* os) { *os << c.name; }

class RecordTemplates : public ::testing::TestWithParam<RecordsCase> {};

TEST_P(RecordTemplates, CheckEachTemplateAndTheList) {
  const Json value = Json::parse(GetParam().records);
  EXPECT_EQ(thrown_message([&] { records(value, "r"); }), GetParam().error);
}

const RecordsCase kRecordsCases[] = {
    {"empty_array", "[]", "r: expected non-empty record array"},
    {"object", "{}", "r: expected non-empty record array"},
    {"string", R"("x")", "r: expected non-empty record array"},
    {"repeated_vid", R"([{"vid":1,"type":"int32","source":"a"},{"vid":1,"type":"int32","source":"b"}])",
     "r: duplicate VID"},
    {"invalid_second_before_duplicate", R"([{"vid":1,"type":"int32","source":"a"},{"vid":1,"type":"Int32","source":"b"}])",
     "r[1].type: unsupported record type"},
    {"vids_unordered", R"([{"vid":9,"type":"int32","source":"a"},{"vid":65535,"type":"byte","source":"b"}])", ""},
    {"vid_65536", R"([{"vid":65536,"type":"int32","source":"a"}])", "r[0].vid: integer is out of range"},
    {"type_string", R"([{"vid":1,"type":"string","source":"a"}])", "r[0].type: unsupported record type"},
    {"fixed_string_without_length", R"([{"vid":1,"type":"fixed_string","source":"a"}])",
     "r[0].length: fixed_string requires a length"},
    {"fixed_string_length_0", R"([{"vid":1,"type":"fixed_string","length":0,"source":"a"}])",
     "r[0].length: integer is out of range"},
    {"fixed_string_length_4097", R"([{"vid":1,"type":"fixed_string","length":4097,"source":"a"}])",
     "r[0].length: integer is out of range"},
    {"fixed_string_length_4096", R"([{"vid":1,"type":"fixed_string","length":4096,"source":"a"}])", ""},
    {"length_on_int32", R"([{"vid":1,"type":"int32","length":4,"source":"a"}])",
     "r[0].length: length is valid only for fixed_string"},
    {"empty_source", R"([{"vid":1,"type":"int32","source":""}])", "r[0].source: must not be empty"},
    {"value_and_value_hex", R"([{"vid":1,"type":"bytes","source":"constant","value":1,"value_hex":"00"}])",
     "r[0]: record template cannot contain both value and value_hex"},
    {"empty_object_value", R"([{"vid":1,"type":"float32_array","source":"constant","value":{}}])",
     "r[0].value: object value must not be empty"},
    {"object_value_string_member", R"([{"vid":1,"type":"float32_array","source":"constant","value":{"a":1,"b":"x"}}])",
     "r[0].value.b: expected number"},
    {"true_value", R"([{"vid":1,"type":"int32","source":"constant","value":true}])",
     "r[0].value: unsupported template value"},
    {"null_value", R"([{"vid":1,"type":"int32","source":"constant","value":null}])",
     "r[0].value: unsupported template value"},
    {"array_value", R"([{"vid":1,"type":"int32","source":"constant","value":[1]}])",
     "r[0].value: unsupported template value"},
    {"text_in_int32_left_to_the_builder", R"([{"vid":1,"type":"int32","source":"constant","value":"x"}])", ""},
    {"empty_value_hex_on_bytes", R"([{"vid":1,"type":"bytes","source":"constant","value_hex":""}])",
     "r[0].value_hex: value_hex requires a non-empty bytes record"},
    {"value_hex_on_byte", R"([{"vid":1,"type":"byte","source":"constant","value_hex":"01"}])",
     "r[0].value_hex: value_hex requires a non-empty bytes record"},
    {"dynamic_bytes_without_value", R"([{"vid":1,"type":"bytes","source":"pass_bytes"}])", ""},
    {"constant_bytes_scalar_value", R"([{"vid":1,"type":"bytes","source":"constant","value":1}])",
     "r[0]: constant bytes records require value_hex"},
    {"constant_without_value", R"([{"vid":1,"type":"int32","source":"constant"}])",
     "r[0]: constant record requires value"},
    {"source_constant_in_capitals", R"([{"vid":1,"type":"int32","source":"Constant"}])", ""},
    {"unknown_key", R"([{"vid":1,"type":"int32","source":"a","values":1}])", "r[0].values: unknown key"},
    {"missing_source", R"([{"vid":1,"type":"int32"}])", "r[0].source: required key is missing"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecordTemplates, ::testing::ValuesIn(kRecordsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordTemplates, HoldTheirValuesInDocumentOrder) {
  const Json value = Json::parse(R"([
    {"vid":9,"type":"int32","source":"constant","value":18446744073709551615},
    {"vid":2,"type":"float64","source":"constant","value":2.5},
    {"vid":3,"type":"string64","source":"constant","value":""},
    {"vid":4,"type":"float32_array","source":"constant","value":{"b":1,"a":-0.5}},
    {"vid":5,"type":"bytes","source":"constant","value_hex":"00fF"},
    {"vid":6,"type":"fixed_string","length":12,"source":"job_name"}])");
  const std::vector<RecordTemplate> list = records(value, "r");
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0].vid, 9);
  EXPECT_EQ(std::get<std::int64_t>(*list[0].value), -1);
  EXPECT_EQ(list[1].type, RecordValueType::float64);
  EXPECT_EQ(std::get<double>(*list[1].value), 2.5);
  EXPECT_EQ(std::get<std::string>(*list[2].value), "");
  EXPECT_FALSE(list[3].value);
  EXPECT_EQ(list[3].value_map, (std::map<std::string, double>{{"a", -0.5}, {"b", 1.0}}));
  EXPECT_EQ(list[4].value_hex, (std::vector<std::uint8_t>{0x00, 0xFF}));
  EXPECT_EQ(list[5].type, RecordValueType::fixed_string);
  EXPECT_EQ(list[5].length, 12u);
  EXPECT_EQ(list[5].source, "job_name");
  EXPECT_EQ(list[0].length, 0u);
}

}  // namespace
}  // namespace dtf::direct_print::profile_detail
