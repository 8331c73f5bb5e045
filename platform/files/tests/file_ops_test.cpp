#include "platform/files/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "platform/files/file_ops_internal.h"
#include "platform/fs/file_syscalls_testing.h"
#include "testing/support/file_ops_test_support.h"
#include "testing/support/test_support.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;
using dtf::platform::ScopedFileSyscalls;
using namespace dtf::testing;

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(FileOpsResult, CodeTokens) {
  const std::pair<std::uint32_t, const char*> rows[] = {
      {0, "none"},           {1, "invalid_path"}, {2, "parent_create_failed"}, {3, "temp_create_failed"},
      {4, "write_failed"},   {5, "flush_failed"}, {6, "close_failed"},         {7, "replace_failed"},
      {8, "already_exists"}, {9, "permission_denied"}, {10, "disk_full"},      {11, "busy"},
      {12, "exception"},     {13, "unknown"},     {14, "unknown"},             {0xFFFFFFFFu, "unknown"},
  };
  for (const auto& [value, token] : rows) {
    EXPECT_STREQ(file_ops_error_code_to_string(static_cast<FileOpsErrorCode>(value)), token) << value;
  }
}

TEST(FileOpsResult, ClassifiersDifferForLibraryErrors) {
  using fileops_detail::classify_errno_error;
  using fileops_detail::classify_std_error;
  constexpr auto F = FileOpsErrorCode::write_failed;
  const std::tuple<int, FileOpsErrorCode, FileOpsErrorCode> rows[] = {
      {EPERM, FileOpsErrorCode::permission_denied, F},
      {EACCES, FileOpsErrorCode::permission_denied, FileOpsErrorCode::permission_denied},
      {ENOENT, FileOpsErrorCode::invalid_path, F},
      {ENOTDIR, FileOpsErrorCode::invalid_path, F},
      {EBUSY, FileOpsErrorCode::busy, FileOpsErrorCode::busy},
      {ETXTBSY, FileOpsErrorCode::busy, F},
      {ENOSPC, FileOpsErrorCode::disk_full, FileOpsErrorCode::disk_full},
      {EIO, F, F},
      {0, F, FileOpsErrorCode::none},
  };
  for (const auto& [error, from_errno, from_library] : rows) {
    EXPECT_EQ(classify_errno_error(error, F), from_errno) << error;
    EXPECT_EQ(classify_std_error(std::error_code(error, std::system_category()), F), from_library) << error;
  }
}

TEST(FileOpsResult, SuccessCarriesNoErrorWhateverIsOffered) {
  const FileOpsResult r =
      fileops_detail::make_result(true, FileOpsErrorCode::busy, "ignored", "target", "staging", EBUSY);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.code, FileOpsErrorCode::none);
  EXPECT_EQ(r.native_error, 0);
  EXPECT_TRUE(r.message.empty());
  EXPECT_EQ(r.target_path, "target");
  EXPECT_EQ(r.staging_path, "staging");
}

TEST(FileOpsResult, NativePathIsTheUtf8Bytes) {
  const std::string path = "/tmp/\xD0\xBF\xD0\xB5\xD1\x87\xD0\xB0\xD1\x82\xD1\x8C/a b.json";
  EXPECT_EQ(native_file_api_path_from_utf8(path), path);
  EXPECT_EQ(native_file_api_path(fs::path(path)), path);
}

TEST(AtomicWrite, WritesBytesUnchangedAndReplacesTheTarget) {
  TempDir dir;
  const std::string target = (dir / "doc.json").string();
  const std::string first("line\r\n\0binary\xFF", 15);
  FileOpsResult r = fileops_write_text_file_atomic_utf8(target, first, kCreateAndFlush);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.code, FileOpsErrorCode::none);
  EXPECT_EQ(r.target_path, target);
  EXPECT_TRUE(contains(r.staging_path, target + ".tmp.")) << r.staging_path;
  EXPECT_EQ(read_file(target), first);

  r = fileops_write_text_file_atomic_utf8(target, "second", kCreateAndFlush);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(read_file(target), "second");
  EXPECT_TRUE(staging_leftovers(dir.path()).empty());
}

