#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/devices/tavik_model.h"
#include "settings/devices/tavik_profile_binding.h"
#include "settings/devices/tavik_settings.h"
#include "testing/support/test_support.h"

namespace dtf::tavik {
namespace {

using nlohmann::json;

using dtf::testing::thrown_text;

TEST(TavikModel, TokensAreExact) {
  EXPECT_STREQ(model_token(Model::r600), "r600");
  EXPECT_EQ(parse_model("r900"), Model::r900);
  EXPECT_EQ(thrown_text([] { parse_model("R600"); }), "Unsupported Tavik model 'R600'.");
  EXPECT_EQ(thrown_text([] { parse_model(""); }), "Unsupported Tavik model ''.");
  EXPECT_EQ(thrown_text([] { model_token(static_cast<Model>(2)); }),
            "Unsupported Tavik model; open Printer Settings to select a supported model.");
}

TEST(TavikSettings, DefaultRoundTripsWithExactKeys) {
  Settings settings;
  json j = settings;
  EXPECT_EQ(j.size(), 21u);
  EXPECT_FALSE(j.contains("file_connection"));
  settings.file_connection = 2;
  settings.mdx_id = "MDX-7";
  settings.roll_width_mm = 609.6;
  j = settings;
  EXPECT_EQ(j.size(), 22u);
  Settings back;
  from_json(j, back);
  EXPECT_TRUE(back == settings);
  EXPECT_FALSE(back == Settings{});
}

TEST(TavikSettings, ValidationRules) {
  const struct {
    void (*change)(Settings&);
    const char* sentence;
  } cases[] = {
      {[](Settings& s) { s.schema = 2; }, "unsupported version; edit or restore the saved settings."},
      {[](Settings& s) { s.delivery = 4; }, "unsupported delivery method."},
      {[](Settings& s) { s.delivery = 1, s.file_connection = 1; }, "invalid printer connection for PRN output."},
      {[](Settings& s) { s.file_connection = 4; }, "invalid printer connection for PRN output."},
      {[](Settings& s) { s.input_dpi = 450; }, "input resolution must be 300 or 600 dpi."},
      {[](Settings& s) { s.print_mode_index = -2; }, "invalid mode, port or media bank."},
      {[](Settings& s) { s.tcp_port = 0; }, "invalid mode, port or media bank."},
      {[](Settings& s) { s.tcp_host = std::string("a\0b", 3); }, "invalid or excessive text."},
      {[](Settings& s) { s.cmcc_path = std::string(kMaxTextBytes + 1, 'x'); }, "invalid or excessive text."},
      {[](Settings& s) { s.left_margin_mm = -0.1; }, "media dimensions must be finite and nonnegative."},
      {[](Settings& s) { s.roll_width_mm = std::numeric_limits<double>::infinity(); },
       "media dimensions must be finite and nonnegative."},
      {[](Settings& s) { s.zio_address_hex = "abc"; }, "invalid ZIO printer address."},
      {[](Settings& s) { s.zio_address_hex = "0g"; }, "invalid ZIO printer address."},
  };
  for (const auto& c : cases) {
    Settings s;
    c.change(s);
    EXPECT_EQ(thrown_text([&] { validate_settings(s); }), std::string("Tavik settings: ") + c.sentence);
  }
  Settings ok;
  ok.zio_address_hex = "aB09";
  ok.right_margin_mm = -0.0;
  EXPECT_NO_THROW(validate_settings(ok));
}

TEST(TavikSettings, StrictReaderMessagesAndUntouchedTarget) {
  const json base = Settings{};
  const struct {
    void (*change)(json&);
    const char* sentence;
  } cases[] = {
      {[](json& j) { j = json::array(); }, "expected an object."},
      {[](json& j) { j["colour"] = 1; }, "unsupported field 'colour'."},
      {[](json& j) { j.erase("mdx_id"); }, "missing field 'mdx_id'."},
      {[](json& j) { j["tcp_port"] = 0; }, "tcp_port is out of range."},
      {[](json& j) { j["media_bank"] = 2.5; }, "media_bank must be an integer."},
      {[](json& j) { j["print_mode_index"] = std::numeric_limits<std::uint64_t>::max(); },
       "print_mode_index must be an integer."},
      {[](json& j) { j["file_connection"] = 1, j["delivery"] = 1; }, "invalid printer connection for PRN output."},
      {[](json& j) { j["input_dpi"] = 450; }, "input resolution must be 300 or 600 dpi."},
      {[](json& j) { j["tcp_host"] = 5; }, "tcp_host must be text."},
      {[](json& j) { j["roll_width_mm"] = "wide"; }, "roll_width_mm must be a number."},
      {[](json& j) { j["manual_media"] = 1; }, "media/calibration choices must be boolean."},
  };
  for (const auto& c : cases) {
    json j = base;
    c.change(j);
    Settings target;
    target.mdx_id = "kept";
    EXPECT_EQ(thrown_text([&] { from_json(j, target); }), std::string("Tavik settings: ") + c.sentence);
    EXPECT_EQ(target.mdx_id, "kept");
  }
}

TEST(TavikProfileBinding, ValidationAndJson) {
  ProfileBinding empty;
  json j = empty;
  EXPECT_TRUE(j.is_null());
  ProfileBinding target{Model::r900, 3, "m", "p", std::string(64, 'a')};
  from_json(json(nullptr), target);
  EXPECT_TRUE(target == ProfileBinding{});

  ProfileBinding bound{Model::r900, 4022, "MDX1", "/cache/a.icc", std::string(64, 'f')};
  j = bound;
  EXPECT_EQ(j.size(), 6u);
  EXPECT_EQ(j["model"], "r900");
  ProfileBinding back;
  from_json(j, back);
  EXPECT_TRUE(back == bound);
  EXPECT_TRUE(back != empty);

  const struct {
    ProfileBinding binding;
    const char* message;
  } invalid[] = {
      {{Model::r600, -1, "", "/p", ""}, "Incomplete Tavik ICC binding."},
      {{Model::r600, -2, "", "", ""}, "Incomplete Tavik ICC binding."},
      {{Model::r600, 1, "m", "/p", std::string(64, 'A')}, "Invalid Tavik ICC model/mode/media/hash binding."},
      {{Model::r600, 1, "m", "/p", std::string(63, 'a')}, "Invalid Tavik ICC model/mode/media/hash binding."},
      {{Model::r600, 1, "", "/p", std::string(64, 'a')}, "Invalid Tavik ICC model/mode/media/hash binding."},
      {{static_cast<Model>(5), -1, "", "", ""},
       "Unsupported Tavik model; open Printer Settings to select a supported model."},
  };
  for (const auto& c : invalid) EXPECT_EQ(thrown_text([&] { validate_profile_binding(c.binding); }), c.message);

  const std::string corrupt = "Unsupported or corrupt Tavik ICC binding; choose the correct media/profile again.";
  const struct {
    void (*change)(json&);
    std::string message;
  } docs[] = {
      {[](json& d) { d["extra"] = 1; }, corrupt},
      {[](json& d) { d["schema"] = 2; }, corrupt},
      {[](json& d) { d["pmi"] = "4022"; }, corrupt},
      {[](json& d) { d = json::array(); }, corrupt},
      {[](json& d) { d["pmi"] = -1; }, "Invalid Tavik ICC mode index."},
      {[](json& d) { d["pmi"] = 2147483648LL; }, "Invalid Tavik ICC mode index."},
      {[](json& d) { d["model"] = "R900"; }, "Unsupported Tavik model 'R900'."},
  };
  for (const auto& c : docs) {
    json d = bound;
    c.change(d);
    ProfileBinding kept = bound;
    EXPECT_EQ(thrown_text([&] { from_json(d, kept); }), c.message);
    EXPECT_TRUE(kept == bound);
  }
}

}  // namespace
}  // namespace dtf::tavik
