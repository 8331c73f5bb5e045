#include "platform/files/bounded_read.h"

#include <fcntl.h>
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

BoundedReadResult read(const fs::path& path, std::uint64_t cap, std::string* text = nullptr) {
  std::string local = "stale";
  BoundedReadResult r = read_text_file_bounded_utf8_checked(path.string(), cap, text ? *text : local);
  if (r.status != BoundedReadStatus::ok) {
    EXPECT_TRUE((text ? *text : local).empty()) << "text must be empty after a failure";
  }
  return r;
}

TEST(BoundedRead, ReadsTheBytesUnchanged) {
  TempDir dir;
  const std::string bytes("\xEF\xBB\xBF{\"a\":1}\r\n\0\xFF", 14);
  write_file(dir / "doc", bytes);
  std::string text;
  const BoundedReadResult r = read(dir / "doc", 0, &text);
  EXPECT_EQ(r.status, BoundedReadStatus::ok);
  EXPECT_TRUE(r.message.empty());
  EXPECT_EQ(text, bytes);

  write_file(dir / "empty", "");
  EXPECT_EQ(read(dir / "empty", 10, &text).status, BoundedReadStatus::ok);
  EXPECT_TRUE(text.empty());
}

TEST(BoundedRead, CapIsInclusive) {
  TempDir dir;
  const fs::path path = dir / "capped";
  write_file(path, std::string(100, 'x'));
  std::string text;
  EXPECT_EQ(read(path, 100, &text).status, BoundedReadStatus::ok);
  EXPECT_EQ(text.size(), 100u);
  const BoundedReadResult r = read(path, 99, &text);
  EXPECT_EQ(r.status, BoundedReadStatus::too_large);
  EXPECT_EQ(r.message, "File exceeds size cap (100 bytes > 99 bytes): " + path.string());
  EXPECT_EQ(read(path, 0, &text).status, BoundedReadStatus::ok);
}

TEST(BoundedRead, MissingFileBelowSoundFoldersIsNotFound) {
  TempDir dir;
  for (const fs::path& path : {dir / "missing.json", dir / "a" / "b" / "missing.json"}) {
    SCOPED_TRACE(path);
    const BoundedReadResult r = read(path, 0);
    EXPECT_EQ(r.status, BoundedReadStatus::not_found);
    EXPECT_TRUE(r.message.empty());
  }
  // A relative single name resolves against the current folder.
  EXPECT_EQ(read("zuvra-no-such-file-" + std::to_string(::getpid()), 0).status, BoundedReadStatus::not_found);

  std::string text, error = "stale";
  bool not_found = false;
  EXPECT_FALSE(read_text_file_bounded_utf8((dir / "missing.json").string(), 0, text, &error, &not_found));
  EXPECT_TRUE(not_found);
  EXPECT_TRUE(error.empty());
  EXPECT_FALSE(read_text_file_bounded_utf8((dir / "missing.json").string(), 0, text, nullptr, nullptr));
}

TEST(BoundedRead, DanglingSymbolicLinksBreakThePath) {
  TempDir dir;
  fs::create_symlink("gone.json", dir / "file-link.json");
  fs::create_symlink("gone-folder", dir / "folder-link");
  for (const fs::path& path : {dir / "file-link.json", dir / "folder-link" / "x" / "doc.json"}) {
    SCOPED_TRACE(path);
    const BoundedReadResult r = read(path, 0);
    EXPECT_EQ(r.status, BoundedReadStatus::failed);
    EXPECT_EQ(r.message, "Path contains an unresolved symbolic link: " + path.string());
  }
  std::string text, error;
  bool not_found = true;
  EXPECT_FALSE(read_text_file_bounded_utf8((dir / "file-link.json").string(), 0, text, &error, &not_found));
  EXPECT_FALSE(not_found);
  EXPECT_FALSE(error.empty());
}

TEST(BoundedRead, SymbolicLinkToARegularFileIsFollowed) {
  TempDir dir;
  write_file(dir / "real", "content");
  fs::create_symlink("real", dir / "link");
  std::string text;
  EXPECT_EQ(read(dir / "link", 0, &text).status, BoundedReadStatus::ok);
  EXPECT_EQ(text, "content");
}

TEST(BoundedRead, FolderAndFifoAreNotRegularFiles) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const fs::path& path : {dir / "folder", dir / "fifo"}) {
    SCOPED_TRACE(path);
    const auto outcome = run_unless_blocked_on_fifo(path, [&] { return read(path, 0); });
    ASSERT_TRUE(outcome.has_value()) << "the read blocked";
    const BoundedReadResult& r = *outcome;
    EXPECT_EQ(r.status, BoundedReadStatus::failed);
    EXPECT_EQ(r.message, "Path is not a regular file: " + path.string());
  }
}

