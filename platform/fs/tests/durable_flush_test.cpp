#include "platform/fs/durable_flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fs/file_syscalls_testing.h"
#include "testing/support/file_ops_test_support.h"
#include "testing/support/test_support.h"

namespace dtf::platform {
namespace {

using testing::fail_with;
using testing::TempDir;
using testing::write_file;

TEST(DurableFlush, RepeatsAnInterruptedFsyncAndReportsARealFailure) {
  TempDir dir;
  write_file(dir / "f", "x");
  const int fd = ::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ScopedFileSyscalls sys;
  std::vector<int> answers = {EINTR, EINTR, 0};
  std::size_t calls = 0;
  sys->fsync = [&](int) {
    const int answer = answers[calls++];
    return answer == 0 ? 0 : fail_with(answer);
  };
  EXPECT_EQ(fsync_descriptor(fd), 0);
  EXPECT_EQ(calls, 3u);

  answers = {EINTR, EIO};
  calls = 0;
  EXPECT_EQ(full_device_flush(fd), EIO);
  EXPECT_EQ(calls, 2u);
  ::close(fd);
}

// The folder that holds a path is opened as a folder and flushed; a path
// without a folder part means the current folder.
TEST(DurableFlush, ParentFolderOfAPath) {
  TempDir dir;
  ScopedFileSyscalls sys;
  std::vector<std::string> opened;
  sys->open = [&, real = sys->open](const char* path, int flags, mode_t mode) {
    EXPECT_TRUE(flags & O_DIRECTORY) << path;
    opened.emplace_back(path);
    return real(path, flags, mode);
  };
  EXPECT_EQ(fsync_parent_folder((dir / "entry").string()), 0);
  EXPECT_EQ(fsync_parent_folder("entry"), 0);
  EXPECT_EQ(fsync_parent_folder((dir / "missing" / "entry").string()), ENOENT);
  EXPECT_EQ(opened, (std::vector<std::string>{dir.path().string(), ".", (dir / "missing").string()}));
}

}  // namespace
}  // namespace dtf::platform
