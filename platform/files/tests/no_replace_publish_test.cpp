#include "platform/files/no_replace_publish.h"

#include <string.h>  // strerrorname_np
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fs/file_syscalls_testing.h"
#include "testing/support/file_ops_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using dtf::platform::ScopedFileSyscalls;
using namespace dtf::testing;

std::string text_of(int error) { return std::system_category().message(error); }

TEST(PublishIfAbsent, GivesTheStagingFileTheFreeName) {
  TempDir dir;
  const fs::path staging = dir / "out.prn.part";
  const fs::path target = dir / "out.prn";
  write_file(staging, "print data");
  const FileOpsResult r = fileops_publish_file_if_absent_utf8(staging.string(), target.string(), kCreateAndFlush);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.target_path, target.string());
  EXPECT_TRUE(r.staging_path.empty());
  EXPECT_EQ(read_file(target), "print data");
  EXPECT_FALSE(fs::exists(staging));
}

TEST(PublishIfAbsent, AnExistingNameOfAnyKindIsNeverReplaced) {
  struct Case {
    const char* kind;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"file", [](const fs::path& p) { write_file(p, "first"); }},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"dangling link", [](const fs::path& p) { fs::create_symlink("nowhere", p); }},
      {"fifo", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TempDir dir;
    const fs::path staging = dir / "staging";
    const fs::path target = dir / "target";
    write_file(staging, "second");
    c.make(target);
    const auto type_before = fs::symlink_status(target).type();
    const FileOpsResult r = fileops_publish_file_if_absent_utf8(staging.string(), target.string(), kCreateAndFlush);
    EXPECT_EQ(r.code, FileOpsErrorCode::already_exists);
    EXPECT_EQ(r.native_error, EEXIST);
    EXPECT_EQ(r.message, "Cannot publish completed output: " + text_of(EEXIST));
    EXPECT_EQ(r.staging_path, staging.string());
    EXPECT_EQ(fs::symlink_status(target).type(), type_before);
    EXPECT_EQ(read_file(staging), "second");
  }
  TempDir dir;
  write_file(dir / "first", "first");
  write_file(dir / "staging", "second");
  fileops_publish_file_if_absent_utf8((dir / "staging").string(), (dir / "first").string(), kCreateAndFlush);
  EXPECT_EQ(read_file(dir / "first"), "first");
}

TEST(PublishIfAbsent, OtherRenameErrorsAreClassified) {
  TempDir dir;
  write_file(dir / "staging", "x");
  ScopedFileSyscalls sys;
  sys->rename_noreplace = [](int, const char*, int, const char*) { return fail_with(EXDEV); };
  FileOpsResult r = fileops_publish_file_if_absent_utf8((dir / "staging").string(), (dir / "t").string(), kCreateAndFlush);
  EXPECT_EQ(r.code, FileOpsErrorCode::replace_failed);
  EXPECT_EQ(r.native_error, EXDEV);
  EXPECT_EQ(r.message, "Cannot publish completed output: " + text_of(EXDEV));

  sys->rename_noreplace = [](int, const char*, int, const char*) { return fail_with(ENOSPC); };
  r = fileops_publish_file_if_absent_utf8((dir / "staging").string(), (dir / "t").string(), kCreateAndFlush);
  EXPECT_EQ(r.code, FileOpsErrorCode::disk_full);
  EXPECT_TRUE(fs::exists(dir / "staging"));
}

// Linux reports a filesystem without RENAME_NOREPLACE as EINVAL, ENOSYS or
// EOPNOTSUPP; each must lead into the hard-link fallback.
class UnsupportedExclusiveRename : public ::testing::TestWithParam<int> {};

TEST_P(UnsupportedExclusiveRename, PublishesThroughAHardLink) {
  TempDir dir;
  const fs::path staging = dir / "staging";
  const fs::path target = dir / "target";
  write_file(staging, "payload");
  LogCapture log;
  ScopedFileSyscalls sys;
  const int error = GetParam();
  sys->rename_noreplace = [error](int, const char*, int, const char*) { return fail_with(error); };
  const FileOpsResult r = fileops_publish_file_if_absent_utf8(staging.string(), target.string(), kCreateAndFlush);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(read_file(target), "payload");
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_TRUE(log.has("[WARN ] [diagnostics] FileOps target filesystem does not support RENAME_NOREPLACE; using a "
                      "no-replace publication fallback."));

  // The link fails on a taken name just as the rename would.
  write_file(staging, "second");
  const FileOpsResult again = fileops_publish_file_if_absent_utf8(staging.string(), target.string(), kCreateAndFlush);
  EXPECT_EQ(again.code, FileOpsErrorCode::already_exists);
  EXPECT_EQ(again.native_error, EEXIST);
  EXPECT_EQ(read_file(target), "payload");
  EXPECT_EQ(read_file(staging), "second");
}

