#include "settings/colour/icc_settings_file.h"

#include <gtest/gtest.h>

#include "testing/support/test_support.h"

namespace dtf {
namespace {

using dtf::testing::LogCapture;
using dtf::testing::read_file;
using dtf::testing::ScopedEnv;
using dtf::testing::TempDir;
using dtf::testing::write_file;
using json = nlohmann::json;
using S = IccSettingsLoadStatus;

std::string convert(const char* text, IccSettings& out) {
  std::string error;
  return icc_settings_from_json_checked(json::parse(text), out, error) ? "" : error;
}

TEST(IccSettings, AbsentFileGivesDefaults) {
  TempDir home;
  ScopedEnv env("ZUVRA_CONFIG_HOME", home.path().c_str());
  const IccSettingsLoadResult result = IccSettings::load_checked();
  EXPECT_EQ(result.status, S::missing);
  EXPECT_EQ(result.path, (home / "ZUVRA" / "icc_settings.json").string());
  EXPECT_FALSE(result.settings.enabled);
  EXPECT_EQ(result.settings.intent, 1u);
  EXPECT_TRUE(result.settings.use_bpc);
  EXPECT_TRUE(IccSettings::load().use_bpc);

  IccSettings settings;
  settings.enabled = true;
  ASSERT_TRUE(settings.save());
  EXPECT_TRUE(IccSettings::load().enabled);
}

TEST(IccSettings, ConversionCases) {
  struct Case {
    const char* doc;
    const char* error;
  };
  const Case cases[] = {
      {R"({"enabled": true, "intent": 0})", ""},
      {R"({"enabled": true, "note": 1})", "Unknown unversioned ICC settings field 'note'."},
      {R"({"schema_version": 1, "vendor_note": "x"})", ""},
      {R"({"schema_version": 1, "use_bcp": true})",
       "Unknown ICC settings field 'use_bcp' resembles known field 'use_bpc'. Correct the likely typo before "
       "retrying."},
      {R"({"schema_version": 1, "Enabled": true})",
       "Unknown ICC settings field 'Enabled' resembles known field 'enabled'. Correct the likely typo before "
       "retrying."},
      {R"({"schema_version": 1, "use_bpcx": true})",
       "Unknown ICC settings field 'use_bpcx' resembles known field 'use_bpc'. Correct the likely typo before "
       "retrying."},
      {R"({"schema_version": 1, "inten": 1})",
       "Unknown ICC settings field 'inten' resembles known field 'intent'. Correct the likely typo before retrying."},
      {R"({"schema_version": 1, "colour_note": 1})", ""},
      {R"({"intent": 2.0})", "intent must be an integer."},
      {R"({"intent": true})", "intent must be an integer."},
      {R"({"intent": 4})", "intent is outside the supported range."},
      {R"({"intent": -1})", "intent is outside the supported range."},
      {R"({"schema_version": 2})", "schema_version has unsupported value 2."},
      {R"({"schema_version": 7})", "schema_version has unsupported value 2."},
      {R"({"schema_version": -1})", "schema_version has unsupported value -1."},
      {R"({"schema_version": "1"})", "schema_version must be an integer."},
      {R"({"output_profile_extra_channel_map": ["a", "b", "c", "d", "e"]})",
       "output_profile_extra_channel_map must contain at most 4 entries."},
      {R"({"output_profile_extra_channel_map": ["a", 2]})", "output_profile_extra_channel_map[1] must be a string."},
      {R"({"output_profile_extra_channel_map": "a"})", "output_profile_extra_channel_map must be an array."},
      {R"({"use_bpc": "yes"})", "use_bpc must be a boolean."},
      {R"({"output_profile": 3})", "output_profile must be a string."},
      {"[1]", "top-level JSON must be an object."},
  };
  for (const auto& c : cases) {
    IccSettings settings;
    settings.output_profile = "keep";
    EXPECT_EQ(convert(c.doc, settings), c.error) << c.doc;
    if (*c.error != '\0') {
      EXPECT_EQ(settings.output_profile, "keep") << "a failed conversion changes nothing";
    }
  }
  IccSettings settings;
  ASSERT_EQ(convert(R"({"schema_version": 1, "vendor_note": "x", "z": {"a": [1, 2]}, "intent": 3})", settings), "");
  EXPECT_EQ(settings.preserved_extension_fields, R"({"vendor_note":"x","z":{"a":[1,2]}})");
  EXPECT_EQ(settings.intent, 3u);
}

TEST(IccSettings, ValidationLimits) {
  IccSettings settings;
  std::string error;
  settings.input_rgb_profile = std::string(32768, 'p');
  EXPECT_TRUE(validate_icc_settings(settings, &error));
  settings.input_rgb_profile += 'p';
  EXPECT_FALSE(validate_icc_settings(settings, &error));
  EXPECT_EQ(error, "input_rgb_profile is too large.");
  settings = IccSettings{};
  settings.output_profile_extra_channel_map = {"a", std::string(32769, 'x')};
  EXPECT_FALSE(validate_icc_settings(settings, &error));
  EXPECT_EQ(error, "output_profile_extra_channel_map[1] is too large.");
  settings = IccSettings{};
  settings.preserved_extension_fields = R"({"intent": 2})";
  EXPECT_FALSE(validate_icc_settings(settings, &error));
  EXPECT_EQ(error, "preserved ICC extension fields must not replace known field 'intent'.");
  settings.preserved_extension_fields = "[1]";
  EXPECT_FALSE(validate_icc_settings(settings, &error));
  EXPECT_EQ(error, "preserved ICC extension fields must be a JSON object.");
  settings.preserved_extension_fields = "{oops";
  EXPECT_FALSE(validate_icc_settings(settings, &error));
  EXPECT_EQ(error.rfind("preserved ICC extension fields are invalid JSON: ", 0), 0u);
  settings.preserved_extension_fields.clear();
  settings.intent = 4;
  EXPECT_FALSE(validate_icc_settings(settings, nullptr));
  EXPECT_TRUE(is_known_icc_settings_field("schema_version"));
  EXPECT_FALSE(is_known_icc_settings_field("Intent"));
}

TEST(IccSettings, SaveWritesTheVersionedFormAndKeepsUnknownMembers) {
  TempDir dir;
  const std::string path = (dir / "icc_settings.json").string();
  write_file(path, R"({"enabled": true, "intent": 0})");
  IccSettingsLoadResult loaded = IccSettings::load_from_file_checked(path);
  ASSERT_EQ(loaded.status, S::loaded) << loaded.message;
  ASSERT_TRUE(loaded.settings.save_to_file(path));
  const std::string text = read_file(path);
  EXPECT_EQ(text,
            "{\n  \"enabled\": true,\n  \"input_cmyk_profile\": \"\",\n  \"input_rgb_profile\": \"\",\n"
            "  \"intent\": 0,\n  \"output_profile\": \"\",\n  \"output_profile_extra_channel_map\": [],\n"
            "  \"schema_version\": 1,\n  \"use_bpc\": true\n}");

  write_file(path, R"({"schema_version": 1, "vendor_note": "from a newer version", "intent": 2})");
  loaded = IccSettings::load_from_file_checked(path);
  ASSERT_EQ(loaded.status, S::loaded) << loaded.message;
  IccSettings edited = loaded.settings;
  edited.output_profile = "/profiles/printer.icc";
  ASSERT_TRUE(edited.save_to_file(path));
  json saved = json::parse(read_file(path));
  EXPECT_EQ(saved["vendor_note"], "from a newer version");
  EXPECT_EQ(saved["intent"], 2);
  EXPECT_EQ(saved["output_profile"], "/profiles/printer.icc");

  // A member on disk stays even when the saved value no longer carries it.
  IccSettings plain;
  ASSERT_TRUE(plain.save_to_file(path));
  saved = json::parse(read_file(path));
  EXPECT_EQ(saved["vendor_note"], "from a newer version");
  EXPECT_EQ(saved["intent"], 1);
}

TEST(IccSettings, FilesThatDoNotReadBackAreNeverReplaced) {
  TempDir dir;
  const std::string path = (dir / "icc_settings.json").string();
  const std::string q = "'" + path + "'";
  struct Case {
    std::string existing;
    std::string line;
  };
  const Case cases[] = {
      {std::string(1048577, ' '), "IccSettings: refusing to replace unsafe existing settings at " + q + ": "},
      {"{broken", "IccSettings: refusing to replace unsafe existing settings at " + q + ": Cannot parse JSON: "},
      {R"({"schema_version": 1, "use_bcp": true})",
       "IccSettings: refusing to replace incompatible existing settings at " + q +
           ": Unknown ICC settings field 'use_bcp' resembles known field 'use_bpc'."},
  };
  for (const auto& c : cases) {
    write_file(path, c.existing);
    LogCapture log;
    EXPECT_FALSE(IccSettings{}.save_to_file(path));
    EXPECT_EQ(log.single_message().rfind(c.line, 0), 0u) << log.text();
    EXPECT_EQ(read_file(path), c.existing);
  }
  EXPECT_EQ(IccSettings::load_from_file_checked(path).status, S::invalid);
  write_file(path, std::string(1048577, ' '));
  EXPECT_EQ(IccSettings::load_from_file_checked(path).status, S::oversized);

  IccSettings invalid;
  invalid.intent = 9;
  std::filesystem::remove(path);
  LogCapture log;
  EXPECT_FALSE(invalid.save_to_file(path));
  EXPECT_EQ(log.single_message(),
            "IccSettings: refusing to save invalid settings to " + q + ": intent is outside the supported range.");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(IccSettings, RaisingLoadsNameTheFileAndTheFix) {
  TempDir dir;
  const std::string path = (dir / "icc_settings.json").string();
  write_file(path, R"({"intent": 9})");
  LogCapture log;
  try {
    IccSettings::load_from_file(path);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    const std::string expected = "IccSettings: cannot load invalid ICC settings from '" + path +
                                 "': intent is outside the supported range. Repair or replace the ICC settings "
                                 "file, then retry.";
    EXPECT_EQ(e.what(), expected);
    EXPECT_EQ(log.single_message(), expected);
  }
  write_file(path, "{x");
  try {
    IccSettings::load_from_file(path);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "IccSettings: cannot load invalid ICC settings from '" + path +
                                         "': Cannot parse JSON: " + path +
                                         ". Repair or replace the ICC settings file, then retry.");
  }
}

}  // namespace
}  // namespace dtf
