#include "settings/document/settings_readers.h"

#include <gtest/gtest.h>

namespace dtf {
namespace {

using json = nlohmann::json;

TEST(SettingsReaders, AbsentMemberOrNonObjectLeavesDestination) {
  std::string error = "untouched";
  std::string text = "keep";
  float number = 1.5f;
  EXPECT_TRUE(read_optional_string(json::object(), "x", text, error));
  EXPECT_TRUE(read_optional_float_range(json::array(), "x", number, 0, 10, error));
  EXPECT_EQ(text, "keep");
  EXPECT_EQ(number, 1.5f);
  EXPECT_EQ(error, "untouched");
}

TEST(SettingsReaders, NullIsPresentAndRefusedWithPathFirstPhrase) {
  const json doc = json::parse(R"({"s": null, "b": null})");
  std::string error;
  std::string text = "keep";
  bool flag = true;
  EXPECT_FALSE(read_optional_string(doc, "s", text, error, "sec"));
  EXPECT_EQ(error, "sec.s must be a string.");
  EXPECT_FALSE(read_optional_bool(doc, "b", flag, error));
  EXPECT_EQ(error, "b must be a boolean.");
  EXPECT_EQ(text, "keep");
  EXPECT_TRUE(flag);
}

TEST(SettingsReaders, StringLengthLimit) {
  std::string error;
  std::string out;
  json doc = {{"s", std::string(32768, 'a')}};
  EXPECT_TRUE(read_optional_string(doc, "s", out, error));
  EXPECT_EQ(out.size(), 32768u);
  doc["s"] = std::string(32769, 'a');
  EXPECT_FALSE(read_optional_string(doc, "s", out, error));
  EXPECT_EQ(error, "s is too large.");
}

TEST(SettingsReaders, UnsignedIntegerCases) {
  struct Case {
    const char* value;
    bool ok;
    const char* message;
  };
  const Case cases[] = {
      {"3.0", false, "p.n must be a non-negative integer."},
      {"\"3\"", false, "p.n must be a non-negative integer."},
      {"-1", false, "p.n must be non-negative."},
      {"1025", false, "p.n exceeds maximum 1024."},
      {"1024", true, ""},
      {"0", true, ""},
  };
  for (const auto& c : cases) {
    const json doc = json::parse(std::string(R"({"n": )") + c.value + "}");
    std::uint32_t out = 77;
    std::string error;
    EXPECT_EQ(read_optional_u32_range(doc, "n", out, 1024, error, "p"), c.ok) << c.value;
    EXPECT_EQ(error, c.message) << c.value;
    if (!c.ok) {
      EXPECT_EQ(out, 77u);
    }
  }
}

TEST(SettingsReaders, FloatRangeAcceptsIntegersAndWritesBoundsLikeAStream) {
  std::string error;
  float out = 0;
  EXPECT_TRUE(read_optional_float_range(json{{"f", 5}}, "f", out, 0, 100, error));
  EXPECT_EQ(out, 5.0f);
  EXPECT_TRUE(read_optional_float_range(json{{"f", 2000}}, "f", out, 200, 2000, error));
  EXPECT_FALSE(read_optional_float_range(json{{"f", 2001}}, "f", out, 200, 2000, error, "image_processing"));
  EXPECT_EQ(error, "image_processing.f must be finite and in range 200..2000.");
  EXPECT_FALSE(read_optional_float_range(json{{"f", -181.0}}, "f", out, -180, 180, error));
  EXPECT_EQ(error, "f must be finite and in range -180..180.");
  // A JSON 0.01 passes a float minimum of 0.01 (compared as widened floats).
  EXPECT_TRUE(read_optional_float_range(json::parse(R"({"f": 0.01})"), "f", out, 0.01f, 10, error));
  EXPECT_FALSE(read_optional_float_range(json{{"f", "1"}}, "f", out, 0, 1, error));
  EXPECT_EQ(error, "f must be a finite number.");
}

TEST(SettingsReaders, RgbColourForms) {
  struct Case {
    json value;
    bool ok;
    std::uint32_t color;
    const char* message;
  };
  const Case cases[] = {
      {"#ABCDEF", true, 0xABCDEF, ""},
      {"abcdef", true, 0xABCDEF, ""},
      {16777215, true, 0xFFFFFF, ""},
      {"#abc", false, 0, "c must be an RGB color like #112233."},
      {"#abcdefg", false, 0, "c must be an RGB color like #112233."},
      {" #abcdef", false, 0, "c must be an RGB color like #112233."},
      {"#abcdeg", false, 0, "c must be an RGB color like #112233."},
      {16777216, false, 0, "c exceeds #ffffff."},
      {-1, false, 0, "c must be non-negative."},
      {1.5, false, 0, "c must be an RGB color string or integer."},
      {true, false, 0, "c must be an RGB color string or integer."},
  };
  for (const auto& c : cases) {
    std::uint32_t out = 0x123456;
    std::string error;
    EXPECT_EQ(read_optional_rgb_color(json{{"c", c.value}}, "c", out, error), c.ok) << c.value.dump();
    EXPECT_EQ(out, c.ok ? c.color : 0x123456u) << c.value.dump();
    EXPECT_EQ(error, c.message) << c.value.dump();
  }
  EXPECT_EQ(rgb_hex_color_to_string(0x0E1218), "#0e1218");
  EXPECT_EQ(rgb_hex_color_to_string(0), "#000000");
  EXPECT_EQ(rgb_hex_color_to_string(0xFF123456), "#123456");
}

TEST(SettingsReaders, StringMapLimitsAndAllOrNothing) {
  std::map<std::string, std::string> out{{"old", "x"}};
  std::string error;
  json map = json::object();
  for (int i = 0; i < 256; ++i) map["k" + std::to_string(i)] = "v";
  EXPECT_TRUE(read_optional_string_map(json{{"m", map}}, "m", out, error));
  EXPECT_EQ(out.size(), 256u);
  map["extra"] = 5;  // 257 members: refused before any member is looked at
  EXPECT_FALSE(read_optional_string_map(json{{"m", map}}, "m", out, error));
  EXPECT_EQ(error, "m has too many entries.");

  out = {{"old", "x"}};
  EXPECT_FALSE(read_optional_string_map(json{{"m", {{"a", "1"}, {std::string(257, 'n'), "2"}}}}, "m", out, error));
  EXPECT_EQ(error, "m." + std::string(257, 'n') + " must be a bounded string setting.");
  EXPECT_FALSE(read_optional_string_map(json{{"m", {{"a", 1}}}}, "m", out, error));
  EXPECT_EQ(error, "m.a must be a bounded string setting.");
  EXPECT_FALSE(read_optional_string_map(json{{"m", {{"a", std::string(32769, 'x')}}}}, "m", out, error));
  EXPECT_EQ(error, "m.a is too large.");
  EXPECT_FALSE(read_optional_string_map(json{{"m", json::array()}}, "m", out, error));
  EXPECT_EQ(error, "m must be an object.");
  EXPECT_EQ(out, (std::map<std::string, std::string>{{"old", "x"}}));
}

TEST(SettingsReaders, UnknownKeysReportLowestOrListAll) {
  const json doc = {{"zeta", 1}, {"alpha", 2}, {"ok", 3}};
  static constexpr const char* kAllowed[] = {"ok"};
  std::string error;
  EXPECT_FALSE(reject_unknown_object_keys(doc, kAllowed, "x", error));
  EXPECT_EQ(error, "x.alpha is not a recognized setting.");
  std::vector<std::string> listed;
  error.clear();
  EXPECT_TRUE(reject_unknown_object_keys(doc, kAllowed, "x", error, &listed));
  EXPECT_EQ(listed, (std::vector<std::string>{"x.alpha", "x.zeta"}));
  EXPECT_TRUE(error.empty());
  EXPECT_FALSE(reject_unknown_object_keys(json{{"a", 1}}, {}, "", error));
  EXPECT_EQ(error, "a is not a recognized setting.");
}

TEST(SettingsReaders, TokenFolding) {
  EXPECT_EQ(fold_settings_token("Number_Before-Marker"), "numberbeforemarker");
  EXPECT_EQ(fold_settings_token("number before marker"), "numberbeforemarker");
  EXPECT_EQ(fold_settings_token(" \tEnabled\n"), "enabled");
  EXPECT_EQ(fold_settings_token(".-_ "), "");
}

}  // namespace
}  // namespace dtf