INSTANTIATE_TEST_SUITE_P(Errno, UnsupportedExclusiveRename, ::testing::Values(EINVAL, ENOSYS, EOPNOTSUPP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(strerrorname_np(info.param));
                         });

TEST(PublishIfAbsent, StagingNameLeftAfterHardLinkIsOnlyLogged) {
  TempDir dir;
  write_file(dir / "staging", "payload");
  LogCapture log;
  ScopedFileSyscalls sys;
  sys->rename_noreplace = [](int, const char*, int, const char*) { return fail_with(EINVAL); };
  sys->unlinkat = [](int, const char*, int) { return fail_with(EACCES); };
  const FileOpsResult r =
      fileops_publish_file_if_absent_utf8((dir / "staging").string(), (dir / "target").string(), kCreateAndFlush);
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(log.has("[WARN ] FileOps: completed output was published through a hard link, but its staging name "
                      "remains: " +
                      text_of(EACCES)));
}

// Filesystems without hard links either: the copy keeps data, permission
// bits, extended attributes and times, and still never replaces.
TEST(PublishIfAbsent, ExclusiveCopyFallbackKeepsDataAndMetadata) {
  TempDir dir;
  const fs::path staging = dir / "staging";
  const fs::path target = dir / "target";
  std::string payload(3 << 20, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + i / 4096);
  write_file(staging, payload);
  ASSERT_EQ(::chmod(staging.c_str(), 0640), 0);
  ASSERT_EQ(::setxattr(staging.c_str(), "user.zuvra.job", "42", 2, 0), 0);
  const struct timespec times[2] = {{1000000000, 5}, {1100000000, 7}};
  ASSERT_EQ(::utimensat(AT_FDCWD, staging.c_str(), times, 0), 0);

  ScopedFileSyscalls sys;
  sys->rename_noreplace = [](int, const char*, int, const char*) { return fail_with(EINVAL); };
  sys->link = [](int, const char*, int, const char*) { return fail_with(EPERM); };
  const FileOpsResult r = fileops_publish_file_if_absent_utf8(staging.string(), target.string(), kCreateAndFlush);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(read_file(target), payload);
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_EQ(mode_bits(target), 0640u);
  EXPECT_EQ(get_xattr(target, "user.zuvra.job"), "42");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1100000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 7);

  write_file(staging, "second");
  const FileOpsResult again = fileops_publish_file_if_absent_utf8(staging.string(), target.string(), kCreateAndFlush);
  EXPECT_EQ(again.code, FileOpsErrorCode::already_exists);
  EXPECT_EQ(again.native_error, EEXIST);
  EXPECT_EQ(again.message, "Cannot publish completed output: exclusive-copy fallback failed after RENAME_NOREPLACE (" +
                               text_of(EINVAL) + ") and hard-link (" + text_of(EPERM) + "): " + text_of(EEXIST));
  EXPECT_EQ(read_file(target), payload);
}

TEST(PublishIfAbsent, FailedExclusiveCopyLeavesNoPartialTarget) {
  TempDir dir;
  const fs::path staging = dir / "staging";
  const fs::path target = dir / "target";
  write_file(staging, std::string(4 << 20, 'x'));
  ScopedFileSyscalls sys;
  sys->rename_noreplace = [](int, const char*, int, const char*) { return fail_with(ENOSYS); };
  sys->link = [](int, const char*, int, const char*) { return fail_with(EXDEV); };
  int writes = 0;
  sys->write = [&, real = sys->write](int fd, const void* d, std::size_t n) -> ssize_t {
    if (++writes > 1) return fail_with(ENOSPC);
    return real(fd, d, n);
  };
  const FileOpsResult r = fileops_publish_file_if_absent_utf8(staging.string(), target.string(), kCreateAndFlush);
  EXPECT_EQ(r.code, FileOpsErrorCode::disk_full);
  EXPECT_EQ(r.native_error, ENOSPC);
  EXPECT_EQ(r.message, "Cannot publish completed output: exclusive-copy fallback failed after RENAME_NOREPLACE (" +
                           text_of(ENOSYS) + ") and hard-link (" + text_of(EXDEV) + "): " + text_of(ENOSPC));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(fs::exists(staging));
}

