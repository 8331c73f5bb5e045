#include "core/foundation/number_text.h"

#include <cctype>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "testing/support/comma_locale.h"

namespace dtf {
namespace {

struct FloatCase {
  const char* text;
  bool ok;
  float value;
};

class ParseCFloat : public ::testing::TestWithParam<FloatCase> {};

TEST_P(ParseCFloat, ReadsTheCSyntaxWholly) {
  const FloatCase& c = GetParam();
  float value = -7.0f;
  EXPECT_EQ(parse_c_float(c.text, value), c.ok) << c.text;
  EXPECT_FLOAT_EQ(value, c.ok ? c.value : -7.0f) << c.text;  // untouched on refusal
}

INSTANTIATE_TEST_SUITE_P(Texts, ParseCFloat,
                         ::testing::Values(FloatCase{"12.5", true, 12.5f}, FloatCase{" \t12.5", true, 12.5f},
                                           FloatCase{"+12.5", true, 12.5f}, FloatCase{"-0.25", true, -0.25f},
                                           FloatCase{".5", true, 0.5f}, FloatCase{"1.", true, 1.0f},
                                           FloatCase{"2e3", true, 2000.0f}, FloatCase{"0x1.8p3", true, 12.0f},
                                           FloatCase{"-0x10", true, -16.0f}, FloatCase{"1e-50", true, 0.0f},
                                           FloatCase{"12,5", false, 0}, FloatCase{"12.5px", false, 0},
                                           FloatCase{"12.5 ", false, 0}, FloatCase{"", false, 0},
                                           FloatCase{"--1", false, 0}, FloatCase{"+-1", false, 0},
                                           FloatCase{"0x", false, 0}, FloatCase{"0x-1", false, 0},
                                           FloatCase{"1e", false, 0}, FloatCase{"1e50", false, 0}),
                         [](const ::testing::TestParamInfo<FloatCase>& info) {
                           // The text spelled with letters only, so that every case is named by what it reads.
                           std::string name = std::to_string(info.index) + "_";
                           for (const char* c = info.param.text; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) {
                               name += *c;
                             } else {
                               name += *c == '.' ? "dot" : *c == '-' ? "minus" : *c == '+' ? "plus" : "_";
                             }
                           }
                           return name;
                         });

TEST(NumberText, InfinityAndNanAreReadForTheCallerToJudge) {
  float value = 0.0f;
  EXPECT_TRUE(parse_c_float("inf", value));
  EXPECT_TRUE(std::isinf(value));
  EXPECT_TRUE(parse_c_float("nan", value));
  EXPECT_TRUE(std::isnan(value));
}

TEST(NumberText, IntegersAndHexadecimalWords) {
  std::int32_t number = 5;
  EXPECT_TRUE(parse_c_int32(" -2147483648", number));
  EXPECT_EQ(number, std::numeric_limits<std::int32_t>::min());
  EXPECT_TRUE(parse_c_int32("+17", number));
  EXPECT_EQ(number, 17);
  EXPECT_FALSE(parse_c_int32("2147483648", number));
  EXPECT_FALSE(parse_c_int32("1.0", number));
  EXPECT_FALSE(parse_c_int32("", number));
  EXPECT_EQ(number, 17);

  std::uint64_t word = 0;
  EXPECT_TRUE(parse_c_hex_u64("ff8800", word));
  EXPECT_EQ(word, 0xff8800u);
  EXPECT_TRUE(parse_c_hex_u64("0x00ff", word));
  EXPECT_EQ(word, 0xffu);
  EXPECT_TRUE(parse_c_hex_u64("-1", word));
  EXPECT_EQ(word, ~std::uint64_t{0});
  EXPECT_FALSE(parse_c_hex_u64("#ff", word));
  EXPECT_FALSE(parse_c_hex_u64("0x", word));
}

// Under a locale whose decimal separator is a comma, the C library reads
// "12.5" as 12 and writes 12.5 as "12,5"; these readers and writers do not.
TEST(NumberText, CommaLocaleChangesNothing) {
  testing::ScopedCommaNumericLocale comma;
  if (!comma.active()) GTEST_SKIP() << "no comma locale could be made here";
  char* end = nullptr;
  ASSERT_EQ(std::strtof("12.5", &end), 12.0f);  // the fault being guarded against
  float value = 0.0f;
  EXPECT_TRUE(parse_c_float("12.5", value));
  EXPECT_FLOAT_EQ(value, 12.5f);
  EXPECT_FALSE(parse_c_float("12,5", value));
  double wide = 0.0;
  EXPECT_TRUE(parse_c_double("0.35", wide));
  EXPECT_DOUBLE_EQ(wide, 0.35);
  EXPECT_EQ(format_c_fixed(96.4, 6), "96.400000");
  EXPECT_EQ(format_c_fixed(300.0, 0), "300");
}

}  // namespace
}  // namespace dtf
