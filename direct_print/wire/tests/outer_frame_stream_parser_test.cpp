#include "direct_print/wire/outer_frame_stream_parser.h"

#include <gtest/gtest.h>

#include "testing/fixtures/direct_print_profile_fixture.h"

namespace dtf::direct_print {
namespace {

using V = OuterHeaderChecksumVariant;
using Bytes = std::vector<std::uint8_t>;

class StreamParser : public ::testing::Test {
 protected:
  StreamParser() : protocol(testing::reference_direct_print_profile()->protocol) {
    protocol.max_payload_bytes = 256;
  }

  Bytes frame(std::uint32_t sequence, std::uint8_t type, std::size_t payload_bytes, V variant = V::byte_sum_first_16_v1) {
    Bytes payload(payload_bytes);
    for (std::size_t i = 0; i < payload_bytes; ++i) payload[i] = static_cast<std::uint8_t>(i * 7 + sequence);
    return build_outer_frame(protocol, sequence, type, payload, variant);
  }

  // The first sequence >= `from` whose frame fits exactly the variants
  // given by `fits`.
  std::uint32_t sequence_fitting(bool byte_sum, bool legacy, std::uint32_t from = 1) {
    for (std::uint32_t s = from;; ++s) {
      const Bytes f = frame(s, 1, 8, byte_sum ? V::byte_sum_first_16_v1 : V::legacy_overlapping_word_sum_v1);
      const auto fits = matching_outer_header_checksum_variants(protocol, f.data(), f.size());
      const bool a = std::find(fits.begin(), fits.end(), V::byte_sum_first_16_v1) != fits.end();
      const bool b = std::find(fits.begin(), fits.end(), V::legacy_overlapping_word_sum_v1) != fits.end();
      if (a == byte_sum && b == legacy) return s;
    }
  }

  static void feed(OuterFrameStreamParser& parser, const Bytes& bytes) {
    std::string error;
    ASSERT_TRUE(parser.append(bytes.data(), bytes.size(), &error)) << error;
  }

  ProtocolSpec protocol;
};

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST_F(StreamParser, NoiseBeforeAFrameIsDroppedWithOneNote) {
  OuterFrameStreamParser parser(protocol);
  const Bytes good = frame(4, 1, 20);
  feed(parser, concat({Bytes(10, 0xEE), good}));
  std::string note;
  const auto taken = parser.take_frame(&note);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->raw, good);
  EXPECT_EQ(note, "Hoson TCP stream contained 10 unframed byte(s); parser resynchronized without dropping the connection.");
  EXPECT_FALSE(parser.take_frame(&note));
  EXPECT_EQ(note, "");
}

TEST_F(StreamParser, KeepsThreeBytesThatMayBeginAMagic) {
  OuterFrameStreamParser parser(protocol);
  feed(parser, Bytes{1, 2, 3});
  EXPECT_FALSE(parser.take_frame());
  EXPECT_EQ(parser.buffered_bytes(), 3u);
  feed(parser, Bytes{4, 5, 6, 7, 8});
  std::string note;
  EXPECT_FALSE(parser.take_frame(&note));
  EXPECT_EQ(parser.buffered_bytes(), 3u);
  EXPECT_EQ(note, "Hoson TCP stream contained 5 unframed byte(s); parser resynchronized without dropping the connection.");
  // The kept tail completes a magic split across two reads.
  OuterFrameStreamParser split(protocol);
  const Bytes good = frame(2, 3, 0);
  feed(split, concat({Bytes{9, 9, 9, 9}, Bytes(good.begin(), good.begin() + 3)}));
  EXPECT_FALSE(split.take_frame());
  feed(split, Bytes(good.begin() + 3, good.end()));
  const auto taken = split.take_frame();
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->raw, good);
}