TEST(AtomicWrite, TempNamesFollowTheSuffixRule) {
  // "<name>.tmp.<pid>.<ticks>.<sequence>.<attempt>", fresh suffix per attempt.
  TempDir dir;
  const std::string target = (dir / "t.txt").string();
  ScopedFileSyscalls sys;
  std::vector<std::string> tried;
  sys->open = [&, real = sys->open](const char* path, int flags, mode_t mode) {
    if (contains(path, ".tmp.")) {
      tried.push_back(path);
      if (tried.size() < 3) return fail_with(EEXIST);
    }
    return real(path, flags, mode);
  };
  ASSERT_TRUE(fileops_write_text_file_atomic_utf8(target, "x", kCreateAndFlush).ok);
  ASSERT_EQ(tried.size(), 3u);
  const std::string pid = std::to_string(::getpid());
  std::uint64_t last_sequence = 0;
  for (std::size_t i = 0; i < tried.size(); ++i) {
    const std::string name = fs::path(tried[i]).filename().string();
    ASSERT_EQ(name.rfind("t.txt.tmp." + pid + ".", 0), 0u) << name;
    std::vector<std::string> parts;
    std::size_t start = std::string("t.txt.tmp.").size();
    for (std::size_t dot; (dot = name.find('.', start)) != std::string::npos; start = dot + 1) {
      parts.push_back(name.substr(start, dot - start));
    }
    parts.push_back(name.substr(start));
    ASSERT_EQ(parts.size(), 4u) << name;
    EXPECT_EQ(parts[3], std::to_string(i));
    const std::uint64_t sequence = std::stoull(parts[2]);
    if (i > 0) {
      EXPECT_GT(sequence, last_sequence);
    }
    last_sequence = sequence;
  }
}

TEST(AtomicWrite, EmptyTextGivesEmptyFileAndIsStillFlushed) {
  TempDir dir;
  const std::string target = (dir / "empty").string();
  write_file(target, "old");
  ScopedFileSyscalls sys;
  int fsyncs = 0;
  sys->fsync = [&, real = sys->fsync](int fd) {
    ++fsyncs;
    return real(fd);
  };
  ASSERT_TRUE(fileops_write_text_file_atomic_utf8(target, "", {false, false, false}).ok);
  EXPECT_EQ(fs::file_size(target), 0u);
  // The temporary file's data and its preserved metadata.
  EXPECT_EQ(fsyncs, 2);
}

TEST(AtomicWrite, CollisionsOnAll128TempNamesGiveTempCreateFailed) {
  TempDir dir;
  const std::string target = (dir / "busy.json").string();
  write_file(target, "old");
  ScopedFileSyscalls sys;
  std::set<std::string> tried;
  sys->open = [&, real = sys->open](const char* path, int flags, mode_t mode) {
    if (contains(path, ".tmp.")) {
      tried.insert(path);
      return fail_with(EEXIST);
    }
    return real(path, flags, mode);
  };
  const FileOpsResult r = fileops_write_text_file_atomic_utf8(target, "new", kCreateAndFlush);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.code, FileOpsErrorCode::temp_create_failed);
  EXPECT_EQ(r.native_error, EEXIST);
  EXPECT_EQ(r.message, "Cannot create unique temp file for atomic write: " + std::system_category().message(EEXIST));
  EXPECT_EQ(r.target_path, target);
  EXPECT_TRUE(r.staging_path.empty());
  EXPECT_EQ(tried.size(), 128u);
  // Attempts 0 to 127, each under a fresh suffix.
  EXPECT_EQ(std::count_if(tried.begin(), tried.end(),
                          [](const std::string& p) { return p.size() > 4 && p.compare(p.size() - 4, 4, ".127") == 0; }),
            1);
  EXPECT_EQ(read_file(target), "old");
}

