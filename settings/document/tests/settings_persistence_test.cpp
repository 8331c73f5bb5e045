#include "settings/document/settings_persistence.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/fs/file_syscalls_testing.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using dtf::testing::LogCapture;
using dtf::testing::read_file;
using dtf::testing::ScopedEnv;
using dtf::testing::TempDir;
using dtf::testing::write_file;
using json = nlohmann::json;
namespace fs = std::filesystem;
using S = RipSettingsLoadStatus;

// A configuration home of its own: <home>/ZUVRA and <home>/KELMORIN.
class SettingsPersistenceTest : public ::testing::Test {
 protected:
  fs::path settings_file() const { return home_ / "ZUVRA" / "settings.json"; }
  fs::path legacy_file() const { return home_ / "KELMORIN" / "settings.json"; }

  void write_legacy(const std::string& text) {
    fs::create_directories(legacy_file().parent_path());
    write_file(legacy_file(), text);
  }

  TempDir home_;
  ScopedEnv env_{"ZUVRA_CONFIG_HOME", home_.path().c_str()};
};

TEST_F(SettingsPersistenceTest, FreshInstallationIsMissingAndWritesNothing) {
  const RipSettingsLoadResult result = RipSettings::load_checked();
  EXPECT_EQ(result.status, S::missing);
  EXPECT_EQ(result.path, settings_file().string());
  EXPECT_EQ(result.message, "");
  EXPECT_TRUE(fs::is_directory(home_ / "ZUVRA"));
  EXPECT_TRUE(fs::is_directory(home_ / "KELMORIN"));
  EXPECT_TRUE(fs::is_empty(home_ / "KELMORIN"));
  EXPECT_FALSE(fs::exists(settings_file()));
  EXPECT_EQ(RipSettings::load().output_tcp_port, 9100u);
  EXPECT_EQ(RipSettings::settings_path(), settings_file().string());
  EXPECT_EQ(RipSettings::app_config_dir_name(), "ZUVRA");
}

TEST_F(SettingsPersistenceTest, LegacyFileIsMigratedOnceByteForByte) {
  const std::string legacy = "{\n\"output_tcp_port\": 9200 }";
  write_legacy(legacy);
  const RipSettingsLoadResult result = RipSettings::load_checked();
  ASSERT_EQ(result.status, S::loaded) << result.message;
  EXPECT_EQ(result.settings.output_tcp_port, 9200u);
  EXPECT_EQ(read_file(settings_file()), legacy);
  EXPECT_EQ(read_file(legacy_file()), legacy);

  write_legacy(R"({"output_tcp_port": 9300})");
  EXPECT_EQ(RipSettings::load_checked().settings.output_tcp_port, 9200u) << "the new file wins from now on";
  EXPECT_EQ(read_file(settings_file()), legacy);
}

TEST_F(SettingsPersistenceTest, SettingsPathMigratesToo) {
  write_legacy("{}");
  EXPECT_EQ(RipSettings::settings_path(), settings_file().string());
  EXPECT_EQ(read_file(settings_file()), "{}");
}

TEST_F(SettingsPersistenceTest, OversizedLegacyFileIsAnIoError) {
  write_legacy(std::string(1048577, ' '));
  const RipSettingsLoadResult result = RipSettings::load_checked();
  EXPECT_EQ(result.status, S::io_error);
  EXPECT_EQ(
      result.message.rfind(
          "Cannot migrate legacy settings from '" + legacy_file().string() + "': cannot read a bounded source: ", 0),
      0u)
      << result.message;
  EXPECT_FALSE(fs::exists(settings_file()));
}

