#include "settings/pair/pair_commit.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "settings/document/hotfolder_settings.h"
#include "settings/document/rip_settings.h"
#include "settings/document/settings_persistence.h"
#include "settings/pair/pair_commit_format.h"
#include "settings/pair/pair_recovery.h"
#include "settings/pair/process_lock.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using dtf::testing::LogCapture;
using dtf::testing::read_file;
using dtf::testing::TempDir;
using dtf::testing::write_file;
namespace fs = std::filesystem;
namespace ns = nesting_storage;
using Status = NestingSettingsPairCommitStatus;
using Pair = std::array<std::optional<std::string>, 2>;

// The two documents as the real writers produce them, for an old and a new
// pair that differ in both files.
struct Documents {
  RipSettings old_settings;
  RipSettings new_settings;
  HotFolderSettings old_hotfolder;
  HotFolderSettings new_hotfolder;
  Pair old_pair;
  Pair new_pair;

  Documents() {
    new_settings.output_tcp_port = 9200;
    new_settings.ui_language = "ru";
    new_hotfolder.enabled = true;
    new_hotfolder.folder_path = "/srv/hot";
    TempDir scratch;
    old_pair = write(scratch / "old", old_settings, old_hotfolder);
    new_pair = write(scratch / "new", new_settings, new_hotfolder);
  }

  static Pair write(const fs::path& folder, const RipSettings& settings, const HotFolderSettings& hotfolder) {
    EXPECT_TRUE(settings.save_to_file((folder / "settings.json").string()));
    EXPECT_TRUE(save_hotfolder_settings_to_file((folder / "hotfolder_settings.json").string(), hotfolder));
    return {read_file(folder / "settings.json"), read_file(folder / "hotfolder_settings.json")};
  }

  NestingSettingsPairWriters new_writers() const {
    return {[this](const std::string& path) { return new_settings.save_to_file(path); },
            [this](const std::string& path) { return save_hotfolder_settings_to_file(path, new_hotfolder); }};
  }
};

const Documents& documents() {
  static const Documents docs;
  return docs;
}

Pair live_pair(const fs::path& folder) {
  Pair pair;
  for (std::size_t i = 0; i < 2; ++i) {
    const fs::path path = folder / ns::kPairDocumentNames[i];
    if (fs::exists(path)) pair[i] = read_file(path);
  }
  return pair;
}

void write_pair(const fs::path& folder, const Pair& pair) {
  for (std::size_t i = 0; i < 2; ++i) {
    const fs::path path = folder / ns::kPairDocumentNames[i];
    if (pair[i]) {
      write_file(path, *pair[i]);
    } else {
      fs::remove(path);
    }
  }
}

// Only the two documents remain: no anchor, staging folder or candidate.
void expect_only_documents(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == ns::kPairDocumentNames[0] || name == ns::kPairDocumentNames[1]) << "left behind: " << name;
  }
}

std::string snapshot_path(const fs::path& folder) { return (folder / "settings.json").string(); }

class PairCommitTest : public ::testing::Test {
 protected:
  NestingSettingsPairCommitResult commit(const std::function<void(const char*)>& checkpoint = {}) {
    const NestingSettingsPairSnapshot snapshot = snapshot_nesting_settings_pair(snapshot_path(dir_.path()));
    return commit_nesting_settings_pair(snapshot, documents().new_writers(), checkpoint);
  }

  TempDir dir_;
};

TEST_F(PairCommitTest, ReplacesBothDocumentsAndKeepsTheirPermissions) {
  write_pair(dir_.path(), documents().old_pair);
  ASSERT_EQ(::chmod((dir_ / "settings.json").c_str(), 0640), 0);
  std::vector<std::string> steps;
  const NestingSettingsPairCommitResult result = commit([&](const char* step) { steps.push_back(step); });
  EXPECT_EQ(result.status, Status::saved);
  EXPECT_TRUE(result.saved);
  EXPECT_EQ(result.message, "Nesting settings saved.");
  EXPECT_EQ(live_pair(dir_.path()), documents().new_pair);
  expect_only_documents(dir_.path());
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "settings.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(steps, (std::vector<std::string>{"after_allocation",
                                             "before_stage_first",
                                             "before_stage_second",
                                             "before_journal",
                                             "after_journal",
                                             "before_first",
                                             "after_claim_first",
                                             "after_metadata_content_first",
                                             "after_metadata_clone_first",
                                             "after_metadata_merge_first",
                                             "after_first",
                                             "before_second",
                                             "after_claim_second",
                                             "after_metadata_content_second",
                                             "after_metadata_clone_second",
                                             "after_metadata_merge_second",
                                             "after_second",
                                             "before_commit_marker",
                                             "after_commit_marker",
                                             "before_cleanup"}));
}

