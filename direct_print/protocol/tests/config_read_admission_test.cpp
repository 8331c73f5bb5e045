#include "direct_print/protocol/config_read_route.h"

#include <gtest/gtest.h>

#include "testing/fixtures/direct_print_profile_fixture.h"

namespace dtf::direct_print {
namespace {

using namespace dtf::testing;
using nlohmann::json;

// The reference routes: 0 compact_gate (tuple and predicate, with a gate),
// 1 busy (predicate), 2 alarm, 3 allowed.
const std::string R = "/protocol/startup/config_read_admission/";
const std::string kR = "profile.protocol.startup.config_read_admission";

std::string route(int i) { return kR + "[" + std::to_string(i) + "]"; }

std::function<void(DirectPrintProfileFixture&)> add_route(json rule) {
  return [rule = std::move(rule)](DirectPrintProfileFixture& f) { f.at(R.substr(0, R.size() - 1)).push_back(rule); };
}

std::function<void(DirectPrintProfileFixture&)> predicate(const std::string& name, json value) {
  return set_at("/protocol/status_predicates/" + name, std::move(value));
}

// Two status-predicate routes over the given predicates: "busy" and a new
// "other", without the gated route, so that only these two are compared.
std::function<void(DirectPrintProfileFixture&)> two_predicate_routes(json first, json second) {
  return [=](DirectPrintProfileFixture& f) {
    f.erase("/compact_config_store");
    f.erase(R + "0");
    f.set("/protocol/status_predicates/config_busy", first);
    f.set("/protocol/status_predicates/other", second);
    f.at(R.substr(0, R.size() - 1))
        .push_back({{"id", "other"}, {"signal", "status_predicate"}, {"status_predicate", "other"},
                    {"read_command", "config_read_full"}});
  };
}

class ConfigReadAdmission : public ::testing::TestWithParam<ProfileMutationCase> {};

TEST_P(ConfigReadAdmission, AnswersWithItsMessages) { expect_profile_mutation(GetParam()); }

const ProfileMutationCase kAdmissionCases[] = {
    {"routes_not_array", set_at(R.substr(0, R.size() - 1), json::object()),
     kR + ": expected a non-empty specific-first route array"},
    {"only_allowed_status",
     [](DirectPrintProfileFixture& f) {
       json routes = json::array({f.at(R + "3")});
       f.set(R.substr(0, R.size() - 1), routes);
       f.erase("/compact_config_store");
     },
     kR + ": must explicitly define allowed-status and protective-alarm routes"},
    {"second_alarm_route", add_route({{"id", "alarm2"}, {"signal", "protective_alarm"}, {"read_command", "config_read_full"}}),
     route(4) + ".signal: duplicates the protective-alarm route"},
    {"second_allowed_route",
     add_route({{"id", "allowed2"}, {"signal", "allowed_status"}, {"read_command", "config_read_full"},
                {"fallback_settle_ms", 10}}),
     route(4) + ".signal: duplicates the allowed-status route"},
    {"route_id_repeated", set_at(R + "2/id", "busy"), route(2) + ".id: duplicates a config-read route id"},
    {"settle_equals_watchdog", set_at(R + "3/fallback_settle_ms", 5000),
     route(3) + ".fallback_settle_ms: must be shorter than the status_transition watchdog"},
    {"settle_just_shorter", set_at(R + "3/fallback_settle_ms", 4999), ""},
    {"no_status_transition_watchdog", erase_at("/protocol/watchdogs_ms/status_transition"),
     route(0) + ".status_transition_gate.settle_ms: must be shorter than the status_transition watchdog"},
    {"settle_missing", erase_at(R + "3/fallback_settle_ms"),
     route(3) + ".fallback_settle_ms: is required for allowed_status admission"},
    {"stage_without_reason",
     [](DirectPrintProfileFixture& f) { f.set(R + "3/production_block_stage", "before_config_read"); },
     route(3) + ".production_block_stage: requires production_block_reason"},
    {"stage_unknown", set_at(R + "2/production_block_stage", "never"),
     route(2) + ".production_block_stage: must be before_config_read or before_job_start"},
    {"read_command_unknown", set_at(R + "1/read_command", "read"), route(1) + ".read_command: references an unknown command"},
    {"read_command_without_reply", set_at(R + "1/read_command", "soft_open"),
     route(1) + ".read_command: requires an exact semantic reply tuple"},
    {"signal_unknown", set_at(R + "1/signal", "status"),
     route(1) + ".signal: expected allowed_status, status_predicate, protective_alarm, semantic_tuple or "
                "semantic_tuple_and_status_predicate"},
    {"predicate_route_settle", set_at(R + "1/fallback_settle_ms", 10),
     route(1) + ".fallback_settle_ms: is only valid for allowed_status admission"},
    {"allowed_route_with_predicate",
     [](DirectPrintProfileFixture& f) {
       f.set(R + "3/status_predicate", "idle");
       f.erase(R + "3/fallback_settle_ms");
     },
     route(3) + ".status_predicate: is only valid for status_predicate or semantic_tuple_and_status_predicate admission"},
    {"alarm_route_with_tuple", set_at(R + "2/semantic_tuple", {1, 2, 3}),
     route(2) + ".semantic_tuple: is only valid for semantic_tuple or semantic_tuple_and_status_predicate admission"},
    {"predicate_route_without_predicate", erase_at(R + "1/status_predicate"),
     route(1) + ".status_predicate: is required for status_predicate admission"},
    {"predicate_route_unknown_predicate", set_at(R + "1/status_predicate", "busy"),
     route(1) + ".status_predicate: references an unknown status predicate"},
    {"predicate_used_twice", set_at(R + "1/status_predicate", "config_ready"),
     route(1) + ".status_predicate: duplicates a config-read status predicate"},
    {"gate_route_without_tuple", erase_at(R + "0/semantic_tuple"),
     route(0) + ".semantic_tuple: is required for semantic_tuple_and_status_predicate admission"},
    {"gate_route_without_predicate", erase_at(R + "0/status_predicate"),
     route(0) + ".status_predicate: is required for semantic_tuple_and_status_predicate admission"},
    {"tuple_used_twice",
     add_route({{"id", "tuple"}, {"signal", "semantic_tuple"}, {"semantic_tuple", {7, 3, 100}},
                {"read_command", "config_read_full"}}),
     route(4) + ".semantic_tuple: duplicates a config-read semantic tuple"},
    {"tuple_route_without_tuple",
     add_route({{"id", "tuple"}, {"signal", "semantic_tuple"}, {"read_command", "config_read_full"}}),
     route(4) + ".semantic_tuple: is required for semantic_tuple admission"},
    {"gate_on_predicate_route", set_at(R + "1/status_transition_gate", json::object()),
     route(1) + ".status_transition_gate: is only valid for semantic_tuple_and_status_predicate admission"},
    {"gate_settle_zero", set_at(R + "0/status_transition_gate/settle_ms", 0),
     route(0) + ".status_transition_gate.settle_ms: integer is out of range"},
    {"gate_arm_capitalised", set_at(R + "0/status_transition_gate/arm_on_transition", "Changed"),
     route(0) + ".status_transition_gate.arm_on_transition: expected changed"},
    {"gate_algorithm", set_at(R + "0/status_transition_gate/algorithm", "timer"),
     route(0) + ".status_transition_gate.algorithm: expected printexp-status-change-timer-v1"},
    {"gate_vid_not_in_full_status", set_at(R + "0/status_transition_gate/status_vid", 7),
     route(0) + ".status_transition_gate.status_vid: must reference a field in full_status_vids"},
    {"gate_vid_not_pinned_to_zero", predicate("config_ready", json::array({{{"1", 0}, {"6", 0}}, {{"1", 0}, {"2", 1}}})),
     route(0) + ".status_transition_gate: its route status predicate must require status_vid=0 in every clause"},
    {"disjoint_by_one_vid", two_predicate_routes({{"7", 1}}, {{"7", 2}}), ""},
    {"different_vids_overlap", two_predicate_routes({{"7", 1}}, {{"8", 1}}),
     kR + ": structural route domains overlap between 'busy' and 'other'; startup classification must be unique"},
    {"subset_overlaps", two_predicate_routes({{"7", 1}, {"8", 0}}, {{"7", 1}}),
     kR + ": structural route domains overlap between 'busy' and 'other'; startup classification must be unique"},
    {"one_alternative_overlaps", two_predicate_routes(json::array({{{"7", 1}}, {{"7", 3}}}), {{"7", 3}}),
     kR + ": structural route domains overlap between 'busy' and 'other'; startup classification must be unique"},
    {"tuple_route_before_predicate_route",
     [](DirectPrintProfileFixture& f) {
       f.erase("/compact_config_store");
       json routes = f.at(R.substr(0, R.size() - 1));
       routes.erase(0);
       routes.insert(routes.begin(), json{{"id", "tuple"}, {"signal", "semantic_tuple"}, {"semantic_tuple", {7, 3, 9}},
                                          {"read_command", "config_read_full"}});
       f.set(R.substr(0, R.size() - 1), routes);
     },
     kR + ": structural route domains overlap between 'tuple' and 'busy'; startup classification must be unique"},
    {"tuple_route_alone",
     [](DirectPrintProfileFixture& f) {
       f.erase("/compact_config_store");
       json routes = f.at(R.substr(0, R.size() - 1));
       routes.erase(0);
       routes.erase(0);
       routes.push_back({{"id", "tuple"}, {"signal", "semantic_tuple"}, {"semantic_tuple", {7, 3, 9}},
                         {"read_command", "config_read_full"}});
       f.set(R.substr(0, R.size() - 1), routes);
     },
     ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConfigReadAdmission, ::testing::ValuesIn(kAdmissionCases), profile_mutation_case_name);

TEST(ConfigReadAdmission, RoutesKeepTheirSignalsAndDefaults) {
  DirectPrintProfileFixture f;
  const auto result = f.load();
  ASSERT_TRUE(result.profile) << result.error;
  const auto& routes = result.profile->protocol.startup.config_read_admission;
  ASSERT_EQ(routes.size(), 4u);
  EXPECT_EQ(routes[0].signal, StartupConfigAdmissionSignal::semantic_tuple_and_status_predicate);
  EXPECT_EQ(routes[0].semantic_tuple, (CommandTuple{7, 3, 100}));
  EXPECT_EQ(routes[0].production_block_stage, StartupProductionBlockStage::before_job_start);
  ASSERT_TRUE(routes[0].status_transition_gate);
  EXPECT_EQ(routes[0].status_transition_gate->status_vid, 6);
  EXPECT_EQ(routes[0].status_transition_gate->settle_ms, 1000u);
  EXPECT_EQ(routes[0].status_transition_gate->arm_on_transition, StartupStatusTransitionArm::changed);
  EXPECT_EQ(routes[1].status_predicate, "config_busy");
  EXPECT_FALSE(routes[1].production_block_reason);
  // A reason without a stage blocks before the configuration read.
  EXPECT_EQ(routes[2].production_block_reason, "A protective alarm is active.");
  EXPECT_EQ(routes[2].production_block_stage, StartupProductionBlockStage::before_config_read);
  EXPECT_EQ(routes[3].fallback_settle_ms, 2000u);
}

TEST(ConfigReadRouteBinding, CopiesTheRouteReadCommandIntoTheLogicalRead) {
  DirectPrintProfileFixture f;
  const auto result = f.load();
  ASSERT_TRUE(result.profile) << result.error;
  const DirectPrintProfile& profile = *result.profile;
  std::string error = "stale";
  const auto bound = bind_direct_print_config_read_route(profile, "compact_gate", &error);
  ASSERT_TRUE(bound) << error;
  EXPECT_TRUE(error.empty());
  const CommandSpec& logical = bound->protocol.commands.at("config_read_full");
  EXPECT_EQ(logical.tuple, (CommandTuple{2, 3, 100}));
  EXPECT_EQ(logical.reply_tuple, (CommandTuple{7, 3, 100}));
  EXPECT_EQ(logical.suffix.size(), 20u);
  EXPECT_TRUE(logical.records.empty());
  // The loaded profile is untouched.
  EXPECT_EQ(profile.protocol.commands.at("config_read_full").tuple, (CommandTuple{2, 3, 101}));
  EXPECT_EQ(profile.protocol.commands.at("config_read_full").records.size(), 1u);

  const auto same = bind_direct_print_config_read_route(profile, "allowed", &error);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->protocol.commands.at("config_read_full").tuple, (CommandTuple{2, 3, 101}));
  EXPECT_EQ(same->protocol.commands.size(), profile.protocol.commands.size());
}

TEST(ConfigReadRouteBinding, RefusesWithItsMessages) {
  DirectPrintProfileFixture f;
  const auto result = f.load();
  ASSERT_TRUE(result.profile) << result.error;
  const DirectPrintProfile& profile = *result.profile;
  std::string error;
  EXPECT_FALSE(bind_direct_print_config_read_route(profile, "nowhere", &error));
  EXPECT_EQ(error, "Direct Print startup selected unknown config-read route 'nowhere'.");
  EXPECT_FALSE(bind_direct_print_config_read_route(profile, "nowhere", nullptr));

  DirectPrintProfile twice = profile;
  twice.protocol.startup.config_read_admission.push_back(twice.protocol.startup.config_read_admission[1]);
  EXPECT_FALSE(bind_direct_print_config_read_route(twice, "busy", &error));
  EXPECT_EQ(error, "Direct Print startup route 'busy' is declared more than once.");

  DirectPrintProfile no_write = profile;
  no_write.protocol.config_write.reset();
  EXPECT_FALSE(bind_direct_print_config_read_route(no_write, "busy", &error));
  EXPECT_EQ(error, "Direct Print startup route has no logical configuration read contract.");

  DirectPrintProfile incomplete = profile;
  incomplete.protocol.commands.erase("config_read_full");
  EXPECT_FALSE(bind_direct_print_config_read_route(incomplete, "compact_gate", &error));
  EXPECT_EQ(error, "Direct Print startup route 'compact_gate' has an incomplete config-read command binding.");
}

}  // namespace
}  // namespace dtf::direct_print
