#include "platform/files/source_file_version.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/foundation/sha256.h"
#include "platform/fs/file_syscalls_testing.h"
#include "testing/support/file_ops_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

using dtf::testing::TempDir;
using dtf::testing::write_file;
namespace fs = std::filesystem;

TEST(SourceFileVersion, TokenNamesIdentityTimesAndContent) {
  TempDir dir;
  write_file(dir / "a", "hello");
  SourceFileVersion version;
  std::string error;
  ASSERT_TRUE(capture_source_file_version((dir / "a").string(), version, &error)) << error;
  struct stat st {};
  ASSERT_EQ(::stat((dir / "a").c_str(), &st), 0);
  char identity[256];
  std::snprintf(identity, sizeof identity,
                "posix-v1:%x:%llx:5:%llx:%llx:%llx:%llx:sha256:", static_cast<unsigned>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino), static_cast<unsigned long long>(st.st_mtim.tv_sec),
                static_cast<unsigned long long>(st.st_mtim.tv_nsec), static_cast<unsigned long long>(st.st_ctim.tv_sec),
                static_cast<unsigned long long>(st.st_ctim.tv_nsec));
  EXPECT_EQ(version.token, identity + sha256_hex("hello"));
  EXPECT_EQ(version.size_bytes, 5u);
  EXPECT_EQ(version.last_write_unix_seconds, st.st_mtim.tv_sec);

  // Same bytes, new modification time: another version.
  const timespec times[2] = {{0, UTIME_OMIT}, {12345, 6}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a").c_str(), times, 0), 0);
  SourceFileVersion touched;
  ASSERT_TRUE(capture_source_file_version((dir / "a").string(), touched, &error));
  EXPECT_NE(touched.token, version.token);
}

TEST(SourceFileVersion, CaptureRefusals) {
  TempDir dir;
  SourceFileVersion version;
  std::string error;
  EXPECT_FALSE(capture_source_file_version("", version, &error));
  EXPECT_EQ(error, "Source path is empty.");
  write_file(dir / "a", "x");
  fs::create_symlink(dir / "a", dir / "link");
  EXPECT_FALSE(capture_source_file_version((dir / "link").string(), version, &error));
  EXPECT_EQ(error.rfind("Cannot capture source ownership: ", 0), 0u) << error;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(capture_source_file_version((dir / "fifo").string(), version, &error));
  EXPECT_EQ(error, "Source is not the captured regular file; it was retained.");
}

// "doc" holding `content` in a fresh folder, its version captured.
struct CapturedDoc {
  explicit CapturedDoc(const std::string& content) : file(dir / "doc") {
    write_file(file, content);
    EXPECT_TRUE(capture_source_file_version(file.string(), version, &reason)) << reason;
  }

  TempDir dir;
  const fs::path file;
  SourceFileVersion version;
  std::string reason;
};

TEST(SourceFileVersion, RemovalOnlyOfTheCapturedVersion) {
  CapturedDoc doc("v1");
  auto& [dir, file, version, reason] = doc;

  write_file(file, "v2");  // same inode, new bytes and times
  EXPECT_FALSE(remove_source_file_version(file.string(), version.token, &reason, {}, {}, nullptr));
  EXPECT_EQ(reason,
            "Source changed since import. The current file was retained; this job cannot delete another version.");
  EXPECT_TRUE(fs::exists(file));

  ASSERT_TRUE(capture_source_file_version(file.string(), version, &reason));
  // Swapped while claimed: verified in the claim folder and put back.
  bool swapped = false;
  const auto swap_content = [&] {
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().filename().string().rfind(".zuvra-source-finalize-", 0) == 0) {
        write_file(entry.path() / "source", "xx");
        swapped = true;
      }
    }
  };
  EXPECT_FALSE(remove_source_file_version(file.string(), version.token, &reason, {}, swap_content, nullptr));
  EXPECT_TRUE(swapped);
  EXPECT_EQ(reason.rfind("Source ", 0), 0u);
  EXPECT_NE(reason.find("The current file was restored without overwriting another file."), std::string::npos)
      << reason;
  EXPECT_EQ(dtf::testing::read_file(file), "xx");

  ASSERT_TRUE(capture_source_file_version(file.string(), version, &reason));
  EXPECT_TRUE(remove_source_file_version(file.string(), version.token, &reason, {}, {}, nullptr)) << reason;
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(fs::is_empty(dir.path())) << "the claim folder is gone too";
  EXPECT_TRUE(remove_source_file_version(file.string(), version.token, &reason, {}, {}, nullptr))
      << "nothing left to remove";
}

