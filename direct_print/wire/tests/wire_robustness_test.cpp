// Damaged and hostile board bytes fed to every decoder of the wire: each
// damaged frame is refused, nothing crashes, and no claimed size is
// allocated before it is checked against the bytes that are really there.
// Run under the sanitizer build as well.

#include <random>

#include <gtest/gtest.h>

#include "direct_print/diagnostics/board_diagnostics.h"
#include "direct_print/session/direct_print_session.h"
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

const DirectPrintProfile& profile() { return *testing::reference_direct_print_profile(); }
const ProtocolSpec& protocol() { return profile().protocol; }

std::vector<Bytes> seed_payloads() {
  return {
      testing::board_status_payload(protocol(), {{1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {40, 90}}),
      testing::board_diagnostic_payload(protocol(), 13047, 2, 0, {'p', 'a', 's', 's'}),
      build_control_payload(protocol(), protocol().commands.at("config_read"), 5),
      build_inner_records_payload(protocol(), CommandTuple{7, 3, 101}, 9,
                                  {make_int64_record(1, 7), InnerRecord{2, 3, 2, Bytes(16, 1)},
                                   InnerRecord{3, 6, 16, Bytes(16, 'A')}, InnerRecord{4, 8, 2, Bytes(8, 2)}}),
  };
}

// Every consumer of a received message, so that a message the record
// parser let through is exercised the whole way.
void consume(const InnerMessage& message) {
  bool complete = false;
  std::string error;
  (void)decode_integer_status(message, protocol(), &complete, &error);
  (void)decode_physical_print_progress(message, protocol(), &error);
  DirectPrintDiagnosticDecodeResult result = decode_direct_print_diagnostic(profile(), message);
  describe_direct_print_unfinished_pass(result, {DirectPrintBoardPassCheck::position_compare_over_400});
  qualify_direct_print_media_feed_diagnostic(result, true);
  (void)direct_print_diagnostic_stops_operation(result);
  for (const InnerRecord& record : message.records) {
    (void)record.int_value();
    (void)record.double_value();
    (void)record.string_value();
  }
}

void reseal(Bytes& payload) { testing::reseal_inner_payload(payload); }

TEST(WireRobustness, EveryDamagedOuterFrameIsRefused) {
  std::mt19937 rng(20240611);
  for (const Bytes& payload : seed_payloads()) {
    for (const V variant : {V::byte_sum_first_16_v1, V::legacy_overlapping_word_sum_v1}) {
      const Bytes frame = build_outer_frame(protocol(), 77, kOuterFrameSemantic, payload, variant);
      for (int round = 0; round < 400; ++round) {
        Bytes damaged = frame;
        switch (round % 4) {
          case 0: {  // bytes of the payload: the CRC-32 sees every burst up to 32 bits
            const std::size_t at = kOuterHeaderBytes + rng() % payload.size();
            const std::size_t span = 1 + rng() % 4;
            for (std::size_t i = at; i < std::min(at + span, damaged.size()); ++i) {
              damaged[i] ^= static_cast<std::uint8_t>(1 + rng() % 255);
            }
            break;
          }
          case 1:  // cut anywhere
            damaged.resize(rng() % damaged.size());
            break;
          case 2:  // trailing bytes
            damaged.resize(damaged.size() + 1 + rng() % 64, static_cast<std::uint8_t>(rng()));
            break;
          case 3: {  // a length field claiming anything, its header made consistent
            const std::uint32_t claim = static_cast<std::uint32_t>(rng()) | (round & 8 ? 0x80000000u : 0u);
            if (claim == payload.size()) continue;
            for (int i = 0; i < 4; ++i) damaged[9 + i] = static_cast<std::uint8_t>(claim >> (8 * i));
            damaged[17] = hoson_header_check(damaged.data(), kOuterHeaderBytes, variant);
            break;
          }
        }
        const FrameParseResult result = parse_outer_frame(protocol(), damaged.data(), damaged.size(), variant);
        EXPECT_FALSE(result.frame) << "round " << round;
        EXPECT_FALSE(result.error.empty());
      }
    }
  }
}

TEST(WireRobustness, HostileRecordListsAreRefusedOrReadWithinTheirBody) {
  std::mt19937 rng(7);
  DirectPrintSession session(profile());
  session.connect_new_generation();
  session.begin_startup();
  std::size_t refused = 0;
  std::size_t read = 0;
  for (const Bytes& seed : seed_payloads()) {
    for (int round = 0; round < 2000; ++round) {
      Bytes payload = seed;
      const std::size_t body = payload.size() - kHsppTrailerBytes;
      const int edits = 1 + static_cast<int>(rng() % 4);
      for (int e = 0; e < edits; ++e) {
        const std::size_t at = 12 + rng() % (body - 12);  // the record count and the records
        switch (rng() % 3) {
          case 0:
            payload[at] = static_cast<std::uint8_t>(rng());
            break;
          case 1:
            payload[at] = 0xFF;  // counts and lengths near 2^32
            break;
          default:
            payload[at] ^= 0x80;
            break;
        }
      }
      if (rng() % 5 == 0) payload.erase(payload.begin() + 16 + static_cast<std::ptrdiff_t>(rng() % (body - 16)));
      reseal(payload);  // past the trailer checks, into the record parser
      const InnerParseResult parsed = parse_inner_message(protocol(), payload);
      if (!parsed.message) {
        ++refused;
        EXPECT_FALSE(parsed.error.empty());
        continue;
      }
      ++read;
      std::size_t data = 0;
      for (const InnerRecord& record : parsed.message->records) {
        data += record.data.size();
        EXPECT_EQ(inner_record_data_length(record.value_type, record.count), record.data.size());
      }
      EXPECT_LE(data + parsed.message->records.size() * kInnerRecordHeaderBytes, payload.size());
      consume(*parsed.message);
      // And through the session, as the frame pump would hand it over.
      (void)session.receive(OuterFrame{1, kOuterFrameSemantic, payload, {}});
    }
  }
  EXPECT_GT(refused, 0u);
  EXPECT_GT(read, 0u);
}

TEST(WireRobustness, SmallMessagesClaimingHugeSizesAreRefusedAtOnce) {
  // 24 bytes of body that claim four billion records, or one record of four
  // billion elements of each array type.
  const auto message = [](std::uint32_t count, std::uint16_t type, std::uint32_t element_count) {
    Bytes body = {2, 0, 0, 1, 0, 0, 0, 6, 1, 0, 1, 0};
    put_wire_u32(body, count);
    put_wire_u16(body, 1);
    put_wire_u16(body, type);
    put_wire_u32(body, element_count);
    Bytes payload = build_inner_records_payload(protocol(), CommandTuple{6, 1, 1}, 1, {});
    payload.erase(payload.begin(), payload.begin() + kInnerHeaderBytes);
    payload.insert(payload.begin(), body.begin(), body.end());
    reseal(payload);
    return payload;
  };
  EXPECT_EQ(parse_inner_message(protocol(), message(0xFFFFFFFFu, 1, 1)).error,
            "Hoson record data exceeds the validated HSPP body.");
  for (const std::uint16_t type : {3, 4, 5, 6, 8}) {
    for (const std::uint32_t count : {0x20000000u, 0x40000000u, 0xFFFFFFFFu}) {
      const InnerParseResult parsed = parse_inner_message(protocol(), message(1, type, count));
      EXPECT_FALSE(parsed.message) << type << " x " << count;
      EXPECT_EQ(parsed.error, "Hoson record data exceeds the validated HSPP body.") << type << " x " << count;
    }
  }
  // An outer frame that claims 4 GiB holds the parser to one largest frame.
  OuterFrameStreamParser parser(protocol());
  Bytes header = build_outer_frame(protocol(), 1, kOuterFrameRaster, {}, V::byte_sum_first_16_v1);
  for (int i = 0; i < 4; ++i) header[9 + i] = 0xFF;
  header[17] = hoson_header_check(header.data(), kOuterHeaderBytes, V::byte_sum_first_16_v1);
  ASSERT_TRUE(parser.append(header.data(), header.size()));
  EXPECT_FALSE(parser.take_frame());
  EXPECT_LE(parser.buffered_bytes(), header.size());
}

TEST(WireRobustness, AStreamOfDamagedFramesNeverYieldsAnUncheckedFrame) {
  std::mt19937 rng(99);
  ProtocolSpec small = protocol();
  small.max_payload_bytes = 4096;
  Bytes stream;
  for (int i = 0; i < 600; ++i) {
    const std::vector<Bytes> seeds = seed_payloads();
    const Bytes& payload = seeds[rng() % seeds.size()];
    Bytes frame = build_outer_frame(small, static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(1 + rng() % 6),
                                    payload, rng() % 2 ? V::byte_sum_first_16_v1 : V::legacy_overlapping_word_sum_v1);
    switch (rng() % 4) {
      case 0:
        frame[rng() % frame.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        break;
      case 1:
        frame.resize(rng() % frame.size());
        break;
      case 2:
        frame.insert(frame.begin(), rng() % 9, static_cast<std::uint8_t>(rng()));
        break;
      default:
        break;
    }
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  OuterFrameStreamParser parser(small);
  std::size_t frames = 0;
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t piece = std::min<std::size_t>(1 + rng() % 700, stream.size() - at);
    std::string error;
    if (!parser.append(stream.data() + at, piece, &error)) {
      ASSERT_TRUE(parser.stopped_error().empty()) << error;
      parser.clear();
      continue;
    }
    at += piece;
    ASSERT_LE(parser.buffered_bytes(), std::size_t{small.max_payload_bytes} + kOuterHeaderBytes);
    while (auto frame = parser.take_frame()) {
      ++frames;
      // What comes out is a frame that checks under one of the variants.
      const auto fits = matching_outer_header_checksum_variants(small, frame->raw.data(), frame->raw.size());
      ASSERT_FALSE(fits.empty());
      EXPECT_TRUE(parse_outer_frame(small, frame->raw.data(), frame->raw.size(), fits.front()).frame);
    }
    if (!parser.stopped_error().empty()) parser.reset_connection();
  }
  EXPECT_GT(frames, 100u);
}

}  // namespace
}  // namespace dtf::direct_print