TEST_F(PairCommitTest, UnchangedDocumentsAreNotTouched) {
  write_pair(dir_.path(), documents().new_pair);
  struct stat before {};
  ASSERT_EQ(::stat((dir_ / "settings.json").c_str(), &before), 0);
  std::vector<std::string> steps;
  EXPECT_EQ(commit([&](const char* step) { steps.push_back(step); }).status, Status::saved);
  struct stat after {};
  ASSERT_EQ(::stat((dir_ / "settings.json").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), std::string("before_first")), 0);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), std::string("after_commit_marker")), 1);
  expect_only_documents(dir_.path());
}

TEST_F(PairCommitTest, MissingHotFolderDocumentIsCreated) {
  write_pair(dir_.path(), {documents().old_pair[0], std::nullopt});
  std::vector<std::string> steps;
  EXPECT_EQ(commit([&](const char* step) { steps.push_back(step); }).status, Status::saved);
  EXPECT_EQ(live_pair(dir_.path()), documents().new_pair);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), std::string("after_metadata_clone_second")), 0);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "hotfolder_settings.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  expect_only_documents(dir_.path());
}

TEST_F(PairCommitTest, StaleSnapshotIsRefusedAndWritesNothing) {
  write_pair(dir_.path(), {documents().old_pair[0], std::nullopt});
  const NestingSettingsPairSnapshot snapshot = snapshot_nesting_settings_pair(snapshot_path(dir_.path()));
  write_file(dir_ / "hotfolder_settings.json", "{}");
  LogCapture log;
  bool writer_ran = false;
  const NestingSettingsPairWriters writers = {[&](const std::string&) { return writer_ran = true; },
                                              [&](const std::string&) { return writer_ran = true; }};
  const NestingSettingsPairCommitResult result = commit_nesting_settings_pair(snapshot, writers, {});
  EXPECT_EQ(result.status, Status::stale_snapshot);
  EXPECT_FALSE(result.saved);
  EXPECT_FALSE(writer_ran);
  EXPECT_EQ(live_pair(dir_.path()), (Pair{documents().old_pair[0], std::string("{}")}));
  expect_only_documents(dir_.path());
  EXPECT_TRUE(log.has("[WARN ] Nesting settings pair changed before dialog commit in '" + snapshot.directory +
                      "'; no targets replaced."));

  write_file(dir_ / "settings.json", "{\"x\":1}");  // bytes differ too
  EXPECT_EQ(commit_nesting_settings_pair(snapshot, writers, {}).status, Status::stale_snapshot);
}

TEST_F(PairCommitTest, ForeignFileAppearingBeforeItsClaimIsKept) {
  write_pair(dir_.path(), {documents().old_pair[0], std::nullopt});
  const NestingSettingsPairCommitResult result = commit([&](const char* step) {
    if (std::string(step) == "before_second") write_file(dir_ / "hotfolder_settings.json", "{\"foreign\":1}");
  });
  EXPECT_EQ(result.status, Status::recovery_unresolved);
  EXPECT_TRUE(result.recovery_required);
  EXPECT_EQ(read_file(dir_ / "hotfolder_settings.json"), "{\"foreign\":1}");
  try {
    snapshot_nesting_settings_pair(snapshot_path(dir_.path()));
    ADD_FAILURE() << "the folder must stay unusable until the conflict is resolved";
  } catch (const NestingSettingsPairAccessError& e) {
    EXPECT_EQ(e.kind, NestingSettingsPairAccessError::recovery_failed);
  }
}

TEST_F(PairCommitTest, FailedWriterLeavesTheOldPair) {
  write_pair(dir_.path(), documents().old_pair);
  const NestingSettingsPairSnapshot snapshot = snapshot_nesting_settings_pair(snapshot_path(dir_.path()));
  const NestingSettingsPairWriters writers = {documents().new_writers()[0], [](const std::string&) { return false; }};
  const NestingSettingsPairCommitResult result = commit_nesting_settings_pair(snapshot, writers, {});
  EXPECT_EQ(result.status, Status::not_saved);
  EXPECT_EQ(live_pair(dir_.path()), documents().old_pair);
  expect_only_documents(dir_.path());
}