// Where the filesystem cannot rename exclusively, a file that changed while
// it was claimed still goes back under its name (as the same file, through a
// hard link), never over another file.
TEST(SourceFileVersion, RestoreWhereTheFilesystemCannotRenameExclusively) {
  for (const int unsupported : {EINVAL, ENOSYS, EOPNOTSUPP}) {
    SCOPED_TRACE(strerrorname_np(unsupported));
    CapturedDoc doc("v1");
    auto& [dir, file, version, reason] = doc;
    platform::ScopedFileSyscalls sys;
    sys->rename_noreplace = [unsupported](int, const char*, int, const char*) {
      return testing::fail_with(unsupported);
    };
    const auto grow = [&] {
      for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.is_directory()) write_file(entry.path() / "source", "v1 and more");
      }
    };
    EXPECT_FALSE(remove_source_file_version(file.string(), version.token, &reason, {}, grow, nullptr));
    EXPECT_NE(reason.find("The current file was restored without overwriting another file."), std::string::npos)
        << reason;
    EXPECT_EQ(dtf::testing::read_file(file), "v1 and more");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"doc"}) << "the claim folder is gone";
  }
}

// The folder identity of a path as the token spells it.
std::string folder_identity(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  char text[160];
  std::snprintf(text, sizeof text, "posix-dir-v1:%x:%llx:%llx:%llx", static_cast<unsigned>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino), static_cast<unsigned long long>(st.st_mtim.tv_sec),
                static_cast<unsigned long long>(st.st_mtim.tv_nsec));
  return text;
}

std::string length_prefixed(const std::string& item) {
  std::string out;
  for (int i = 0; i < 8; ++i) out += static_cast<char>(static_cast<std::uint64_t>(item.size()) >> (8 * i));
  return out + item;
}

SourceFileVersion folder_version(const fs::path& path) {
  SourceFileVersion version;
  std::string error;
  EXPECT_TRUE(capture_source_directory_version(path.string(), version, &error)) << error;
  return version;
}

TEST(SourceDirectoryVersion, EmptyFolderHashesItsIdentityAlone) {
  TempDir dir;
  fs::create_directories(dir / "job");
  const std::string identity = folder_identity(dir / "job");
  const SourceFileVersion version = folder_version(dir / "job");
  EXPECT_EQ(version.token, "directory-v1:" + identity + ":tree-sha256:" +
                               sha256_hex(length_prefixed("zuvra-directory-source-v1") + length_prefixed(identity)));
  EXPECT_EQ(version.size_bytes, 0u);
}

