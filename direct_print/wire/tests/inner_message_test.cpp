#include "direct_print/wire/inner_message.h"

#include <cstring>

#include <gtest/gtest.h>

#include "direct_print/settings/resolved_settings.h"
#include "direct_print/wire/outer_frame.h"
#include "testing/fixtures/direct_print_profile_fixture.h"
#include "testing/peers/board_simulator/board_messages.h"

namespace dtf::direct_print {
namespace {

using Bytes = std::vector<std::uint8_t>;

ProtocolSpec protocol() { return testing::reference_direct_print_profile()->protocol; }

void reseal(Bytes& payload) { testing::reseal_inner_payload(payload); }

// A body: command header with `count` records, then `records` raw bytes.
Bytes body(std::uint32_t count, const Bytes& records = {}) {
  Bytes out = {2, 0, 0, 9, 0, 0, 0, 6, 1, 0, 1, 0};
  put_wire_u32(out, count);
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

// A payload around `body` with a valid trailer.
Bytes sealed(const Bytes& body_bytes) {
  Bytes payload = build_inner_records_payload(protocol(), CommandTuple{6, 1, 1}, 9, {});
  payload.erase(payload.begin(), payload.begin() + kInnerHeaderBytes);
  payload.insert(payload.begin(), body_bytes.begin(), body_bytes.end());
  reseal(payload);
  return payload;
}

Bytes record_header(std::uint16_t vid, std::uint16_t type, std::uint32_t count) {
  Bytes out;
  put_wire_u16(out, vid);
  put_wire_u16(out, type);
  put_wire_u32(out, count);
  return out;
}

TEST(HsppFoldedSum, FoldsOverlappingWordsOfTheFirstHalf) {
  const Bytes abc = {'a', 'b', 'c'};
  EXPECT_EQ(hoson_hspp_folded_sum(abc.data(), abc.size()), 0xFFFF9D3Cu);
  EXPECT_EQ(hoson_hspp_folded_sum(abc.data(), 0), 0xFFFFFFFFu);
  EXPECT_EQ(hoson_hspp_folded_sum(nullptr, 0), 0xFFFFFFFFu);
  EXPECT_EQ(hoson_hspp_folded_sum(nullptr, 3), 0u);
}

TEST(InnerMessage, BuildsTheWorkedTrailer) {
  ProtocolSpec p = protocol();
  p.hspp_magic = {0x01, 0x02, 0x03, 0x04};
  const Bytes payload = build_inner_records_payload(p, CommandTuple{0x10, 0x20, 0x1234}, 5, {});
  Bytes expected = {0x02, 0, 0, 0x05, 0, 0, 0, 0x10, 0x20, 0, 0x34, 0x12, 0, 0, 0, 0,
                    0x01, 0x02, 0x03, 0x04, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                    0xAD, 0x55, 0x0A, 0x19, 0x5B, 0x7C, 0x49, 0xA6, 0xF4, 0xF5, 0xFF, 0xFF};
  expected.resize(expected.size() + 32, 0);
  EXPECT_EQ(payload, expected);
  const InnerParseResult parsed = parse_inner_message(p, payload);
  ASSERT_TRUE(parsed.message) << parsed.error;
  EXPECT_EQ(parsed.message->correlation, 5u);
  EXPECT_EQ(parsed.message->tuple, (CommandTuple{0x10, 0x20, 0x1234}));
  EXPECT_TRUE(parsed.message->records.empty());
}

TEST(InnerMessage, AnEmptyBodyPassesTheTrailerAndFailsTheHeader) {
  Bytes payload = build_inner_records_payload(protocol(), CommandTuple{1, 1, 1}, 1, {});
  payload.erase(payload.begin(), payload.begin() + kInnerHeaderBytes);
  reseal(payload);
  ASSERT_EQ(payload.size(), 58u);
  EXPECT_EQ(wire_u32(payload.data() + 18), 0u);
  std::string error;
  EXPECT_FALSE(parse_inner_envelope(protocol(), payload, &error));
  EXPECT_EQ(error, "Hoson inner command header is invalid.");
}

struct EnvelopeCase {
  const char* name;
  std::function<void(Bytes&)> damage;
  std::string error;
};

class InnerEnvelopeCheck : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(InnerEnvelopeCheck, RefusesWithItsMessage) {
  Bytes payload = build_inner_records_payload(protocol(), CommandTuple{6, 1, 1}, 77, {make_int64_record(1, 5)});
  GetParam().damage(payload);
  std::string error;
  EXPECT_FALSE(parse_inner_envelope(protocol(), payload, &error));
  EXPECT_EQ(error, GetParam().error);
  const InnerParseResult parsed = parse_inner_message(protocol(), payload);
  EXPECT_FALSE(parsed.message);
  EXPECT_EQ(parsed.error, GetParam().error);
  EXPECT_FALSE(parsed.failed_record_index);
}

std::size_t trailer(const Bytes& payload) { return payload.size() - kHsppTrailerBytes; }

const EnvelopeCase kEnvelopeCases[] = {
    {"fifty_seven_bytes", [](Bytes& p) { p.erase(p.begin(), p.end() - 57); },
     "Hoson inner payload is shorter than the HSPP trailer."},
    {"magic", [](Bytes& p) { p[trailer(p) + 1] ^= 1; }, "Hoson inner payload has an invalid HSPP magic."},
    {"version", [](Bytes& p) { p[trailer(p) + 4] = 2; }, "Hoson HSPP trailer version is unsupported."},
    {"tail_bytes", [](Bytes& p) { p[trailer(p) + 40] = 1; }, "Hoson HSPP tail CRC mismatch."},
    {"body_byte", [](Bytes& p) { p[20] ^= 1; }, "Hoson HSPP body CRC mismatch."},
    {"zero_area", [](Bytes& p) { p[trailer(p) + 7] = 1; }, "Hoson HSPP folded checksum mismatch."},
    {"fixed_ones", [](Bytes& p) { p[trailer(p) + 25] = 0xFE; }, "Hoson HSPP folded checksum mismatch."},
    {"message_kind", [](Bytes& p) { p[0] = 9; reseal(p); }, "Hoson inner command header is invalid."},
    {"byte_one", [](Bytes& p) { p[1] = 1; reseal(p); }, "Hoson inner command header is invalid."},
    {"byte_two", [](Bytes& p) { p[2] = 1; reseal(p); }, "Hoson inner command header is invalid."},
    {"byte_nine", [](Bytes& p) { p[9] = 1; reseal(p); }, "Hoson inner command header is invalid."},
    {"body_fifteen_bytes", [](Bytes& p) { p.erase(p.begin() + 15, p.begin() + 32); reseal(p); },
     "Hoson inner command header is invalid."},
};

INSTANTIATE_TEST_SUITE_P(Cases, InnerEnvelopeCheck, ::testing::ValuesIn(kEnvelopeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InnerMessage, AcceptsEveryDeclaredMessageKind) {
  Bytes payload = build_inner_records_payload(protocol(), CommandTuple{6, 1, 1}, 1, {});
  payload[0] = 3;
  reseal(payload);
  EXPECT_TRUE(parse_inner_envelope(protocol(), payload));
}

struct RecordCase {
  const char* name;
  Bytes body;
  std::string error;
  std::optional<std::uint32_t> index;
  std::optional<std::uint16_t> vid;
  std::optional<std::uint16_t> type;
  std::optional<std::uint32_t> count;
};

class InnerRecordList : public ::testing::TestWithParam<RecordCase> {};

TEST_P(InnerRecordList, RefusesWithItsMessageAndRecordFields) {
  const RecordCase& c = GetParam();
  const InnerParseResult parsed = parse_inner_message(protocol(), sealed(c.body));
  EXPECT_FALSE(parsed.message);
  EXPECT_EQ(parsed.error, c.error);
  EXPECT_EQ(parsed.failed_record_index, c.index);
  EXPECT_EQ(parsed.failed_record_vid, c.vid);
  EXPECT_EQ(parsed.failed_record_value_type, c.type);
  EXPECT_EQ(parsed.failed_record_count_or_length, c.count);
}

Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes kInt7 = cat(record_header(7, 1, 1), Bytes(8, 0x07));

const RecordCase kRecordCases[] = {
    {"count_two_one_present", body(2, kInt7), "Hoson record header exceeds the validated HSPP body.", 1, 7, 1, 1},
    {"count_one_none_present", body(1), "Hoson record header exceeds the validated HSPP body.", 0, {}, {}, {}},
    {"count_four_billion", body(0xFFFFFFFFu), "Hoson record header exceeds the validated HSPP body.", 0, {}, {}, {}},
    {"value_type_zero", body(1, record_header(3, 0, 1)), "Hoson record uses an unsupported value type.", 0, 3, 0, 1},
    {"value_type_seven", body(1, record_header(3, 7, 1)), "Hoson record uses an unsupported value type.", 0, 3, 7, 1},
    {"value_type_nine", body(1, record_header(3, 9, 1)), "Hoson record uses an unsupported value type.", 0, 3, 9, 1},
    {"int_missing_bytes", body(1, cat(record_header(3, 1, 1), Bytes(7, 0))),
     "Hoson record data exceeds the validated HSPP body.", 0, 3, 1, 1},
    // count x 8 and count x 4 reach 2^32 here: a 32-bit product would wrap
    // to 0 and read past the body.
    {"array_count_wraps_32_bits", body(1, record_header(4, 3, 0x20000000u)),
     "Hoson record data exceeds the validated HSPP body.", 0, 4, 3, 0x20000000u},
    {"int_or_array_count_wraps_32_bits", body(1, record_header(4, 4, 0x20000000u)),
     "Hoson record data exceeds the validated HSPP body.", 0, 4, 4, 0x20000000u},
    {"u32_array_count_wraps_32_bits", body(1, record_header(4, 8, 0x40000000u)),
     "Hoson record data exceeds the validated HSPP body.", 0, 4, 8, 0x40000000u},
    {"bytes_claim_four_gib", body(1, record_header(4, 5, 0xFFFFFFFFu)),
     "Hoson record data exceeds the validated HSPP body.", 0, 4, 5, 0xFFFFFFFFu},
    {"duplicate_vid", body(2, cat(kInt7, kInt7)), "Hoson inner message contains a duplicate VID.", 1, 7, 1, 1},
    {"bytes_after_last_record", body(1, cat(kInt7, Bytes{0})), "Hoson inner body contains unparsed or missing bytes.",
     {}, {}, {}, {}},
    {"record_without_count", body(0, kInt7), "Hoson inner body contains unparsed or missing bytes.", {}, {}, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, InnerRecordList, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InnerRecord, DataLengthFollowsTheValueType) {
  const InnerParseResult parsed = parse_inner_message(
      protocol(), sealed(body(4, cat(cat(cat(record_header(1, 4, 0), Bytes(8, 1)), record_header(2, 3, 0)),
                                     cat(cat(record_header(3, 1, 5), Bytes(8, 3)), cat(record_header(4, 8, 2), Bytes(8, 4)))))));
  ASSERT_TRUE(parsed.message) << parsed.error;
  ASSERT_EQ(parsed.message->records.size(), 4u);
  EXPECT_EQ(parsed.message->records[0].data.size(), 8u);  // type 4, count 0
  EXPECT_EQ(parsed.message->records[1].data.size(), 0u);  // type 3, count 0
  EXPECT_EQ(parsed.message->records[2].data.size(), 8u);  // type 1, count 5
  EXPECT_EQ(parsed.message->records[3].data.size(), 8u);  // type 8, count 2
  EXPECT_EQ(inner_record_data_length(4, 3), 24u);
  EXPECT_EQ(inner_record_data_length(3, 0xFFFFFFFFu), 0xFFFFFFFFull * 8);
  EXPECT_FALSE(inner_record_data_length(7, 1));
}

TEST(InnerRecord, AccessorsReadOnlyTheirForms) {
  const InnerRecord text{1, kValueTypeText, 8, {'A', 'B', 0, 0, 0, 0, 0, 0}};
  EXPECT_EQ(text.string_value(), "AB");
  EXPECT_FALSE((InnerRecord{1, kValueTypeText, 7, text.data}.string_value()));
  EXPECT_EQ((InnerRecord{1, kValueTypeText, 3, {'x', 'y', 'z'}}.string_value()), "xyz");
  EXPECT_FALSE((InnerRecord{1, kValueTypeBytes, 8, text.data}.string_value()));

  Bytes minus_two;
  put_wire_u64(minus_two, static_cast<std::uint64_t>(-2));
  EXPECT_EQ((InnerRecord{1, 3, 1, minus_two}.int_value()), -2);
  EXPECT_EQ((InnerRecord{1, 4, 1, minus_two}.int_value()), -2);
  EXPECT_FALSE((InnerRecord{1, 3, 2, cat(minus_two, minus_two)}.int_value()));
  EXPECT_FALSE((InnerRecord{1, 2, 1, minus_two}.int_value()));

  Bytes half;
  std::uint64_t bits = 0;
  const double value = 0.5;
  std::memcpy(&bits, &value, 8);
  put_wire_u64(half, bits);
  EXPECT_EQ((InnerRecord{1, 2, 1, half}.double_value()), 0.5);
  EXPECT_FALSE((InnerRecord{1, 1, 1, half}.double_value()));
}

TEST(InnerMessage, BuilderRefusesWhatAParserWouldRefuse) {
  std::string error;
  EXPECT_TRUE(build_inner_records_payload(protocol(), {}, 1, {make_int64_record(1, 1), make_int64_record(1, 2)}, &error)
                  .empty());
  EXPECT_EQ(error, "Hoson record list contains a duplicate VID.");
  EXPECT_TRUE(build_inner_records_payload(protocol(), {}, 1, {InnerRecord{1, 7, 0, {}}}, &error).empty());
  EXPECT_EQ(error, "Hoson record uses an unsupported value type.");
  EXPECT_TRUE(build_inner_records_payload(protocol(), {}, 1, {InnerRecord{1, 3, 2, Bytes(8)}}, &error).empty());
  EXPECT_EQ(error, "Hoson record data length does not match its declared type/count.");
}

TEST(ControlPayload, SuffixCommandsCarryTheirSuffixUnchanged) {
  const ProtocolSpec p = protocol();
  const CommandSpec& read = p.commands.at("config_read");
  std::string error;
  const Bytes payload = build_control_payload(p, read, 0x01020304, &error);
  ASSERT_FALSE(payload.empty()) << error;
  const auto envelope = parse_inner_envelope(p, payload);
  ASSERT_TRUE(envelope);
  EXPECT_EQ(envelope->correlation, 0x01020304u);
  EXPECT_EQ(envelope->tuple, read.tuple);
  EXPECT_EQ(Bytes(envelope->body.begin() + 12, envelope->body.end()), read.suffix);

  CommandSpec bare;
  bare.tuple = {1, 1, 1};
  bare.suffix = {0, 0, 0};
  EXPECT_TRUE(build_control_payload(p, bare, 1, &error).empty());
  EXPECT_EQ(error, "Control command suffix does not form a complete command body.");
}

TEST(ControlPayload, RecordTemplatesBecomeInt64Records) {
  DirectPrintProfile profile = *testing::reference_direct_print_profile();
  CommandSpec command;
  command.tuple = {3, 9, 9};
  command.records = {RecordTemplate{5, RecordValueType::int32, 0, "constant", std::int64_t{-3}, {}, {}},
                     RecordTemplate{6, RecordValueType::int32, 0, "setting_boolean", std::string("keep_wet"), {}, {}}};
  std::string error;
  EXPECT_TRUE(build_control_payload(profile.protocol, command, 1, &error).empty());
  EXPECT_EQ(error, "Control command boolean setting is missing or invalid.");

  ResolvedDirectPrintSettings settings{&profile, {{"keep_wet", "true"}}};
  const Bytes payload = build_control_payload(profile.protocol, command, 42, &error, &settings);
  const InnerParseResult parsed = parse_inner_message(profile.protocol, payload);
  ASSERT_TRUE(parsed.message) << parsed.error;
  EXPECT_EQ(parsed.message->records, (std::vector<InnerRecord>{make_int64_record(5, -3), make_int64_record(6, 1)}));

  settings.values["keep_wet"] = "yes";
  EXPECT_TRUE(build_control_payload(profile.protocol, command, 1, &error, &settings).empty());
  EXPECT_EQ(error, "Control command boolean setting is missing or invalid.");

  command.records = {RecordTemplate{5, RecordValueType::float64, 0, "constant", 1.5, {}, {}}};
  EXPECT_TRUE(build_control_payload(profile.protocol, command, 1, &error).empty());
  EXPECT_EQ(error, "Control command record has an unsupported scalar source or type.");
  command.records = {RecordTemplate{5, RecordValueType::int32, 0, "pass_index", {}, {}, {}}};
  EXPECT_TRUE(build_control_payload(profile.protocol, command, 1, &error).empty());
  EXPECT_EQ(error, "Control command record has an unsupported scalar source or type.");
  command.records = {RecordTemplate{5, RecordValueType::int32, 0, "constant", std::int64_t{1}, {}, {}},
                     RecordTemplate{5, RecordValueType::int32, 0, "constant", std::int64_t{2}, {}, {}}};
  EXPECT_TRUE(build_control_payload(profile.protocol, command, 1, &error).empty());
  EXPECT_EQ(error, "Hoson record list contains a duplicate VID.");
}

// Commands whose records the job builder fills (typed templates with job
// sources) are not control commands.
TEST(ControlPayload, EveryReferenceControlCommandIsSendable) {
  const ProtocolSpec p = protocol();
  for (const auto& [name, command] : p.commands) {
    const bool job_built = std::any_of(command.records.begin(), command.records.end(), [](const RecordTemplate& r) {
      return r.type != RecordValueType::int32 || r.source != "constant";
    });
    if (job_built) continue;
    std::string error;
    const Bytes payload = build_control_payload(p, command, 7, &error);
    ASSERT_FALSE(payload.empty()) << name << ": " << error;
    const InnerParseResult parsed = parse_inner_message(p, payload);
    ASSERT_TRUE(parsed.message) << name << ": " << parsed.error;
    EXPECT_EQ(parsed.message->tuple, command.tuple) << name;
  }
}

}  // namespace
}  // namespace dtf::direct_print
