#include "direct_print/profile/profile_values_internal.h"

#include <functional>

#include <gtest/gtest.h>

#include "testing/support/test_support.h"

namespace dtf::direct_print::profile_detail {
namespace {

using dtf::testing::thrown_message;

Json parse(const char* text) { return Json::parse(text); }

struct ReaderCase {
  const char* name;
  std::function<void()> read;
  // "" when the reader accepts the value.
  std::string error;
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class ValueReaders : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ValueReaders, ReportThePathAndTheReason) {
  EXPECT_EQ(thrown_message(GetParam().read), GetParam().error);
}

const ReaderCase kReaderCases[] = {
    // exact_keys
    {"missing_key_before_unknown_key", [] { exact_keys(parse(R"({"b":1,"zz":2})"), {"a", "b"}, {}, "p"); },
     "p.a: required key is missing"},
    {"first_missing_in_list_order", [] { exact_keys(parse(R"({})"), {"b", "a"}, {}, "p"); },
     "p.b: required key is missing"},
    {"smallest_unknown_key", [] { exact_keys(parse(R"({"zeta":1,"alpha":2})"), {}, {}, "p"); },
     "p.alpha: unknown key"},
    {"optional_keys_allowed", [] { exact_keys(parse(R"({"a":1,"o":2})"), {"a"}, {"o"}, "p"); }, ""},
    {"not_an_object", [] { exact_keys(parse("[]"), {"a"}, {}, "p"); }, "p: expected object"},
    // require_object
    {"require_object_on_array", [] { require_object(parse(R"({"k":[]})"), "k", "p"); },
     "p.k: required object is missing or has the wrong type"},
    {"require_object_on_null", [] { require_object(parse(R"({"k":null})"), "k", "p"); },
     "p.k: required object is missing or has the wrong type"},
    {"require_object_parent_not_object", [] { require_object(parse(R"("x")"), "k", "p"); },
     "p.k: required object is missing or has the wrong type"},
    // integer_value
    {"integer_rejects_floating", [] { integer_value<std::int32_t>(parse("5.0"), "p", 0, 10); }, "p: expected integer"},
    {"integer_rejects_boolean", [] { integer_value<std::int32_t>(parse("true"), "p", 0, 10); }, "p: expected integer"},
    {"integer_below_minimum", [] { integer_value<std::uint8_t>(parse("-1"), "p", 0, 255); },
     "p: integer is out of range"},
    {"integer_at_maximum", [] { integer_value<std::uint8_t>(parse("255"), "p", 0, 255); }, ""},
    {"integer_above_maximum", [] { integer_value<std::uint8_t>(parse("256"), "p", 0, 255); },
     "p: integer is out of range"},
    {"integer_unsigned_below_positive_minimum", [] { integer_value<std::uint32_t>(parse("1"), "p", 2, 2); },
     "p: integer is out of range"},
    {"integer_full_unsigned_range",
     [] { integer_value<std::uint64_t>(parse("18446744073709551615"), "p", 0, kAnyMaximum); }, ""},
    // string_value
    {"string_empty_refused", [] { string_value(parse(R"("")"), "p", false); }, "p: must not be empty"},
    {"string_blank_accepted", [] { string_value(parse(R"(" ")"), "p", false); }, ""},
    {"string_rejects_number", [] { string_value(parse("1"), "p", true); }, "p: expected string"},
    // number_value
    {"number_rejects_string", [] { number_value(parse(R"("1")"), "p"); }, "p: expected number"},
    {"number_rejects_boolean", [] { number_value(parse("false"), "p"); }, "p: expected number"},
    // hex_bytes
    {"hex_odd_length_before_count", [] { hex_bytes(parse(R"("abc")"), "p", 4); },
     "p: hex string must contain whole bytes"},
    {"hex_wrong_byte_length", [] { hex_bytes(parse(R"("00")"), "p", 4); }, "p: hex string has the wrong byte length"},
    {"hex_prefix_refused", [] { hex_bytes(parse(R"("0x12")"), "p"); }, "p: contains a non-hexadecimal character"},
    {"hex_not_a_string", [] { hex_bytes(parse("12"), "p"); }, "p: expected string"},
    {"hex_empty_with_count", [] { hex_bytes(parse(R"("")"), "p", 1); }, "p: hex string has the wrong byte length"},
    // tuple_value
    {"tuple_two_elements", [] { tuple_value(parse("[1,2]"), "p"); }, "p: expected [type, group, value]"},
    {"tuple_type_out_of_range", [] { tuple_value(parse("[256,0,0]"), "p"); }, "p[0]: integer is out of range"},
    {"tuple_value_out_of_range", [] { tuple_value(parse("[0,0,65536]"), "p"); }, "p[2]: integer is out of range"},
    {"tuple_full_value", [] { tuple_value(parse("[1,2,65535]"), "p"); }, ""},
    // fixed_integer_array
    {"fixed_array_object", [] { fixed_integer_array<std::int32_t, 4>(parse("{}"), "p", kAnyMinimum, kAnyMaximum); },
     "p: array has the wrong length"},
    {"fixed_array_three", [] { fixed_integer_array<std::int32_t, 4>(parse("[1,2,3]"), "p", -10, 10); },
     "p: array has the wrong length"},
    {"fixed_array_string_element",
     [] { fixed_integer_array<std::int32_t, 4>(parse(R"([1,2,"x",4])"), "p", -10, 10); }, "p[2]: expected integer"},
    // sha256_value
    {"sha_upper_case",
     [] { sha256_value(Json(std::string(64, 'A')), "p"); }, "p: expected lowercase SHA-256"},
    {"sha_63_characters", [] { sha256_value(Json(std::string(63, 'a')), "p"); }, "p: expected lowercase SHA-256"},
    {"sha_letter_after_f", [] { sha256_value(Json(std::string(63, 'a') + "g"), "p"); }, "p: expected lowercase SHA-256"},
    {"sha_empty", [] { sha256_value(Json(""), "p"); }, "p: must not be empty"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ValueReaders, ::testing::ValuesIn(kReaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ValueReaders, ConvertAcceptedValuesBitForBit) {
  // A signed reader given the unsigned maximum keeps all 64 bits.
  EXPECT_EQ(integer_value<std::int64_t>(parse("18446744073709551615"), "p", kAnyMinimum, kAnyMaximum), -1);
  EXPECT_EQ(integer_value<std::int64_t>(parse("-9223372036854775808"), "p", kAnyMinimum, kAnyMaximum),
            std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(number_value(parse("1"), "p"), 1.0);
  EXPECT_EQ(number_value(parse("-2.5e3"), "p"), -2500.0);
  EXPECT_EQ(hex_bytes(parse(R"("0A0b")"), "p"), (std::vector<std::uint8_t>{0x0A, 0x0B}));
  EXPECT_TRUE(hex_bytes(parse(R"("")"), "p").empty());
  const CommandTuple tuple = tuple_value(parse("[1,2,65535]"), "p");
  EXPECT_EQ(tuple, (CommandTuple{1, 2, 65535}));
  EXPECT_EQ((fixed_integer_array<std::uint16_t, 2>(parse("[7,65535]"), "p", 0, 65535)),
            (std::array<std::uint16_t, 2>{7, 65535}));
}

TEST(ValueReaders, PathsNameMembersAndElements) {
  EXPECT_EQ(member_path(element_path(member_path("profile", "eclosion_engine.tables"), 0), "sha256"),
            "profile.eclosion_engine.tables[0].sha256");
}

}  // namespace
}  // namespace dtf::direct_print::profile_detail
