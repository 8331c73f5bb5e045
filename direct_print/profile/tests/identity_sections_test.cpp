#include <gtest/gtest.h>

#include "testing/fixtures/direct_print_profile_fixture.h"

namespace dtf::direct_print {
namespace {

using namespace dtf::testing;
using nlohmann::json;

const std::string F = "/fingerprint/required_xpv_fields/";

class IdentitySections : public ::testing::TestWithParam<ProfileMutationCase> {};

TEST_P(IdentitySections, AnswerWithTheirMessages) { expect_profile_mutation(GetParam()); }

const ProfileMutationCase kIdentityCases[] = {
    {"support_not_object", set_at("/support", json::array()),
     "profile.support: required object is missing or has the wrong type"},
    {"evidence_only_loads", set_at("/support/transmission_enabled", false), ""},
    {"transmission_as_number", set_at("/support/transmission_enabled", 1),
     "profile.support.transmission_enabled: expected boolean"},
    {"empty_scope", set_at("/support/scope", ""), "profile.support.scope: must not be empty"},
    {"port_zero", set_at("/endpoint_suggestion/port", 0), "profile.endpoint_suggestion.port: integer is out of range"},
    {"port_65536", set_at("/endpoint_suggestion/port", 65536),
     "profile.endpoint_suggestion.port: integer is out of range"},
    {"port_1", set_at("/endpoint_suggestion/port", 1), ""},
    {"port_65535", set_at("/endpoint_suggestion/port", 65535), ""},
    {"one_character_host", set_at("/endpoint_suggestion/host", "h"), ""},
    {"endpoint_unknown_key", set_at("/endpoint_suggestion/scheme", "tcp"),
     "profile.endpoint_suggestion.scheme: unknown key"},
    {"image_names_differ_in_case", set_at("/process_interlock/image_names", json{"PrintExp.exe", "printexp.EXE"}),
     "profile.process_interlock.image_names: duplicate process image"},
    {"image_name_empty", set_at("/process_interlock/image_names", json{"a.exe", ""}),
     "profile.process_interlock.image_names[1]: must not be empty"},
    {"image_names_empty", set_at("/process_interlock/image_names", json::array()),
     "profile.process_interlock.image_names: expected non-empty array"},
    {"metadata_array", set_at("/fingerprint/metadata", json::array()), "profile.fingerprint.metadata: expected object"},
    {"metadata_empty_object", set_at("/fingerprint/metadata", json::object()), ""},
    {"fields_empty", set_at("/fingerprint/required_xpv_fields", json::array()),
     "profile.fingerprint.required_xpv_fields: expected non-empty array"},
    {"string_equals_empty", set_at(F + "2/equals", ""), ""},
    {"integer_equals_string", set_at(F + "0/equals", "7"),
     "profile.fingerprint.required_xpv_fields[0].equals: expected integer"},
    {"integer_equals_unsigned_maximum", set_at(F + "0/equals", 18446744073709551615ull), ""},
    {"integer_equals_signed_minimum", set_at(F + "0/equals", std::numeric_limits<std::int64_t>::min()), ""},
    {"number_equals_string", set_at(F + "3/equals", "x"),
     "profile.fingerprint.required_xpv_fields[3].equals: expected number"},
    {"string_equals_number", set_at(F + "2/equals", 5),
     "profile.fingerprint.required_xpv_fields[2].equals: expected string"},
    {"unknown_kind", set_at(F + "0/kind", "Integer"),
     "profile.fingerprint.required_xpv_fields[0].kind: unsupported fingerprint kind"},
    {"byte_fill_scalar_wire_type", set_at(F + "4/wire_type", 127),
     "profile.fingerprint.required_xpv_fields[4]: array_byte_fill requires an array wire type and count"},
    {"byte_fill_without_count", erase_at(F + "4/count"),
     "profile.fingerprint.required_xpv_fields[4]: array_byte_fill requires an array wire type and count"},
    {"byte_fill_equals_256", set_at(F + "4/equals", 256),
     "profile.fingerprint.required_xpv_fields[4].equals: integer is out of range"},
    {"count_zero", set_at(F + "2/count", 0), "profile.fingerprint.required_xpv_fields[2].count: integer is out of range"},
    {"string_match_on_number", set_at(F + "3/string_match", "exact"),
     "profile.fingerprint.required_xpv_fields[3].string_match: is supported only for string fingerprint fields"},
    {"string_match_unknown", set_at(F + "2/string_match", "prefix"),
     "profile.fingerprint.required_xpv_fields[2].string_match: expected exact or starts_with"},
    {"names_differ_in_case", set_at(F + "1/name", "machinetype"), ""},
    {"name_repeated", set_at(F + "1/name", "MachineType"),
     "profile.fingerprint.required_xpv_fields[1].name: duplicate fingerprint field"},
    {"missing_before_unknown",
     [](DirectPrintProfileFixture& f) {
       f.erase(F + "0/kind");
       f.set(F + "0/extra", 1);
     },
     "profile.fingerprint.required_xpv_fields[0].kind: required key is missing"},
    {"record_id_out_of_range", set_at(F + "0/record_id", 65536),
     "profile.fingerprint.required_xpv_fields[0].record_id: integer is out of range"},
};

INSTANTIATE_TEST_SUITE_P(Cases, IdentitySections, ::testing::ValuesIn(kIdentityCases), profile_mutation_case_name);

TEST(IdentitySections, FingerprintValuesFollowTheirKind) {
  DirectPrintProfileFixture f;
  f.set(F + "0/equals", 18446744073709551615ull);
  const auto result = f.load();
  ASSERT_TRUE(result.profile) << result.error;
  const auto& fields = result.profile->required_xpv_fields;
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[0].kind, ProfileValueKind::integer);
  EXPECT_EQ(std::get<std::int64_t>(fields[0].equals), -1);
  EXPECT_FALSE(fields[0].count);
  EXPECT_EQ(fields[2].kind, ProfileValueKind::string);
  EXPECT_EQ(std::get<std::string>(fields[2].equals), "HSDTF");
  EXPECT_EQ(fields[2].string_match, FingerprintStringMatch::starts_with);
  EXPECT_EQ(fields[2].count, 16u);
  EXPECT_EQ(fields[3].kind, ProfileValueKind::number);
  EXPECT_DOUBLE_EQ(std::get<double>(fields[3].equals), 0.1411);
  EXPECT_EQ(fields[4].kind, ProfileValueKind::array_byte_fill);
  EXPECT_EQ(std::get<std::int64_t>(fields[4].equals), 0);
  EXPECT_EQ(fields[4].wire_type, 129);
  EXPECT_EQ(fields[1].string_match, FingerprintStringMatch::exact);
}

TEST(IdentitySections, ImageNamesKeepTheirSpelling) {
  DirectPrintProfileFixture f;
  f.set("/process_interlock/image_names", json{"PrintExp.EXE", "Other.exe"});
  const auto result = f.load();
  ASSERT_TRUE(result.profile) << result.error;
  EXPECT_EQ(result.profile->image_names, (std::vector<std::string>{"PrintExp.EXE", "Other.exe"}));
}

}  // namespace
}  // namespace dtf::direct_print