TEST_F(SettingsPersistenceTest, UnrecognisedEntriesAreDroppedFromTheFile) {
  fs::create_directories(settings_file().parent_path());
  write_file(settings_file(), R"({"old_key": 1, "output_tcp_port": 9101, "channels": {"Black": {}}})");
  {
    LogCapture log;
    const RipSettingsLoadResult result = RipSettings::load_checked();
    ASSERT_EQ(result.status, S::loaded);
    EXPECT_TRUE(log.has("[INFO ] RipSettings: removed obsolete unrecognized settings from '" +
                        settings_file().string() + "': channels.Black, old_key"));
  }
  const json doc = json::parse(read_file(settings_file()));
  EXPECT_FALSE(doc.contains("old_key"));
  EXPECT_FALSE(doc["channels"].contains("Black"));
  EXPECT_EQ(doc["output_tcp_port"], 9101);

  // The same when the rewrite cannot happen: loaded, a warning, file unchanged.
  const std::string text = R"({"old_key": 1})";
  write_file(settings_file(), text);
  platform::ScopedFileSyscalls syscalls;
  syscalls->rename = [](const char*, const char*) {
    errno = EROFS;
    return -1;
  };
  LogCapture log;
  EXPECT_EQ(RipSettings::load_from_file_checked(settings_file().string()).status, S::loaded);
  EXPECT_TRUE(
      log.has("[WARN ] RipSettings: loaded all recognized settings but could not remove obsolete entries "
              "from '" +
              settings_file().string() + "'. Startup will continue; entries: old_key"));
  EXPECT_EQ(read_file(settings_file()), text);
}

TEST_F(SettingsPersistenceTest, LoadStatuses) {
  fs::create_directories(settings_file().parent_path());
  const std::string path = settings_file().string();
  write_file(path, std::string(1048577, ' '));
  RipSettingsLoadResult result = RipSettings::load_from_file_checked(path);
  EXPECT_EQ(result.status, S::oversized);
  LogCapture log;
  try {
    RipSettings::load_from_file(path);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    const std::string expected = "RipSettings: cannot load oversized settings from '" + path + "': " + result.message +
                                 ". Repair or replace the settings file, then retry.";
    EXPECT_EQ(e.what(), expected);
    EXPECT_EQ(log.single_message(), expected);
  }

  write_file(path, "{nope");
  result = RipSettings::load_from_file_checked(path);
  EXPECT_EQ(result.status, S::invalid);
  EXPECT_EQ(result.message, "Cannot parse JSON: " + path);

  // The issue's example: a zero port loads as invalid with the reader's sentence.
  write_file(path, R"({"output_tcp_port":0})");
  result = RipSettings::load_checked();
  EXPECT_EQ(result.status, S::invalid);
  EXPECT_EQ(result.message, "output_tcp_port must be in range 1..65535.");
  EXPECT_EQ(result.settings.output_tcp_port, 9100u) << "defaults with a failed load";
  EXPECT_EQ(read_file(path), R"({"output_tcp_port":0})") << "a file that fails to load is left untouched";

  EXPECT_EQ(RipSettings::load_from_file_checked((home_ / "nowhere" / "settings.json").string()).status, S::missing);
  fs::remove(path);
  fs::create_directory(path);
  EXPECT_EQ(RipSettings::load_from_file_checked(path).status, S::io_error);
}

struct RepairCase {
  const char* file;
  bool repaired;
  std::vector<std::string> removed;
  std::vector<std::string> reset;
  std::string message;  // prefix
};