// Every step of the write can fail; none of them may touch the target or
// leave a temporary file or metadata template behind.
TEST(AtomicWrite, FailedWriteLeavesNoTempFileAndTheTargetUnchanged) {
  struct Case {
    const char* name;
    FileOpsErrorCode code;
    const char* message_start;
    std::int64_t native;
    std::function<void(platform::FileSyscalls&, int* temp_fd)> inject;
  };
  const platform::FileSyscalls& real = platform::real_file_syscalls();
  const Case cases[] = {
      {"disk full while writing", FileOpsErrorCode::disk_full, "Cannot write temp file for atomic write: ", ENOSPC,
       [&](platform::FileSyscalls& t, int*) {
         t.write = [&](int fd, const void* d, std::size_t n) {
           // Half goes through, then the disk is full.
           return n > 2 ? real.write(fd, d, n / 2) : static_cast<ssize_t>(fail_with(ENOSPC));
         };
       }},
      {"no progress", FileOpsErrorCode::write_failed, "Short write to temp file for atomic write.", 0,
       [](platform::FileSyscalls& t, int*) { t.write = [](int, const void*, std::size_t) -> ssize_t { return 0; }; }},
      {"fsync error", FileOpsErrorCode::flush_failed, "Cannot fsync temp file for atomic write: ", EIO,
       [](platform::FileSyscalls& t, int*) { t.fsync = [](int) { return fail_with(EIO); }; }},
      {"close error", FileOpsErrorCode::close_failed, "Cannot close temp file for atomic write: ", EIO,
       [&](platform::FileSyscalls& t, int* temp_fd) {
         t.open = [&, temp_fd](const char* p, int f, mode_t m) {
           const int fd = real.open(p, f, m);
           if (contains(p, ".tmp.")) *temp_fd = fd;
           return fd;
         };
         t.close = [&, temp_fd](int fd) {
           real.close(fd);
           return fd == *temp_fd ? fail_with(EIO) : 0;
         };
       }},
      {"xattr copy refused", FileOpsErrorCode::replace_failed,
       "Cannot preserve ACL/xattr metadata before atomic replace: ", EIO,
       [](platform::FileSyscalls& t, int*) {
         t.fsetxattr = [](int, const char*, const void*, std::size_t, int) { return fail_with(EIO); };
       }},
      {"chmod refused", FileOpsErrorCode::permission_denied, "Cannot preserve permissions before atomic replace: ",
       EPERM, [](platform::FileSyscalls& t, int*) { t.fchmod = [](int, mode_t) { return fail_with(EPERM); }; }},
      {"rename refused", FileOpsErrorCode::permission_denied, "Cannot atomically replace file: ", EACCES,
       [](platform::FileSyscalls& t, int*) { t.rename = [](const char*, const char*) { return fail_with(EACCES); }; }},
      {"rename disk full", FileOpsErrorCode::disk_full, "Cannot atomically replace file: ", ENOSPC,
       [](platform::FileSyscalls& t, int*) { t.rename = [](const char*, const char*) { return fail_with(ENOSPC); }; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = (dir / "settings.json").string();
    write_file(target, "old content");
    ASSERT_EQ(::setxattr(target.c_str(), "user.zuvra", "v", 1, 0), 0);
    int temp_fd = -1;
    FileOpsResult r;
    {
      ScopedFileSyscalls sys;
      c.inject(sys.table(), &temp_fd);
      r = fileops_write_text_file_atomic_utf8(target, "new content that is longer", kAllOptions);
    }
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.native_error, c.native);
    EXPECT_EQ(r.message.rfind(c.message_start, 0), 0u) << r.message;
    EXPECT_EQ(r.target_path, target);
    EXPECT_TRUE(contains(r.staging_path, ".tmp.")) << r.staging_path;
    EXPECT_EQ(read_file(target), "old content");
    EXPECT_EQ(staging_leftovers(dir.path()), std::vector<std::string>{});
  }
}

TEST(AtomicWrite, MissingFoldersAreCreatedOnlyWhenAsked) {
  TempDir dir;
  const std::string deep = (dir / "a" / "b" / "doc.json").string();
  FileOpsResult r = fileops_write_text_file_atomic_utf8(deep, "x", {false, false, false});
  EXPECT_EQ(r.code, FileOpsErrorCode::invalid_path);
  EXPECT_EQ(r.native_error, ENOENT);
  ASSERT_TRUE(fileops_write_text_file_atomic_utf8(deep, "x", kCreateAndFlush).ok);
  EXPECT_EQ(read_file(deep), "x");

  write_file(dir / "plain", "file");
  r = fileops_write_text_file_atomic_utf8((dir / "plain" / "sub" / "doc.json").string(), "x", kCreateAndFlush);
  EXPECT_EQ(r.code, FileOpsErrorCode::parent_create_failed);
  EXPECT_EQ(r.message.rfind("Cannot create parent directory: ", 0), 0u) << r.message;
  EXPECT_NE(r.native_error, 0);
  EXPECT_TRUE(r.staging_path.empty());
}

TEST(AtomicWrite, ParentFolderIsFlushedOnlyWhenAsked) {
  TempDir dir;
  const std::string target = (dir / "f").string();
  ScopedFileSyscalls sys;
  std::vector<std::string> folders_opened;
  sys->open = [&, real = sys->open](const char* path, int flags, mode_t mode) {
    if (flags & O_DIRECTORY) folders_opened.push_back(path);
    return real(path, flags, mode);
  };
  ASSERT_TRUE(fileops_write_text_file_atomic_utf8(target, "x", {true, false, false}).ok);
  EXPECT_TRUE(folders_opened.empty());
  ASSERT_TRUE(fileops_write_text_file_atomic_utf8(target, "y", {true, true, false}).ok);
  EXPECT_EQ(folders_opened, std::vector<std::string>{dir.path().string()});
}

TEST(AtomicWrite, NewFileMetadataFollowsTheOption) {
  TempDir dir;
  ScopedUmask umask(022);
  const std::string plain = (dir / "plain.tif").string();
  ASSERT_TRUE(fileops_write_text_file_atomic_utf8(plain, "x", kCreateAndFlush).ok);
  EXPECT_EQ(mode_bits(plain), 0600u);

  const std::string templated = (dir / "templated.tif").string();
  ASSERT_TRUE(fileops_write_text_file_atomic_utf8(templated, "x", kAllOptions).ok);
  EXPECT_EQ(mode_bits(templated), 0644u);
  EXPECT_TRUE(staging_leftovers(dir.path()).empty());

  // The option only concerns new files: an existing target keeps its own.
  ::chmod(templated.c_str(), 0604);
  ASSERT_TRUE(fileops_write_text_file_atomic_utf8(templated, "y", kAllOptions).ok);
  EXPECT_EQ(mode_bits(templated), 0604u);
}

TEST(AtomicWrite, ExistingTargetKeepsPermissionsAndExtendedAttributes) {
  TempDir dir;
  const std::string target = (dir / "profile.icc").string();
  write_file(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 02751), 0);
  ASSERT_EQ(::setxattr(target.c_str(), "user.zuvra.origin", "import", 6, 0), 0);
  ASSERT_EQ(::setxattr(target.c_str(), "user.empty", "", 0, 0), 0);
  ASSERT_TRUE(fileops_write_text_file_atomic_utf8(target, "new", kCreateAndFlush).ok);
  EXPECT_EQ(read_file(target), "new");
  EXPECT_EQ(mode_bits(target), 02751u);
  EXPECT_EQ(get_xattr(target, "user.zuvra.origin"), "import");
  EXPECT_EQ(get_xattr(target, "user.empty"), "");
}

