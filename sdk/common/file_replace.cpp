#include "sdk/common/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

namespace {

std::atomic<uint32_t> g_sequence{0};

bool write_all(int fd, const uint8_t* bytes, uint64_t length) {
  while (length > 0) {
    const size_t chunk = length > (1u << 30) ? (1u << 30) : static_cast<size_t>(length);
    const ssize_t n = ::write(fd, bytes, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<uint64_t>(n);
  }
  return true;
}

std::string parent_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

int32_t ReplaceFileContents(const char* path, const void* bytes, uint64_t length) {
  if (path == nullptr || path[0] == '\0' || (bytes == nullptr && length != 0)) return FILE_REPLACE_OPEN;
  const std::string target(path);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = target + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(g_sequence++);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return FILE_REPLACE_OPEN;
  }
  if (fd < 0) return FILE_REPLACE_OPEN;

  bool ok = true;
  struct stat existing{};
  if (::lstat(path, &existing) == 0 && S_ISREG(existing.st_mode)) ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
  ok = ok && write_all(fd, static_cast<const uint8_t*>(bytes), length);
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), path) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return FILE_REPLACE_WRITE;
  }
  // The rename is durable once the folder is; a failure here loses nothing.
  const int dir = ::open(parent_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return FILE_REPLACE_OK;
}
