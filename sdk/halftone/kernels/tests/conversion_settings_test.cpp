// The reduction-method and pattern-dither setters: what they store, what
// they refuse, and what a refusal leaves behind.

#include <gtest/gtest.h>

#include <array>

#include "sdk/halftone/kernels/conversion_settings.h"

namespace {

TEST(ReductionMethodSetting, StoresZeroOrOneForTheHalvingScaleOnly) {
  struct Case {
    int32_t value, scale;
    int32_t answer, stored;
  };
  for (const Case& c : {Case{0, 0x20001, 1, 0}, Case{1, 0x20001, 1, 1}, Case{2, 0x20001, 0, -1},
                        Case{-1, 0x20001, 0, -1}, Case{1, 2, 0, -1}, Case{1, 0x10001, 0, -1}, Case{0, 1, 0, -1}}) {
    int32_t setting = -1;
    EXPECT_EQ(Cnv_SetReductionMethod(&setting, &c.value, c.scale), c.answer) << c.value << " " << c.scale;
    EXPECT_EQ(setting, c.stored) << c.value << " " << c.scale;
  }
  int32_t setting = -1;
  const int32_t one = 1;
  EXPECT_EQ(Cnv_SetReductionMethod(nullptr, &one, 0x20001), 0);
  EXPECT_EQ(Cnv_SetReductionMethod(&setting, nullptr, 0x20001), 0);
}

using Tables = std::array<std::array<int32_t, 32>, 2>;

int32_t Set(Tables& t, int32_t index, const std::array<uint32_t, 32>& values, PatternDitherInks inks) {
  return Cnv_SetPatternDitherInfo(reinterpret_cast<int32_t(*)[32]>(t.data()), index, values.data(), inks);
}

TEST(PatternDitherSetting, StoresValuesOfTheTestedInksIntoOneOrBothTables) {
  // Ink code 1 at output position 0, ink code 2 at position 3.
  const PatternDitherInks inks{0, 3};
  std::array<uint32_t, 32> values{};
  values[0] = 255;
  values[3] = 17;
  Tables t{};
  EXPECT_EQ(Set(t, -1, values, inks), 1);
  EXPECT_EQ(t[0][0], 255);
  EXPECT_EQ(t[1][3], 17);
  EXPECT_EQ(Cnv_IsPatternDitherColorConvert(reinterpret_cast<const int32_t(*)[32]>(t.data())), 1);

  Tables only1{};
  values[0] = 9;
  EXPECT_EQ(Set(only1, 1, values, inks), 1);
  EXPECT_EQ(only1[0][0], 0);
  EXPECT_EQ(only1[1][0], 9);
}

TEST(PatternDitherSetting, RefusalsKeepTheEntriesBeforeTheBadValue) {
  const PatternDitherInks inks{0, 3};
  struct Case {
    const char* what;
    int bad_position;
    uint32_t bad_value;
    PatternDitherInks inks;
  };
  for (const Case& c : {Case{"256 at ink code 2", 3, 256, inks}, Case{"1 at another ink", 5, 1, inks},
                        Case{"a negative value", 0, 0xFFFFFFFFu, inks},
                        Case{"ink code 2 absent", 3, 4, PatternDitherInks{0, -1}}}) {
    std::array<uint32_t, 32> values{};
    values[0] = 7;
    values[c.bad_position] = c.bad_value;
    Tables t{};
    for (auto& row : t) row.fill(-5);
    EXPECT_EQ(Set(t, 0, values, c.inks), 0) << c.what;
    for (int i = 0; i < 32; ++i) {
      EXPECT_EQ(t[0][i], i < c.bad_position ? int32_t(values[i]) : -5) << c.what << " entry " << i;
      EXPECT_EQ(t[1][i], -5) << c.what << ": the other table is untouched";
    }
  }
}

TEST(PatternDitherSetting, IndexesOtherThanTheTwoTablesWriteNothing) {
  const std::array<uint32_t, 32> values{};
  for (const int32_t index : {2, -2, 1000, INT32_MIN}) {
    Tables t{};
    for (auto& row : t) row.fill(-5);
    EXPECT_EQ(Set(t, index, values, {0, 3}), 0) << index;
    for (const auto& row : t) {
      for (int32_t v : row) EXPECT_EQ(v, -5) << index;
    }
  }
  EXPECT_EQ(Cnv_SetPatternDitherInfo(nullptr, 0, values.data(), {0, 3}), 0);
}

TEST(PatternDitherSetting, ConversionTakesPatternDitherOnlyForAValueFromOneTo255) {
  struct Case {
    int32_t value;
    int32_t on;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{255, 1}, Case{256, 0}, Case{-1, 0}}) {
    Tables t{};
    t[1][31] = c.value;
    EXPECT_EQ(Cnv_IsPatternDitherColorConvert(reinterpret_cast<const int32_t(*)[32]>(t.data())), c.on) << c.value;
  }
  EXPECT_EQ(Cnv_IsPatternDitherColorConvert(nullptr), 0);
}

}  // namespace
