#include "direct_print/wire/outer_frame.h"

#include <gtest/gtest.h>

#include "testing/fixtures/direct_print_profile_fixture.h"

namespace dtf::direct_print {
namespace {

using V = OuterHeaderChecksumVariant;
using Bytes = std::vector<std::uint8_t>;

// The reference protocol with the magic 11 22 33 44 of the worked examples.
ProtocolSpec example_protocol() {
  ProtocolSpec protocol = testing::reference_direct_print_profile()->protocol;
  protocol.outer_magic = {0x11, 0x22, 0x33, 0x44};
  return protocol;
}

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(HosonCrc32, IsTheStandardReflectedCrc) {
  const Bytes check = text_bytes("123456789");
  EXPECT_EQ(hoson_crc32(check.data(), check.size()), 0xCBF43926u);
  const Bytes abc = text_bytes("abc");
  EXPECT_EQ(hoson_crc32(abc.data(), abc.size()), 0x352441C2u);
  EXPECT_EQ(hoson_crc32(abc.data(), 0), 0u);
  EXPECT_EQ(hoson_crc32(nullptr, 5), 0u);
}

TEST(OuterFrame, BuildsTheWorkedExampleUnderBothVariants) {
  const ProtocolSpec protocol = example_protocol();
  const Bytes header = {0x11, 0x22, 0x33, 0x44, 0x01, 0x00, 0x00, 0x00, 0x01,
                        0x03, 0x00, 0x00, 0x00, 0xC2, 0x41, 0x24, 0x35};
  for (const auto& [variant, check] : {std::pair{V::byte_sum_first_16_v1, 0x28}, std::pair{V::legacy_overlapping_word_sum_v1, 0x53}}) {
    Bytes expected = header;
    expected.push_back(static_cast<std::uint8_t>(check));
    for (const char c : std::string("abc")) expected.push_back(static_cast<std::uint8_t>(c));
    const Bytes frame = build_outer_frame(protocol, 1, 1, text_bytes("abc"), variant);
    EXPECT_EQ(frame, expected) << outer_header_checksum_variant_name(variant);
    const FrameParseResult parsed = parse_outer_frame(protocol, frame.data(), frame.size(), variant);
    ASSERT_TRUE(parsed.frame) << parsed.error;
    EXPECT_EQ(parsed.frame->sequence, 1u);
    EXPECT_EQ(parsed.frame->frame_type, 1);
    EXPECT_EQ(parsed.frame->payload, text_bytes("abc"));
    EXPECT_EQ(parsed.frame->raw, frame);
  }
}

TEST(OuterFrame, EmptyAcknowledgementHasCrcZeroAndTheSameCheckUnderBothVariants) {
  const ProtocolSpec protocol = example_protocol();
  const Bytes expected = {0x11, 0x22, 0x33, 0x44, 0x07, 0, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0x4B};
  EXPECT_EQ(build_outer_frame(protocol, 7, 3, {}, V::byte_sum_first_16_v1), expected);
  EXPECT_EQ(build_outer_frame(protocol, 7, 3, {}, V::legacy_overlapping_word_sum_v1), expected);
  EXPECT_EQ(matching_outer_header_checksum_variants(protocol, expected.data(), expected.size()),
            (std::vector<V>{V::byte_sum_first_16_v1, V::legacy_overlapping_word_sum_v1}));
}

TEST(OuterFrame, EmptyPayloadWithACrcIsToleratedOnlyOnControlFrames) {
  const ProtocolSpec protocol = example_protocol();
  for (int type = 0; type < 9; ++type) {
    Bytes frame = build_outer_frame(protocol, 9, static_cast<std::uint8_t>(type), {}, V::byte_sum_first_16_v1);
    frame[13] = 0x01;  // a nonzero CRC field over no payload
    frame[17] = hoson_header_check(frame.data(), frame.size(), V::byte_sum_first_16_v1);
    const FrameParseResult parsed = parse_outer_frame(protocol, frame.data(), frame.size(), V::byte_sum_first_16_v1);
    const bool tolerated = type == 3 || type == 5 || type == 6;
    EXPECT_EQ(parsed.frame.has_value(), tolerated) << "type " << type;
    if (!tolerated) {
      EXPECT_EQ(parsed.error, "Hoson outer payload CRC mismatch.");
    }
  }
}

TEST(OuterFrame, PayloadUpToTheProfileLimitIsBuiltAndParsed) {
  ProtocolSpec protocol = example_protocol();
  protocol.max_payload_bytes = 64;
  const Bytes limit(64, 0xA5);
  const Bytes frame = build_outer_frame(protocol, 3, 2, limit, V::byte_sum_first_16_v1);
  ASSERT_EQ(frame.size(), 82u);
  EXPECT_TRUE(parse_outer_frame(protocol, frame.data(), frame.size(), V::byte_sum_first_16_v1).frame);

  EXPECT_TRUE(build_outer_frame(protocol, 3, 2, Bytes(65, 0xA5), V::byte_sum_first_16_v1).empty());
  ProtocolSpec wider = protocol;
  wider.max_payload_bytes = 65;
  const Bytes over = build_outer_frame(wider, 3, 2, Bytes(65, 0xA5), V::byte_sum_first_16_v1);
  EXPECT_EQ(parse_outer_frame(protocol, over.data(), over.size(), V::byte_sum_first_16_v1).error,
            "Hoson outer payload exceeds the selected profile limit.");
}

TEST(OuterFrame, BuilderRefusesAVariantTheProfileDoesNotAllow) {
  ProtocolSpec protocol = example_protocol();
  protocol.outer_header_checksum_variants = {V::legacy_overlapping_word_sum_v1};
  EXPECT_TRUE(build_outer_frame(protocol, 1, 1, text_bytes("abc"), V::byte_sum_first_16_v1).empty());
  EXPECT_FALSE(build_outer_frame(protocol, 1, 1, text_bytes("abc"), V::legacy_overlapping_word_sum_v1).empty());
}

TEST(OuterFrame, HeaderChecksCoverTheBytesTheirVariantNames) {
  const ProtocolSpec protocol = example_protocol();
  const Bytes frame = build_outer_frame(protocol, 0x01020304, 1, text_bytes("payload"), V::byte_sum_first_16_v1);
  // Byte 16, the CRC's high byte, is outside the byte-sum check: the frame
  // is then refused by its CRC, not its header.
  Bytes high_crc = frame;
  high_crc[16] ^= 0xFF;
  EXPECT_EQ(hoson_header_check(high_crc.data(), 18, V::byte_sum_first_16_v1),
            hoson_header_check(frame.data(), 18, V::byte_sum_first_16_v1));
  EXPECT_EQ(parse_outer_frame(protocol, high_crc.data(), high_crc.size(), V::byte_sum_first_16_v1).error,
            "Hoson outer payload CRC mismatch.");
  // The legacy check covers only magic, sequence and type.
  for (int i = 9; i <= 16; ++i) {
    Bytes changed = frame;
    changed[static_cast<std::size_t>(i)] ^= 0x3C;
    EXPECT_EQ(hoson_header_check(changed.data(), 18, V::legacy_overlapping_word_sum_v1),
              hoson_header_check(frame.data(), 18, V::legacy_overlapping_word_sum_v1))
        << "byte " << i;
  }
  EXPECT_EQ(hoson_header_check(frame.data(), 15, V::byte_sum_first_16_v1), 0);
  EXPECT_EQ(hoson_header_check(frame.data(), 8, V::legacy_overlapping_word_sum_v1), 0);
  EXPECT_EQ(hoson_header_check(nullptr, 18, V::byte_sum_first_16_v1), 0);
  // Any value other than the byte-sum variant computes the legacy check.
  EXPECT_EQ(hoson_header_check(frame.data(), 18, static_cast<V>(7)),
            hoson_header_check(frame.data(), 18, V::legacy_overlapping_word_sum_v1));
}

TEST(OuterFrame, VariantNamesIncludeUnknown) {
  EXPECT_STREQ(outer_header_checksum_variant_name(V::byte_sum_first_16_v1), "byte-sum-first-16-v1");
  EXPECT_STREQ(outer_header_checksum_variant_name(V::legacy_overlapping_word_sum_v1), "legacy-overlapping-word-sum-v1");
  EXPECT_STREQ(outer_header_checksum_variant_name(static_cast<V>(2)), "unknown");
}

struct ParseCase {
  const char* name;
  std::function<void(Bytes&, ProtocolSpec&, V&)> damage;
  std::string error;
};

class OuterFrameParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(OuterFrameParse, RefusesWithItsMessage) {
  ProtocolSpec protocol = example_protocol();
  protocol.max_payload_bytes = 32;
  Bytes frame = build_outer_frame(protocol, 5, 1, text_bytes("hello board"), V::byte_sum_first_16_v1);
  V variant = V::byte_sum_first_16_v1;
  GetParam().damage(frame, protocol, variant);
  const FrameParseResult result = parse_outer_frame(protocol, frame.data(), frame.size(), variant);
  EXPECT_FALSE(result.frame);
  EXPECT_EQ(result.error, GetParam().error);
}

// Rewrites the check byte after a header change, so the change itself is
// what the parser sees.
void recheck(Bytes& frame) { frame[17] = hoson_header_check(frame.data(), 18, V::byte_sum_first_16_v1); }

const ParseCase kParseCases[] = {
    {"seventeen_bytes", [](Bytes& f, ProtocolSpec&, V&) { f.resize(17); },
     "Hoson outer frame is shorter than its header."},
    {"magic", [](Bytes& f, ProtocolSpec&, V&) { f[2] ^= 1; recheck(f); }, "Hoson outer frame magic mismatch."},
    {"declared_over_limit", [](Bytes& f, ProtocolSpec&, V&) { f[9] = 33; recheck(f); },
     "Hoson outer payload exceeds the selected profile limit."},
    {"declared_four_billion", [](Bytes& f, ProtocolSpec&, V&) { f[9] = f[10] = f[11] = f[12] = 0xFF; recheck(f); },
     "Hoson outer payload exceeds the selected profile limit."},
    {"one_byte_missing", [](Bytes& f, ProtocolSpec&, V&) { f.pop_back(); }, "Hoson outer frame length mismatch."},
    {"one_byte_extra", [](Bytes& f, ProtocolSpec&, V&) { f.push_back(0); }, "Hoson outer frame length mismatch."},
    {"check_byte", [](Bytes& f, ProtocolSpec&, V&) { f[17] ^= 0x40; }, "Hoson outer header checksum mismatch."},
    {"other_variant", [](Bytes& f, ProtocolSpec&, V& v) {
       v = V::legacy_overlapping_word_sum_v1;
       ASSERT_NE(hoson_header_check(f.data(), 18, v), f[17]);
     }, "Hoson outer header checksum mismatch."},
    {"variant_not_allowed", [](Bytes&, ProtocolSpec& p, V&) { p.outer_header_checksum_variants = {V::legacy_overlapping_word_sum_v1}; },
     "Hoson outer header checksum mismatch."},
    {"payload_byte", [](Bytes& f, ProtocolSpec&, V&) { f.back() ^= 1; }, "Hoson outer payload CRC mismatch."},
    {"crc_field", [](Bytes& f, ProtocolSpec&, V&) { f[13] ^= 1; recheck(f); }, "Hoson outer payload CRC mismatch."},
};

INSTANTIATE_TEST_SUITE_P(Cases, OuterFrameParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OuterFrame, NullOrShortBytesMatchNoVariant) {
  const ProtocolSpec protocol = example_protocol();
  const Bytes frame = build_outer_frame(protocol, 1, 3, {}, V::byte_sum_first_16_v1);
  EXPECT_TRUE(matching_outer_header_checksum_variants(protocol, frame.data(), 17).empty());
  EXPECT_TRUE(matching_outer_header_checksum_variants(protocol, nullptr, 18).empty());
  EXPECT_EQ(parse_outer_frame(protocol, nullptr, 18, V::byte_sum_first_16_v1).error,
            "Hoson outer frame is shorter than its header.");
}

}  // namespace
}  // namespace dtf::direct_print
