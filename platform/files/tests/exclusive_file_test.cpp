#include "platform/files/exclusive_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fs/file_syscalls_testing.h"
#include "testing/support/file_ops_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using namespace dtf::testing;

TEST(ExclusiveFile, CreateWriteReadAndPublish) {
  TempDir dir;
  const std::string path = (dir / "staging.prn").string();
  std::string error = "stale";
  {
    ExclusiveFile file(path);
    EXPECT_EQ(file.path_utf8(), path);
    EXPECT_FALSE(fs::exists(path));
    ASSERT_EQ(file.create(error), ExclusiveCreateResult::created) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(mode_bits(path), 0600u);
    ASSERT_TRUE(file.write_all("hello world", 11, error)) << error;
    EXPECT_TRUE(file.write_all(nullptr, 0, error));
    char buf[5] = {};
    ASSERT_TRUE(file.read_exact_at(6, buf, 5, error)) << error;
    EXPECT_EQ(std::string(buf, 5), "world");
    // Positioned reads leave the offset where the writes left it.
    ASSERT_TRUE(file.write_all("!", 1, error));
    ASSERT_TRUE(file.seek_to_start(error));
    ASSERT_TRUE(file.write_all("J", 1, error));
    int fd = -1;
    ASSERT_TRUE(file.tiff_descriptor(fd, error));
    EXPECT_GE(fd, 0);
    ASSERT_TRUE(file.sync(error));
    ASSERT_TRUE(file.close(error));
    EXPECT_TRUE(file.close(error));
    EXPECT_FALSE(file.tiff_descriptor(fd, error));
    EXPECT_EQ(error, "exclusive file is not open");
    file.release_path();
  }
  EXPECT_EQ(read_file(path), "Jello world!");
}

