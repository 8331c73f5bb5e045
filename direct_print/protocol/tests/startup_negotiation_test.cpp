#include <gtest/gtest.h>

#include "testing/fixtures/direct_print_profile_fixture.h"

namespace dtf::direct_print {
namespace {

using namespace dtf::testing;
using nlohmann::json;

const std::string V = "/protocol/startup/variants/";
const std::string kV = "profile.protocol.startup.variants";
// The first variant's steps: soft_open (window, retry), config_read_full
// (fingerprint), job_settings.
const std::string S0 = V + "0/steps/0/";
const std::string kS0 = kV + "[0].steps[0]";
const std::string kS1 = kV + "[0].steps[1]";

class StartupNegotiation : public ::testing::TestWithParam<ProfileMutationCase> {};

TEST_P(StartupNegotiation, AnswersWithItsMessages) { expect_profile_mutation(GetParam()); }

const ProfileMutationCase kStartupCases[] = {
    {"probe_command_unknown", set_at("/protocol/startup/probe/command", "hello"),
     "profile.protocol.startup.probe.command: references an unknown command"},
    {"probe_command_without_reply", set_at("/protocol/startup/probe/command", "soft_open"),
     "profile.protocol.startup.probe.command: requires an exact semantic reply tuple"},
    {"probe_watchdog_unknown", set_at("/protocol/startup/probe/reply_watchdog", "probe"),
     "profile.protocol.startup.probe.reply_watchdog: references an unknown watchdog"},
    {"probe_initial_watchdog_unknown", set_at("/protocol/startup/probe/initial_status_watchdog", "probe"),
     "profile.protocol.startup.probe.initial_status_watchdog: references an unknown watchdog"},
    {"routes_reported_before_variants",
     [](DirectPrintProfileFixture& f) {
       f.set("/protocol/startup/variants", json::array());
       f.set("/protocol/startup/config_read_admission", json::array());
     },
     "profile.protocol.startup.config_read_admission: expected a non-empty specific-first route array"},
    {"variants_empty", set_at("/protocol/startup/variants", json::array()), kV + ": expected a non-empty array"},
    {"two_observed", set_at(V + "1/probe_result", "reply_observed"),
     kV + "[1].probe_result: duplicates a startup probe outcome"},
    {"single_variant", erase_at(V + "1"), kV + ": must define exactly one branch for each probe outcome"},
    {"probe_result_unknown", set_at(V + "1/probe_result", "deferred"),
     kV + "[1].probe_result: expected reply_observed or reply_deferred"},
    {"variant_id_repeated", set_at(V + "1/id", "observed"), kV + "[1].id: duplicates a startup variant id"},
    {"steps_empty", set_at(V + "0/steps", json::array()), kV + "[0].steps: expected a non-empty array"},
    {"fingerprint_step_opens_window",
     [](DirectPrintProfileFixture& f) {
       f.erase(S0 + "transient_busy_retry");
       f.set(V + "0/steps/1/opens_config_read_observation_window", true);
     },
     kS1 + ": fingerprint_source cannot also open its observation window"},
    {"fingerprint_before_window",
     [](DirectPrintProfileFixture& f) {
       json steps = f.at(V + "1/steps");
       std::swap(steps[0], steps[2]);
       f.set(V + "1/steps", steps);
     },
     kV + "[1].steps: must open exactly one config-read observation window before the fingerprint_source step"},
    {"no_fingerprint_step", set_at(V + "0/steps/1/fingerprint_source", false),
     kV + "[0].steps: must contain exactly one fingerprint_source step"},
    {"two_fingerprint_steps", set_at(V + "0/steps/2/fingerprint_source", true),
     kV + "[0].steps: must contain exactly one fingerprint_source step"},
    {"no_window_step", erase_at(V + "1/steps/0/opens_config_read_observation_window"),
     kV + "[1].steps: must open exactly one config-read observation window before the fingerprint_source step"},
    {"fingerprint_without_wait", set_at(V + "1/steps/2/wait_reply", false),
     kV + "[1].steps[2].fingerprint_source: requires wait_reply=true"},
    {"wait_reply_without_reply_tuple", set_at(V + "1/steps/2/command", "soft_exit"),
     kV + "[1].steps[2].command: wait_reply requires an exact semantic reply tuple"},
    {"step_command_unknown", set_at(V + "1/steps/2/command", "read"),
     kV + "[1].steps[2].command: references an unknown command"},
    {"step_command_number", set_at(V + "1/steps/2/command", 4), kV + "[1].steps[2].command: expected string"},
    {"wait_reply_string", set_at(V + "1/steps/2/wait_reply", "true"), kV + "[1].steps[2].wait_reply: expected boolean"},
    {"correlation_and_reuse", set_at(V + "1/steps/3/correlation", "status"),
     kV + "[1].steps[3]: cannot set correlation and reuse_correlation together"},
    {"reuse_of_other_variant", set_at(V + "1/steps/3/reuse_correlation", "ready"),
     kV + "[1].steps[3].reuse_correlation: references a correlation not declared earlier in this variant"},
    {"reuse_of_probe_correlation", set_at(V + "1/steps/3/reuse_correlation", "probe"),
     kV + "[1].steps[3].reuse_correlation: references a correlation not declared earlier in this variant"},
    {"correlation_declared_twice", set_at(V + "1/steps/3", {{"command", "status_request"}, {"wait_reply", true},
                                                            {"correlation", "info"}}),
     kV + "[1].steps[3].correlation: duplicates a startup correlation"},
    {"same_correlation_in_two_variants",
     set_at(V + "1/steps/3", {{"command", "status_request"}, {"wait_reply", true}, {"correlation", "ready"}}), ""},
    {"terminal_correlation_of_probe", set_at(V + "0/terminal_reply_correlation", "probe"),
     kV + "[0].terminal_reply_correlation: references a correlation not declared by this variant"},
    {"terminal_correlation_declared_as_probe",
     [](DirectPrintProfileFixture& f) {
       f.set(V + "0/steps/2/correlation", "probe");
       f.set(V + "0/terminal_reply_correlation", "probe");
     },
     ""},
    {"retry_interval_equals_watchdog", set_at(S0 + "transient_busy_retry/interval_ms", 8000),
     kS0 + ".transient_busy_retry.interval_ms: must be shorter than the retry watchdog"},
    {"retry_interval_just_shorter", set_at(S0 + "transient_busy_retry/interval_ms", 7999), ""},
    {"retry_on_replying_soft_open",
     [](DirectPrintProfileFixture& f) {
       f.set("/protocol/commands/soft_open/reply_tuple", {7, 1, 1});
       f.set(S0 + "wait_reply", true);
     },
     kS0 + ".transient_busy_retry: is allowed only on the non-reply SoftOpen startup step that opens the "
           "live-configuration observation window"},
    {"retry_on_other_command",
     [](DirectPrintProfileFixture& f) {
       f.set("/protocol/commands/soft_open_v2", {{"tuple", {2, 1, 5}}});
       f.set(S0 + "command", "soft_open_v2");
     },
     kS0 + ".transient_busy_retry: is allowed only on the non-reply SoftOpen startup step that opens the "
           "live-configuration observation window"},
    {"retry_codes_repeated", set_at(S0 + "transient_busy_retry/diagnostic_codes", json{1003, 1003}),
     kS0 + ".transient_busy_retry.diagnostic_codes: contains a duplicate diagnostic code"},
    {"retry_code_uncatalogued", set_at(S0 + "transient_busy_retry/diagnostic_codes", json{5}),
     kS0 + ".transient_busy_retry.diagnostic_codes: references an unknown printer diagnostic code"},
    {"retry_code_zero", set_at(S0 + "transient_busy_retry/diagnostic_codes", json{0}),
     kS0 + ".transient_busy_retry.diagnostic_codes[0]: integer is out of range"},
    {"retry_codes_empty", set_at(S0 + "transient_busy_retry/diagnostic_codes", json::array()),
     kS0 + ".transient_busy_retry.diagnostic_codes: expected a non-empty array"},
    {"retry_watchdog_unknown", set_at(S0 + "transient_busy_retry/watchdog", "retry"),
     kS0 + ".transient_busy_retry.watchdog: references an unknown protocol watchdog"},
    {"retry_not_object", set_at(S0 + "transient_busy_retry", json::array()),
     kS0 + ".transient_busy_retry: required object is missing or has the wrong type"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StartupNegotiation, ::testing::ValuesIn(kStartupCases), profile_mutation_case_name);

TEST(StartupNegotiation, LoadedVariantsAndTheirSteps) {
  DirectPrintProfileFixture f;
  const auto result = f.load();
  ASSERT_TRUE(result.profile) << result.error;
  const ProtocolSpec& p = result.profile->protocol;
  EXPECT_EQ(p.startup.probe.command, "board_info");
  EXPECT_EQ(p.startup.probe.correlation, "probe");
  ASSERT_EQ(p.startup.variants.size(), 2u);
  EXPECT_EQ(p.startup_variant_ids, (std::vector<std::string>{"observed", "deferred"}));
  const StartupVariantSpec& observed = p.startup.variants[0];
  EXPECT_EQ(observed.probe_result, StartupProbeResult::reply_observed);
  ASSERT_EQ(observed.steps.size(), 3u);
  const StartupStep& open = observed.steps[0];
  EXPECT_FALSE(open.wait_reply);
  EXPECT_TRUE(open.opens_config_read_observation_window);
  ASSERT_TRUE(open.transient_busy_retry);
  EXPECT_EQ(open.transient_busy_retry->diagnostic_codes, (std::vector<std::uint32_t>{1003}));
  EXPECT_EQ(open.transient_busy_retry->interval_ms, 500u);
  EXPECT_TRUE(observed.steps[1].fingerprint_source);
  EXPECT_EQ(observed.steps[1].correlation, "config");
  EXPECT_EQ(observed.terminal_reply_tuple, (CommandTuple{8, 1, 2}));
  const StartupVariantSpec& deferred = p.startup.variants[1];
  EXPECT_EQ(deferred.steps[3].reuse_correlation, "info");
  EXPECT_FALSE(deferred.steps[3].correlation);
}

TEST(StartupVariantChoice, FindsTheOneVariantOfAnOutcome) {
  DirectPrintProfileFixture f;
  const auto result = f.load();
  ASSERT_TRUE(result.profile) << result.error;
  const StartupNegotiationSpec& startup = result.profile->protocol.startup;
  EXPECT_EQ(select_direct_print_startup_variant(startup, StartupProbeResult::reply_observed), &startup.variants[0]);
  EXPECT_EQ(select_direct_print_startup_variant(startup, StartupProbeResult::reply_deferred), &startup.variants[1]);

  StartupNegotiationSpec one;
  one.variants.push_back(StartupVariantSpec{"d", StartupProbeResult::reply_deferred, {}, "c", {}});
  EXPECT_EQ(select_direct_print_startup_variant(one, StartupProbeResult::reply_observed), nullptr);
  EXPECT_EQ(select_direct_print_startup_variant(one, StartupProbeResult::reply_deferred), &one.variants[0]);
  one.variants.push_back(one.variants[0]);
  EXPECT_EQ(select_direct_print_startup_variant(one, StartupProbeResult::reply_deferred), nullptr);
  EXPECT_EQ(select_direct_print_startup_variant(StartupNegotiationSpec{}, StartupProbeResult::reply_deferred), nullptr);
}

}  // namespace
}  // namespace dtf::direct_print
