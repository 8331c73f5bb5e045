#include "runtime/persistence/session_recovery_journal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> recovery_folders(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind(".zuvra-session-recovery-", 0) == 0) out.push_back(entry.path());
  }
  return out;
}

const char* g_crash_at = "";
void crash_hook(const char* name) {
  if (std::string(g_crash_at) == name) ::_exit(86);
}

// Commits in a child that ends abruptly at `point`.
void commit_until(const std::string& session, const std::string& text, const char* point) {
  const pid_t child = ::fork();
  if (child == 0) {
    g_crash_at = point;
    preserve_and_commit_session(session, text, crash_hook);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 86) << point;
}

TEST(SessionRecoveryJournal, CommitsPreserveEveryOriginal) {
  testing::TempDir dir;
  const fs::path session = dir.path() / "workspace_session.json";
  const SessionRecoveryResult first = preserve_and_commit_session(session.string(), R"({"rows":1})");
  ASSERT_TRUE(first.committed) << first.message;
  EXPECT_FALSE(fs::exists(first.preserved_original_path));
  EXPECT_EQ(read_file(session), R"({"rows":1})");
  const nlohmann::json marker = nlohmann::json::parse(read_file(session.string() + ".recovery.json"));
  EXPECT_EQ(marker.at("stage"), "complete");
  EXPECT_EQ(marker.at("target"), session.string());

  const SessionRecoveryResult second = preserve_and_commit_session(session.string(), R"({"rows":2})");
  ASSERT_TRUE(second.committed) << second.message;
  EXPECT_EQ(read_file(second.preserved_original_path), R"({"rows":1})");
  EXPECT_EQ(read_file(session), R"({"rows":2})");
  EXPECT_EQ(recovery_folders(dir.path()).size(), 2u);
  for (const fs::path& folder : recovery_folders(dir.path())) {
    EXPECT_EQ(folder.filename().string().size(), 56u);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  EXPECT_FALSE(inspect_session_recovery(session.string()).pending);
}

TEST(SessionRecoveryJournal, RefusalsTable) {
  testing::TempDir dir;
  const fs::path session = dir.path() / "s.json";
  std::ofstream(session) << R"({"rows":0})";
  EXPECT_EQ(preserve_and_commit_session(session.string(), "[1,2]").message,
            "Recovery candidate is not a supported complete JSON catalog.");
  EXPECT_EQ(preserve_and_commit_session(session.string(), "{bad").message,
            "Recovery candidate is not a supported complete JSON catalog.");
  EXPECT_EQ(read_file(session), R"({"rows":0})");
  EXPECT_TRUE(recovery_folders(dir.path()).empty());

  const std::string folder = ".zuvra-session-recovery-" + std::string(32, 'a');
  fs::create_directory(dir.path() / folder);
  struct Case {
    std::string marker;
    const char* error;
  };
  const std::string target = "\"target\":\"" + session.string() + "\"";
  const Case cases[] = {
      {R"({"version":1,"target":"/other.json","directory":")" + folder + R"(","stage":"prepared"})",
       "Recovery journal is invalid; no catalog was replaced."},
      {R"({"version":2,)" + target + R"(,"directory":")" + folder + R"(","stage":"prepared"})",
       "Recovery journal is invalid; no catalog was replaced."},
      {R"({"version":1,)" + target + R"(,"directory":".zuvra-session-recovery-)" + std::string(32, 'A') +
           R"(","stage":"prepared"})",
       "Recovery directory identity is invalid."},
      {R"({"version":1,)" + target + R"(,"directory":")" + folder + R"(","stage":"half"})",
       "Recovery journal stage is invalid."},
      {R"({"version":1,)" + target + R"(,"directory":".zuvra-session-recovery-)" + std::string(32, 'b') +
           R"(","stage":"prepared"})",
       "Recovery directory is unavailable or is a link."},
  };
  for (const Case& c : cases) {
    std::ofstream(session.string() + ".recovery.json", std::ios::trunc) << c.marker;
    EXPECT_EQ(inspect_session_recovery(session.string()).error, c.error) << c.marker;
    EXPECT_EQ(preserve_and_commit_session(session.string(), "{}").message, c.error) << c.marker;
  }
  std::ofstream(session.string() + ".recovery.json", std::ios::trunc) << std::string(9000, ' ') << "{}";
  EXPECT_EQ(inspect_session_recovery(session.string()).error.rfind("Recovery journal could not be read: ", 0), 0u);
  EXPECT_EQ(read_file(session), R"({"rows":0})");

  fs::remove(session.string() + ".recovery.json");
  fs::remove(session);
  fs::create_symlink(dir.path() / "elsewhere.json", session);
  EXPECT_EQ(preserve_and_commit_session(session.string(), "{}").message.rfind(
                "Recovery requires a regular file; links and directories were not replaced.", 0),
            0u);
  EXPECT_TRUE(fs::is_symlink(session));
}

// A commit cut off at each point leaves a replacement that inspection
// reports and the next commit finishes, with every original kept.
TEST(SessionRecoveryJournal, InterruptedCommitsAreReportedAndContinued) {
  for (const char* point : {"prepared", "preserved", "published"}) {
    SCOPED_TRACE(point);
    testing::TempDir dir;
    const fs::path session = dir.path() / "s.json";
    ASSERT_TRUE(preserve_and_commit_session(session.string(), R"({"v":"old"})").committed);
    commit_until(session.string(), R"({"v":"new"})", point);
    const SessionRecoveryState state = inspect_session_recovery(session.string());
    EXPECT_TRUE(state.pending);
    EXPECT_EQ(state.error, "");
    EXPECT_EQ(read_file(state.candidate_path), R"({"v":"new"})");
    if (std::string(point) != "prepared") {
      EXPECT_EQ(read_file(state.original_path), R"({"v":"old"})");
    }
    const SessionRecoveryResult next = preserve_and_commit_session(session.string(), R"({"v":"newer"})");
    ASSERT_TRUE(next.committed) << next.message;
    EXPECT_EQ(read_file(session), R"({"v":"newer"})");
    EXPECT_EQ(read_file(next.preserved_original_path), R"({"v":"old"})");
    EXPECT_FALSE(inspect_session_recovery(session.string()).pending);
    if (std::string(point) == "published") {
      // The published text was moved aside, never deleted.
      bool found = false;
      for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        found = found || (entry.path().filename() == "previous-candidate.json" && read_file(entry.path()) == R"({"v":"new"})");
      }
      EXPECT_TRUE(found);
    }
  }
}

TEST(SessionRecoveryJournal, ForeignFileAtTheActivePathIsRetained) {
  testing::TempDir dir;
  const fs::path session = dir.path() / "s.json";
  ASSERT_TRUE(preserve_and_commit_session(session.string(), R"({"v":"old"})").committed);
  commit_until(session.string(), R"({"v":"new"})", "preserved");
  std::ofstream(session) << R"({"v":"someone else"})";
  const SessionRecoveryResult result = preserve_and_commit_session(session.string(), R"({"v":"newer"})");
  EXPECT_FALSE(result.committed);
  EXPECT_EQ(result.message, "Another file occupies the active catalog path. Both it and the preserved original were "
                            "retained. Previous catalog preserved at: " +
                                result.preserved_original_path);
  EXPECT_EQ(read_file(session), R"({"v":"someone else"})");
  EXPECT_EQ(read_file(result.preserved_original_path), R"({"v":"old"})");
}

}  // namespace
}  // namespace dtf
