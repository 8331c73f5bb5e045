#include <gtest/gtest.h>

#include "testing/fixtures/direct_print_profile_fixture.h"

namespace dtf::direct_print {
namespace {

using namespace dtf::testing;
using nlohmann::json;

const std::string kPreamble = "profile.protocol.job_start_preamble";

class JobStartSection : public ::testing::TestWithParam<ProfileMutationCase> {};

TEST_P(JobStartSection, AnswersWithItsMessages) { expect_profile_mutation(GetParam()); }

const ProfileMutationCase kJobStartCases[] = {
    {"preamble_empty", set_at("/protocol/job_start_preamble", json::array()),
     kPreamble + ": expected a non-empty command array"},
    {"preamble_string", set_at("/protocol/job_start_preamble", "job_prepare"),
     kPreamble + ": expected a non-empty command array"},
    {"preamble_repeated", set_at("/protocol/job_start_preamble", json{"job_prepare", "job_prepare"}),
     kPreamble + "[1]: duplicates a preamble command"},
    {"preamble_without_reply_before_duplicate", set_at("/protocol/job_start_preamble", json{"soft_open", "soft_open"}),
     kPreamble + "[0]: requires an exact semantic reply tuple"},
    {"preamble_unknown", set_at("/protocol/job_start_preamble", json{"job_prepare", "start"}),
     kPreamble + "[1]: references an unknown command"},
    {"preamble_element_empty", set_at("/protocol/job_start_preamble", json{""}), kPreamble + "[0]: must not be empty"},
    {"terminal_tuple_short", set_at("/protocol/job_terminal_reply_tuple", json{8, 9}),
     "profile.protocol.job_terminal_reply_tuple: expected [type, group, value]"},
    {"supersedes_as_number", set_at("/protocol/cancel_terminal_reply_supersedes_outer_acceptance", 1),
     "profile.protocol.cancel_terminal_reply_supersedes_outer_acceptance: expected boolean"},
    {"supersedes_as_string", set_at("/protocol/cancel_terminal_reply_supersedes_outer_acceptance", "true"),
     "profile.protocol.cancel_terminal_reply_supersedes_outer_acceptance: expected boolean"},
    {"no_drain_watchdog", erase_at("/protocol/watchdogs_ms/drain"), "map::at:  key not found"},
    {"no_cancel_watchdog", erase_at("/protocol/watchdogs_ms/cancel"), "map::at:  key not found"},
};

INSTANTIATE_TEST_SUITE_P(Cases, JobStartSection, ::testing::ValuesIn(kJobStartCases), profile_mutation_case_name);

TEST(JobStartSection, BuildsTheDefaultJobFlow) {
  DirectPrintProfileFixture f;
  f.set("/protocol/cancel_terminal_reply_supersedes_outer_acceptance", false);
  const auto result = f.load();
  ASSERT_TRUE(result.profile) << result.error;
  const ProtocolSpec& p = result.profile->protocol;
  EXPECT_EQ(p.job_terminal_reply_tuple, (CommandTuple{8, 9, 1}));
  const DirectPrintJobFlowSpec& flow = p.job_flow;
  ASSERT_EQ(flow.preamble.size(), 2u);
  EXPECT_EQ(flow.preamble[0].command, "job_prepare");
  EXPECT_EQ(flow.preamble[1].command, "job_settings");
  EXPECT_EQ(flow.preamble[0].post_reply_delay_ms, 0u);
  EXPECT_EQ(flow.start_boundary, DirectPrintJobStartBoundary::status_predicate);
  EXPECT_EQ(flow.start_status_predicate, "print_started");
  EXPECT_FALSE(flow.start_requires_fresh_status);
  EXPECT_EQ(flow.start_status_timeout_ms, 5000u);
  EXPECT_EQ(flow.completion_status_predicate, "idle");
  EXPECT_EQ(flow.completion_status_timeout_ms, 60000u);
  EXPECT_EQ(flow.cancel_completion_timeout_ms, 30000u);
  EXPECT_FALSE(flow.cancel_terminal_reply_supersedes_outer_acceptance);
  // The rest keep the defaults of a fresh flow.
  EXPECT_TRUE(flow.terminal_reply_required);
  EXPECT_EQ(flow.pause_command, "pause");
  EXPECT_EQ(flow.resume_command, "resume");
  EXPECT_TRUE(flow.cancel_steps.empty());
  EXPECT_TRUE(flow.cancel_completion_status_predicate.empty());
  EXPECT_EQ(flow.start_status_timeout_source, DirectPrintStartStatusTimeoutSource::profile);
  EXPECT_EQ(p.native_nozzle_start_boundary, DirectPrintJobStartBoundary::status_predicate);
  EXPECT_FALSE(p.native_nozzle_flow);
}

TEST(JobStartSection, SupersedingCancelReplyIsKept) {
  DirectPrintProfileFixture f;
  const auto result = f.load();
  ASSERT_TRUE(result.profile) << result.error;
  EXPECT_TRUE(result.profile->protocol.job_flow.cancel_terminal_reply_supersedes_outer_acceptance);
}

}  // namespace
}  // namespace dtf::direct_print
