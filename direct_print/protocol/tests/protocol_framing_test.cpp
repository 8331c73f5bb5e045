#include <gtest/gtest.h>

#include "testing/fixtures/direct_print_profile_fixture.h"

namespace dtf::direct_print {
namespace {

using namespace dtf::testing;
using nlohmann::json;

const std::string P = "/protocol/";

// Every optional protocol member, and what needs them: the compact store's
// route check and the start-up retry's diagnostic codes.
void remove_optional_members(DirectPrintProfileFixture& f) {
  for (const char* key : {"raster_ack_recovery", "diagnostics", "protective_alarms", "disconnect_command",
                          "config_write"}) {
    f.erase(P + key);
  }
  f.erase("/compact_config_store");
  f.erase(P + "startup/variants/0/steps/0/transient_busy_retry");
}

class ProtocolFraming : public ::testing::TestWithParam<ProfileMutationCase> {};

TEST_P(ProtocolFraming, AnswersWithItsMessages) { expect_profile_mutation(GetParam()); }

const ProfileMutationCase kFramingCases[] = {
    {"protocol_not_object", set_at("/protocol", json::array()),
     "profile.protocol: required object is missing or has the wrong type"},
    {"missing_before_unknown",
     [](DirectPrintProfileFixture& f) {
       f.erase(P + "startup");
       f.set(P + "aaa", 1);
     },
     "profile.protocol.startup: required key is missing"},
    {"optional_members_absent", remove_optional_members, ""},
    {"outer_magic_three_bytes", set_at(P + "outer_magic_hex", "5A5652"),
     "profile.protocol.outer_magic_hex: hex string has the wrong byte length"},
    {"hspp_magic_not_hex", set_at(P + "hspp_magic_hex", "HSPP0000"),
     "profile.protocol.hspp_magic_hex: contains a non-hexadecimal character"},
    {"variants_empty", set_at(P + "outer_header_checksum_variants", json::array()),
     "profile.protocol.outer_header_checksum_variants: expected a non-empty array"},
    {"variant_twice", set_at(P + "outer_header_checksum_variants", json{"byte-sum-first-16-v1", "byte-sum-first-16-v1"}),
     "profile.protocol.outer_header_checksum_variants: contains a duplicate variant"},
    {"variant_upper_case", set_at(P + "outer_header_checksum_variants", json{"BYTE-SUM-FIRST-16-V1"}),
     "profile.protocol.outer_header_checksum_variants[0]: unsupported outer-header checksum variant"},
    {"variant_empty", set_at(P + "outer_header_checksum_variants", json{""}),
     "profile.protocol.outer_header_checksum_variants[0]: must not be empty"},
    {"prefixes_repeated", set_at(P + "inner_message_prefixes", json{2, 2}),
     "profile.protocol.inner_message_prefixes: contains a duplicate byte"},
    {"prefix_256", set_at(P + "inner_message_prefixes", json{256}),
     "profile.protocol.inner_message_prefixes[0]: integer is out of range"},
    {"prefixes_empty", set_at(P + "inner_message_prefixes", json::array()),
     "profile.protocol.inner_message_prefixes: expected a non-empty byte array"},
    {"chunk_equals_payload", set_at(P + "receive_chunk_bytes", 1048576), ""},
    {"chunk_above_payload", set_at(P + "receive_chunk_bytes", 1048577),
     "profile.protocol.receive_chunk_bytes: integer is out of range"},
    {"chunk_zero", set_at(P + "receive_chunk_bytes", 0), "profile.protocol.receive_chunk_bytes: integer is out of range"},
    {"vids_object", set_at(P + "full_status_vids", json::object()),
     "profile.protocol.full_status_vids: expected non-empty array"},
    {"vids_null", set_at(P + "full_status_vids", nullptr), "profile.protocol.full_status_vids: expected non-empty array"},
    {"vids_repeated", set_at(P + "full_status_vids", json{7, 7}), "profile.protocol.full_status_vids: duplicate VID"},
    {"watchdogs_empty", set_at(P + "watchdogs_ms", json::object()), "profile.protocol.watchdogs_ms: must not be empty"},
    {"watchdogs_array", set_at(P + "watchdogs_ms", json::array()),
     "profile.protocol.watchdogs_ms: required object is missing or has the wrong type"},
    {"watchdog_zero", set_at(P + "watchdogs_ms/reply", 0), "profile.protocol.watchdogs_ms.reply: integer is out of range"},
    {"watchdog_above_an_hour", set_at(P + "watchdogs_ms/reply", 3600001),
     "profile.protocol.watchdogs_ms.reply: integer is out of range"},
    {"watchdog_an_hour", set_at(P + "watchdogs_ms/reply", 3600000), ""},
    {"status_triplet_pair", set_at(P + "status_triplet", json{6, 1}),
     "profile.protocol.status_triplet: expected [type, group, value]"},
    {"progress_equal_bounds",
     [](DirectPrintProfileFixture& f) {
       f.set(P + "physical_print_progress/minimum_percent", 50);
       f.set(P + "physical_print_progress/maximum_percent", 50);
     },
     "profile.protocol.physical_print_progress: percent bounds must be ordered within 0..100"},
    {"progress_negative_minimum", set_at(P + "physical_print_progress/minimum_percent", -0.5),
     "profile.protocol.physical_print_progress: percent bounds must be ordered within 0..100"},
    {"progress_maximum_above_100", set_at(P + "physical_print_progress/maximum_percent", 100.5),
     "profile.protocol.physical_print_progress: percent bounds must be ordered within 0..100"},
    {"progress_decoder_before_field",
     [](DirectPrintProfileFixture& f) {
       f.set(P + "physical_print_progress/decoder", "status-pairs");
       f.set(P + "physical_print_progress/field_id", -1);
     },
     "profile.protocol.physical_print_progress.decoder: unsupported physical progress decoder"},
    {"progress_value_type_5", set_at(P + "physical_print_progress/value_type", 5),
     "profile.protocol.physical_print_progress.value_type: integer is out of range"},
    {"recovery_zero_attempts_and_settle",
     [](DirectPrintProfileFixture& f) {
       f.set(P + "raster_ack_recovery/maximum_attempts", 0);
       f.set(P + "raster_ack_recovery/settle_ms", 0);
     },
     ""},
    {"recovery_acquire_zero", set_at(P + "raster_ack_recovery/reconnect_acquire_timeout_ms", 0),
     "profile.protocol.raster_ack_recovery.reconnect_acquire_timeout_ms: integer is out of range"},
    {"recovery_acquire_300001", set_at(P + "raster_ack_recovery/reconnect_acquire_timeout_ms", 300001),
     "profile.protocol.raster_ack_recovery.reconnect_acquire_timeout_ms: integer is out of range"},
    {"recovery_replay_1001", set_at(P + "raster_ack_recovery/type6_replay_delay_ms", 1001),
     "profile.protocol.raster_ack_recovery.type6_replay_delay_ms: integer is out of range"},
    {"recovery_without_settle", erase_at(P + "raster_ack_recovery/settle_ms"),
     "profile.protocol.raster_ack_recovery.settle_ms: required key is missing"},
    {"recovery_algorithm", set_at(P + "raster_ack_recovery/algorithm", "reconnect"),
     "profile.protocol.raster_ack_recovery.algorithm: unsupported recovery algorithm"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProtocolFraming, ::testing::ValuesIn(kFramingCases), profile_mutation_case_name);

TEST(ProtocolFraming, KeepsTheDeclaredValues) {
  DirectPrintProfileFixture f;
  f.set(P + "outer_header_checksum_variants", json{"legacy-overlapping-word-sum-v1", "byte-sum-first-16-v1"});
  f.set(P + "physical_print_progress/maximum_percent", 99.5);
  const auto result = f.load();
  ASSERT_TRUE(result.profile) << result.error;
  const ProtocolSpec& p = result.profile->protocol;
  EXPECT_EQ(p.outer_magic, (std::array<std::uint8_t, 4>{0x5A, 0x56, 0x52, 0x41}));
  EXPECT_EQ(p.hspp_magic, (std::array<std::uint8_t, 4>{'H', 'S', 'P', 'P'}));
  ASSERT_EQ(p.outer_header_checksum_variants.size(), 2u);
  EXPECT_EQ(p.outer_header_checksum_variants[0], OuterHeaderChecksumVariant::legacy_overlapping_word_sum_v1);
  EXPECT_EQ(p.outer_header_checksum_variants[1], OuterHeaderChecksumVariant::byte_sum_first_16_v1);
  EXPECT_STREQ(outer_header_checksum_variant_name(p.outer_header_checksum_variants[0]),
               "legacy-overlapping-word-sum-v1");
  EXPECT_EQ(p.inner_message_prefixes, (std::vector<std::uint8_t>{2, 3}));
  EXPECT_EQ(p.max_payload_bytes, 1048576u);
  EXPECT_EQ(p.receive_chunk_bytes, 65536u);
  EXPECT_EQ(p.full_status_vids, (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(p.watchdogs_ms.at("status_transition"), 5000u);
  EXPECT_EQ(p.watchdogs_ms.size(), 9u);
  EXPECT_EQ(p.status_triplet, (CommandTuple{6, 1, 1}));
  EXPECT_EQ(p.physical_print_progress.decoder, "printexp-status-pairs-v1");
  EXPECT_EQ(p.physical_print_progress.field_id, 40);
  EXPECT_EQ(p.physical_print_progress.minimum_percent, 0.0);
  EXPECT_EQ(p.physical_print_progress.maximum_percent, 99.5);
  ASSERT_TRUE(p.raster_ack_recovery);
  EXPECT_EQ(p.raster_ack_recovery->maximum_attempts, 2u);
  EXPECT_EQ(p.raster_ack_recovery->reconnect_acquire_timeout_ms, 15000u);
  EXPECT_EQ(p.raster_ack_recovery->type6_replay_delay_ms, 50u);
}

TEST(ProtocolFraming, OptionalMembersStayEmptyWhenAbsent) {
  DirectPrintProfileFixture f;
  remove_optional_members(f);
  const auto result = f.load();
  ASSERT_TRUE(result.profile) << result.error;
  const ProtocolSpec& p = result.profile->protocol;
  EXPECT_FALSE(p.raster_ack_recovery);
  EXPECT_FALSE(p.diagnostics);
  EXPECT_TRUE(p.protective_alarms.empty());
  EXPECT_FALSE(p.disconnect_command);
  EXPECT_FALSE(p.config_write);
}

}  // namespace
}  // namespace dtf::direct_print
