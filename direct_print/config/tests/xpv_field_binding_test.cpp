#include <gtest/gtest.h>

#include "direct_print/profile/profile_parsers_internal.h"
#include "testing/support/test_support.h"

namespace dtf::direct_print::profile_detail {
namespace {

using dtf::testing::thrown_message;

struct BindingCase {
  const char* name;
  const char* binding;
  // "" when the binding is accepted.
  std::string error;
};

void PrintTo(const BindingCase& c, std::ostream* os) { *os << c.name; }

class XpvFieldBinding : public ::testing::TestWithParam<BindingCase> {};

TEST_P(XpvFieldBinding, EnforcesTheEnvelope) {
  const Json binding = Json::parse(GetParam().binding);
  EXPECT_EQ(thrown_message([&] { xpv_field_binding_spec(binding, "b"); }), GetParam().error);
}

const BindingCase kBindingCases[] = {
    {"scalar", R"({"name":"N","record_id":7,"wire_type":4})", ""},
    {"array_without_count", R"({"name":"N","record_id":7,"wire_type":132})",
     "b: XPV array wire types require either one exact count or structural minimum/maximum count constraints"},
    {"record_id_65535_wire_type_255", R"({"name":"N","record_id":65535,"wire_type":255,"count":1})", ""},
    {"record_id_65536", R"({"name":"N","record_id":65536,"wire_type":4})", "b.record_id: integer is out of range"},
    {"wire_type_256", R"({"name":"N","record_id":1,"wire_type":256})", "b.wire_type: integer is out of range"},
    {"record_id_floating", R"({"name":"N","record_id":7.0,"wire_type":4})", "b.record_id: expected integer"},
    {"empty_name", R"({"name":"","record_id":7,"wire_type":4})", "b.name: must not be empty"},
    {"trailer_mixed_case", R"({"name":"N","record_id":7,"wire_type":4,"name_trailer_hex":"00Ab12fF"})", ""},
    {"trailer_six_digits", R"({"name":"N","record_id":7,"wire_type":4,"name_trailer_hex":"00Ab12"})",
     "b.name_trailer_hex: hex string has the wrong byte length"},
    {"trailer_empty", R"({"name":"N","record_id":7,"wire_type":4,"name_trailer_hex":""})",
     "b.name_trailer_hex: hex string has the wrong byte length"},
    {"trailer_nine_digits", R"({"name":"N","record_id":7,"wire_type":4,"name_trailer_hex":"00Ab12fF0"})",
     "b.name_trailer_hex: hex string must contain whole bytes"},
    {"alternative_names_empty", R"({"name":"N","record_id":7,"wire_type":4,"alternative_names":[]})",
     "b.alternative_names: must be a non-empty array"},
    {"alternative_name_primary", R"({"name":"N","record_id":7,"wire_type":4,"alternative_names":["N"]})",
     "b.alternative_names: contains the primary or a duplicate name"},
    {"alternative_name_twice", R"({"name":"N","record_id":7,"wire_type":4,"alternative_names":["A","A"]})",
     "b.alternative_names: contains the primary or a duplicate name"},
    {"alternative_name_empty", R"({"name":"N","record_id":7,"wire_type":4,"alternative_names":[""]})",
     "b.alternative_names[0]: must not be empty"},
    {"alternative_wire_type_primary", R"({"name":"N","record_id":7,"wire_type":4,"alternative_wire_types":[4]})",
     "b.alternative_wire_types: contains the primary or a duplicate wire type"},
    {"alternative_wire_type_array_on_scalar",
     R"({"name":"N","record_id":7,"wire_type":7,"alternative_wire_types":[135]})",
     "b.alternative_wire_types: must preserve scalar/array cardinality"},
    {"alternative_wire_type_same_side",
     R"({"name":"N","record_id":7,"wire_type":135,"alternative_wire_types":[136],"count":16})", ""},
    {"variant_equal_to_binding",
     R"({"name":"N","record_id":7,"wire_type":4,"variants":[{"name":"N","record_id":7,"wire_type":4}]})",
     "b.variants[0]: duplicates another complete binding tuple"},
    {"variant_other_record_id",
     R"({"name":"N","record_id":7,"wire_type":4,"variants":[{"name":"N","record_id":8,"wire_type":4}]})", ""},
    {"variant_alternative_name",
     R"({"name":"N","record_id":7,"wire_type":4,"alternative_names":["A"],"variants":[{"name":"A","record_id":7,"wire_type":4}]})",
     ""},
    {"variant_fourth_key",
     R"({"name":"N","record_id":7,"wire_type":4,"variants":[{"name":"V","record_id":7,"wire_type":4,"count":1}]})",
     "b.variants[0].count: unknown key"},
    {"variant_array_on_scalar_before_duplicate",
     R"({"name":"N","record_id":7,"wire_type":4,"variants":[{"name":"N","record_id":7,"wire_type":132}]})",
     "b.variants[0].wire_type: must preserve scalar/array cardinality"},
    {"variants_twice",
     R"({"name":"N","record_id":7,"wire_type":4,"variants":[{"name":"V","record_id":1,"wire_type":2},{"name":"V","record_id":1,"wire_type":2}]})",
     "b.variants[1]: duplicates another complete binding tuple"},
    {"count_zero", R"({"name":"N","record_id":7,"wire_type":132,"count":0})", "b.count: integer is out of range"},
    {"count_maximum", R"({"name":"N","record_id":7,"wire_type":132,"count":4294967295})", ""},
    {"scalar_with_count", R"({"name":"N","record_id":7,"wire_type":4,"count":1})",
     "b: scalar XPV wire types forbid array count constraints"},
    {"scalar_with_maximum", R"({"name":"N","record_id":7,"wire_type":4,"maximum_count":1})",
     "b: scalar XPV wire types forbid array count constraints"},
    {"array_count_8", R"({"name":"N","record_id":7,"wire_type":132,"count":8})", ""},
    {"array_minimum_only", R"({"name":"N","record_id":7,"wire_type":132,"minimum_count":4})", ""},
    {"array_maximum_only", R"({"name":"N","record_id":7,"wire_type":132,"maximum_count":4})", ""},
    {"array_equal_bounds", R"({"name":"N","record_id":7,"wire_type":132,"minimum_count":4,"maximum_count":4})", ""},
    {"array_inverted_bounds", R"({"name":"N","record_id":7,"wire_type":132,"minimum_count":5,"maximum_count":4})",
     "b: XPV array wire types require either one exact count or structural minimum/maximum count constraints"},
    {"array_count_and_maximum", R"({"name":"N","record_id":7,"wire_type":132,"count":8,"maximum_count":8})",
     "b: XPV array wire types require either one exact count or structural minimum/maximum count constraints"},
    {"omitted_default_scalar", R"({"name":"N","record_id":7,"wire_type":4,"omitted_default":0})", ""},
    {"omitted_default_array", R"({"name":"N","record_id":7,"wire_type":132,"count":2,"omitted_default":0})", ""},
    {"omitted_count_without_default", R"({"name":"N","record_id":7,"wire_type":132,"count":2,"omitted_count":8})",
     "b.omitted_count: requires an array XPV with omitted_default"},
    {"omitted_count_on_scalar", R"({"name":"N","record_id":7,"wire_type":4,"omitted_default":1,"omitted_count":8})",
     "b.omitted_count: requires an array XPV with omitted_default"},
    {"omitted_both_on_array",
     R"({"name":"N","record_id":7,"wire_type":132,"count":2,"omitted_default":1.5,"omitted_count":8})", ""},
    {"omitted_default_string", R"({"name":"N","record_id":7,"wire_type":4,"omitted_default":"1"})",
     "b.omitted_default: expected number"},
    {"fallback_i16", R"({"name":"N","record_id":7,"wire_type":2,"nonpositive_integer_fallback":1})", ""},
    {"fallback_u32", R"({"name":"N","record_id":7,"wire_type":3,"nonpositive_integer_fallback":1})", ""},
    {"fallback_i32", R"({"name":"N","record_id":7,"wire_type":4,"nonpositive_integer_fallback":2147483647})", ""},
    {"fallback_u8", R"({"name":"N","record_id":7,"wire_type":1,"nonpositive_integer_fallback":1})",
     "b.nonpositive_integer_fallback: requires a scalar integer XPV wire type"},
    {"fallback_float", R"({"name":"N","record_id":7,"wire_type":7,"nonpositive_integer_fallback":1})",
     "b.nonpositive_integer_fallback: requires a scalar integer XPV wire type"},
    {"fallback_array", R"({"name":"N","record_id":7,"wire_type":132,"count":2,"nonpositive_integer_fallback":1})",
     "b.nonpositive_integer_fallback: requires a scalar integer XPV wire type"},
    {"fallback_array_without_count", R"({"name":"N","record_id":7,"wire_type":132,"nonpositive_integer_fallback":1})",
     "b: XPV array wire types require either one exact count or structural minimum/maximum count constraints"},
    {"fallback_zero", R"({"name":"N","record_id":7,"wire_type":4,"nonpositive_integer_fallback":0})",
     "b.nonpositive_integer_fallback: integer is out of range"},
    {"fallback_too_large", R"({"name":"N","record_id":7,"wire_type":4,"nonpositive_integer_fallback":2147483648})",
     "b.nonpositive_integer_fallback: integer is out of range"},
    {"trailer_before_record_id", R"({"name":"N","record_id":"x","wire_type":4,"name_trailer_hex":"zzzzzzzz"})",
     "b.name_trailer_hex: contains a non-hexadecimal character"},
    {"alternative_names_before_record_id", R"({"name":"N","record_id":"x","wire_type":4,"alternative_names":7})",
     "b.alternative_names: must be a non-empty array"},
    {"variants_before_count", R"({"name":"N","record_id":7,"wire_type":132,"variants":{},"count":0})",
     "b.variants: must be a non-empty array"},
    {"scalar_count_before_omitted_count", R"({"name":"N","record_id":7,"wire_type":4,"count":2,"omitted_count":3})",
     "b: scalar XPV wire types forbid array count constraints"},
    {"not_object", R"([])", "b: expected object"},
};

INSTANTIATE_TEST_SUITE_P(Cases, XpvFieldBinding, ::testing::ValuesIn(kBindingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XpvFieldBinding, KeepsEveryMember) {
  const Json binding = Json::parse(R"({"name":"MotorTable","record_id":12,"wire_type":135,
    "name_trailer_hex":"00Ab12fF","alternative_names":["MotorTab"],"alternative_wire_types":[136],
    "variants":[{"name":"MotorTableV2","record_id":13,"wire_type":135}],"minimum_count":4,"maximum_count":64,
    "omitted_default":0.5,"omitted_count":8})");
  const XpvFieldBindingSpec spec = xpv_field_binding_spec(binding, "b");
  EXPECT_EQ(spec.name, "MotorTable");
  EXPECT_EQ(spec.name_trailer, (std::vector<std::uint8_t>{0x00, 0xAB, 0x12, 0xFF}));
  EXPECT_EQ(spec.alternative_names, (std::vector<std::string>{"MotorTab"}));
  EXPECT_EQ(spec.record_id, 12);
  EXPECT_EQ(spec.wire_type, 135);
  EXPECT_EQ(spec.alternative_wire_types, (std::vector<std::uint8_t>{136}));
  ASSERT_EQ(spec.variants.size(), 1u);
  EXPECT_EQ(spec.variants[0].name, "MotorTableV2");
  EXPECT_EQ(spec.variants[0].record_id, 13);
  EXPECT_FALSE(spec.count);
  EXPECT_EQ(spec.minimum_count, 4u);
  EXPECT_EQ(spec.maximum_count, 64u);
  EXPECT_EQ(spec.omitted_default, 0.5);
  EXPECT_EQ(spec.omitted_count, 8u);
  EXPECT_FALSE(spec.nonpositive_integer_fallback);
}

}  // namespace
}  // namespace dtf::direct_print::profile_detail
