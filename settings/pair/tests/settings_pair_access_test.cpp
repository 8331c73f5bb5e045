#include "settings/pair/settings_pair_access.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "settings/pair/pair_commit_format.h"
#include "settings/pair/settings_pair_internal.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using dtf::testing::LogCapture;
using dtf::testing::read_file;
using dtf::testing::TempDir;
using dtf::testing::thrown_message;
using dtf::testing::write_file;
using json = nlohmann::json;
namespace fs = std::filesystem;
namespace ns = nesting_storage;

constexpr const char* kStaging = ".zuvra-nesting-00000000000000000000000000000000";

// Whether another thread can take the folder's process lock right now.
bool lockable_from_another_thread(const fs::path& folder) {
  bool ok = false;
  std::thread([&] {
    try {
      ns::ProcessLock lock(folder);
      ok = true;
    } catch (const std::exception&) {
    }
  }).join();
  return ok;
}

// The state a crash leaves when a commit of `next` over `old` stopped with
// document 0 published (journal `stage`).
void interrupted_commit(const fs::path& folder, const char* stage, const std::string& old0, const std::string& new0) {
  fs::create_directory(folder / kStaging);
  write_file(folder / kStaging / "old0", old0);
  write_file(folder / kStaging / ns::kJournalName,
             ns::journal_text(json{{"next", {new0, "{}"}}, {"old", {old0, "{}"}}, {"stage", stage}, {"version", 1}}));
  write_file(folder / ns::kAnchorName, ns::anchor_text(kStaging, "active"));
  write_file(folder / "settings.json", new0);
  write_file(folder / "hotfolder_settings.json", "{}");
}

