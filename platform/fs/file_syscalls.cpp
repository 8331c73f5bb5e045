#include "platform/fs/file_syscalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <thread>

#include "platform/fs/file_syscalls_testing.h"

namespace dtf::platform {

namespace {

FileSyscalls make_real_table() {
  FileSyscalls t;
  t.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
  t.openat = [](int dir, const char* path, int flags, mode_t mode) { return ::openat(dir, path, flags, mode); };
  t.close = [](int fd) { return ::close(fd); };
  t.write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); };
  t.read = [](int fd, void* data, std::size_t size) { return ::read(fd, data, size); };
  t.pread = [](int fd, void* data, std::size_t size, off_t offset) { return ::pread(fd, data, size, offset); };
  t.lseek = [](int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); };
  t.fsync = [](int fd) { return ::fsync(fd); };
  t.fstat = [](int fd, struct stat* st) { return ::fstat(fd, st); };
  t.stat = [](const char* path, struct stat* st) { return ::stat(path, st); };
  t.lstat = [](const char* path, struct stat* st) { return ::lstat(path, st); };
  t.fstatat = [](int dir, const char* path, struct stat* st, int flags) { return ::fstatat(dir, path, st, flags); };
  t.rename = [](const char* from, const char* to) { return ::rename(from, to); };
  t.renameat = [](int from_dir, const char* from, int to_dir, const char* to) {
    return ::renameat(from_dir, from, to_dir, to);
  };
  t.rename_noreplace = [](int from_dir, const char* from, int to_dir, const char* to) {
    return ::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE);
  };
  t.link = [](int from_dir, const char* from, int to_dir, const char* to) {
    return ::linkat(from_dir, from, to_dir, to, 0);
  };
  t.unlink = [](const char* path) { return ::unlink(path); };
  t.unlinkat = [](int dir, const char* path, int flags) { return ::unlinkat(dir, path, flags); };
  t.fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
  t.futimens = [](int fd, const struct timespec times[2]) { return ::futimens(fd, times); };
  t.flistxattr = [](int fd, char* names, std::size_t size) { return ::flistxattr(fd, names, size); };
  t.fgetxattr = [](int fd, const char* name, void* value, std::size_t size) {
    return ::fgetxattr(fd, name, value, size);
  };
  t.fsetxattr = [](int fd, const char* name, const void* value, std::size_t size, int flags) {
    return ::fsetxattr(fd, name, value, size, flags);
  };
  t.sleep_for = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
  return t;
}

std::atomic<const FileSyscalls*> g_installed{nullptr};

}  // namespace

const FileSyscalls& real_file_syscalls() {
  static const FileSyscalls table = make_real_table();
  return table;
}

const FileSyscalls& file_syscalls() {
  const FileSyscalls* installed = g_installed.load(std::memory_order_acquire);
  return installed != nullptr ? *installed : real_file_syscalls();
}

int write_fully(int fd, const void* data, std::size_t size) {
  const auto& sys = file_syscalls();
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t ask = std::min<std::size_t>(size - done, static_cast<std::size_t>(SSIZE_MAX));
    const ssize_t put = sys.write(fd, bytes + done, ask);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (put == 0) return kWriteMadeNoProgress;
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

void set_file_syscalls_for_testing(const FileSyscalls* table) { g_installed.store(table, std::memory_order_release); }

}  // namespace dtf::platform
