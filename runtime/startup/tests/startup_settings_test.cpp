// The settings a session starts with when settings.json or
// job_settings.json is damaged: the operator's choice is carried out and
// the user's file is never lost.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "runtime/startup/startup_settings.h"
#include "settings/document/settings_persistence.h"
#include "settings/job/job_settings_loading.h"
#include "testing/runtime/scripted_platform_services.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;
using Choice = ProductGuiSettingsRecoveryChoice;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class StartupSettings : public ::testing::Test {
 protected:
  fs::path settings_file() const { return fs::u8path(RipSettings::settings_path()); }
  // A settings file cut off in the middle of a save.
  std::string half_written() const {
    RipSettings settings;
    settings.sheet_width_in = 17.0f;
    const fs::path scratch = homes.root() / "scratch.json";
    EXPECT_TRUE(settings.save_to_file(scratch.string()));
    const std::string whole = read_file(scratch);
    return whole.substr(0, whole.size() / 2);
  }
  // A settings file of an older version: a member this version reads
  // differently (a text where a number is expected) beside valid ones.
  std::string older_version() const { return R"({"sheet_width_in": 17.0, "nesting_gap_in": "wide"})"; }

  testing::TempUserHomes homes;
  testing::ScriptedPlatformServices services;
};

TEST_F(StartupSettings, UsableFilesStartWithoutAPrompt) {
  const ProductGuiStartupSettings missing = resolve_product_gui_startup_settings(services);
  EXPECT_TRUE(missing.proceed);
  RipSettings saved;
  saved.sheet_width_in = 30.0f;
  ASSERT_TRUE(saved.save_to_file(settings_file().string()));
  const ProductGuiStartupSettings loaded = resolve_product_gui_startup_settings(services);
  EXPECT_TRUE(loaded.proceed);
  EXPECT_FLOAT_EQ(loaded.settings.sheet_width_in, 30.0f);
  EXPECT_TRUE(services.settings_recovery_prompts.empty());
}

TEST_F(StartupSettings, HalfWrittenFileOffersNoRepairAndResetKeepsTheOriginalAsBackup) {
  const std::string damaged = half_written();
  write_file(settings_file(), damaged);
  services.settings_recovery_answers = {Choice::reset_to_defaults};
  const ProductGuiStartupSettings startup = resolve_product_gui_startup_settings(services);
  ASSERT_EQ(services.settings_recovery_prompts.size(), 1u);
  const ProductGuiSettingsRecoveryPromptRequest& prompt = services.settings_recovery_prompts.front();
  EXPECT_EQ(prompt.title, "ZUVRA settings require attention");
  EXPECT_FALSE(prompt.offer_repair);
  EXPECT_TRUE(prompt.offer_reset);
  EXPECT_NE(prompt.message.find("Automatic repair is unavailable: "), std::string::npos);
  EXPECT_NE(prompt.message.find("[Error ID: "), std::string::npos);
  EXPECT_TRUE(startup.proceed);
  EXPECT_FLOAT_EQ(startup.settings.sheet_width_in, RipSettings{}.sheet_width_in);
  // The damaged bytes are kept whole beside the new, valid file.
  EXPECT_EQ(read_file(settings_file().string() + ".recovery-backup"), damaged);
  EXPECT_EQ(RipSettings::load_from_file_checked(settings_file().string()).status, RipSettingsLoadStatus::loaded);
  ASSERT_FALSE(services.messages.empty());
  EXPECT_EQ(services.messages.back().title, "ZUVRA defaults restored");
}

TEST_F(StartupSettings, OlderVersionFileIsRepairedKeepingItsValidValues) {
  write_file(settings_file(), older_version());
  services.settings_recovery_answers = {Choice::repair_and_load};
  const ProductGuiStartupSettings startup = resolve_product_gui_startup_settings(services);
  ASSERT_EQ(services.settings_recovery_prompts.size(), 1u);
  EXPECT_TRUE(services.settings_recovery_prompts.front().offer_repair);
  EXPECT_NE(services.settings_recovery_prompts.front().message.find("Invalid entries to reset to defaults: "),
            std::string::npos);
  ASSERT_TRUE(startup.proceed);
  EXPECT_FLOAT_EQ(startup.settings.sheet_width_in, 17.0f);
  EXPECT_FLOAT_EQ(startup.settings.nesting_gap_in, RipSettings{}.nesting_gap_in);
  EXPECT_EQ(read_file(settings_file().string() + ".recovery-backup"), older_version());
  EXPECT_EQ(RipSettings::load_from_file_checked(settings_file().string()).status, RipSettingsLoadStatus::loaded);
}

