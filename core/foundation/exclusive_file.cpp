#include "core/foundation/exclusive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace dtf {

ExclusiveFile::ExclusiveFile(std::string path) : path_(std::move(path)) {}

ExclusiveFile::~ExclusiveFile() {
  if (fd_ >= 0) ::close(fd_);
  if (created_ && !released_) ::unlink(path_.c_str());
}

int ExclusiveFile::create(std::string& error, bool unlink_after_create) {
  error.clear();
  if (attempted_) {
    error = "exclusive file creation was already attempted";
    return 2;
  }
  attempted_ = true;
  const int fd = ::open(path_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return 1;
    error = std::strerror(errno);
    return 2;
  }
  fd_ = fd;
  created_ = true;
  if (unlink_after_create) {
    ::unlink(path_.c_str());
    released_ = true;  // nothing left to remove
  }
  return 0;
}

bool ExclusiveFile::write_all(const void* bytes, std::size_t length, std::string& error) {
  error.clear();
  if (fd_ < 0) {
    error = "exclusive file is not open";
    return false;
  }
  if (bytes == nullptr && length > 0) {
    error = "exclusive file write buffer is null";
    return false;
  }
  const auto* p = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t n = ::write(fd_, p, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      return false;
    }
    if (n == 0) {
      error = "exclusive file write made no progress";
      return false;
    }
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ExclusiveFile::sync(std::string& error) {
  error.clear();
  if (fd_ < 0) {
    error = "exclusive file is not open";
    return false;
  }
  while (::fsync(fd_) != 0) {
    if (errno == EINTR) continue;
    error = std::strerror(errno);
    return false;
  }
  return true;
}

bool ExclusiveFile::close(std::string& error) {
  error.clear();
  if (fd_ < 0) return true;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

void ExclusiveFile::release_path() { released_ = true; }

}  // namespace dtf
