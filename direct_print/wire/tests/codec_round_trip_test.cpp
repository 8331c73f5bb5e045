// Every kind of frame the two sides exchange, built, carried through the
// stream parser in uneven pieces under both header-check variants, and
// read back to the same meaning.

#include <gtest/gtest.h>

#include "direct_print/diagnostics/board_diagnostics.h"
#include "direct_print/wire/inner_message.h"
#include "direct_print/wire/outer_frame.h"
#include "direct_print/wire/outer_frame_stream_parser.h"
#include "direct_print/wire/status_decode.h"
#include "testing/fixtures/direct_print_profile_fixture.h"
#include "testing/peers/board_simulator/board_messages.h"

namespace dtf::direct_print {
namespace {

using V = OuterHeaderChecksumVariant;
using Bytes = std::vector<std::uint8_t>;

const ProtocolSpec& protocol() { return testing::reference_direct_print_profile()->protocol; }

// One record of every value type, with data of its declared length.
std::vector<InnerRecord> every_value_type() {
  Bytes eight(8);
  for (int i = 0; i < 8; ++i) eight[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xF0 + i);
  return {
      make_int64_record(1, -123456789012345),
      InnerRecord{2, kValueTypeFloat64, 1, eight},
      InnerRecord{3, kValueTypeInt64Array, 3, Bytes(24, 0x33)},
      InnerRecord{4, kValueTypeInt64OrArray, 0, eight},
      InnerRecord{5, kValueTypeInt64OrArray, 2, Bytes(16, 0x55)},
      InnerRecord{6, kValueTypeBytes, 5, {0, 1, 2, 0xFE, 0xFF}},
      InnerRecord{7, kValueTypeText, 6, {'H', 'S', 'D', 'T', 'F', 0}},
      InnerRecord{8, kValueTypeUint32Array, 3, Bytes(12, 0x88)},
      InnerRecord{9, kValueTypeBytes, 0, {}},
  };
}

struct FrameKind {
  const char* name;
  std::uint8_t frame_type;
  std::function<Bytes()> payload;
  // Checks what the payload means after the round trip.
  std::function<void(const Bytes&)> check;
};

void PrintTo(const FrameKind& kind, std::ostream* os) { *os << kind.name; }

const FrameKind kKinds[] = {
    {"semantic_every_value_type", kOuterFrameSemantic,
     [] { return build_inner_records_payload(protocol(), CommandTuple{3, 1, 1}, 0xDEADBEEF, every_value_type()); },
     [](const Bytes& payload) {
       const InnerParseResult parsed = parse_inner_message(protocol(), payload);
       ASSERT_TRUE(parsed.message) << parsed.error;
       EXPECT_EQ(parsed.message->correlation, 0xDEADBEEFu);
       EXPECT_EQ(parsed.message->tuple, (CommandTuple{3, 1, 1}));
       EXPECT_EQ(parsed.message->records, every_value_type());
     }},
    {"semantic_control_command", kOuterFrameSemantic,
     [] { return build_control_payload(protocol(), protocol().commands.at("config_read_full"), 17); },
     [](const Bytes& payload) {
       const InnerParseResult parsed = parse_inner_message(protocol(), payload);
       ASSERT_TRUE(parsed.message) << parsed.error;
       EXPECT_EQ(parsed.message->correlation, 17u);
       EXPECT_EQ(parsed.message->records, std::vector<InnerRecord>{make_int64_record(1, 0)});
     }},
    {"semantic_status", kOuterFrameSemantic,
     [] { return testing::board_status_payload(protocol(), {{1, 2}, {2, 0}, {3, 0}, {4, 1}, {5, 0}, {6, 0}, {40, 12}}, 3); },
     [](const Bytes& payload) {
       const InnerParseResult parsed = parse_inner_message(protocol(), payload);
       ASSERT_TRUE(parsed.message) << parsed.error;
       bool complete = false;
       EXPECT_EQ(decode_integer_status(*parsed.message, protocol(), &complete),
                 (DirectPrintStatusValues{{1, 2}, {2, 0}, {3, 0}, {4, 1}, {5, 0}, {6, 0}, {40, 12}}));
       EXPECT_TRUE(complete);
       EXPECT_EQ(decode_physical_print_progress(*parsed.message, protocol()), 12.0);
     }},
    {"semantic_diagnostic", kOuterFrameSemantic,
     [] { return testing::board_diagnostic_payload(protocol(), 1001, 2, 0, {'m', 'e', 'd', 'i', 'a'}); },
     [](const Bytes& payload) {
       const InnerParseResult parsed = parse_inner_message(protocol(), payload);
       ASSERT_TRUE(parsed.message) << parsed.error;
       const auto result = decode_direct_print_diagnostic(*testing::reference_direct_print_profile(), *parsed.message);
       EXPECT_TRUE(result.is_diagnostic);
       EXPECT_EQ(result.raw_code, 1001);
       EXPECT_EQ(result.raw_message_hex, "6d65646961");
     }},
    {"semantic_no_records", kOuterFrameSemantic,
     [] { return build_inner_records_payload(protocol(), protocol().job_terminal_reply_tuple, 99, {}); },
     [](const Bytes& payload) {
       const InnerParseResult parsed = parse_inner_message(protocol(), payload);
       ASSERT_TRUE(parsed.message) << parsed.error;
       EXPECT_EQ(parsed.message->tuple, protocol().job_terminal_reply_tuple);
       EXPECT_TRUE(parsed.message->records.empty());
     }},
    {"raster", kOuterFrameRaster,
     [] {
       Bytes raster(4096);
       for (std::size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<std::uint8_t>(i * 31 + 7);
       return raster;
     },
     [](const Bytes& payload) {
       ASSERT_EQ(payload.size(), 4096u);
       for (std::size_t i = 0; i < payload.size(); ++i) ASSERT_EQ(payload[i], static_cast<std::uint8_t>(i * 31 + 7));
     }},
    {"acknowledgement", kOuterFrameAcknowledge, [] { return Bytes{}; }, [](const Bytes& p) { EXPECT_TRUE(p.empty()); }},
    {"ignored", kOuterFrameIgnored, [] { return Bytes{}; }, [](const Bytes& p) { EXPECT_TRUE(p.empty()); }},
    {"replay_request", kOuterFrameReplayRequest, [] { return Bytes{}; }, [](const Bytes& p) { EXPECT_TRUE(p.empty()); }},
};

class CodecRoundTrip : public ::testing::TestWithParam<std::tuple<FrameKind, V>> {};

TEST_P(CodecRoundTrip, FrameKeepsItsMeaning) {
  const auto& [kind, variant] = GetParam();
  const Bytes payload = kind.payload();
  const Bytes frame = build_outer_frame(protocol(), 0xA1B2C3D4, kind.frame_type, payload, variant);
  ASSERT_EQ(frame.size(), payload.size() + kOuterHeaderBytes);

  const FrameParseResult parsed = parse_outer_frame(protocol(), frame.data(), frame.size(), variant);
  ASSERT_TRUE(parsed.frame) << parsed.error;
  EXPECT_EQ(parsed.frame->sequence, 0xA1B2C3D4u);
  EXPECT_EQ(parsed.frame->frame_type, kind.frame_type);
  EXPECT_EQ(parsed.frame->raw, frame);
  kind.check(parsed.frame->payload);

  // Three copies through the stream parser in pieces of 1, 7 and 1000
  // bytes: each comes out whole, in order, without a note.
  Bytes stream;
  for (int i = 0; i < 3; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
  OuterFrameStreamParser parser(protocol());
  std::vector<OuterFrame> out;
  const std::size_t pieces[] = {1, 7, 1000};
  std::size_t at = 0;
  for (std::size_t n = 0; at < stream.size(); ++n) {
    const std::size_t piece = std::min(pieces[n % 3], stream.size() - at);
    ASSERT_TRUE(parser.append(stream.data() + at, piece));
    at += piece;
    std::string note;
    while (auto taken = parser.take_frame(&note)) out.push_back(std::move(*taken));
    EXPECT_EQ(note, "");
  }
  ASSERT_EQ(out.size(), 3u);
  for (const OuterFrame& f : out) {
    EXPECT_EQ(f.raw, frame);
    kind.check(f.payload);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CodecRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kKinds),
                                            ::testing::Values(V::byte_sum_first_16_v1,
                                                              V::legacy_overlapping_word_sum_v1)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == V::byte_sum_first_16_v1 ? "_byte_sum" : "_legacy");
                         });

}  // namespace
}  // namespace dtf::direct_print