TEST_F(StartupSettings, StartOnceWithDefaultsLeavesTheFileUntouched) {
  const std::string damaged = half_written();
  write_file(settings_file(), damaged);
  services.settings_recovery_answers = {Choice::use_session_defaults};
  const ProductGuiStartupSettings startup = resolve_product_gui_startup_settings(services);
  EXPECT_TRUE(startup.proceed);
  EXPECT_FLOAT_EQ(startup.settings.sheet_width_in, RipSettings{}.sheet_width_in);
  EXPECT_EQ(read_file(settings_file()), damaged);
  EXPECT_FALSE(fs::exists(settings_file().string() + ".recovery-backup"));
  ASSERT_FALSE(services.messages.empty());
  EXPECT_EQ(services.messages.back().icon, ProductGuiDialogIcon::warning);
}

TEST_F(StartupSettings, ExitOrRetryThenExitRefusesToStartAndChangesNothing) {
  const std::string damaged = half_written();
  write_file(settings_file(), damaged);
  services.settings_recovery_answers = {Choice::retry, Choice::exit};
  const ProductGuiStartupSettings startup = resolve_product_gui_startup_settings(services);
  EXPECT_FALSE(startup.proceed);
  EXPECT_EQ(services.settings_recovery_prompts.size(), 2u);
  EXPECT_EQ(read_file(settings_file()), damaged);
  // A repair answer the prompt did not offer counts as exit.
  services.settings_recovery_answers = {Choice::repair_and_load};
  EXPECT_FALSE(resolve_product_gui_startup_settings(services).proceed);
  EXPECT_EQ(read_file(settings_file()), damaged);
}

TEST_F(StartupSettings, DamagedJobSettingsCanStartOnceWithItsDefaults) {
  write_file(fs::path(settings_file()).parent_path() / "job_settings.json", "{\"version\": ");
  services.settings_recovery_answers = {Choice::use_session_defaults};
  const ProductGuiStartupSettings startup = resolve_product_gui_startup_settings(services);
  ASSERT_EQ(services.settings_recovery_prompts.size(), 1u);
  EXPECT_EQ(services.settings_recovery_prompts.front().title, "ZUVRA job settings require attention");
  EXPECT_FALSE(services.settings_recovery_prompts.front().offer_repair);
  EXPECT_TRUE(startup.proceed);
  EXPECT_EQ(read_file(fs::path(settings_file()).parent_path() / "job_settings.json"), "{\"version\": ");
}

TEST(SettingsReplacement, TakenBackupNameMovesTheOriginalToTheNextFreeName) {
  testing::TempDir dir;
  const fs::path file = dir.path() / "settings.json";
  write_file(file, "original");
  write_file(dir.path() / "settings.json.recovery-backup", "older backup");
  const ProductGuiSettingsReplacementResult result = replace_settings_file_with_backup(
      file.string(),
      [&](std::string&) {
        write_file(file, "replacement");
        return true;
      },
      [](std::string&) { return true; });
  EXPECT_TRUE(result.replaced);
  EXPECT_EQ(result.backup_path, file.string() + ".recovery-backup.1");
  EXPECT_EQ(read_file(result.backup_path), "original");
  EXPECT_EQ(read_file(dir.path() / "settings.json.recovery-backup"), "older backup");
  EXPECT_EQ(read_file(file), "replacement");
}

TEST(SettingsReplacement, FailedWriterOrValidatorPutsTheOriginalBack) {
  testing::TempDir dir;
  const fs::path file = dir.path() / "settings.json";
  write_file(file, "original");
  ProductGuiSettingsReplacementResult result = replace_settings_file_with_backup(
      file.string(), [](std::string&) { return false; }, [](std::string&) { return true; });
  EXPECT_FALSE(result.replaced);
  EXPECT_TRUE(result.backup_path.empty());
  EXPECT_EQ(result.error, "Writing replacement settings failed. The original settings file was restored.");
  EXPECT_EQ(read_file(file), "original");

  result = replace_settings_file_with_backup(
      file.string(),
      [&](std::string&) {
        write_file(file, "half");
        return true;
      },
      [](std::string& error) {
        error = "did not read back";
        return false;
      });
  EXPECT_FALSE(result.replaced);
  EXPECT_EQ(result.error, "did not read back The original settings file was restored.");
  EXPECT_EQ(read_file(file), "original");
  EXPECT_FALSE(fs::exists(file.string() + ".recovery-backup"));
}

TEST(SettingsReplacement, RefusesWhatIsNotARegularFile) {
  testing::TempDir dir;
  EXPECT_EQ(replace_settings_file_with_backup("", {}, {}).error, "The settings path is empty.");
  EXPECT_EQ(replace_settings_file_with_backup(dir.path().string(), {}, {}).error,
            "The settings path is not a regular file.");
  EXPECT_FALSE(replace_settings_file_with_backup((dir.path() / "missing.json").string(), {}, {}).replaced);
  EXPECT_EQ(join_settings_paths({}), "");
  EXPECT_EQ(join_settings_paths({"a", "b.c"}), "a, b.c");
}

}  // namespace
}  // namespace dtf::gui::runtime
