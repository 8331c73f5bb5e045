#include "settings/pair/process_lock.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "testing/support/test_support.h"

namespace dtf::nesting_storage {
namespace {

using dtf::testing::ScopedEnv;
using dtf::testing::TempDir;
using dtf::testing::thrown_message;

constexpr const char* kHeldElsewhere =
    "Settings are being saved by another process or their synchronization is unavailable. "
    "Retry after that operation finishes.";

// Each test gets its own per-user temporary folder for the lock folder.
class ProcessLockTest : public ::testing::Test {
 protected:
  std::filesystem::path lock_folder() const {
    return runtime_.path() / ("zuvra-nesting-locks-" + std::to_string(::geteuid()));
  }

  TempDir runtime_;  // mkdtemp: owned by us, mode 0700
  ScopedEnv env_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
  TempDir settings_;
};

TEST_F(ProcessLockTest, AnotherProcessHoldingTheLockIsRefusedAtOnce) {
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int status = 1;
    try {
      ProcessLock lock(settings_.path());
      char byte = 'r';
      if (::write(ready[1], &byte, 1) == 1 && ::read(release[0], &byte, 1) == 1) status = 0;
    } catch (...) {
    }
    ::_exit(status);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_EQ(thrown_message([&] { ProcessLock lock(settings_.path()); }), kHeldElsewhere);
  // Another spelling of the same folder shares the lock.
  EXPECT_EQ(thrown_message([&] { ProcessLock lock(settings_.path() / "."); }), kHeldElsewhere);
  ASSERT_EQ(::write(release[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(thrown_message([&] { ProcessLock lock(settings_.path()); }), "");
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST_F(ProcessLockTest, SecondLockOnAnotherThreadFailsWhileTheFirstLives) {
  std::string message;
  {
    ProcessLock first(settings_.path());
    std::thread([&] { message = thrown_message([&] { ProcessLock second(settings_.path()); }); }).join();
  }
  EXPECT_EQ(message, kHeldElsewhere);
  EXPECT_EQ(thrown_message([&] { ProcessLock again(settings_.path()); }), "") << "released with its object";
}

TEST_F(ProcessLockTest, LockFolderOpenToOthersIsRefusedAndNotRepaired) {
  ASSERT_EQ(::mkdir(lock_folder().c_str(), 0700), 0);
  ASSERT_EQ(::chmod(lock_folder().c_str(), 0750), 0);
  EXPECT_EQ(thrown_message([&] { ProcessLock lock(settings_.path()); }),
            "Settings synchronization directory is not private to this user.");
  struct stat st {};
  ASSERT_EQ(::stat(lock_folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
}

TEST_F(ProcessLockTest, LockFolderOwnedByAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  ASSERT_EQ(::mkdir(lock_folder().c_str(), 0700), 0);
  ASSERT_EQ(::chown(lock_folder().c_str(), 4242, 4242), 0);
  EXPECT_EQ(thrown_message([&] { ProcessLock lock(settings_.path()); }),
            "Settings synchronization directory is not private to this user.");
}

TEST_F(ProcessLockTest, LinkInPlaceOfTheLockFolderIsRefused) {
  TempDir elsewhere;
  std::filesystem::create_directory_symlink(elsewhere.path(), lock_folder());
  EXPECT_EQ(thrown_message([&] { ProcessLock lock(settings_.path()); }),
            "Cannot open private settings synchronization directory.");
}

TEST_F(ProcessLockTest, MissingOrNonFolderTargetCannotBeIdentified) {
  EXPECT_EQ(thrown_message([&] { ProcessLock lock(settings_.path() / "missing"); }),
            "Cannot identify settings directory for synchronization.");
  dtf::testing::write_file(settings_.path() / "file", "x");
  EXPECT_EQ(thrown_message([&] { ProcessLock lock(settings_.path() / "file"); }),
            "Cannot identify settings directory for synchronization.");
}

}  // namespace
}  // namespace dtf::nesting_storage
