#include "platform/fs/exclusive_rename.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/fs/file_syscalls_testing.h"
#include "testing/support/file_ops_test_support.h"
#include "testing/support/test_support.h"

namespace dtf::platform {
namespace {

namespace fs = std::filesystem;
using testing::fail_with;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

ino_t inode_of(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_ino;
}

// One way around a filesystem that cannot rename exclusively.
enum class Fallback { hard_link, copy, folder };

struct UnsupportedCase {
  int error;
  Fallback fallback;
};

std::string case_name(const ::testing::TestParamInfo<UnsupportedCase>& info) {
  const char* names[] = {"HardLink", "Copy", "Folder"};
  return std::string(strerrorname_np(info.param.error)) + names[static_cast<int>(info.param.fallback)];
}

class MoveWithoutExclusiveRename : public ::testing::TestWithParam<UnsupportedCase> {};

// Each answer Linux gives for a filesystem without RENAME_NOREPLACE leads
// into the fallback; the fallback moves the entry whole and, like the
// rename, refuses a taken name without touching either side.
TEST_P(MoveWithoutExclusiveRename, MovesTheEntryAndRefusesATakenName) {
  const auto [error, fallback] = GetParam();
  TempDir dir;
  const fs::path from = dir / "from";
  const fs::path to = dir / "to";
  const NoReplaceEntry entry = fallback == Fallback::folder ? NoReplaceEntry::folder : NoReplaceEntry::file;
  if (entry == NoReplaceEntry::folder) {
    fs::create_directory(from);
    write_file(from / "inside", "payload");
  } else {
    write_file(from, "payload");
  }
  const ino_t original = inode_of(from);

  ScopedFileSyscalls sys;
  sys->rename_noreplace = [error](int, const char*, int, const char*) { return fail_with(error); };
  if (fallback == Fallback::copy) sys->link = [](int, const char*, int, const char*) { return fail_with(EPERM); };

  const NoReplaceMove moved = move_no_replace(from.c_str(), to.c_str(), entry);
  EXPECT_EQ(moved.error, 0) << std::strerror(moved.error);
  EXPECT_EQ(moved.rename_error, error);
  EXPECT_EQ(moved.leftover_error, 0);
  EXPECT_FALSE(fs::exists(from));
  switch (fallback) {
    case Fallback::hard_link:
      EXPECT_EQ(moved.step, NoReplaceStep::link);
      EXPECT_EQ(inode_of(to), original);
      break;
    case Fallback::copy:
      EXPECT_EQ(moved.step, NoReplaceStep::copy);
      EXPECT_EQ(moved.link_error, EPERM);
      break;
    case Fallback::folder:
      EXPECT_EQ(moved.step, NoReplaceStep::look_then_rename);
      EXPECT_EQ(inode_of(to), original);
      break;
  }
  EXPECT_EQ(read_file(entry == NoReplaceEntry::folder ? to / "inside" : to), "payload");

  // A taken name, even an empty folder that rename(2) would replace.
  if (entry == NoReplaceEntry::folder) {
    fs::create_directory(from);
    fs::remove(to / "inside");
  } else {
    write_file(from, "second");
  }
  const NoReplaceMove refused = move_no_replace(from.c_str(), to.c_str(), entry);
  EXPECT_EQ(refused.error, EEXIST);
  EXPECT_TRUE(fs::exists(from));
  if (entry == NoReplaceEntry::file) {
    EXPECT_EQ(read_file(from), "second");
    EXPECT_EQ(read_file(to), "payload");
  }
}

INSTANTIATE_TEST_SUITE_P(Errno, MoveWithoutExclusiveRename,
                         ::testing::Values(UnsupportedCase{EINVAL, Fallback::hard_link},
                                           UnsupportedCase{ENOSYS, Fallback::hard_link},
                                           UnsupportedCase{EOPNOTSUPP, Fallback::hard_link},
                                           UnsupportedCase{EINVAL, Fallback::copy},
                                           UnsupportedCase{ENOSYS, Fallback::copy},
                                           UnsupportedCase{EOPNOTSUPP, Fallback::copy},
                                           UnsupportedCase{EINVAL, Fallback::folder},
                                           UnsupportedCase{ENOSYS, Fallback::folder},
                                           UnsupportedCase{EOPNOTSUPP, Fallback::folder}),
                         case_name);

TEST(MoveNoReplace, TakenNameAndOtherRenameErrorsNeverFallBack) {
  TempDir dir;
  write_file(dir / "from", "a");
  write_file(dir / "to", "b");
  NoReplaceMove moved = move_no_replace((dir / "from").c_str(), (dir / "to").c_str(), NoReplaceEntry::file);
  EXPECT_EQ(moved.error, EEXIST);
  EXPECT_EQ(moved.step, NoReplaceStep::rename);
  EXPECT_EQ(read_file(dir / "to"), "b");

  ScopedFileSyscalls sys;
  int links = 0;
  sys->rename_noreplace = [](int, const char*, int, const char*) { return fail_with(EXDEV); };
  sys->link = [&](int, const char*, int, const char*) {
    ++links;
    return fail_with(EPERM);
  };
  moved = move_no_replace((dir / "from").c_str(), (dir / "other").c_str(), NoReplaceEntry::file);
  EXPECT_EQ(moved.error, EXDEV);
  EXPECT_EQ(moved.step, NoReplaceStep::rename);
  EXPECT_EQ(moved.rename_error, 0);
  EXPECT_EQ(links, 0);
  EXPECT_TRUE(fs::exists(dir / "from"));
}

// Names relative to open folders stay relative to them in every fallback.
TEST(MoveNoReplace, NamesRelativeToOpenFolders) {
  TempDir dir;
  fs::create_directory(dir / "a");
  fs::create_directory(dir / "b");
  write_file(dir / "a" / "file", "payload");
  const int a = ::open((dir / "a").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int b = ::open((dir / "b").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ScopedFileSyscalls sys;
  sys->rename_noreplace = [](int, const char*, int, const char*) { return fail_with(EINVAL); };
  sys->link = [](int, const char*, int, const char*) { return fail_with(EPERM); };
  const NoReplaceMove moved = move_no_replace_at(a, "file", b, "moved", NoReplaceEntry::file);
  ::close(a);
  ::close(b);
  EXPECT_EQ(moved.error, 0);
  EXPECT_EQ(moved.step, NoReplaceStep::copy);
  EXPECT_EQ(read_file(dir / "b" / "moved"), "payload");
  EXPECT_FALSE(fs::exists(dir / "a" / "file"));
}

// The copy's failures leave the source under its name and no partial copy
// under the new one.
TEST(MoveNoReplace, FailedCopyKeepsTheSource) {
  struct Case {
    const char* name;
    NoReplaceStep step;
    int error;
    bool copy_stays;  // a complete copy that could not be flushed stays for the caller to judge
    void (*inject)(FileSyscalls&);
  };
  const Case cases[] = {
      {"source grew after it was examined", NoReplaceStep::verify, EIO, false,
       [](FileSyscalls& t) {
         t.fstatat = [real = t.fstatat](int dir, const char* path, struct stat* st, int flags) {
           const int rc = real(dir, path, st, flags);
           if (rc == 0 && std::string(path).ends_with("from")) st->st_size += 1;
           return rc;
         };
       }},
      {"disk full", NoReplaceStep::copy, ENOSPC, false,
       [](FileSyscalls& t) {
         t.write = [](int, const void*, std::size_t) -> ssize_t { return fail_with(ENOSPC); };
       }},
      {"flush fails", NoReplaceStep::flush_copy, EIO, true,
       [](FileSyscalls& t) { t.fsync = [](int) { return fail_with(EIO); }; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "from", "payload");
    ScopedFileSyscalls sys;
    sys->rename_noreplace = [](int, const char*, int, const char*) { return fail_with(ENOSYS); };
    sys->link = [](int, const char*, int, const char*) { return fail_with(EXDEV); };
    c.inject(sys.table());
    const NoReplaceMove moved = move_no_replace((dir / "from").c_str(), (dir / "to").c_str(), NoReplaceEntry::file);
    EXPECT_EQ(moved.step, c.step);
    EXPECT_EQ(moved.error, c.error);
    EXPECT_EQ(read_file(dir / "from"), "payload");
    EXPECT_EQ(fs::exists(dir / "to"), c.copy_stays);
  }
}

TEST(MoveNoReplace, OldNameThatStaysIsOnlyReported) {
  TempDir dir;
  write_file(dir / "from", "payload");
  ScopedFileSyscalls sys;
  sys->rename_noreplace = [](int, const char*, int, const char*) { return fail_with(EINVAL); };
  sys->unlinkat = [](int, const char*, int) { return fail_with(EACCES); };
  const NoReplaceMove moved = move_no_replace((dir / "from").c_str(), (dir / "to").c_str(), NoReplaceEntry::file);
  EXPECT_EQ(moved.error, 0);
  EXPECT_EQ(moved.step, NoReplaceStep::link);
  EXPECT_EQ(moved.leftover_error, EACCES);
  EXPECT_EQ(read_file(dir / "to"), "payload");
}

}  // namespace
}  // namespace dtf::platform
