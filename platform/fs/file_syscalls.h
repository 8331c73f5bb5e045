#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <ctime>
#include <functional>

namespace dtf::platform {

// The system calls that the file operations make, gathered in one table.
// Production code always goes through `file_syscalls()`, which answers the
// real calls (the *at forms take AT_FDCWD or an open folder); a test may install a table of its own (file_syscalls_testing.h)
// to produce the failures no real filesystem gives on demand: ENOSPC in the
// middle of a write, EINVAL from an exclusive rename, a run of name
// collisions. Every entry keeps the C call's convention: -1 with errno set.
struct FileSyscalls {
  std::function<int(const char* path, int flags, mode_t mode)> open;
  std::function<int(int dir, const char* path, int flags, mode_t mode)> openat;
  std::function<int(int fd)> close;
  std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
  std::function<ssize_t(int fd, void* data, std::size_t size)> read;
  std::function<ssize_t(int fd, void* data, std::size_t size, off_t offset)> pread;
  std::function<off_t(int fd, off_t offset, int whence)> lseek;
  std::function<int(int fd)> fsync;
  std::function<int(int fd, struct stat* st)> fstat;
  std::function<int(const char* path, struct stat* st)> stat;
  std::function<int(const char* path, struct stat* st)> lstat;
  std::function<int(int dir, const char* path, struct stat* st, int flags)> fstatat;
  std::function<int(const char* from, const char* to)> rename;
  std::function<int(int from_dir, const char* from, int to_dir, const char* to)> renameat;
  // renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE): the only
  // exclusive rename of the program.
  std::function<int(int from_dir, const char* from, int to_dir, const char* to)> rename_noreplace;
  // linkat(from_dir, from, to_dir, to, 0).
  std::function<int(int from_dir, const char* from, int to_dir, const char* to)> link;
  std::function<int(const char* path)> unlink;
  std::function<int(int dir, const char* path, int flags)> unlinkat;
  std::function<int(int fd, mode_t mode)> fchmod;
  std::function<int(int fd, const struct timespec times[2])> futimens;
  std::function<ssize_t(int fd, char* names, std::size_t size)> flistxattr;
  std::function<ssize_t(int fd, const char* name, void* value, std::size_t size)> fgetxattr;
  std::function<int(int fd, const char* name, const void* value, std::size_t size, int flags)> fsetxattr;
  std::function<void(std::chrono::milliseconds)> sleep_for;
};

// The table in force: the real calls unless a test installed another.
const FileSyscalls& file_syscalls();

// The real calls, for a test table that overrides only a few entries.
const FileSyscalls& real_file_syscalls();

// What `write_fully` returns when a write call reported 0 bytes written.
inline constexpr int kWriteMadeNoProgress = -1;

// Writes all `size` bytes at the file offset through the table in force,
// each call asking for what remains (at most SSIZE_MAX) and repeating
// interrupted calls. Returns 0, kWriteMadeNoProgress, or the errno.
int write_fully(int fd, const void* data, std::size_t size);

}  // namespace dtf::platform
