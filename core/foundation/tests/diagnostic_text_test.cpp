#include "core/foundation/diagnostic_text.h"
#include "core/foundation/sha256.h"

#include <gtest/gtest.h>

namespace dtf {
namespace {

constexpr std::size_t kNoBudget = std::numeric_limits<std::size_t>::max();
const std::string kFffd = "\xEF\xBF\xBD";

struct DiagCase {
  const char* name;
  std::string input;
  std::size_t budget;
  std::string expected;
};

TEST(DiagnosticText, CasesRepairAndCut) {
  const DiagCase cases[] = {
      {"invalid byte replaced", std::string("ab\xFF" "c"), kNoBudget, "ab" + kFffd + "c[invalid-utf8]"},
      {"char that does not fit", std::string("ab\xC3\xA9"), 3, "ab...[truncated]"},
      {"zero budget", "hello", 0, "...[truncated]"},
      {"zero budget empty", "", 0, ""},
      {"exact budget", "hello", 5, "hello"},
      {"lead byte at end", std::string("x\xE2"), kNoBudget, "x" + kFffd + "[invalid-utf8]"},
      {"surrogate", std::string("\xED\xA0\x80"), kNoBudget, kFffd + kFffd + kFffd + "[invalid-utf8]"},
      {"overlong 2-byte", std::string("\xC0\xAF"), kNoBudget, kFffd + kFffd + "[invalid-utf8]"},
      {"4-byte ok", std::string("\xF0\x9F\x98\x80"), kNoBudget, std::string("\xF0\x9F\x98\x80")},
      {"above U+10FFFF", std::string("\xF4\x90\x80\x80"), kNoBudget,
       kFffd + kFffd + kFffd + kFffd + "[invalid-utf8]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(diagnostic_utf8_text(c.input, c.budget), c.expected) << c.name;
  }
  EXPECT_EQ(diagnostic_utf8_text("abcdef", 3, "... [truncated]"), "abc... [truncated]");
}

TEST(Sha256, KnownDigestsInLowercase) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Sha256 h;
  h.update("a");
  h.update("bc");
  EXPECT_EQ(h.finish_hex(), sha256_hex("abc"));
}

}  // namespace
}  // namespace dtf

TEST(LogLineText, ControlBytesCannotEndOrForgeALine) {
  EXPECT_EQ(dtf::log_line_text("a\nb\r\tc\\d\x01\x7f"), "a\\nb\\r\\tc\\\\d\\x01\\x7f");
  EXPECT_EQ(dtf::log_line_text("caf\xc3\xa9 'x'"), "caf\xc3\xa9 'x'");
  EXPECT_EQ(dtf::log_line_text("\xff"), "\xEF\xBF\xBD[invalid-utf8]");
}