TEST(PublishIfAbsent, CopyFallbackRefusesAStagingThatIsNotARegularFile) {
  TempDir dir;
  fs::create_directory(dir / "staging");
  ScopedFileSyscalls sys;
  sys->rename_noreplace = [](int, const char*, int, const char*) { return fail_with(EINVAL); };
  const FileOpsResult r =
      fileops_publish_file_if_absent_utf8((dir / "staging").string(), (dir / "target").string(), kCreateAndFlush);
  EXPECT_EQ(r.code, FileOpsErrorCode::replace_failed);
  EXPECT_EQ(r.native_error, EINVAL);
  EXPECT_EQ(r.message, "Cannot publish completed output: cannot validate the completed staging file before the "
                       "exclusive-copy fallback: " +
                           text_of(EINVAL));
  EXPECT_FALSE(fs::exists(dir / "target"));
}

TEST(WriteTextIfAbsent, SecondWriteIsRefusedAndLeavesNoTempFile) {
  TempDir dir;
  const std::string target = (dir / "sub" / "marker.json").string();
  FileOpsResult r = fileops_write_text_file_atomic_if_absent_utf8(target, "first", kCreateAndFlush);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(r.staging_path.empty());
  EXPECT_EQ(mode_bits(target), 0600u);
  r = fileops_write_text_file_atomic_if_absent_utf8(target, "second", kCreateAndFlush);
  EXPECT_EQ(r.code, FileOpsErrorCode::already_exists);
  EXPECT_EQ(r.message, "Cannot atomically publish new file: " + text_of(EEXIST));
  EXPECT_EQ(read_file(target), "first");
  EXPECT_TRUE(staging_leftovers(dir / "sub").empty());
}

TEST(WriteTextIfAbsent, PublishesThroughTheFallbackOnInjectedEinval) {
  TempDir dir;
  const std::string target = (dir / "candidate.json").string();
  ScopedFileSyscalls sys;
  sys->rename_noreplace = [](int, const char*, int, const char*) { return fail_with(EINVAL); };
  ASSERT_TRUE(fileops_write_text_file_atomic_if_absent_utf8(target, "{}", kCreateAndFlush).ok);
  EXPECT_EQ(read_file(target), "{}");
  EXPECT_TRUE(staging_leftovers(dir.path()).empty());
}

TEST(WriteBinaryExclusive, WritesStraightUnderTheFinalName) {
  TempDir dir;
  const std::string target = (dir / "a" / "sheet.prn").string();
  const char bytes[] = {1, 0, 2, 0, 3};
  FileOpsResult r = fileops_write_binary_file_exclusive_utf8(target, bytes, sizeof bytes, kCreateAndFlush);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(r.staging_path.empty());
  EXPECT_EQ(read_file(target), std::string(bytes, sizeof bytes));
  EXPECT_EQ(mode_bits(target), 0600u);

  r = fileops_write_binary_file_exclusive_utf8(target, bytes, 1, kCreateAndFlush);
  EXPECT_EQ(r.code, FileOpsErrorCode::temp_create_failed);
  EXPECT_EQ(r.native_error, EEXIST);
  EXPECT_EQ(r.message, "Cannot create exclusive output file: " + text_of(EEXIST));
  EXPECT_EQ(read_file(target), std::string(bytes, sizeof bytes));
}

TEST(WriteBinaryExclusive, NullPayload) {
  TempDir dir;
  const std::string target = (dir / "empty.bin").string();
  ASSERT_TRUE(fileops_write_binary_file_exclusive_utf8(target, nullptr, 0, kCreateAndFlush).ok);
  EXPECT_EQ(fs::file_size(target), 0u);
  const FileOpsResult r =
      fileops_write_binary_file_exclusive_utf8((dir / "other.bin").string(), nullptr, 3, kCreateAndFlush);
  EXPECT_EQ(r.code, FileOpsErrorCode::invalid_path);
  EXPECT_EQ(r.native_error, 0);
  EXPECT_EQ(r.message, "Exclusive output payload is null.");
  EXPECT_FALSE(fs::exists(dir / "other.bin"));
}