TEST_F(SettingsPersistenceTest, RepairResetsValueByValue) {
  fs::create_directories(settings_file().parent_path());
  const std::string path = settings_file().string();
  const RepairCase cases[] = {
      {R"({"output_tcp_port":0})", true, {}, {"output_tcp_port"}, ""},
      {R"({"custom_output_folder_enabled":true})", true, {}, {"custom_output_folder_enabled"}, ""},
      {R"({"custom_output_folder_enabled":true,"custom_output_folder_path":"  "})",
       true,
       {},
       {"custom_output_folder_enabled", "custom_output_folder_path"},
       ""},
      {R"({"output_file_extension_mode":"custom"})", true, {}, {"output_file_extension_mode"}, ""},
      {R"({"x":1,"channels":{"K":{"gamma":9}}})", true, {"x"}, {"channels.K.gamma"}, ""},
      {R"({"channels":{"K":{"lut":[1,2]}}})", true, {}, {"channels.K.lut"}, ""},
      {"{}", false, {}, {}, "The settings already pass recovery validation."},
      {R"({"output_target":"direct","output_direct_host":"h"})",
       false,
       {},
       {},
       "Automatic recovery could not reset 'Direct Print host and port': Direct Print host and port must both be set "
       "or both use the selected profile suggestion."},
      {R"({"output_direct_options":{},"output_direct_option_sources":{"x":"live"}})",
       false,
       {},
       {},
       "Automatic recovery cannot isolate the invalid value: output_direct_option_sources.x has no matching "
       "output_direct_options value."},
      {"[1]", false, {}, {}, "The settings root is not an object, so individual values cannot be recovered."},
      {"{nope", false, {}, {}, "Cannot parse JSON: "},
  };
  for (const auto& c : cases) {
    write_file(path, c.file);
    const RipSettingsRepairResult result = RipSettings::load_repairable_from_file_checked(path);
    EXPECT_EQ(result.repaired, c.repaired) << c.file;
    EXPECT_EQ(result.removed_entries, c.removed) << c.file;
    EXPECT_EQ(result.reset_settings, c.reset) << c.file;
    EXPECT_EQ(result.message.rfind(c.message, 0), 0u) << c.file << " -> " << result.message;
    EXPECT_EQ(read_file(path), c.file) << "the repair never writes";
  }
  write_file(path, R"({"output_tcp_port":0,"ui_language":"de"})");
  const RipSettingsRepairResult repaired = RipSettings::load_repairable_from_file_checked(path);
  EXPECT_EQ(repaired.settings.output_tcp_port, 9100u);
  EXPECT_EQ(repaired.settings.ui_language, "de");

  write_file(path, json{{"ui_language", std::string(32769, 'x')}}.dump());
  EXPECT_EQ(RipSettings::load_repairable_from_file_checked(path).message,
            "Automatic recovery cannot isolate the invalid value: ui_language is too large.");
  EXPECT_EQ(RipSettings::load_repairable_from_file_checked((home_ / "none" / "settings.json").string()).message,
            "The settings directory is missing; there is no file to repair.");
}

TEST(SettingsPersistence, EraseSettingPath) {
  json value = json::parse(R"({"a": {"b": 1}, "t": 2, "channels": {"FL Red": {"gamma": 1, "limit": 2}}})");
  EXPECT_FALSE(erase_json_setting_path(value, "a.c"));
  EXPECT_FALSE(erase_json_setting_path(value, "a..b"));
  EXPECT_FALSE(erase_json_setting_path(value, ""));
  EXPECT_FALSE(erase_json_setting_path(value, "a.b.c"));
  EXPECT_TRUE(erase_json_setting_path(value, "a.b"));
  EXPECT_EQ(value["a"], json::object());
  EXPECT_TRUE(erase_json_setting_path(value, "t"));
  EXPECT_TRUE(erase_json_setting_path(value, "channels.FL Red.gamma"));
  EXPECT_EQ(value["channels"]["FL Red"], (json{{"limit", 2}}));
  json array = json::array();
  EXPECT_FALSE(erase_json_setting_path(array, "a"));
}

TEST(SettingsPersistence, SaveRefusesWithoutACanonicalPath) {
  TempDir dir;
  write_file(dir / "file", "x");
  ScopedEnv env("ZUVRA_CONFIG_HOME", (dir / "file").c_str());
  LogCapture log;
  EXPECT_FALSE(RipSettings{}.save());
  EXPECT_EQ(log.single_message().rfind("RipSettings: refusing to save without a canonical user-config path: ", 0), 0u)
      << log.text();
  EXPECT_EQ(RipSettings::load_checked().status, S::io_error);
}

TEST_F(SettingsPersistenceTest, SaveWritesTheCanonicalFile) {
  RipSettings settings;
  settings.ui_language = "ru";
  ASSERT_TRUE(settings.save());
  EXPECT_EQ(RipSettings::load().ui_language, "ru");
}

}  // namespace
}  // namespace dtf
