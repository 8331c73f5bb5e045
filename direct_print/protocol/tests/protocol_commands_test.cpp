#include <gtest/gtest.h>

#include "testing/fixtures/direct_print_profile_fixture.h"

namespace dtf::direct_print {
namespace {

using namespace dtf::testing;
using nlohmann::json;

const std::string C = "/protocol/commands/";
const std::string H = "/protocol/protective_alarms/head_overheat/";
const std::string W = "/protocol/config_write/";
const std::string kC = "profile.protocol.commands.";
const std::string kH = "profile.protocol.protective_alarms.head_overheat";
const std::string kW = "profile.protocol.config_write";

class ProtocolCommands : public ::testing::TestWithParam<ProfileMutationCase> {};

TEST_P(ProtocolCommands, AnswerWithTheirMessages) { expect_profile_mutation(GetParam()); }

const ProfileMutationCase kCommandCases[] = {
    {"commands_empty", set_at("/protocol/commands", json::object()), "profile.protocol.commands: must not be empty"},
    {"tuple_only_command", set_at(C + "extra", {{"tuple", {9, 9, 9}}}), ""},
    {"acceptance_capitalised", set_at(C + "extra", {{"tuple", {9, 9, 9}}, {"outer_acceptance", "Required"}}),
     kC + "extra.outer_acceptance: expected 'required' or 'send-only'"},
    {"send_only_with_reply",
     set_at(C + "extra", {{"tuple", {9, 9, 9}}, {"outer_acceptance", "send-only"}, {"reply_tuple", {9, 9, 10}}}),
     kC + "extra: send-only command cannot declare a semantic reply tuple"},
    {"send_only_without_reply", set_at(C + "extra", {{"tuple", {9, 9, 9}}, {"outer_acceptance", "send-only"}}), ""},
    {"suffix_and_records", set_at(C + "config_read_full/suffix_hex", "00"),
     kC + "config_read_full: command cannot have both suffix_hex and records"},
    {"empty_suffix_beside_records", set_at(C + "config_read_full/suffix_hex", ""), ""},
    {"repeat_zero", set_at(C + "heartbeat/repeat_ms", 0), kC + "heartbeat.repeat_ms: integer is out of range"},
    {"repeat_60001", set_at(C + "heartbeat/repeat_ms", 60001), kC + "heartbeat.repeat_ms: integer is out of range"},
    {"records_empty", set_at(C + "job_prepare/records", json::array()),
     kC + "job_prepare.records: expected non-empty record array"},
    {"records_bad_element", set_at(C + "job_prepare/records/1/length", 0),
     kC + "job_prepare.records[1].length: integer is out of range"},
    {"version_command_without_reply", set_at("/protocol/board_software_version/command", "soft_open"),
     "profile.protocol.board_software_version.command: must reference a command with an exact semantic reply"},
    {"version_command_unknown", set_at("/protocol/board_software_version/command", "nothing"),
     "profile.protocol.board_software_version.command: must reference a command with an exact semantic reply"},
    {"version_count_11", set_at("/protocol/board_software_version/count", 11),
     "profile.protocol.board_software_version.count: integer is out of range"},
    {"version_wire_type_9", set_at("/protocol/board_software_version/wire_type", 9),
     "profile.protocol.board_software_version.wire_type: integer is out of range"},
    {"version_decoder", set_at("/protocol/board_software_version/decoder", "board-info"),
     "profile.protocol.board_software_version.decoder: unsupported board software-version decoder"},
    {"alarms_empty", set_at("/protocol/protective_alarms", json::object()),
     "profile.protocol.protective_alarms: must not be empty"},
    {"active_status_twice", set_at(H + "active_statuses", json{"alarm_active", "alarm_active"}),
     kH + ".active_statuses: contains a duplicate status predicate"},
    {"active_status_empty", set_at(H + "active_statuses", json{""}), kH + ".active_statuses[0]: must not be empty"},
    {"active_status_number", set_at(H + "active_statuses", json{3}), kH + ".active_statuses[0]: expected string"},
    {"active_status_unknown", set_at(H + "active_statuses", json{"idle", "nothing"}),
     kH + ".active_statuses: references an unknown status predicate"},
    {"active_statuses_empty", set_at(H + "active_statuses", json::array()),
     kH + ".active_statuses: expected a non-empty array"},
    {"released_status_unknown", set_at(H + "released_status", "nothing"),
     kH + ".released_status: references an unknown status predicate"},
    {"reply_watchdog_unknown", set_at(H + "reply_watchdog", "nothing"), kH + ": references an unknown watchdog"},
    {"status_watchdog_unknown", set_at(H + "status_watchdog", "nothing"), kH + ": references an unknown watchdog"},
    {"diagnostic_code_uncatalogued", set_at(H + "diagnostic_code", 4242),
     kH + ".diagnostic_code: references an unknown printer diagnostic code"},
    {"alarm_without_diagnostics",
     [](DirectPrintProfileFixture& f) {
       f.erase("/protocol/diagnostics");
       f.erase("/protocol/startup/variants/0/steps/0/transient_busy_retry");
     },
     kH + ".diagnostic_code: references an unknown printer diagnostic code"},
    {"reset_command_without_reply", set_at(H + "reset_command", "soft_exit"),
     kH + ".reset_command: must reference a command with an exact semantic reply"},
    {"reset_result_vid_alone", erase_at(H + "reset_result_value_type"),
     kH + ": reset result validation requires both record VID and value type"},
    {"nonzero_without_result_record",
     [](DirectPrintProfileFixture& f) {
       f.erase(H + "reset_result_value_type");
       f.erase(H + "reset_result_record_vid");
     },
     kH + ".reset_require_nonzero_result: requires a declared reset result record"},
    {"no_result_record_needed",
     [](DirectPrintProfileFixture& f) {
       f.erase(H + "reset_result_value_type");
       f.erase(H + "reset_result_record_vid");
       f.set(H + "reset_require_nonzero_result", false);
     },
     ""},
    {"nonzero_as_number", set_at(H + "reset_require_nonzero_result", 1),
     kH + ".reset_require_nonzero_result: expected boolean"},
    {"reset_value_type_5", set_at(H + "reset_result_value_type", 5),
     kH + ".reset_result_value_type: integer is out of range"},
    {"disconnect_unknown", set_at("/protocol/disconnect_command", "quit"),
     "profile.protocol.disconnect_command: references an unknown command"},
    {"disconnect_with_reply", set_at("/protocol/disconnect_command", "board_info"),
     "profile.protocol.disconnect_command: PrintExp SoftExit has transport acceptance but no semantic reply"},
    {"patches_empty", set_at(W + "header_patches", json::array()),
     kW + ".header_patches: expected a non-empty header patch array"},
    {"patch_at_header_end", set_at(W + "header_patches/1/offset", 64),
     kW + ".header_patches[1].offset: integer is out of range"},
    {"patches_share_offset", set_at(W + "header_patches/1/offset", 4),
     kW + ".header_patches[1].offset: duplicates a serializer header offset"},
    {"read_signature_three", set_at(W + "read_signature_vids", json{1, 2, 3}),
     kW + ".read_signature_vids: array has the wrong length"},
    {"read_blob_equals_signature", set_at(W + "read_blob_vid", 2), kW + ": read or write record VIDs are not unique"},
    {"write_vids_repeat", set_at(W + "write_blob_vid", 1), kW + ": read or write record VIDs are not unique"},
    {"write_blob_equals_read_signature", set_at(W + "write_blob_vid", 9), ""},
    {"blob_value_type_4", set_at(W + "blob_value_type", 4), kW + ".blob_value_type: integer is out of range"},
    {"scalar_value_type_5", set_at(W + "scalar_value_type", 5), kW + ".scalar_value_type: integer is out of range"},
    {"serializer_unknown", set_at(W + "algorithm", "xtfx"), kW + ".algorithm: unsupported Direct Print configuration serializer"},
    {"root_parser_unknown", set_at(W + "xtfx_root_algorithm", "tree"),
     kW + ".xtfx_root_algorithm: unsupported structural XTFX root parser"},
    {"read_command_without_reply", set_at(W + "read_command", "soft_open"),
     kW + ".read_command: must reference a command with an exact reply tuple"},
    {"write_command_unknown", set_at(W + "write_command", "write"),
     kW + ".write_command: must reference a command with an exact reply tuple"},
    {"required_status_unknown", set_at(W + "required_status", "ready"),
     kW + ".required_status: references an unknown status predicate"},
    {"header_bytes_above_payload", set_at(W + "write_blob_header_bytes", 1048577),
     kW + ".write_blob_header_bytes: integer is out of range"},
    {"ack_value_unsigned_maximum", set_at(W + "ack/record_value", 18446744073709551615ull), ""},
    {"ack_extra_key", set_at(W + "ack/comment", "x"), kW + ".ack.comment: unknown key"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProtocolCommands, ::testing::ValuesIn(kCommandCases), profile_mutation_case_name);

TEST(ProtocolCommands, KeepTheDeclaredCommandsAndContracts) {
  DirectPrintProfileFixture f;
  f.set(C + "extra", {{"tuple", {9, 9, 9}}});
  f.set(W + "ack/record_value", 18446744073709551615ull);
  const auto result = f.load();
  ASSERT_TRUE(result.profile) << result.error;
  const ProtocolSpec& p = result.profile->protocol;
  const CommandSpec& bare = p.commands.at("extra");
  EXPECT_TRUE(bare.suffix.empty());
  EXPECT_TRUE(bare.records.empty());
  EXPECT_FALSE(bare.reply_tuple);
  EXPECT_FALSE(bare.repeat_ms);
  EXPECT_TRUE(bare.outer_acceptance);
  const CommandSpec& heartbeat = p.commands.at("heartbeat");
  EXPECT_FALSE(heartbeat.outer_acceptance);
  EXPECT_EQ(heartbeat.repeat_ms, 1000u);
  EXPECT_EQ(p.commands.at("config_read").suffix.size(), 20u);
  EXPECT_EQ(p.commands.at("job_prepare").records.size(), 7u);
  EXPECT_EQ(p.commands.at("job_prepare").reply_tuple, (CommandTuple{8, 1, 1}));

  EXPECT_EQ(p.board_software_version.command, "board_info");
  EXPECT_EQ(p.board_software_version.count, 12u);

  const DirectPrintProtectiveAlarmSpec& alarm = p.protective_alarms.at("head_overheat");
  EXPECT_EQ(alarm.diagnostic_code, 1002u);
  EXPECT_EQ(alarm.active_statuses, (std::vector<std::string>{"alarm_active"}));
  EXPECT_EQ(alarm.reset_result_record_vid, 30);
  EXPECT_EQ(alarm.reset_result_value_type, 1);
  EXPECT_TRUE(alarm.reset_require_nonzero_result);
  EXPECT_EQ(p.disconnect_command, "soft_exit");

  ASSERT_TRUE(p.config_write);
  const DirectPrintConfigWriteSpec& w = *p.config_write;
  EXPECT_EQ(w.read_command, "config_read_full");
  EXPECT_EQ(w.read_signature_vids, (std::array<std::uint16_t, 2>{1, 2}));
  EXPECT_EQ(w.write_signature_vids, (std::array<std::uint16_t, 2>{3, 4}));
  ASSERT_EQ(w.header_patches.size(), 2u);
  EXPECT_EQ(w.header_patches[0].offset, 4u);
  EXPECT_EQ(w.header_patches[0].value, 1u);
  EXPECT_EQ(w.ack.record_value, -1);
  EXPECT_EQ(w.blob_value_type, 6);
}

}  // namespace
}  // namespace dtf::direct_print