TEST(WriteBinaryExclusive, LinkAtTheNameIsNotWrittenThrough) {
  TempDir dir;
  fs::create_symlink("elsewhere", dir / "link.bin");
  const FileOpsResult r =
      fileops_write_binary_file_exclusive_utf8((dir / "link.bin").string(), "x", 1, kCreateAndFlush);
  EXPECT_EQ(r.code, FileOpsErrorCode::temp_create_failed);
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.bin"));
}

TEST(WriteBinaryExclusive, FailedWriteRemovesThePartialFile) {
  TempDir dir;
  const std::string target = (dir / "out.tif").string();
  ScopedFileSyscalls sys;
  sys->fsync = [](int) { return fail_with(EIO); };
  const FileOpsResult r = fileops_write_binary_file_exclusive_utf8(target, "data", 4, kCreateAndFlush);
  EXPECT_EQ(r.code, FileOpsErrorCode::flush_failed);
  EXPECT_EQ(r.message, "Cannot fsync temp file for atomic write: " + text_of(EIO));
  EXPECT_FALSE(fs::exists(target));
}

TEST(DirectoryRename, MovesACompleteFolder) {
  TempDir dir;
  fs::create_directory(dir / "job.partial");
  write_file(dir / "job.partial" / "page1", "p");
  const FileOpsResult r =
      fileops_rename_directory_with_retry_utf8((dir / "job.partial").string(), (dir / "job").string());
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.target_path, (dir / "job").string());
  EXPECT_EQ(r.staging_path, (dir / "job.partial").string());
  EXPECT_EQ(read_file(dir / "job" / "page1"), "p");
}

TEST(DirectoryRename, RefusesWhatIsNotAFolder) {
  TempDir dir;
  write_file(dir / "file", "x");
  FileOpsResult r = fileops_rename_directory_with_retry_utf8((dir / "file").string(), (dir / "to").string());
  EXPECT_EQ(r.code, FileOpsErrorCode::invalid_path);
  EXPECT_EQ(r.native_error, 0);
  EXPECT_EQ(r.message, "Directory rename source is unavailable: not a directory");

  r = fileops_rename_directory_with_retry_utf8((dir / "missing").string(), (dir / "to").string());
  EXPECT_EQ(r.code, FileOpsErrorCode::invalid_path);
  EXPECT_EQ(r.native_error, ENOENT);
  EXPECT_EQ(r.message, "Directory rename source is unavailable: " + text_of(ENOENT));

  r = fileops_rename_directory_with_retry_utf8("", (dir / "to").string());
  EXPECT_EQ(r.code, FileOpsErrorCode::invalid_path);
  EXPECT_EQ(r.message, "Directory rename requires both paths.");
}

TEST(DirectoryRename, RidesOutShortBusyPeriodsAndGivesUpAfter41Attempts) {
  TempDir dir;
  fs::create_directory(dir / "src");
  ScopedFileSyscalls sys;
  int attempts = 0;
  std::vector<std::chrono::milliseconds> sleeps;
  sys->sleep_for = [&](std::chrono::milliseconds ms) { sleeps.push_back(ms); };
  sys->rename = [&, real = sys->rename](const char* from, const char* to) {
    if (++attempts <= 3) return fail_with(attempts == 2 ? EAGAIN : EBUSY);
    return real(from, to);
  };
  FileOpsResult r = fileops_rename_directory_with_retry_utf8((dir / "src").string(), (dir / "dst").string());
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(attempts, 4);
  EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(50)));

  attempts = 0;
  sleeps.clear();
  sys->rename = [&](const char*, const char*) {
    ++attempts;
    return fail_with(EBUSY);
  };
  r = fileops_rename_directory_with_retry_utf8((dir / "dst").string(), (dir / "again").string());
  EXPECT_EQ(attempts, 41);
  EXPECT_EQ(sleeps.size(), 40u);
  EXPECT_EQ(r.code, FileOpsErrorCode::busy);
  EXPECT_EQ(r.native_error, 16);
  EXPECT_EQ(r.message, "Cannot rename complete directory: " + text_of(EBUSY) + " (native code 16).");

  attempts = 0;
  sys->rename = [&](const char*, const char*) {
    ++attempts;
    return fail_with(EXDEV);
  };
  r = fileops_rename_directory_with_retry_utf8((dir / "dst").string(), (dir / "again").string());
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(r.code, FileOpsErrorCode::replace_failed);
  EXPECT_EQ(r.native_error, EXDEV);
}

}  // namespace
}  // namespace dtf