TEST(SettingsPairAccess, OtherFileNamesOnlyTakeTheMutex) {
  TempDir dir;
  {
    NestingSettingsPairAccess access((dir / "new0").string(), true);
    EXPECT_FALSE(access.directory_missing());
    EXPECT_TRUE(lockable_from_another_thread(dir.path()));
    std::atomic<bool> got{true};
    std::thread([&] {
      got = ns::pair_mutex().try_lock();
      if (got) ns::pair_mutex().unlock();
    }).join();
    EXPECT_FALSE(got) << "the pair mutex is held";
  }
  NestingSettingsPairAccess missing_parent((dir / "nowhere" / "x.json").string(), true);
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(SettingsPairAccess, LoadersReportAMissingFolderAndSaversCreateIt) {
  TempDir dir;
  const fs::path folder = dir / "cfg";
  {
    NestingSettingsPairAccess loader((folder / "settings.json").string(), false);
    EXPECT_TRUE(loader.directory_missing());
    EXPECT_FALSE(fs::exists(folder));
  }
  NestingSettingsPairAccess saver((folder / "hotfolder_settings.json").string(), true);
  EXPECT_FALSE(saver.directory_missing());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_FALSE(lockable_from_another_thread(folder)) << "the folder is locked while the access lives";
  NestingSettingsPairAccess nested((folder / "settings.json").string(), false);  // same thread shares the lock
}

TEST(SettingsPairAccess, RefusesLinkedFolderAndReentrantAccess) {
  TempDir dir;
  fs::create_directory(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  EXPECT_EQ(thrown_message([&] { NestingSettingsPairAccess a((dir / "link" / "settings.json").string(), false); }),
            "Settings directory is not a regular directory.");

  const fs::path folder = ns::pair_directory((dir / "real" / "settings.json").string());
  ns::active_commits().insert(folder.string());
  EXPECT_EQ(thrown_message([&] { NestingSettingsPairAccess a((dir / "real" / "settings.json").string(), false); }),
            "Settings cannot be read or changed reentrantly during a pair commit.");
  ns::active_commits().erase(folder.string());
}

TEST(SettingsPairAccess, AnotherThreadWaitsForTheMutex) {
  TempDir dir;
  std::atomic<bool> entered{false};
  std::thread other;
  {
    NestingSettingsPairAccess access((dir / "settings.json").string(), false);
    other = std::thread([&] {
      NestingSettingsPairAccess second((dir / "settings.json").string(), false);
      entered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered);
  }
  other.join();
  EXPECT_TRUE(entered);
}

TEST(SettingsPairAccess, RecoveryFailuresBecomeAccessErrors) {
  TempDir dir;
  LogCapture log;
  write_file(dir / ns::kAnchorName, "{broken");
  try {
    NestingSettingsPairAccess access((dir / "settings.json").string(), false);
    FAIL() << "no error";
  } catch (const NestingSettingsPairAccessError& e) {
    EXPECT_EQ(e.kind, NestingSettingsPairAccessError::recovery_metadata_unreadable);
    EXPECT_STREQ(e.what(),
                 "Settings recovery information could not be read. Send a diagnostic report to support before "
                 "changing or resetting the settings files.");
  }
  EXPECT_TRUE(
      log.has("[ERROR] Nesting settings recovery metadata error at '" + (dir / "settings.json").string() + "': "));

  write_file(dir / ns::kAnchorName, R"({"directory":"x","stage":"active","version":1,"more":1})");
  try {
    NestingSettingsPairAccess access((dir / "settings.json").string(), false);
    FAIL() << "no error";
  } catch (const NestingSettingsPairAccessError& e) {
    EXPECT_EQ(e.kind, NestingSettingsPairAccessError::recovery_failed);
  }
  EXPECT_TRUE(
      log.has("Nesting pair recovery failed in '" + dir.path().string() + "': Invalid settings-pair recovery anchor."));
  EXPECT_TRUE(lockable_from_another_thread(dir.path())) << "a failed access releases the lock";
}

TEST(SettingsPairAccess, SnapshotFinishesAnInterruptedCommitFirst) {
  TempDir committed;
  interrupted_commit(committed.path(), "committed", R"({"v":1})", R"({"v":2})");
  NestingSettingsPairSnapshot snapshot = snapshot_nesting_settings_pair((committed / "settings.json").string());
  EXPECT_EQ(snapshot.directory, ns::pair_directory((committed / "settings.json").string()).string());
  EXPECT_EQ(snapshot.documents[0], R"({"v":2})");
  EXPECT_FALSE(fs::exists(committed / ns::kAnchorName));

  TempDir prepared;
  interrupted_commit(prepared.path(), "prepared", R"({"v":1})", R"({"v":2})");
  snapshot = snapshot_nesting_settings_pair((prepared / "hotfolder_settings.json").string());
  EXPECT_EQ(snapshot.documents[0], R"({"v":1})");
  EXPECT_EQ(read_file(prepared / "settings.json"), R"({"v":1})");
}

TEST(SettingsPairAccess, SnapshotRefusals) {
  TempDir dir;
  write_file(dir / "settings.json", "{}");
  NestingSettingsPairSnapshot snapshot = snapshot_nesting_settings_pair((dir / "settings.json").string());
  EXPECT_EQ(snapshot.documents[0], "{}");
  EXPECT_EQ(snapshot.documents[1], std::nullopt);

  EXPECT_EQ(thrown_message([&] { snapshot_nesting_settings_pair((dir / "job_settings.json").string()); }),
            "Nesting settings transaction target is not one of the two allowed settings files.");
  EXPECT_EQ(thrown_message([&] { snapshot_nesting_settings_pair((dir / "gone" / "settings.json").string()); }),
            "Settings directory is unavailable; reopen settings after restoring access.");
  write_file(dir / "hotfolder_settings.json", "[1]");
  EXPECT_EQ(thrown_message([&] { snapshot_nesting_settings_pair((dir / "settings.json").string()); }),
            "Settings pair contains an invalid or oversized document.");
  fs::remove(dir / "hotfolder_settings.json");
  fs::create_directory(dir / "hotfolder_settings.json");
  EXPECT_EQ(thrown_message([&] { snapshot_nesting_settings_pair((dir / "settings.json").string()); }),
            "Settings recovery requires regular files; links and directories were retained.");
}

}  // namespace
}  // namespace dtf
