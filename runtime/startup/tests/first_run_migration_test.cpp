// The old-folder question after a migration: asked once, each answer
// carried out and remembered, a refused or failed removal opening the
// folder instead.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "runtime/startup/first_run_migration.h"
#include "testing/runtime/scripted_platform_services.h"
#include "testing/runtime/temp_user_homes.h"

namespace dtf::gui::runtime {
namespace {

namespace fs = std::filesystem;
using Choice = ProductGuiArchiveCleanupChoice;
using Outcome = ProductGuiArchiveCleanupOutcome;

class ArchiveCleanupSession : public ::testing::Test {
 protected:
  ArchiveCleanupSession() {
    migration.attempted = true;
    migration.ok = true;
    migration.current_config_dir = (homes.root() / "config-current").string();
    migration.source_archive_root = (homes.root() / "old" / "ZUVRA-archive").string();
    fs::create_directories(migration.source_archive_root);
    std::ofstream(fs::path(migration.source_archive_root) / "zuvra_archive_migration_required.json") << "{}";
  }
  ProductGuiArchiveCleanupOperations operations(bool trash_ok) {
    ProductGuiArchiveCleanupOperations ops;
    ops.show_message = [this](const ProductGuiMessageRequest& request) { messages.push_back(request.text); };
    ops.show_prompt = [this](const ProductGuiArchiveCleanupPromptRequest& request) {
      ++prompts;
      EXPECT_EQ(request.title, "ZUVRA installer migration");
      EXPECT_EQ(request.default_choice, Choice::keep_old_folder);
      return answer;
    };
    ops.open_folder = [this](const std::string& path) {
      opened.push_back(path);
      return ProductGuiDesktopResult{true, ""};
    };
    ops.move_to_trash = [this, trash_ok](const std::string& path, std::string* error) {
      trashed.push_back(path);
      if (!trash_ok && error != nullptr) *error = "trash full";
      return trash_ok;
    };
    return ops;
  }
  std::string decision() const { return load_archive_installer_old_folder_cleanup_decision(migration.current_config_dir); }

  testing::TempUserHomes homes;
  ArchiveInstallerMigrationResult migration;
  Choice answer = Choice::keep_old_folder;
  int prompts = 0;
  std::vector<std::string> messages;
  std::vector<std::string> opened;
  std::vector<std::string> trashed;
};

TEST_F(ArchiveCleanupSession, EachAnswerIsCarriedOutAndAskedOnlyOnce) {
  answer = Choice::delete_old_folder;
  ProductGuiArchiveCleanupSessionResult result = run_product_gui_archive_cleanup_session(operations(true), migration);
  EXPECT_TRUE(result.prompt_shown);
  EXPECT_EQ(result.outcome, Outcome::deleted);
  EXPECT_EQ(trashed, std::vector<std::string>{migration.source_archive_root});
  EXPECT_EQ(decision(), "deleted");

  result = run_product_gui_archive_cleanup_session(operations(true), migration);
  EXPECT_FALSE(result.prompt_shown);
  EXPECT_EQ(result.outcome, Outcome::decided_earlier);
  EXPECT_EQ(prompts, 1);
}

TEST_F(ArchiveCleanupSession, FailedTrashOpensTheFolderAndAsksAgainNextTime) {
  answer = Choice::delete_old_folder;
  const ProductGuiArchiveCleanupSessionResult result =
      run_product_gui_archive_cleanup_session(operations(false), migration);
  EXPECT_EQ(result.outcome, Outcome::trash_failed);
  EXPECT_EQ(opened, std::vector<std::string>{migration.source_archive_root});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages.front(), "ZUVRA could not move the old folder to the Recycle Bin.\n\nThe folder was opened instead.");
  EXPECT_EQ(decision(), "");
}

TEST_F(ArchiveCleanupSession, UnsafeFolderIsOpenedNotRemoved) {
  fs::remove(fs::path(migration.source_archive_root) / "zuvra_archive_migration_required.json");
  answer = Choice::delete_old_folder;
  const ProductGuiArchiveCleanupSessionResult result =
      run_product_gui_archive_cleanup_session(operations(true), migration);
  EXPECT_EQ(result.outcome, Outcome::unsafe_delete_blocked);
  EXPECT_TRUE(trashed.empty());
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(decision(), "unsafe_delete_blocked");
}

TEST_F(ArchiveCleanupSession, NothingToAskAfterAFailedOrAbsentMigration) {
  ArchiveInstallerMigrationResult failed = migration;
  failed.ok = false;
  EXPECT_EQ(run_product_gui_archive_cleanup_session(operations(true), failed).outcome, Outcome::nothing_to_do);
  ArchiveInstallerMigrationResult rootless = migration;
  rootless.source_archive_root.clear();
  EXPECT_EQ(run_product_gui_archive_cleanup_session(operations(true), rootless).outcome, Outcome::nothing_to_do);
  EXPECT_EQ(prompts, 0);
}

// Without a desktop the prompt gives its default, keep, which is recorded.
TEST_F(ArchiveCleanupSession, HeadlessPromptKeepsTheFolderAndRemembersIt) {
  testing::ScriptedPlatformServices platform;
  const ProductGuiArchiveCleanupSessionResult result = run_product_gui_archive_cleanup_session(platform, migration);
  EXPECT_EQ(result.outcome, Outcome::kept);
  EXPECT_EQ(decision(), "keep");
  ASSERT_EQ(platform.archive_cleanup_prompts.size(), 1u);
  EXPECT_EQ(platform.archive_cleanup_prompts.front().message, "Migration complete.");
}

// The start-up step with a manifest: settings of the old copy arrive, and
// a migration that copies nothing still asks once.
TEST(FirstRunMigration, ManifestOnTheCommandLineMigratesAndAsks) {
  testing::TempUserHomes homes;
  testing::ScriptedPlatformServices platform;
  platform.archive_cleanup_answers = {Choice::do_not_remind};
  const fs::path archive = homes.root() / "old" / "ZUVRA-archive";
  fs::create_directories(archive);
  std::ofstream(archive / "settings.json") << "{}";
  const fs::path manifest = homes.root() / "manifest.json";
  std::ofstream(manifest) << R"({"source_archive_root": ")" << archive.string() << R"(", "migration_id": "m"})";
  perform_first_run_migration(manifest.wstring());
  const std::string current = default_archive_installer_migration_current_config_dir();
  EXPECT_TRUE(fs::exists(fs::path(current) / "settings.json"));
  EXPECT_TRUE(fs::exists(archive_installer_migration_pending_manifest_path(current)));
  EXPECT_EQ(platform.archive_cleanup_prompts.size(), 1u);
  EXPECT_EQ(load_archive_installer_old_folder_cleanup_decision(current), "do_not_remind");

  // The next start finds the pending manifest, the marker and the decision.
  perform_first_run_migration(L"");
  EXPECT_EQ(platform.archive_cleanup_prompts.size(), 1u);
}

}  // namespace
}  // namespace dtf::gui::runtime