TEST(SourceDirectoryVersion, TreeDigestCoversEveryEntryAndFileVersion) {
  TempDir dir;
  const fs::path job = dir / "job";
  fs::create_directories(job / "sub");
  write_file(job / "b.png", "12345");
  write_file(job / "sub" / "a.png", "abc");
  const SourceFileVersion first = folder_version(job);
  EXPECT_EQ(first.token.rfind("directory-v1:posix-dir-v1:", 0), 0u);
  EXPECT_EQ(first.size_bytes, 8u);
  EXPECT_EQ(folder_version(job).token, first.token);  // unchanged: equal

  // Recompute the digest independently from the entries' own versions.
  std::string fed = length_prefixed("zuvra-directory-source-v1") + length_prefixed(folder_identity(job));
  for (const char* relative : {"b.png", "sub", "sub/a.png"}) {
    const fs::path entry = job / relative;
    std::string token;
    if (fs::is_directory(entry)) {
      token = folder_identity(entry);
    } else {
      SourceFileVersion file;
      ASSERT_TRUE(capture_source_file_version(entry.string(), file, nullptr));
      token = file.token;
    }
    fed += length_prefixed(relative) + length_prefixed(fs::is_directory(entry) ? "directory" : "file") +
           length_prefixed(token);
  }
  EXPECT_EQ(first.token.substr(first.token.rfind(':') + 1), sha256_hex(fed));

  const timespec times[2] = {{0, UTIME_OMIT}, {12345, 6}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (job / "sub" / "a.png").c_str(), times, 0), 0);
  const SourceFileVersion touched = folder_version(job);
  EXPECT_NE(touched.token, first.token);

  fs::rename(job / "b.png", job / "c.png");  // no byte changed
  EXPECT_NE(folder_version(job).token, touched.token);
}

TEST(SourceDirectoryVersion, LinksSpecialEntriesAndCancellationAreRefused) {
  TempDir dir;
  const fs::path job = dir / "job";
  fs::create_directories(job / "sub");
  write_file(job / "a.png", std::string(300000, 'x'));
  SourceFileVersion version;
  std::string error;

  std::atomic<bool> cancel{true};
  EXPECT_FALSE(capture_source_directory_version(job.string(), version, &error, &cancel));
  EXPECT_EQ(error, "Source directory ownership capture cancelled; directory retained.");
  EXPECT_FALSE(capture_source_directory_version("", version, &error));
  EXPECT_EQ(error, "Source directory path is empty.");

  fs::create_symlink(job / "a.png", job / "sub" / "link.png");
  EXPECT_FALSE(capture_source_directory_version(job.string(), version, &error));
  EXPECT_EQ(error, "Directory source contains a link; it was retained: " + (job / "sub" / "link.png").string());
  fs::remove(job / "sub" / "link.png");

  ASSERT_EQ(::mkfifo((job / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(capture_source_directory_version(job.string(), version, &error));
  EXPECT_EQ(error, "Directory source contains an unsupported special entry; it was retained: " + (job / "pipe").string());
  fs::remove(job / "pipe");

  EXPECT_FALSE(capture_source_directory_version((job / "a.png").string(), version, &error));
  EXPECT_EQ(error.rfind("Cannot inspect directory source ownership: ", 0), 0u) << error;
  EXPECT_TRUE(version.token.empty());
}

TEST(SourceFileVersion, CancelStopsTheContentHash) {
  TempDir dir;
  write_file(dir / "big", std::string(1 << 20, 'x'));
  std::atomic<bool> cancel{true};
  SourceFileVersion version;
  std::string error;
  EXPECT_FALSE(capture_source_file_version((dir / "big").string(), version, &error, &cancel));
  EXPECT_EQ(error, "Source deletion cancelled; file retained.");
}

}  // namespace
}  // namespace dtf

namespace dtf {
namespace {

namespace fs = std::filesystem;
using dtf::testing::TempDir;
using dtf::testing::write_file;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(SourceDirectoryRemoval, DeletesOnlyTheCapturedVersion) {
  TempDir dir;
  const fs::path folder = dir.path() / "job";
  fs::create_directories(folder / "sub");
  write_file(folder / "sub" / "a.png", "aaa");
  const std::string token = folder_version(folder).token;
  std::string reason;

  EXPECT_FALSE(remove_source_directory_version(folder.string(), "", &reason, {}, {}, nullptr));
  EXPECT_EQ(reason.rfind("This saved job has no native directory ownership record.", 0), 0u);
  write_file(folder / "sub" / "b.png", "new");
  EXPECT_FALSE(remove_source_directory_version(folder.string(), token, &reason, {}, {}, nullptr));
  EXPECT_EQ(reason, "Source directory changed since import. The current directory was retained; this job cannot "
                    "delete another version.");
  fs::remove(folder / "sub" / "b.png");
  const std::string again = folder_version(folder).token;

  // Changed between the claim and the check: moved back, nothing deleted.
  const auto add_file = [&] {
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().filename().string().rfind(".zuvra-source-finalize-dir-", 0) == 0) {
        EXPECT_EQ(entry.status().permissions() & fs::perms::all, fs::perms::owner_all);
        write_file(entry.path() / "source" / "sub" / "late.png", "late");
      }
    }
  };
  EXPECT_FALSE(remove_source_directory_version(folder.string(), again, &reason, {}, add_file, nullptr));
  EXPECT_EQ(reason.rfind("Source directory changed or could not be verified during finalization.", 0), 0u);
  EXPECT_NE(reason.find(" The current directory was restored without overwriting another source."), std::string::npos);
  EXPECT_TRUE(fs::exists(folder / "sub" / "late.png"));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"job"});

  fs::remove(folder / "sub" / "late.png");
  const std::string final_token = folder_version(folder).token;
  EXPECT_TRUE(remove_source_directory_version(folder.string(), final_token, &reason, {}, {}, nullptr)) << reason;
  EXPECT_TRUE(names_in(dir.path()).empty());
  EXPECT_TRUE(remove_source_directory_version(folder.string(), final_token, &reason, {}, {}, nullptr));
  EXPECT_TRUE(remove_source_directory_version((dir.path() / "gone" / "x").string(), final_token, &reason, {}, {},
                                              nullptr));
}