TEST_F(PairCommitTest, ThrowingCheckpointsDecideByTheCommitMarker) {
  struct Case {
    const char* step;
    int status;
    bool new_pair;
  };
  const Case cases[] = {
      {"after_first", Status::not_saved, false},
      {"after_metadata_clone_second", Status::not_saved, false},
      {"before_commit_marker", Status::not_saved, false},
      {"after_commit_marker", Status::saved_after_recovery, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_pair(dir.path(), documents().old_pair);
    const NestingSettingsPairSnapshot snapshot = snapshot_nesting_settings_pair(snapshot_path(dir.path()));
    const NestingSettingsPairCommitResult result =
        commit_nesting_settings_pair(snapshot, documents().new_writers(), [&](const char* step) {
          if (std::string(step) == c.step) throw std::runtime_error("stop");
        });
    EXPECT_EQ(result.status, c.status) << c.step;
    EXPECT_EQ(live_pair(dir.path()), c.new_pair ? documents().new_pair : documents().old_pair) << c.step;
    expect_only_documents(dir.path());
  }
}

TEST_F(PairCommitTest, CleanupFailuresKeepTheSavedPair) {
  write_pair(dir_.path(), documents().old_pair);
  NestingSettingsPairCommitResult result = commit([](const char* step) {
    if (std::string(step) == "before_cleanup") throw std::runtime_error("stop");
  });
  EXPECT_EQ(result.status, Status::saved_cleanup_pending);
  EXPECT_TRUE(result.saved);
  EXPECT_EQ(result.message,
            "Nesting settings saved. Temporary recovery files could not be removed. The saved settings are active; "
            "send a diagnostic report if this warning returns.");
  EXPECT_TRUE(fs::exists(dir_ / ns::kAnchorName));
  EXPECT_EQ(snapshot_nesting_settings_pair(snapshot_path(dir_.path())).documents, documents().new_pair);
  expect_only_documents(dir_.path());

  // A stranger in the staging folder: everything known goes, the folder stays.
  write_pair(dir_.path(), documents().old_pair);
  fs::path staging;
  result = commit([&](const char* step) {
    if (std::string(step) != "before_cleanup") return;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      if (fs::is_directory(entry.path())) staging = entry.path();
    }
    write_file(staging / "stray", "x");
  });
  EXPECT_EQ(result.status, Status::saved_cleanup_pending);
  EXPECT_FALSE(fs::exists(dir_ / ns::kAnchorName));
  EXPECT_EQ(fs::directory_iterator(staging)->path().filename(), "stray");
  EXPECT_EQ(snapshot_nesting_settings_pair(snapshot_path(dir_.path())).documents, documents().new_pair);
}

TEST_F(PairCommitTest, NestedUseOfTheFolderFromAWriterFails) {
  write_pair(dir_.path(), documents().old_pair);
  const NestingSettingsPairSnapshot snapshot = snapshot_nesting_settings_pair(snapshot_path(dir_.path()));
  std::string inner_error;
  int nested_status = 0;
  const NestingSettingsPairWriters writers = {
      [&](const std::string& path) {
        nested_status = commit_nesting_settings_pair(snapshot, documents().new_writers(), {}).status;
        const RipSettingsLoadResult load = RipSettings::load_from_file_checked(snapshot_path(dir_.path()));
        inner_error = load.message;
        return documents().new_settings.save_to_file(path);
      },
      documents().new_writers()[1]};
  EXPECT_EQ(commit_nesting_settings_pair(snapshot, writers, {}).status, Status::saved);
  EXPECT_EQ(nested_status, Status::not_saved);
  EXPECT_EQ(inner_error, "Settings load failed: Settings cannot be read or changed reentrantly during a pair commit.");
}

TEST(PairCommit, UnavailableFolder) {
  NestingSettingsPairSnapshot snapshot;
  EXPECT_EQ(commit_nesting_settings_pair(snapshot, {}, {}).status, Status::not_saved);
  snapshot.directory = "/nonexistent/zuvra";
  EXPECT_EQ(commit_nesting_settings_pair(snapshot, {}, {}).status, Status::not_saved);
}

// --- Crash simulation -------------------------------------------------------