TEST(BoundedRead, OpenAndInspectionFailures) {
  TempDir dir;
  write_file(dir / "file", "x");
  // A file where a folder is expected: the open says ENOTDIR, not ENOENT.
  const fs::path below_file = dir / "file" / "doc.json";
  BoundedReadResult r = read(below_file, 0);
  EXPECT_EQ(r.status, BoundedReadStatus::failed);
  EXPECT_EQ(r.message, "Cannot open file: " + below_file.string() + ": " + std::system_category().message(ENOTDIR));

  platform::ScopedFileSyscalls sys;
  sys->fstat = [](int, struct stat*) { return fail_with(EIO); };
  r = read(dir / "file", 0);
  EXPECT_EQ(r.status, BoundedReadStatus::failed);
  EXPECT_EQ(r.message, "Cannot inspect opened file: " + (dir / "file").string() + ": " +
                           std::system_category().message(EIO));
}

TEST(BoundedRead, ReadErrorClearsTheText) {
  TempDir dir;
  write_file(dir / "file", std::string(1000, 'x'));
  platform::ScopedFileSyscalls sys;
  int reads = 0;
  sys->read = [&, real = sys->read](int fd, void* buf, std::size_t n) -> ssize_t {
    if (++reads == 1) return real(fd, buf, std::min<std::size_t>(n, 10));
    if (reads == 2) return fail_with(EINTR);
    return fail_with(EIO);
  };
  const BoundedReadResult r = read(dir / "file", 0);
  EXPECT_EQ(r.status, BoundedReadStatus::failed);
  EXPECT_EQ(r.message, "Cannot read file contents: " + (dir / "file").string() + ": " +
                           std::system_category().message(EIO));
  EXPECT_EQ(reads, 3);
}

// The size from fstat is only a first guess: a file written while it is
// read must come back whole, or as too large when it outgrew the cap.
TEST(BoundedRead, FileThatGrewOrShrankSinceFstat) {
  TempDir dir;
  const fs::path path = dir / "live";
  const std::string content(200000, 'g');
  write_file(path, content);
  platform::ScopedFileSyscalls sys;
  off_t reported = 0;
  sys->fstat = [&, real = sys->fstat](int fd, struct stat* st) {
    const int rc = real(fd, st);
    st->st_size = reported;
    return rc;
  };
  std::string text;
  for (const off_t size : {off_t{0}, off_t{10}, off_t{199999}}) {
    SCOPED_TRACE(size);
    reported = size;
    EXPECT_EQ(read(path, 0, &text).status, BoundedReadStatus::ok);
    EXPECT_EQ(text, content);
  }
  reported = 10;
  const BoundedReadResult r = read(path, 100000, &text);
  EXPECT_EQ(r.status, BoundedReadStatus::too_large);
  EXPECT_EQ(r.message, "File exceeds size cap (> 100000 bytes): " + path.string());
  reported = 10;
  EXPECT_EQ(read(path, 200000, &text).status, BoundedReadStatus::ok);

  reported = 300000;
  EXPECT_EQ(read(path, 0, &text).status, BoundedReadStatus::ok);
  EXPECT_EQ(text, content);

  reported = -1;
  const BoundedReadResult negative = read(path, 0, &text);
  EXPECT_EQ(negative.status, BoundedReadStatus::failed);
  EXPECT_EQ(negative.message, "Opened file has an invalid size: " + path.string());
}

TEST(BoundedRead, ExceptionsBecomeFailures) {
  TempDir dir;
  write_file(dir / "file", "x");
  LogCapture log;
  platform::ScopedFileSyscalls sys;
  sys->fstat = [](int, struct stat*) -> int { throw std::runtime_error("injected"); };
  BoundedReadResult r = read(dir / "file", 0);
  EXPECT_EQ(r.status, BoundedReadStatus::failed);
  EXPECT_EQ(r.message, "injected");
  sys->fstat = [](int, struct stat*) -> int { throw 7; };
  r = read(dir / "file", 0);
  EXPECT_EQ(r.message, "Unknown bounded file read error.");
  EXPECT_TRUE(log.has("[WARN ] [diagnostics] JsonFileIo bounded file read failed: std::exception"));
  EXPECT_TRUE(log.has("JsonFileIo bounded file read failed: non-standard exception"));
}

}  // namespace
}  // namespace dtf
