#include <gtest/gtest.h>

#include "testing/fixtures/direct_print_profile_fixture.h"

namespace dtf::direct_print {
namespace {

using namespace dtf::testing;
using nlohmann::json;

const std::string S = "/protocol/status_predicates/";
const std::string A = "/protocol/panel_actions/";
const std::string kS = "profile.protocol.status_predicates.";
const std::string kA = "profile.protocol.panel_actions.";

class StatusSections : public ::testing::TestWithParam<ProfileMutationCase> {};

TEST_P(StatusSections, AnswerWithTheirMessages) { expect_profile_mutation(GetParam()); }

const ProfileMutationCase kStatusCases[] = {
    {"predicates_empty", set_at("/protocol/status_predicates", json::object()),
     "profile.protocol.status_predicates: must not be empty"},
    {"predicate_empty_array", set_at(S + "extra", json::array()),
     kS + "extra: expected a non-empty object or array of alternatives"},
    {"predicate_number", set_at(S + "extra", 3), kS + "extra: expected a non-empty object or array of alternatives"},
    {"predicate_null", set_at(S + "extra", nullptr), kS + "extra: expected a non-empty object or array of alternatives"},
    {"predicate_empty_object", set_at(S + "extra", json::object()), kS + "extra: expected non-empty object"},
    {"first_alternative_empty", set_at(S + "extra", json::array({json::object()})),
     kS + "extra[0]: expected non-empty object"},
    {"vid_key_not_decimal", set_at(S + "extra", {{"x1", 1}}), kS + "extra.x1: VID key must be decimal"},
    {"vid_key_65536", set_at(S + "extra", {{"65536", 1}}), kS + "extra.65536: VID key is out of range"},
    {"vid_key_trailing_letter", set_at(S + "extra", {{"12a", 1}}), kS + "extra.12a: VID key is out of range"},
    {"vid_key_beyond_64_bits", set_at(S + "extra", {{"99999999999999999999", 1}}),
     kS + "extra.99999999999999999999: VID key must be decimal"},
    {"vid_key_negative", set_at(S + "extra", {{"-1", 1}}), kS + "extra.-1: VID key is out of range"},
    {"vid_key_65535", set_at(S + "extra", {{"65535", 1}}), ""},
    {"vid_key_leading_blank", set_at(S + "extra", {{" 12", 1}}), ""},
    {"vid_value_floating", set_at(S + "extra", {{"12", 3.0}}), kS + "extra.12: expected integer"},
    {"vid_value_string", set_at(S + "extra", {{"12", "3"}}), kS + "extra.12: expected integer"},
    {"vid_value_negative", set_at(S + "extra", {{"12", -5}}), ""},
    {"alternatives_repeat", set_at(S + "extra", json::array({{{"1", 2}, {"3", 4}}, {{"3", 4}, {"1", 2}}})),
     kS + "extra[1]: duplicates an earlier alternative"},
    {"actions_empty", set_at("/protocol/panel_actions", json::object()),
     "profile.protocol.panel_actions: must declare the supported physical-panel actions"},
    {"action_tuple_only", set_at(A + "extra", {{"tuple", {4, 2, 9}}}), kA + "extra: requires an exact record matcher"},
    {"action_vid_without_bytes", set_at(A + "extra", {{"tuple", {4, 2, 9}}, {"bytes_record_vid", 3}}),
     kA + "extra: byte matching requires bytes_record_vid and contains_hex"},
    {"action_empty_contains",
     set_at(A + "extra", {{"tuple", {4, 2, 9}}, {"bytes_record_vid", 3}, {"contains_hex", ""}}),
     kA + "extra.contains_hex: must not be empty"},
    {"action_empty_records", set_at(A + "extra", {{"tuple", {4, 2, 9}}, {"integer_records", json::object()}}),
     kA + "extra.integer_records: must not be empty"},
    {"action_both_matchers",
     set_at(A + "extra",
            {{"tuple", {4, 2, 9}}, {"integer_records", {{"1", 1}}}, {"bytes_record_vid", 3}, {"contains_hex", "00"}}),
     ""},
    {"action_unknown_key", set_at(A + "extra", {{"tuple", {4, 2, 9}}, {"integer_record", {{"1", 1}}}}),
     kA + "extra.integer_record: unknown key"},
    {"action_record_key", set_at(A + "extra", {{"tuple", {4, 2, 9}}, {"integer_records", {{"v", 1}}}}),
     kA + "extra.integer_records.v: VID key must be decimal"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StatusSections, ::testing::ValuesIn(kStatusCases), profile_mutation_case_name);

TEST(StatusSections, PredicatesAndActionsKeepTheirValues) {
  DirectPrintProfileFixture f;
  // 7 and 07 name one VID: the first key in byte order wins.
  f.set(S + "twice", {{"07", 1}, {"7", 2}});
  const auto result = f.load();
  ASSERT_TRUE(result.profile) << result.error;
  const ProtocolSpec& p = result.profile->protocol;
  EXPECT_EQ(p.status_predicates.at("twice"), (StatusPredicate{{{7, 1}}}));
  EXPECT_EQ(p.status_predicates.at("printing"), (StatusPredicate{{{1, 2}}, {{1, 3}}}));
  EXPECT_EQ(p.status_predicates.at("config_ready"), (StatusPredicate{{{1, 0}, {2, 1}, {6, 0}}}));
  const DirectPrintPanelActionSpec& resume = p.panel_actions.at("resume_button");
  EXPECT_EQ(resume.tuple, (CommandTuple{4, 2, 2}));
  EXPECT_EQ(resume.integer_records, (std::map<std::uint16_t, std::int64_t>{{10, 2}}));
  EXPECT_EQ(resume.bytes_record_vid, 11);
  EXPECT_EQ(resume.contains, (std::vector<std::uint8_t>{'R', 'E'}));
  EXPECT_FALSE(p.panel_actions.at("pause_button").bytes_record_vid);
  EXPECT_TRUE(p.panel_actions.at("pause_button").contains.empty());
}

TEST(StatusPredicate, IsSatisfiedByAnyAlternativeWhoseVidsAllMatch) {
  const DirectPrintStatusValues status{{1, 2}, {3, 4}, {9, -1}};
  EXPECT_TRUE(status_satisfies_predicate(status, {{{1, 2}}, {{5, 0}}}));
  EXPECT_FALSE(status_satisfies_predicate(status, {{{1, 2}, {3, 5}}}));
  EXPECT_TRUE(status_satisfies_predicate(status, {{{1, 2}, {3, 4}}}));
  EXPECT_FALSE(status_satisfies_predicate(status, {{{5, 0}}}));  // an absent VID does not match
  EXPECT_TRUE(status_satisfies_predicate(status, {{}}));          // no condition
  EXPECT_FALSE(status_satisfies_predicate(status, {}));           // no alternative
  EXPECT_TRUE(status_satisfies_predicate(status, {{{9, -1}}}));
}

}  // namespace
}  // namespace dtf::direct_print