TEST(SourceDirectoryRemoval, UnsafeTargetsLinksAndSwappedParents) {
  TempDir dir;
  std::string reason;
  EXPECT_FALSE(remove_source_directory_version("/", "directory-v1:x", &reason, {}, {}, nullptr));
  EXPECT_EQ(reason, "Unsafe source directory target was rejected; no directory was deleted.");
  EXPECT_FALSE(remove_source_directory_version((dir.path() / "job/").string(), "directory-v1:x", &reason, {}, {},
                                               nullptr));
  EXPECT_EQ(reason, "Unsafe source directory target was rejected; no directory was deleted.");

  const fs::path outside = dir.path() / "outside";
  fs::create_directories(outside);
  write_file(outside / "keep.png", "keep");
  const std::string outside_token = folder_version(outside).token;
  fs::create_directory_symlink(outside, dir.path() / "link");
  EXPECT_FALSE(remove_source_directory_version((dir.path() / "link").string(), outside_token, &reason, {}, {}, nullptr));
  EXPECT_TRUE(fs::exists(outside / "keep.png"));

  // The parent path is swapped for a link after the claim: the removal
  // still acts on the claimed folder through its descriptor, never on the
  // folder the swapped path now leads to.
  const fs::path hot = dir.path() / "hot";
  fs::create_directories(hot / "job");
  write_file(hot / "job" / "a.png", "a");
  const std::string token = folder_version(hot / "job").token;
  const auto swap_parent = [&] {
    fs::rename(hot, dir.path() / "hot-moved");
    fs::create_directory_symlink(dir.path() / "decoy", hot);
  };
  fs::create_directories(dir.path() / "decoy" / "job");
  write_file(dir.path() / "decoy" / "job" / "a.png", "a");
  EXPECT_TRUE(remove_source_directory_version((hot / "job").string(), token, &reason, swap_parent, {}, nullptr))
      << reason;
  EXPECT_TRUE(fs::exists(dir.path() / "decoy" / "job" / "a.png"));
  EXPECT_FALSE(fs::exists(dir.path() / "hot-moved" / "job"));
}

}  // namespace
}  // namespace dtf
