#include "platform/files/working_folder.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/fs/file_syscalls_testing.h"
#include "testing/support/file_ops_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const std::string kAdvice = " Reconnect the drive or select another folder in Settings.";

std::string refusal(const std::string& folder, const std::string& reason) {
  return "ZUVRA cannot use working folder '" + folder + "'. " + reason + kAdvice;
}

std::string prepare(const std::string& folder, WorkingFolderArea area, std::string& error) {
  return prepare_working_folder_area(folder, area, &error);
}

TEST(WorkingFolder, AreaPathsAreNormalisedAndNamed) {
  const struct {
    WorkingFolderArea area;
    const char* name;
  } areas[] = {
      {WorkingFolderArea::Output, "output"},
      {WorkingFolderArea::ReadyRipOutputs, "ready_rip_outputs"},
      {WorkingFolderArea::ManagedImports, "managed_imports"},
      {WorkingFolderArea::RipQueueSources, "rip_queue_sources"},
      {WorkingFolderArea::ProcessedPreviewCache, "processed_preview_cache"},
      {WorkingFolderArea::AiUpscaleCache, "ai_upscale_cache"},
      {WorkingFolderArea::TcpOutput, "tcp_output"},
      {WorkingFolderArea::RipSpool, "rip_spool"},
  };
  for (const auto& a : areas) {
    EXPECT_EQ(working_folder_area_path("/Volumes/Big", a.area), fs::path("/Volumes/Big/ZUVRA-work") / a.name);
  }
  EXPECT_EQ(working_folder_area_path("/data/./big/", WorkingFolderArea::Output),
            working_folder_area_path("/data/big", WorkingFolderArea::Output));
  EXPECT_EQ(working_folder_area_path("", WorkingFolderArea::Output), fs::path());
  EXPECT_EQ(working_folder_area_path("relative/dir", WorkingFolderArea::Output), fs::path());
  // An invalid folder answers before the area is looked at.
  EXPECT_EQ(working_folder_area_path("", static_cast<WorkingFolderArea>(8)), fs::path());
  try {
    working_folder_area_path("/data", static_cast<WorkingFolderArea>(8));
    FAIL() << "an unknown area must throw";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unknown ZUVRA working folder area.");
  }
  EXPECT_THROW(verified_working_folder_area("/data/ZUVRA-work/x", static_cast<WorkingFolderArea>(-1)),
               std::invalid_argument);
}