TEST(AtomicReplace, SymbolicLinkToAFileIsNotReplaced) {
  TempDir dir;
  const fs::path real_file = dir / "real.json";
  const fs::path link = dir / "link.json";
  write_file(real_file, "real");
  fs::create_symlink(real_file.filename(), link);
  const FileOpsResult r = fileops_write_text_file_atomic_utf8(link.string(), "new", kCreateAndFlush);
  EXPECT_EQ(r.code, FileOpsErrorCode::replace_failed);
  EXPECT_EQ(r.native_error, ELOOP);
  EXPECT_EQ(r.message.rfind("Cannot open metadata source before atomic replace: ", 0), 0u) << r.message;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(real_file), "real");
  EXPECT_TRUE(staging_leftovers(dir.path()).empty());
}

TEST(AtomicReplace, DanglingSymbolicLinkCountsAsAbsentAndIsReplaced) {
  TempDir dir;
  const fs::path link = dir / "dangling.json";
  fs::create_symlink("nowhere", link);
  for (const FileOpsOptions& options : {kCreateAndFlush, kAllOptions}) {
    fs::remove(link);
    fs::create_symlink("nowhere", link);
    ASSERT_TRUE(fileops_write_text_file_atomic_utf8(link.string(), "content", options).ok);
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(read_file(link), "content");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
  }
  EXPECT_TRUE(staging_leftovers(dir.path()).empty());
}

TEST(AtomicReplace, FolderIsNeverReplaced) {
  TempDir dir;
  const fs::path folder = dir / "out";
  fs::create_directory(folder);
  write_file(folder / "inside", "kept");
  const FileOpsResult r = fileops_write_text_file_atomic_utf8(folder.string(), "x", kCreateAndFlush);
  EXPECT_EQ(r.code, FileOpsErrorCode::replace_failed);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(read_file(folder / "inside"), "kept");
  EXPECT_TRUE(staging_leftovers(dir.path()).empty());
}

