#include "direct_print/wire/status_decode.h"

#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "testing/fixtures/direct_print_profile_fixture.h"
#include "testing/peers/board_simulator/board_messages.h"

namespace dtf::direct_print {
namespace {

using Bytes = std::vector<std::uint8_t>;

InnerRecord key(std::uint16_t record_vid, std::uint64_t field, std::uint16_t type = 1) {
  InnerRecord record{record_vid, type, 1, {}};
  put_wire_u64(record.data, field);
  return record;
}

InnerMessage status_message(const ProtocolSpec& protocol, std::vector<InnerRecord> records) {
  return InnerMessage{0, protocol.status_triplet, std::move(records)};
}

class StatusDecode : public ::testing::Test {
 protected:
  ProtocolSpec protocol = testing::reference_direct_print_profile()->protocol;
};

TEST_F(StatusDecode, ReadsThePairsTheBoardSends) {
  const DirectPrintStatusValues sent{{1, 0}, {2, 1}, {3, -7}, {4, 0}, {5, 0}, {6, 1}, {40, 55}};
  const InnerParseResult parsed = parse_inner_message(protocol, testing::board_status_payload(protocol, sent));
  ASSERT_TRUE(parsed.message);
  bool complete = false;
  std::string error = "stale";
  EXPECT_EQ(decode_integer_status(*parsed.message, protocol, &complete, &error), sent);
  EXPECT_TRUE(complete);
  EXPECT_EQ(error, "");
  EXPECT_EQ(decode_physical_print_progress(*parsed.message, protocol, &error), 55.0);
}

TEST_F(StatusDecode, AnEmptyStatusIsCompleteOnlyWithoutRequiredVids) {
  bool complete = true;
  EXPECT_EQ(decode_integer_status(status_message(protocol, {}), protocol, &complete), DirectPrintStatusValues{});
  EXPECT_FALSE(complete);
  protocol.full_status_vids.clear();
  EXPECT_TRUE(decode_integer_status(status_message(protocol, {}), protocol, &complete));
  EXPECT_TRUE(complete);
}

TEST_F(StatusDecode, KeysMustBeSixteenBitFieldsOfTheProfileType) {
  std::string error;
  EXPECT_TRUE(decode_integer_status(status_message(protocol, {key(1, 65535), make_int64_record(2, 1)}), protocol,
                                    nullptr, &error));
  EXPECT_FALSE(decode_integer_status(status_message(protocol, {key(1, 65536), make_int64_record(2, 1)}), protocol,
                                     nullptr, &error));
  EXPECT_EQ(error, "PrintExp status-pair key is outside the semantic field domain.");
  EXPECT_FALSE(decode_integer_status(status_message(protocol, {key(1, 5, 4), make_int64_record(2, 1)}), protocol,
                                     nullptr, &error));
  EXPECT_EQ(error, "PrintExp status-pair key uses an unexpected value type.");
  EXPECT_FALSE(decode_integer_status(status_message(protocol, {key(1, 5)}), protocol, nullptr, &error));
  EXPECT_EQ(error, "PrintExp status-pair payload has an odd record count.");
  EXPECT_FALSE(decode_integer_status(InnerMessage{0, {9, 9, 9}, {}}, protocol, nullptr, &error));
  EXPECT_EQ(error, "Hoson inner message is not the profile's status tuple.");
  protocol.physical_print_progress.decoder = "other";
  EXPECT_FALSE(decode_integer_status(status_message(protocol, {}), protocol, nullptr, &error));
  EXPECT_EQ(error, "Direct Print profile uses an unsupported status decoder.");
}

TEST_F(StatusDecode, AnOddValueIsSkippedButItsKeyStillCounts) {
  const InnerRecord bytes_value{2, kValueTypeBytes, 2, {1, 2}};
  std::string error;
  const auto status = decode_integer_status(
      status_message(protocol, {key(1, 7), bytes_value, key(3, 8), make_int64_record(4, 9)}), protocol, nullptr, &error);
  ASSERT_TRUE(status) << error;
  EXPECT_EQ(*status, (DirectPrintStatusValues{{8, 9}}));
  EXPECT_FALSE(decode_integer_status(
      status_message(protocol, {key(1, 7), bytes_value, key(3, 7), make_int64_record(4, 9)}), protocol, nullptr, &error));
  EXPECT_EQ(error, "PrintExp status-pair payload contains a duplicate semantic field.");
}

TEST_F(StatusDecode, GroupedDialectsReadTheTextPrintState) {
  protocol.job_flow.grouped_current_configuration = true;
  const InnerRecord text{2, kValueTypeText, 1, {'3'}};
  EXPECT_EQ(decode_integer_status(status_message(protocol, {key(1, 41), text}), protocol),
            (DirectPrintStatusValues{{41, 51}}));
  EXPECT_EQ(decode_integer_status(status_message(protocol, {key(1, 41), make_int64_record(2, 0x0102)}), protocol),
            (DirectPrintStatusValues{{41, 2}}));
  // A text of another field, or without bytes, is skipped.
  EXPECT_EQ(decode_integer_status(status_message(protocol, {key(1, 42), text}), protocol), DirectPrintStatusValues{});
  EXPECT_EQ(decode_integer_status(status_message(protocol, {key(1, 41), InnerRecord{2, kValueTypeText, 0, {}}}), protocol),
            DirectPrintStatusValues{});
  protocol.job_flow.grouped_current_configuration = false;
  EXPECT_EQ(decode_integer_status(status_message(protocol, {key(1, 41), text}), protocol), DirectPrintStatusValues{});
}

TEST_F(StatusDecode, ProgressMustBeAFiniteValueWithinTheBounds) {
  const auto progress = [&](InnerRecord value, std::string* error) {
    return decode_physical_print_progress(status_message(protocol, {key(1, 3), make_int64_record(2, 0), key(3, 40), value}),
                                          protocol, error);
  };
  std::string error;
  InnerRecord value{4, 4, 1, {}};
  put_wire_u64(value.data, 100);
  EXPECT_EQ(progress(value, &error), 100.0);
  value.data.clear();
  put_wire_u64(value.data, 101);
  EXPECT_FALSE(progress(value, &error));
  EXPECT_EQ(error, "PrintExp physical progress field is outside the profile bounds.");
  EXPECT_FALSE(progress(make_int64_record(4, 50), &error));
  EXPECT_EQ(error, "PrintExp physical progress field uses an unexpected value type.");
  EXPECT_FALSE(progress(InnerRecord{4, 4, 2, Bytes(16)}, &error));
  EXPECT_EQ(error, "PrintExp physical progress field is not a finite scalar.");

  protocol.physical_print_progress.value_type = 2;
  const auto real = [](double v) {
    InnerRecord r{4, 2, 1, {}};
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    put_wire_u64(r.data, bits);
    return r;
  };
  EXPECT_FALSE(progress(real(100.5), &error));
  EXPECT_EQ(error, "PrintExp physical progress field is outside the profile bounds.");
  EXPECT_EQ(progress(real(37.25), &error), 37.25);
  EXPECT_FALSE(progress(real(std::numeric_limits<double>::quiet_NaN()), &error));
  EXPECT_EQ(error, "PrintExp physical progress field is not a finite scalar.");

  EXPECT_FALSE(decode_physical_print_progress(status_message(protocol, {}), protocol, &error));
  EXPECT_EQ(error, "PrintExp status-pair payload is missing the physical progress field.");
  protocol.physical_print_progress.decoder = "other";
  EXPECT_FALSE(decode_physical_print_progress(status_message(protocol, {}), protocol, &error));
  EXPECT_EQ(error, "Direct Print profile uses an unsupported physical progress decoder.");
}

TEST(StatusMatches, EmptyListNeverEmptyAlternativeAlways) {
  EXPECT_FALSE(status_matches(DirectPrintStatusValues{{1, 0}}, StatusPredicate{}));
  EXPECT_TRUE(status_matches(DirectPrintStatusValues{}, StatusPredicate{StatusPredicateAlternative{}}));
  EXPECT_TRUE(status_matches(DirectPrintStatusValues{{1, 0}, {2, 5}}, StatusPredicateAlternative{{2, 5}}));
  EXPECT_FALSE(status_matches(DirectPrintStatusValues{{1, 0}}, StatusPredicateAlternative{{2, 5}}));
}

}  // namespace
}  // namespace dtf::direct_print
