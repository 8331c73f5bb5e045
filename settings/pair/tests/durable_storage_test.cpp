#include "settings/pair/durable_storage.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/support/test_support.h"

namespace dtf::nesting_storage {
namespace {

using dtf::testing::read_file;
using dtf::testing::TempDir;
using dtf::testing::thrown_message;
using dtf::testing::write_file;

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(DurableStorage, BrokenLinkExistsAndIsNotADocument) {
  TempDir dir;
  fs::create_symlink(dir / "nowhere", dir / "link");
  EXPECT_TRUE(entry_exists(dir / "link"));
  EXPECT_FALSE(entry_exists(dir / "absent"));
  EXPECT_EQ(read_document(dir / "absent", 100), std::nullopt);
  EXPECT_EQ(thrown_message([&] { read_document(dir / "link", 100); }),
            "Settings recovery requires regular files; links and directories were retained.");
  write_file(dir / "big", std::string(101, 'x'));
  EXPECT_EQ(thrown_message([&] { read_document(dir / "big", 100); }).rfind("Cannot read settings recovery file: ", 0),
            0u);
  write_file(dir / "doc", "{}");
  EXPECT_EQ(read_document(dir / "doc", 100), "{}");
}

TEST(DurableStorage, DurableWriteStagesExclusivelyAndLeavesNoStagingBehind) {
  TempDir dir;
  const fs::path target = dir / "state.json";
  durable_write(target, "one", false);
  EXPECT_EQ(read_file(target), "one");
  EXPECT_EQ(mode_of(target), 0600u);
  durable_write(target, "two", true);
  EXPECT_EQ(read_file(target), "two");

  EXPECT_EQ(thrown_message([&] { durable_write(target, "three", false); }),
            "Settings file publish conflicted: errno 17");
  EXPECT_FALSE(fs::exists(dir / "state.json.next")) << "a failed write removes its staging file";
  EXPECT_EQ(read_file(target), "two");

  write_file(dir / "state.json.next", "foreign");
  EXPECT_EQ(thrown_message([&] { durable_write(target, "four", true); }), "Cannot stage durable settings journal: ");
  EXPECT_EQ(read_file(dir / "state.json.next"), "foreign");
  EXPECT_EQ(read_file(target), "two");
}

TEST(DurableStorage, MoveReplacesOnlyWhenAsked) {
  TempDir dir;
  write_file(dir / "a", "A");
  write_file(dir / "b", "B");
  EXPECT_EQ(thrown_message([&] { durable_move(dir / "a", dir / "b", false); }),
            "Settings file publish conflicted: errno 17");
  EXPECT_EQ(read_file(dir / "b"), "B");
  durable_move(dir / "a", dir / "b", true);
  EXPECT_EQ(read_file(dir / "b"), "A");
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_EQ(thrown_message([&] { durable_move(dir / "a", dir / "c", true); }), "Settings file replace failed: errno 2");
}

TEST(DurableStorage, PrivateDirectories) {
  TempDir dir;
  const fs::path made = private_directory(dir.path());
  const std::string name = made.filename().string();
  ASSERT_EQ(name.size(), 47u);
  EXPECT_EQ(name.rfind(".zuvra-nesting-", 0), 0u);
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 15), std::string::npos);
  EXPECT_EQ(mode_of(made), 0700u);
  EXPECT_NE(private_directory(dir.path()), made);
  EXPECT_FALSE(create_private_directory(made));
  EXPECT_EQ(thrown_message([&] { create_private_directory(dir / "missing" / "x"); }),
            "Cannot create private settings recovery directory: errno 2");
}

TEST(DurableStorage, ClaimProvesTheMovedBytes) {
  TempDir dir;
  write_file(dir / "live", "old");
  claim(dir / "live", dir / "aside", "old");
  EXPECT_FALSE(fs::exists(dir / "live"));
  EXPECT_EQ(read_file(dir / "aside"), "old");

  write_file(dir / "live2", "edited");
  EXPECT_EQ(thrown_message([&] { claim(dir / "live2", dir / "aside2", "old"); }),
            "Settings changed during preservation. No replacement was discarded; check the recovery directory.");
  EXPECT_EQ(read_file(dir / "live2"), "edited") << "moved back while its name was free";
  EXPECT_FALSE(fs::exists(dir / "aside2"));

  fs::create_directory(dir / "folder");
  EXPECT_EQ(thrown_message([&] { claim(dir / "folder", dir / "aside3", ""); }),
            "Settings recovery requires regular files; links and directories were retained.");
}

TEST(DurableStorage, CandidateWithoutPreviousIsTheDataFile) {
  TempDir dir;
  const fs::path staging = dir / ".zuvra-nesting-0123";
  fs::create_directory(staging);
  write_file(staging / "new0", "{\"a\":1}");
  std::vector<std::string> steps;
  const fs::path candidate =
      prepare_candidate_metadata({}, staging / "new0", dir / "settings.json", staging / "metadata0",
                                 [&](const char* step) { steps.push_back(step); });
  EXPECT_EQ(candidate, dir / ".zuvra-nesting-0123.metadata0-data");
  EXPECT_EQ(read_file(candidate), "{\"a\":1}");
  EXPECT_EQ(mode_of(candidate), 0600u);
  EXPECT_EQ(steps, std::vector<std::string>{"after_metadata_content"});
  EXPECT_EQ(
      thrown_message([&] { prepare_candidate_metadata({}, staging / "new9", dir / "x", staging / "metadata9", {}); }),
      "Prepared settings content is missing.");
}

TEST(DurableStorage, CandidateKeepsThePreviousFilesMetadata) {
  TempDir dir;
  const fs::path staging = dir / ".zuvra-nesting-0123";
  fs::create_directory(staging);
  write_file(staging / "old1", "old");
  ASSERT_EQ(::chmod((staging / "old1").c_str(), 0640), 0);
  const bool xattrs = ::setxattr((staging / "old1").c_str(), "user.zuvra", "v", 1, 0) == 0;
  write_file(staging / "new1", "new");
  std::vector<std::string> steps;
  const fs::path candidate =
      prepare_candidate_metadata(staging / "old1", staging / "new1", dir / "hotfolder_settings.json",
                                 staging / "metadata1", [&](const char* step) { steps.push_back(step); });
  EXPECT_EQ(candidate, dir / ".zuvra-nesting-0123.metadata1");
  EXPECT_EQ(read_file(candidate), "new");
  EXPECT_EQ(mode_of(candidate), 0640u);
  if (xattrs) {
    char value[4] = {};
    EXPECT_EQ(::getxattr(candidate.c_str(), "user.zuvra", value, sizeof value), 1);
    EXPECT_EQ(value[0], 'v');
  }
  EXPECT_FALSE(fs::exists(candidate.string() + "-data")) << "consumed by the merge";
  EXPECT_FALSE(fs::exists(candidate.string() + "-clone"));
  EXPECT_EQ(steps,
            (std::vector<std::string>{"after_metadata_content", "after_metadata_clone", "after_metadata_merge"}));
  EXPECT_EQ(read_file(staging / "old1"), "old");
}

}  // namespace
}  // namespace dtf::nesting_storage