TEST(AtomicReplace, FifoTargetIsRefusedWithoutBlocking) {
  TempDir dir;
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto outcome = run_unless_blocked_on_fifo(
      fifo, [&] { return fileops_write_text_file_atomic_utf8(fifo.string(), "x", kCreateAndFlush); });
  ASSERT_TRUE(outcome.has_value()) << "the write blocked on the FIFO";
  const FileOpsResult& r = *outcome;
  EXPECT_EQ(r.code, FileOpsErrorCode::replace_failed);
  EXPECT_EQ(r.native_error, EINVAL);
  EXPECT_EQ(r.message.rfind("Cannot atomically replace a target that is not a regular file: ", 0), 0u) << r.message;
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(staging_leftovers(dir.path()).empty());
}

TEST(AtomicReplace, FailedReplaceLeavesTheSourceToItsOwner) {
  TempDir dir;
  const fs::path source = dir / "staged";
  write_file(source, "payload");
  fs::create_directory(dir / "target");
  FileOpsResult r = fileops_replace_file_atomic_utf8(source.string(), (dir / "target").string(), kCreateAndFlush);
  EXPECT_EQ(r.code, FileOpsErrorCode::replace_failed);
  EXPECT_EQ(r.staging_path, source.string());
  EXPECT_EQ(read_file(source), "payload");

  r = fileops_replace_file_atomic_utf8(source.string(), (dir / "final").string(), kCreateAndFlush);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.staging_path, source.string());
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(read_file(dir / "final"), "payload");
}

TEST(AtomicReplace, MetadataTemplateCollisionsAndRemoval) {
  TempDir dir;
  const fs::path source = dir / "staged";
  write_file(source, "payload");
  const std::string target = (dir / "new.tif").string();
  ScopedFileSyscalls sys;
  int attempts = 0;
  sys->open = [&, real = sys->open](const char* path, int flags, mode_t mode) {
    if (contains(path, ".metadata.")) {
      ++attempts;
      return fail_with(EEXIST);
    }
    return real(path, flags, mode);
  };
  const FileOpsResult r = fileops_replace_file_atomic_utf8(source.string(), target, kAllOptions);
  EXPECT_EQ(r.code, FileOpsErrorCode::temp_create_failed);
  EXPECT_EQ(r.message.rfind("Cannot create metadata template for atomic publication: ", 0), 0u) << r.message;
  EXPECT_EQ(attempts, 128);
  EXPECT_TRUE(fs::exists(source));
  EXPECT_FALSE(fs::exists(target));
}

TEST(AtomicWrite, ExceptionsBecomeResults) {
  TempDir dir;
  const std::string target = (dir / "x").string();
  LogCapture log;
  {
    ScopedFileSyscalls sys;
    sys->open = [](const char*, int, mode_t) -> int { throw std::runtime_error("injected failure"); };
    const FileOpsResult r = fileops_write_text_file_atomic_utf8(target, "x", kCreateAndFlush);
    EXPECT_EQ(r.code, FileOpsErrorCode::exception);
    EXPECT_EQ(r.message, "injected failure");
    EXPECT_EQ(r.native_error, 0);
    EXPECT_TRUE(r.staging_path.empty());
  }
  EXPECT_TRUE(log.has("[WARN ] [diagnostics] FileOps atomic write failed: std::exception"));
  {
    ScopedFileSyscalls sys;
    sys->rename = [](const char*, const char*) -> int { throw 42; };
    const FileOpsResult r = fileops_replace_file_atomic_utf8((dir / "src").string(), target, kCreateAndFlush);
    EXPECT_EQ(r.code, FileOpsErrorCode::unknown);
    EXPECT_EQ(r.message, "Unknown atomic replace error.");
    EXPECT_EQ(r.staging_path, (dir / "src").string());
  }
  EXPECT_TRUE(log.has("FileOps atomic replace failed: non-standard exception"));
}

TEST(AtomicWrite, ConcurrentWritersOfOneTargetAllSucceed) {
  TempDir dir;
  const std::string target = (dir / "shared.json").string();
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&, t] {
      const std::string text(1000, static_cast<char>('a' + t));
      for (int i = 0; i < 20; ++i) {
        if (!fileops_write_text_file_atomic_utf8(target, text, kCreateAndFlush).ok) ++failures;
      }
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(failures.load(), 0);
  const std::string final_text = read_file(target);
  ASSERT_EQ(final_text.size(), 1000u);
  EXPECT_EQ(final_text, std::string(1000, final_text[0]));
  EXPECT_TRUE(staging_leftovers(dir.path()).empty());
}

}  // namespace
}  // namespace dtf
