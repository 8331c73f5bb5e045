// Inter-process printer locks: the owner's lock file and permits, the
// permit side, the model flag, serial numbers that must not become paths or
// lock names, and waits that end.

#include <semaphore.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/media_service/printer_lock.h"
#include "sdk/media_service/settings.h"
#include "sdk/media_service/tests/msc_test_support.h"

namespace {

using namespace msc;

class MscPrinterLock : public ::testing::Test {
 protected:
  void TearDown() override {
    // Nothing of a test may outlive it in the system-wide namespace.
    ::sem_unlink(("/" + PrinterSemaphoreName(key)).c_str());
  }
  std::string fresh_key() { return "LK" + std::to_string(::getpid()) + "n" + std::to_string(++m_count); }

  sdk_test::TempDir dir;
  sdk_test::ScopedEnv env{"ZUVRA_MSC_LOCK_FOLDER", (dir / "locks").c_str()};
  std::string key = fresh_key();
  int m_count = 0;
};

// Runs the body in a child process (record locks exclude other processes
// only) and returns its exit code.
int in_child(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST_F(MscPrinterLock, GrantCreatesTheLockFileAndFourPermits) {
  PrinterLock lock(key);
  ASSERT_EQ(lock.Status(), 0);
  const auto path = dir / "locks" / ("DeckAPILockFile_" + key);
  EXPECT_EQ(sdk_test::read_text(path), path.generic_string());
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::none);
  lock.AllowPrinterCommunication();
  EXPECT_EQ(lock.Status(), -9);  // already held by this object
  // Other processes: the owner is known, four permits and no fifth.
  EXPECT_EQ(in_child([&] {
              std::vector<std::unique_ptr<PrinterLockChecker>> checkers;
              for (int i = 0; i < 4; ++i) {
                checkers.push_back(std::make_unique<PrinterLockChecker>(key));
                if (!checkers.back()->IsMonitoringOK()) return 1;
              }
              PrinterLockChecker fifth(key);
              if (fifth.IsMonitoringOK() || !fifth.IsAllowedMonitoring()) return 2;
              if (fifth.GetSemaphore() != 153) return 3;
              PrinterLock rival(key);
              return rival.Status() == -9 ? 0 : 4;
            }),
            0);
  lock.ForbidPrinterCommunication();
  EXPECT_EQ(lock.Status(), 0);
  // The file stays; a new grant reuses it unchanged.
  PrinterLock again(key);
  EXPECT_EQ(again.Status(), 0);
  EXPECT_EQ(sdk_test::read_text(path), path.generic_string());
}

TEST_F(MscPrinterLock, WithoutAnOwnerCheckersGetNoPermit) {
  EXPECT_EQ(in_child([&] {
              PrinterLockChecker checker(key);
              if (checker.IsMonitoringOK() || checker.IsAllowedMonitoring()) return 1;
              return checker.GetSemaphore() == 153 ? 0 : 2;
            }),
            0);
  PrinterLock lock(key);
  lock.ForbidPrinterCommunication();
  ASSERT_EQ(lock.Status(), 0);
  lock.ForbidPrinterCommunication();
  EXPECT_EQ(lock.Status(), -5);
  lock.WaitPrinterCommunication();
  EXPECT_EQ(lock.Status(), -5);
}

// A permit that never comes back (its holder hangs or died) ends the
// withdrawal with a code after the limit instead of blocking for good.
TEST_F(MscPrinterLock, WithdrawalWithAStuckPermitEndsAtTheLimit) {
  struct Limit {
    Limit() { CurrentLimits().permit_wait_ms = 200; }
    ~Limit() { CurrentLimits().permit_wait_ms = 30000; }
  } limit;
  PrinterLock lock(key);
  ASSERT_EQ(lock.Status(), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    PrinterLockChecker checker(key);
    const char ok = checker.IsMonitoringOK() ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    // Dies holding the permit: the semaphore keeps it taken.
    ::_exit(0);
  }
  char got = 0;
  ASSERT_EQ(::read(ready[0], &got, 1), 1);
  ASSERT_EQ(got, '1');
  ::waitpid(holder, nullptr, 0);
  const auto start = std::chrono::steady_clock::now();
  lock.ForbidPrinterCommunication();
  EXPECT_EQ(lock.Status(), -9999);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(MscPrinterLock, SerialsThatAreNoSafeNameBuildNothing) {
  const std::filesystem::path outside = dir / "outside";
  for (const std::string& bad : {std::string("../outside/x"), std::string("a/b"), std::string(".."),
                                std::string("x\ny"), std::string(""), std::string("..\\x")}) {
    EXPECT_EQ(PrinterSemaphoreName(bad), "") << bad;
    EXPECT_EQ(PrinterLockFilePath(bad), "") << bad;
    PrinterLock lock(bad);
    EXPECT_EQ(lock.Status(), -5) << bad;
    PrinterLockChecker checker(bad);
    EXPECT_EQ(checker.GetSemaphore(), 35) << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_FALSE(std::filesystem::exists(dir / "locks"));
}

TEST_F(MscPrinterLock, TheLockFileIsNeverFollowedThroughALink) {
  std::filesystem::create_directories(dir / "locks");
  sdk_test::write_text(dir / "target", "precious");
  std::filesystem::create_symlink(dir / "target", dir / "locks" / ("DeckAPILockFile_" + key));
  PrinterLock lock(key);
  EXPECT_NE(lock.Status(), 0);
  EXPECT_EQ(sdk_test::read_text(dir / "target"), "precious");
}

TEST(MscModelLock, FlagUpAndDownAcrossObjects) {
  const std::string model = "Model" + std::to_string(::getpid());
  PrinterModelLock flag(model);
  EXPECT_FALSE(PrinterModelLockChecker(model).IsAllowedMonitoring());
  EXPECT_EQ(flag.AllowCommunication(), 0);
  EXPECT_EQ(flag.AllowCommunication(), -9);
  EXPECT_TRUE(PrinterModelLockChecker(model).IsAllowedMonitoring());
  // Another object lowers it, whoever raised it.
  PrinterModelLock other(model);
  EXPECT_EQ(other.ForbidCommunication(), 0);
  EXPECT_FALSE(PrinterModelLockChecker(model).IsAllowedMonitoring());
  // Moving transfers the flag object.
  PrinterModelLock moved(std::move(flag));
  EXPECT_EQ(flag.AllowCommunication(), -5);
  EXPECT_EQ(moved.ForbidCommunication(), 0);
}

TEST(MscModelLock, LongNamesAreCutAlikeOnBothSides) {
  const std::string model = "M" + std::to_string(::getpid()) + "-a-very-long-model-name-indeed";
  EXPECT_EQ(ModelSemaphoreName(model), "_DeckAPI_" + model.substr(0, 20));
  PrinterModelLock flag(model);
  ASSERT_EQ(flag.AllowCommunication(), 0);
  EXPECT_TRUE(PrinterModelLockChecker(model.substr(0, 20) + "-different-tail").IsAllowedMonitoring());
  EXPECT_EQ(flag.ForbidCommunication(), 0);
  EXPECT_EQ(ModelSemaphoreName("a/b"), "");
  EXPECT_FALSE(PrinterModelLockChecker("a/b").IsAllowedMonitoring());
  EXPECT_EQ(PrinterModelLock("a/b").AllowCommunication(), -5);
}

}  // namespace