TEST(WorkingFolder, PathRuleAndSessionFolder) {
  const struct {
    std::string folder;
    bool valid;
  } cases[] = {
      {"", true},
      {"/Volumes/Work", true},
      {"/data/\xD0\xA0\xD0\xB0\xD0\xB1", true},
      {"relative", false},
      {"/data/with\ttab", false},
      {"/data/del\x7F", false},
      {"/data/bad\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_working_folder_path(c.folder), c.valid) << c.folder;

  configure_working_folder_for_session("/data/work");
  EXPECT_EQ(session_working_folder(), "/data/work");
  try {
    configure_working_folder_for_session("not/absolute");
    FAIL() << "an invalid folder must throw";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Invalid ZUVRA working folder path.");
  }
  EXPECT_EQ(session_working_folder(), "/data/work");
  configure_working_folder_for_session("");
  EXPECT_EQ(session_working_folder(), "");
}

TEST(WorkingFolder, PrepareCreatesMarkedLayoutAndReusesIt) {
  TempDir dir;
  const std::string folder = dir.path().string();
  std::string error = "stale";
  const std::string area = prepare(folder, WorkingFolderArea::RipSpool, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(fs::path(area), dir.path() / "ZUVRA-work/rip_spool");
  EXPECT_TRUE(fs::is_directory(dir.path() / "ZUVRA-work/.zuvra-work-v1"));
  EXPECT_TRUE(verified_working_folder_area(area, WorkingFolderArea::RipSpool));
  EXPECT_FALSE(verified_working_folder_area(area, WorkingFolderArea::Output));

  EXPECT_EQ(prepare(folder + "/", WorkingFolderArea::RipSpool, error), area);
  EXPECT_EQ(prepare(folder, WorkingFolderArea::Output, error), (dir.path() / "ZUVRA-work/output").string());
  // Nothing but ZUVRA-work is left in the chosen folder.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"ZUVRA-work"});
  EXPECT_EQ(prepare_working_folder_area(folder, WorkingFolderArea::Output, nullptr),
            (dir.path() / "ZUVRA-work/output").string());
}

// A filesystem that cannot rename exclusively answers EINVAL, ENOSYS or
// EOPNOTSUPP; each leads into the look-then-rename fallback, which still
// never renames over a ZUVRA-work that appeared meanwhile.
TEST(WorkingFolder, CreatedWhereTheFilesystemCannotRenameExclusively) {
  for (const int unsupported : {EINVAL, ENOSYS, EOPNOTSUPP}) {
    SCOPED_TRACE(strerrorname_np(unsupported));
    TempDir dir;
    platform::ScopedFileSyscalls sys;
    sys->rename_noreplace = [unsupported](int, const char*, int, const char*) {
      return testing::fail_with(unsupported);
    };
    std::string error;
    EXPECT_EQ(prepare(dir.path().string(), WorkingFolderArea::Output, error),
              (dir.path() / "ZUVRA-work/output").string());
    EXPECT_EQ(error, "");
    EXPECT_TRUE(fs::is_directory(dir.path() / "ZUVRA-work/.zuvra-work-v1"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"ZUVRA-work"});
  }
}

TEST(WorkingFolder, PrepareRefusesWithTheOperatorSentence) {
  TempDir dir;
  std::string error;

  const std::string missing = (dir.path() / "unplugged").string();
  EXPECT_EQ(prepare(missing, WorkingFolderArea::Output, error), "");
  EXPECT_EQ(error, refusal(missing, std::make_error_code(std::errc::no_such_file_or_directory).message()));

  const std::string file = (dir.path() / "file").string();
  testing::write_file(file, "x");
  EXPECT_EQ(prepare(file, WorkingFolderArea::Output, error), "");
  EXPECT_EQ(error, refusal(file, "The selected folder does not exist."));

  for (const std::string& folder : {std::string("relative/dir"), std::string(""), dir.path().string() + "\tx"}) {
    EXPECT_EQ(prepare(folder, WorkingFolderArea::Output, error), "");
    EXPECT_EQ(error, refusal(folder, "An absolute folder path is required."));
  }
  EXPECT_THROW(prepare(dir.path().string(), static_cast<WorkingFolderArea>(8), error), std::invalid_argument);
}

TEST(WorkingFolder, ForeignOrLinkedLayoutsAreRefused) {
  TempDir dir;
  std::string error;

  // A ZUVRA-work that someone else made, without the marker.
  const fs::path foreign = dir.path() / "foreign";
  fs::create_directories(foreign / "ZUVRA-work");
  EXPECT_EQ(prepare(foreign.string(), WorkingFolderArea::Output, error), "");
  EXPECT_EQ(error, refusal(foreign.string(), "The existing ZUVRA-work directory was not created by ZUVRA."));
  EXPECT_FALSE(fs::exists(foreign / "ZUVRA-work/.zuvra-work-v1"));

  // ZUVRA-work as a symbolic link to a marked layout elsewhere.
  const fs::path real = dir.path() / "real";
  fs::create_directory(real);
  ASSERT_NE(prepare(real.string(), WorkingFolderArea::Output, error), "") << error;
  const fs::path linked = dir.path() / "linked";
  fs::create_directory(linked);
  fs::create_directory_symlink(real / "ZUVRA-work", linked / "ZUVRA-work");
  EXPECT_EQ(prepare(linked.string(), WorkingFolderArea::Output, error), "");
  EXPECT_EQ(error, refusal(linked.string(), "The ZUVRA-work directory is not a plain directory."));

  // ZUVRA-work as a regular file: mkdir's own answer.
  const fs::path blocked = dir.path() / "blocked";
  fs::create_directory(blocked);
  testing::write_file(blocked / "ZUVRA-work", "x");
  EXPECT_EQ(prepare(blocked.string(), WorkingFolderArea::Output, error), "");
  EXPECT_EQ(error, refusal(blocked.string(), std::make_error_code(std::errc::file_exists).message()));

  // An area folder that is a symbolic link to a directory.
  fs::create_directory(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", real / "ZUVRA-work/tcp_output");
  EXPECT_EQ(prepare(real.string(), WorkingFolderArea::TcpOutput, error), "");
  EXPECT_EQ(error, refusal(real.string(), "The working subfolder is not a plain directory."));
  EXPECT_FALSE(verified_working_folder_area(real / "ZUVRA-work/tcp_output", WorkingFolderArea::TcpOutput));
}

// A crash at any step of creating ZUVRA-work leaves a layout that the next
// run accepts: either no ZUVRA-work yet, or one with its marker.
TEST(WorkingFolder, CrashWhileCreatingNeverLeavesAnUnmarkedFolder) {
  for (const char* step : {"staging_created", "marker_created", "renamed"}) {
    TempDir dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      static const char* crash_at;
      crash_at = step;
      detail::working_folder_checkpoint = [](const char* reached) {
        if (std::strcmp(reached, crash_at) == 0) _exit(3);
      };
      prepare_working_folder_area(dir.path().string(), WorkingFolderArea::Output, nullptr);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << step;

    const fs::path work = dir.path() / "ZUVRA-work";
    if (fs::exists(work)) {
      EXPECT_TRUE(fs::is_directory(work / ".zuvra-work-v1")) << step;
    }
    std::string error;
    EXPECT_EQ(prepare(dir.path().string(), WorkingFolderArea::Output, error), (work / "output").string()) << step;
    EXPECT_EQ(error, "") << step;
  }
}

TEST(WorkingFolder, ConcurrentPreparationsAllSucceed) {
  TempDir dir;
  std::vector<std::thread> threads;
  std::vector<std::string> results(8);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      results[static_cast<std::size_t>(i)] =
          prepare_working_folder_area(dir.path().string(), static_cast<WorkingFolderArea>(i), nullptr);
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(verified_working_folder_area(results[static_cast<std::size_t>(i)], static_cast<WorkingFolderArea>(i)));
  }
}

TEST(WorkingFolder, ContainmentWalksPlainDirectoriesOnly) {
  TempDir dir;
  std::string error;
  const fs::path area = prepare(dir.path().string(), WorkingFolderArea::ManagedImports, error);
  ASSERT_FALSE(area.empty()) << error;
  fs::create_directories(area / "a/b");
  fs::create_directory(dir.path() / "outside");
  fs::create_directory_symlink(dir.path() / "outside", area / "link");
  testing::write_file(area / "file", "x");

  const auto contains = [&](const fs::path& candidate, bool allow_missing) {
    return working_folder_contains_directory(area, WorkingFolderArea::ManagedImports, candidate, allow_missing);
  };
  EXPECT_TRUE(contains(area, false));
  EXPECT_TRUE(contains(area / "a/b", false));
  EXPECT_FALSE(contains(area / "a/missing", false));
  EXPECT_TRUE(contains(area / "a/missing", true));
  EXPECT_FALSE(contains(area / "missing/b", true));
  EXPECT_FALSE(contains(area / "a/../a/b", true));
  EXPECT_FALSE(contains(dir.path() / "outside", true));
  EXPECT_FALSE(contains(dir.path(), true));
  EXPECT_FALSE(contains(area / "link", true));
  EXPECT_FALSE(contains(area / "link/new", true));
  EXPECT_FALSE(contains(area / "file", true));
  EXPECT_FALSE(contains(area / "file/new", true));
  EXPECT_FALSE(contains("relative/a", true));
  // The wrong area, or an area path that is not normal, contains nothing.
  EXPECT_FALSE(working_folder_contains_directory(area, WorkingFolderArea::Output, area / "a", false));
  EXPECT_FALSE(working_folder_contains_directory(area / "a/..", WorkingFolderArea::ManagedImports, area / "a", false));
}

TEST(WorkingFolder, FileAdmissionRefusesLinksAndPathsUnderFiles) {
  TempDir dir;
  const fs::path file = dir.path() / "file.prn";
  testing::write_file(file, "x");
  fs::create_symlink(file, dir.path() / "link.prn");

  EXPECT_TRUE(working_folder_allows_file(file, false));
  EXPECT_FALSE(working_folder_allows_file(dir.path() / "link.prn", true));
  EXPECT_FALSE(working_folder_allows_file(dir.path(), true));
  EXPECT_FALSE(working_folder_allows_file(dir.path() / "new.prn", false));
  EXPECT_TRUE(working_folder_allows_file(dir.path() / "new.prn", true));
  EXPECT_FALSE(working_folder_allows_file(file / "below", true));
}

}  // namespace
}  // namespace dtf
