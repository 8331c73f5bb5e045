#include "core/foundation/strict_text.h"

#include "core/foundation/diagnostic_text.h"

#include <random>

#include <gtest/gtest.h>

namespace dtf {
namespace {

TEST(StrictText, InvalidUtf8FailsAsAWhole) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"overlong slash", "\xC0\xAF"},
      {"encoded high surrogate", "\xED\xA0\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"cut three-byte sequence", "price \xE2\x82"},
      {"stray continuation", "a\x80z"},
      {"lone byte 0xFF", "\xFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_wide_strict(c.bytes), L"") << c.name;
    EXPECT_FALSE(is_valid_utf8(c.bytes)) << c.name;
  }
}

TEST(StrictText, ValidTextRoundTripsThroughUtf16Units) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600
  const std::wstring wide = utf8_to_wide_strict(emoji);
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_EQ(static_cast<std::uint32_t>(wide[0]), 0xD83Du);
  EXPECT_EQ(static_cast<std::uint32_t>(wide[1]), 0xDE00u);
  EXPECT_EQ(wide_to_utf8_strict(wide), emoji);

  // A byte-order mark is a character like any other.
  const std::string text = "\xEF\xBB\xBF" "A\xC3\xA9\xD0\x9F\xE2\x82\xAC\x7F";
  const std::wstring converted = utf8_to_wide_strict(text);
  EXPECT_EQ(converted, std::wstring({0xFEFF, L'A', 0xE9, 0x41F, 0x20AC, 0x7F}));
  EXPECT_EQ(wide_to_utf8_strict(converted), text);

  EXPECT_EQ(utf8_to_wide_strict(""), L"");
  EXPECT_EQ(wide_to_utf8_strict(L""), "");
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8(text));
}

TEST(StrictText, LoneSurrogatesAndNonUtf16UnitsFail) {
  const std::wstring cases[] = {
      std::wstring(1, static_cast<wchar_t>(0xD83D)),
      std::wstring({L'a', static_cast<wchar_t>(0xDE00), L'b'}),
      std::wstring({static_cast<wchar_t>(0xD83D), L'x'}),
      std::wstring(1, static_cast<wchar_t>(0x1F600)),
  };
  for (const auto& wide : cases) EXPECT_EQ(wide_to_utf8_strict(wide), "");
}

TEST(StrictText, MojibakeMarkersAreFoundAnywhere) {
  const struct {
    std::string text;
    bool damaged;
  } cases[] = {
      {"", false},
      {"plain ASCII text?", false},
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", false},  // "Привет"
      {"\xC3\x90\xC2\x9F", true},                                   // damaged at the first position
      {"Espa\xC3\x91" "a", true},                                   // a correct Ñ has the same bytes
      {"caf\xC3\x83\xC2\xA9", true},
      {"\xC3\xAF\xC2\xBB\xC2\xBFtext", true},
      {"it\xC3\xA2\xE2\x82\xAC\xE2\x84\xA2s", true},
      {"a\xEF\xBF\xBD" "b", true},
      {"\xD0?", true},
      {"x\xD1?", true},
      {"\xC3", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_common_mojibake_markers(c.text), c.damaged) << c.text;
}

// Random bytes must never produce a partial conversion: either the whole text
// is valid and round-trips, or the result is empty.
TEST(StrictText, RobustnessRandomBytesConvertWholeOrNothing) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> byte(0, 255), length(1, 24);
  for (int round = 0; round < 20000; ++round) {
    std::string text(static_cast<std::size_t>(length(rng)), '\0');
    for (char& c : text) c = static_cast<char>(byte(rng));
    const std::wstring wide = utf8_to_wide_strict(text);
    // The diagnostic repair leaves exactly the valid texts unchanged.
    const bool valid = diagnostic_utf8_text(text) == text;
    ASSERT_EQ(!wide.empty(), valid) << round;
    if (valid) {
      EXPECT_EQ(wide_to_utf8_strict(wide), text);
    }
  }
}

}  // namespace
}  // namespace dtf