constexpr int kCrashed = 42;

// Runs `body` in a child process that ends (as a crash would) when
// `checkpoint` passes `step`; true when the child got there.
bool crashes_at(const std::string& step, const std::function<void(const ns::Checkpoint&)>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    Logger::instance().add_sink([](LogLevel, const std::string&) {});  // keep the test output quiet
    body([&step](const char* name) {
      if (step == name) ::_exit(kCrashed);
    });
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == kCrashed;
}

const std::vector<std::string>& commit_checkpoints() {
  static const std::vector<std::string> steps = {"after_allocation",
                                                 "before_stage_first",
                                                 "before_stage_second",
                                                 "before_journal",
                                                 "after_journal",
                                                 "before_first",
                                                 "after_claim_first",
                                                 "after_metadata_content_first",
                                                 "after_metadata_clone_first",
                                                 "after_metadata_merge_first",
                                                 "after_first",
                                                 "before_second",
                                                 "after_claim_second",
                                                 "after_metadata_content_second",
                                                 "after_metadata_clone_second",
                                                 "after_metadata_merge_second",
                                                 "after_second",
                                                 "before_commit_marker",
                                                 "after_commit_marker",
                                                 "before_cleanup"};
  return steps;
}

void crash_commit(const fs::path& folder, const ns::Checkpoint& checkpoint) {
  const NestingSettingsPairSnapshot snapshot = snapshot_nesting_settings_pair(snapshot_path(folder));
  commit_nesting_settings_pair(snapshot, documents().new_writers(), checkpoint);
}

void expect_old_or_new_after_recovery(const fs::path& folder, const Pair& old_pair, const std::string& step) {
  const Pair seen = snapshot_nesting_settings_pair(snapshot_path(folder)).documents;
  EXPECT_TRUE(seen == old_pair || seen == documents().new_pair) << "mixed pair after a crash at " << step;
  EXPECT_EQ(live_pair(folder), seen) << step;
  expect_only_documents(folder);
}

TEST(PairCommit, CrashAtEveryCheckpointLeavesOldOrNew) {
  const dtf::testing::PreferMemoryBackedTempDirs memory;
  const Pair without_hotfolder = {documents().old_pair[0], std::nullopt};
  for (const Pair& old_pair : {documents().old_pair, without_hotfolder}) {
    for (const std::string& step : commit_checkpoints()) {
      if (!old_pair[1] && step == "after_metadata_clone_second") continue;
      if (!old_pair[1] && step == "after_metadata_merge_second") continue;
      TempDir dir;
      write_pair(dir.path(), old_pair);
      ASSERT_TRUE(crashes_at(step, [&](const ns::Checkpoint& cp) { crash_commit(dir.path(), cp); })) << step;
      expect_old_or_new_after_recovery(dir.path(), old_pair, step);
      const bool committed = step == "after_commit_marker" || step == "before_cleanup";
      EXPECT_EQ(live_pair(dir.path()), committed ? documents().new_pair : old_pair) << step;
    }
  }
}

TEST(PairCommit, CrashDuringRecoveryIsFinishedByTheNextAccess) {
  const std::vector<std::pair<std::string, std::string>> crashes = {
      {"after_second", "before_rollback_second"}, {"after_second", "after_rollback_second"},
      {"after_second", "before_rollback_first"},  {"after_second", "after_rollback_first"},
      {"after_first", "before_cleanup"},          {"after_commit_marker", "before_cleanup"},
  };
  const dtf::testing::PreferMemoryBackedTempDirs memory;
  for (const auto& [commit_step, recovery_step] : crashes) {
    TempDir dir;
    write_pair(dir.path(), documents().old_pair);
    ASSERT_TRUE(crashes_at(commit_step, [&](const ns::Checkpoint& cp) { crash_commit(dir.path(), cp); }));
    ASSERT_TRUE(crashes_at(recovery_step,
                           [&](const ns::Checkpoint& cp) {
                             ns::ProcessLock lock(dir.path());
                             ns::recover(dir.path(), cp);
                           }))
        << commit_step << " then " << recovery_step;
    expect_old_or_new_after_recovery(dir.path(), documents().old_pair, recovery_step);
    EXPECT_EQ(live_pair(dir.path()),
              commit_step == "after_commit_marker" ? documents().new_pair : documents().old_pair);
  }
}

}  // namespace
}  // namespace dtf