TEST(ExclusiveFile, DestroyingUnreleasedFileRemovesItEvenAfterClose) {
  TempDir dir;
  const std::string path = (dir / "half.tif").string();
  {
    ExclusiveFile file(path);
    std::string error;
    ASSERT_EQ(file.create(error), ExclusiveCreateResult::created);
    ASSERT_TRUE(file.write_all("partial", 7, error));
    ASSERT_TRUE(file.close(error));
    EXPECT_TRUE(fs::exists(path));
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(ExclusiveFile, SecondOwnerOfAPathGetsAlreadyExistsAndLeavesTheFileAlone) {
  TempDir dir;
  const std::string path = (dir / "claimed").string();
  ExclusiveFile first(path);
  std::string error;
  ASSERT_EQ(first.create(error), ExclusiveCreateResult::created);
  ASSERT_TRUE(first.write_all("mine", 4, error));
  {
    ExclusiveFile second(path);
    EXPECT_EQ(second.create(error), ExclusiveCreateResult::already_exists);
    EXPECT_TRUE(error.empty());
    // Creation cannot be retried on the same object.
    EXPECT_EQ(second.create(error), ExclusiveCreateResult::failed);
    EXPECT_EQ(error, "exclusive file creation was already attempted");
  }
  EXPECT_EQ(read_file(path), "mine");
}

TEST(ExclusiveFile, AnonymousSpoolFile) {
  TempDir dir;
  const std::string path = (dir / "spool").string();
  {
    ExclusiveFile file(path);
    std::string error;
    ASSERT_EQ(file.create(error, /*unlink_after_create=*/true), ExclusiveCreateResult::created) << error;
    EXPECT_FALSE(fs::exists(path));
    ASSERT_TRUE(file.write_all("drop map rows", 13, error));
    char buf[4] = {};
    ASSERT_TRUE(file.read_exact_at(5, buf, 3, error)) << error;
    EXPECT_EQ(std::string(buf, 3), "map");
    // Somebody else may take the name now; the destructor must not remove it.
    write_file(path, "someone else's");
  }
  EXPECT_EQ(read_file(path), "someone else's");
}

TEST(ExclusiveFile, FailedUnlinkAfterCreateStillRemovesTheName) {
  TempDir dir;
  const std::string path = (dir / "spool").string();
  {
    ExclusiveFile file(path);
    std::string error;
    {
      platform::ScopedFileSyscalls sys;
      sys->unlink = [](const char*) { return fail_with(EBUSY); };
      EXPECT_EQ(file.create(error, true), ExclusiveCreateResult::failed);
    }
    EXPECT_EQ(error, std::system_category().message(EBUSY));
    EXPECT_FALSE(file.write_all("x", 1, error));
    EXPECT_EQ(error, "exclusive file is not open");
    EXPECT_TRUE(fs::exists(path));
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(ExclusiveFile, ReadErrors) {
  TempDir dir;
  ExclusiveFile file((dir / "f").string());
  std::string error;
  char buf[8];
  EXPECT_FALSE(file.read_exact_at(0, buf, 1, error));
  EXPECT_EQ(error, "exclusive file is not open");
  ASSERT_EQ(file.create(error), ExclusiveCreateResult::created);
  ASSERT_TRUE(file.write_all("abc", 3, error));
  EXPECT_FALSE(file.read_exact_at(1, buf, 3, error));
  EXPECT_EQ(error, "exclusive file read reached unexpected end of file");
  const std::string invalid = "exclusive file read has invalid state, buffer or range";
  EXPECT_FALSE(file.read_exact_at(0, nullptr, 1, error));
  EXPECT_EQ(error, invalid);
  EXPECT_FALSE(file.read_exact_at(std::uint64_t{1} << 63, buf, 1, error));
  EXPECT_EQ(error, invalid);
  EXPECT_FALSE(file.read_exact_at((std::uint64_t{1} << 63) - 2, buf, 4, error));
  EXPECT_EQ(error, invalid);
  EXPECT_TRUE(file.read_exact_at(1, nullptr, 0, error));
  EXPECT_FALSE(file.write_all(nullptr, 2, error));
  EXPECT_EQ(error, "exclusive file write buffer is null");
}

TEST(ExclusiveFile, WriteMakingNoProgressFails) {
  TempDir dir;
  ExclusiveFile file((dir / "f").string());
  std::string error;
  ASSERT_EQ(file.create(error), ExclusiveCreateResult::created);
  platform::ScopedFileSyscalls sys;
  sys->write = [](int, const void*, std::size_t) -> ssize_t { return 0; };
  EXPECT_FALSE(file.write_all("x", 1, error));
  EXPECT_EQ(error, "exclusive file write made no progress");
  sys->write = [](int, const void*, std::size_t) -> ssize_t { return fail_with(ENOSPC); };
  EXPECT_FALSE(file.write_all("x", 1, error));
  EXPECT_EQ(error, std::system_category().message(ENOSPC));
}

TEST(ExclusiveFile, MovedFromObjectHasNoState) {
  TempDir dir;
  const std::string path = (dir / "moved").string();
  ExclusiveFile a(path);
  std::string error;
  ASSERT_EQ(a.create(error), ExclusiveCreateResult::created);
  ExclusiveFile b(std::move(a));
  EXPECT_EQ(a.path_utf8(), "");  // NOLINT(bugprone-use-after-move): the moved-from contract is under test
  EXPECT_EQ(a.create(error), ExclusiveCreateResult::failed);
  EXPECT_EQ(error, "exclusive file state is unavailable");
  EXPECT_TRUE(a.close(error));
  a.release_path();
  ASSERT_TRUE(b.write_all("x", 1, error));

  // Assignment first disposes of what the target held.
  const std::string other_path = (dir / "other").string();
  ExclusiveFile other(other_path);
  ASSERT_EQ(other.create(error), ExclusiveCreateResult::created);
  other = std::move(b);
  EXPECT_FALSE(fs::exists(other_path));
  EXPECT_EQ(other.path_utf8(), path);
  EXPECT_TRUE(fs::exists(path));
}

}  // namespace
}  // namespace dtf