TEST_F(StreamParser, PinsTheVariantOfTheFirstUnambiguousFrame) {
  OuterFrameStreamParser parser(protocol);
  const std::uint32_t both = sequence_fitting(true, true);
  const std::uint32_t only_sum = sequence_fitting(true, false);
  feed(parser, frame(both, 1, 8));
  ASSERT_TRUE(parser.take_frame());
  EXPECT_FALSE(parser.pinned_variant());
  feed(parser, frame(only_sum, 1, 8));
  ASSERT_TRUE(parser.take_frame());
  EXPECT_EQ(parser.pinned_variant(), V::byte_sum_first_16_v1);
  // A frame that fits both variants keeps working after the pin.
  feed(parser, frame(both, 1, 8));
  EXPECT_TRUE(parser.take_frame());
  EXPECT_EQ(parser.pinned_variant(), V::byte_sum_first_16_v1);
}

TEST_F(StreamParser, AVariantChangeStopsTheParserUntilTheNextConnection) {
  OuterFrameStreamParser parser(protocol);
  feed(parser, frame(sequence_fitting(true, false), 1, 8));
  ASSERT_TRUE(parser.take_frame());
  const Bytes legacy = frame(sequence_fitting(false, true), 1, 8, V::legacy_overlapping_word_sum_v1);
  feed(parser, legacy);
  std::string note;
  EXPECT_FALSE(parser.take_frame(&note));
  const std::string stop =
      "Hoson outer-header checksum variant changed inside one retained connection from 'byte-sum-first-16-v1' to "
      "'legacy-overlapping-word-sum-v1'; Direct Print stopped before sending another command.";
  EXPECT_EQ(note, stop);
  EXPECT_EQ(parser.stopped_error(), stop);
  EXPECT_EQ(parser.buffered_bytes(), legacy.size());  // the frame stays

  std::string error;
  EXPECT_FALSE(parser.append(legacy.data(), legacy.size(), &error));
  EXPECT_EQ(error, stop);
  EXPECT_FALSE(parser.take_frame(&note));
  EXPECT_EQ(note, stop);

  parser.reset_connection();
  EXPECT_TRUE(parser.stopped_error().empty());
  EXPECT_FALSE(parser.pinned_variant());
  feed(parser, legacy);
  EXPECT_TRUE(parser.take_frame());
  EXPECT_EQ(parser.pinned_variant(), V::legacy_overlapping_word_sum_v1);
}

TEST_F(StreamParser, AFrameCutShortByALaterFrameIsDropped) {
  OuterFrameStreamParser parser(protocol);
  const Bytes cut = frame(11, 2, 100);
  const Bytes next = frame(12, 1, 16);
  feed(parser, concat({Bytes(cut.begin(), cut.begin() + 58), next}));
  std::string note;
  const auto taken = parser.take_frame(&note);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->sequence, 12u);
  EXPECT_EQ(note, "Hoson outer sequence 11, type 2 ended after 40 payload byte(s) while declaring 100; parser "
                  "resynchronized at the next complete valid outer frame and retained the connection.");
  EXPECT_EQ(parser.buffered_bytes(), 0u);
}

TEST_F(StreamParser, AnIncompleteFrameWaitsForItsBytes) {
  OuterFrameStreamParser parser(protocol);
  const Bytes whole = frame(3, 2, 200);
  for (std::size_t i = 0; i < whole.size(); ++i) {
    feed(parser, Bytes{whole[i]});
    const auto taken = parser.take_frame();
    EXPECT_EQ(taken.has_value(), i + 1 == whole.size()) << i;
  }
}

TEST_F(StreamParser, ADamagedPayloadDropsItsFrameAndNamesTheCrcError) {
  OuterFrameStreamParser parser(protocol);
  Bytes damaged = frame(21, 1, 30);
  damaged.back() ^= 0x01;
  feed(parser, damaged);
  std::string note;
  EXPECT_FALSE(parser.take_frame(&note));
  EXPECT_EQ(parser.buffered_bytes(), 0u);
  EXPECT_EQ(note, "Hoson outer payload CRC mismatch. for outer sequence 21, type 1, declared payload 30 byte(s), "
                  "observed prefix 30 byte(s); parser resynchronized at the next valid outer header and retained the "
                  "connection.");
}

