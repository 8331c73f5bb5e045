#include <gtest/gtest.h>

#include "testing/fixtures/direct_print_profile_fixture.h"

namespace dtf::direct_print {
namespace {

using namespace dtf::testing;
using nlohmann::json;

const std::string R = "/ready_file/";

std::function<void(DirectPrintProfileFixture&)> slots(int default_slots, int minimum, int maximum) {
  return [=](DirectPrintProfileFixture& f) {
    f.set(R + "default_slots", default_slots);
    f.set(R + "minimum_slots", minimum);
    f.set(R + "maximum_slots", maximum);
    f.set(R + "slot_order", json(std::vector<std::string>(static_cast<std::size_t>(default_slots), "S")));
  };
}

class ReadyFileSection : public ::testing::TestWithParam<ProfileMutationCase> {};

TEST_P(ReadyFileSection, AnswersWithItsMessages) { expect_profile_mutation(GetParam()); }

const ProfileMutationCase kReadyFileCases[] = {
    {"missing", erase_at("/ready_file"), "profile.ready_file: required key is missing"},
    {"not_object", set_at("/ready_file", 1), "profile.ready_file: required object is missing or has the wrong type"},
    {"extra_key", set_at(R + "comment", "x"), "profile.ready_file.comment: unknown key"},
    {"empty_reader", set_at(R + "reader", ""), "profile.ready_file.reader: must not be empty"},
    {"header_4096", set_at(R + "header_bytes", 4096), ""},
    {"header_4097", set_at(R + "header_bytes", 4097), "profile.ready_file.header_bytes: integer is out of range"},
    {"header_0", set_at(R + "header_bytes", 0), "profile.ready_file.header_bytes: integer is out of range"},
    {"no_signatures", set_at(R + "recognized_nondefault_dwords_hex", json::array()), ""},
    {"signatures_string", set_at(R + "recognized_nondefault_dwords_hex", "42594858"),
     "profile.ready_file.recognized_nondefault_dwords_hex: expected array"},
    {"signatures_differ_in_case", set_at(R + "recognized_nondefault_dwords_hex", json{"0a0b0c0d", "0A0B0C0D"}),
     "profile.ready_file.recognized_nondefault_dwords_hex: duplicate signature"},
    {"signature_six_digits", set_at(R + "recognized_nondefault_dwords_hex", json{"0a0b0c"}),
     "profile.ready_file.recognized_nondefault_dwords_hex[0]: hex string has the wrong byte length"},
    {"bit_depth_16", set_at(R + "required_bit_depth", 16), ""},
    {"bit_depth_17", set_at(R + "required_bit_depth", 17),
     "profile.ready_file.required_bit_depth: integer is out of range"},
    {"slots_8_8_8", slots(8, 8, 8), ""},
    {"default_below_minimum", slots(8, 9, 12), "profile.ready_file.default_slots: must be within the profile slot-count range"},
    {"maximum_below_minimum", slots(8, 9, 8), "profile.ready_file.maximum_slots: integer is out of range"},
    {"default_65", set_at(R + "default_slots", 65), "profile.ready_file.default_slots: integer is out of range"},
    {"minimum_65", set_at(R + "minimum_slots", 65), "profile.ready_file.minimum_slots: integer is out of range"},
    {"slot_order_short", set_at(R + "slot_order", json{"K", "C", "M", "Y", "W"}),
     "profile.ready_file.slot_order: length must equal default_slots"},
    {"slot_order_object", set_at(R + "slot_order", json::object()),
     "profile.ready_file.slot_order: length must equal default_slots"},
    {"slot_name_empty", set_at(R + "slot_order/2", ""), "profile.ready_file.slot_order[2]: must not be empty"},
    {"max_file_bytes_maximum", set_at(R + "max_file_bytes", 18446744073709551615ull), ""},
    {"max_file_bytes_zero", set_at(R + "max_file_bytes", 0), "profile.ready_file.max_file_bytes: integer is out of range"},
    {"x_dpi_floating", set_at(R + "required_x_dpi", 720.0), "profile.ready_file.required_x_dpi: expected integer"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadyFileSection, ::testing::ValuesIn(kReadyFileCases), profile_mutation_case_name);

TEST(ReadyFileSection, KeepsTheDeclaredLayout) {
  DirectPrintProfileFixture f;
  const auto result = f.load();
  ASSERT_TRUE(result.profile) << result.error;
  const ReadyFileSpec& r = result.profile->ready_file;
  EXPECT_EQ(r.reader, "hoson-board-prn-v1");
  EXPECT_EQ(r.header_bytes, 64u);
  // "BYHX" as it lies in a file, read as a little-endian word.
  EXPECT_EQ(r.recognized_nondefault_dwords, (std::vector<std::uint32_t>{0x58485942u, 0x32525654u}));
  EXPECT_EQ(r.required_x_dpi, 720u);
  EXPECT_EQ(r.required_y_dpi, 1200u);
  EXPECT_EQ(r.required_bit_depth, 2u);
  EXPECT_EQ(r.required_pass_mode, 4u);
  EXPECT_EQ(r.default_slots, 6u);
  EXPECT_EQ(r.minimum_slots, 4u);
  EXPECT_EQ(r.maximum_slots, 8u);
  EXPECT_EQ(r.slot_order, (std::vector<std::string>{"K", "C", "M", "Y", "W", "W"}));
  EXPECT_EQ(r.max_file_bytes, 17179869184ull);
}

}  // namespace
}  // namespace dtf::direct_print