TEST_F(StreamParser, ADamagedFrameResynchronisesAtAHeaderInsideIt) {
  OuterFrameStreamParser parser(protocol);
  // A damaged frame that declares 60 bytes but has a complete frame
  // starting 20 payload bytes in.
  Bytes damaged = frame(30, 1, 20);
  damaged[9] = 60;
  damaged[17] = hoson_header_check(damaged.data(), 18, V::byte_sum_first_16_v1);
  const Bytes inner = frame(31, 3, 0);
  Bytes stream = concat({damaged, inner, Bytes(60 - 20 - inner.size(), 0x00)});
  feed(parser, stream);
  std::string note;
  const auto taken = parser.take_frame(&note);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->sequence, 31u);
  EXPECT_NE(note.find("declared payload 60 byte(s), observed prefix 20 byte(s)"), std::string::npos) << note;
}

TEST_F(StreamParser, AHeaderThatFitsNoVariantLosesOnlyItsMagic) {
  OuterFrameStreamParser parser(protocol);
  Bytes bad = frame(40, 1, 8);
  bad[17] ^= 0x80;
  ASSERT_TRUE(matching_outer_header_checksum_variants(protocol, bad.data(), bad.size()).empty());
  const Bytes good = frame(41, 1, 8);
  feed(parser, concat({bad, good}));
  std::string note;
  const auto taken = parser.take_frame(&note);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->sequence, 41u);
  // Only the first note of a call is kept: the header's, not the unframed
  // bytes found after its magic was dropped.
  EXPECT_EQ(note, "Hoson outer header checksum matches no profile-declared PrintExp variant; frame was logged and "
                  "skipped while retaining the connection.");
}

TEST_F(StreamParser, AnOversizedDeclarationLosesOnlyItsMagic) {
  OuterFrameStreamParser parser(protocol);
  Bytes huge = frame(50, 1, 0);
  huge[9] = huge[10] = huge[11] = huge[12] = 0xFF;  // claims 4 GiB
  huge[17] = hoson_header_check(huge.data(), 18, V::byte_sum_first_16_v1);
  const Bytes good = frame(51, 3, 0);
  feed(parser, concat({huge, good}));
  std::string note;
  const auto taken = parser.take_frame(&note);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->sequence, 51u);
  EXPECT_EQ(note, "Hoson TCP stream declared an oversized payload; frame was logged and skipped while retaining the "
                  "connection.");
}

TEST_F(StreamParser, RefusesAChunkThatWouldOverrunOneLargestFrame) {
  OuterFrameStreamParser parser(protocol);
  const Bytes most(256 + 18 - 10, 0x00);
  feed(parser, most);
  const Bytes eleven(11, 0x00);
  std::string error;
  EXPECT_FALSE(parser.append(eleven.data(), eleven.size(), &error));
  EXPECT_EQ(error, "Hoson stream buffer exceeds the profile payload limit.");
  EXPECT_EQ(parser.buffered_bytes(), most.size());
  EXPECT_TRUE(parser.stopped_error().empty());
  EXPECT_TRUE(parser.append(eleven.data(), 10, &error));
  EXPECT_FALSE(parser.append(nullptr, 1, &error));
  EXPECT_EQ(error, "Invalid Hoson stream parser input.");
}

TEST_F(StreamParser, ClearKeepsThePinAndAStop) {
  OuterFrameStreamParser parser(protocol);
  feed(parser, frame(sequence_fitting(true, false), 1, 8));
  ASSERT_TRUE(parser.take_frame());
  feed(parser, Bytes{1, 2, 3});
  parser.clear();
  EXPECT_EQ(parser.buffered_bytes(), 0u);
  EXPECT_EQ(parser.pinned_variant(), V::byte_sum_first_16_v1);
}

}  // namespace
}  // namespace dtf::direct_print
