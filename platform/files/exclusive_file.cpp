#include "platform/files/exclusive_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <limits>

#include "platform/files/file_ops.h"
#include "platform/files/file_ops_internal.h"
#include "platform/fs/durable_flush.h"
#include "platform/fs/file_syscalls.h"

namespace dtf {

struct ExclusiveFile::Impl {
  std::string path_utf8;
  // The same path in the form the file calls take.
  std::string native_path;
  int fd = -1;
  bool creation_attempted = false;
  // The destructor removes native_path.
  bool owns_path = false;
};

namespace {

constexpr const char* kNoState = "exclusive file state is unavailable";
constexpr const char* kNotOpen = "exclusive file is not open";

}  // namespace

ExclusiveFile::ExclusiveFile(std::string path_utf8) : impl_(std::make_unique<Impl>()) {
  impl_->native_path = native_file_api_path_from_utf8(path_utf8);
  impl_->path_utf8 = std::move(path_utf8);
}

ExclusiveFile::~ExclusiveFile() { destroy_state(); }

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept : impl_(std::move(other.impl_)) {}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
  if (this != &other) {
    destroy_state();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

void ExclusiveFile::destroy_state() noexcept {
  if (!impl_) return;
  const auto& sys = platform::file_syscalls();
  if (impl_->fd >= 0) {
    sys.close(impl_->fd);
    impl_->fd = -1;
  }
  if (impl_->owns_path && !impl_->native_path.empty()) sys.unlink(impl_->native_path.c_str());
  impl_.reset();
}

ExclusiveCreateResult ExclusiveFile::create(std::string& error, bool unlink_after_create) {
  error.clear();
  if (!impl_) {
    error = kNoState;
    return ExclusiveCreateResult::failed;
  }
  if (impl_->creation_attempted) {
    error = "exclusive file creation was already attempted";
    return ExclusiveCreateResult::failed;
  }
  // Set before the call: a colliding or failed attempt must not be retried
  // on this object, or it could take a name another owner just freed.
  impl_->creation_attempted = true;
  const auto& sys = platform::file_syscalls();
  const int fd = sys.open(impl_->native_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int e = errno;
    if (e == EEXIST) return ExclusiveCreateResult::already_exists;
    error = fileops_detail::system_error_text(e);
    return ExclusiveCreateResult::failed;
  }
  impl_->fd = fd;
  impl_->owns_path = true;
  if (unlink_after_create) {
    if (sys.unlink(impl_->native_path.c_str()) != 0) {
      error = fileops_detail::system_error_text(errno);
      sys.close(impl_->fd);
      impl_->fd = -1;
      return ExclusiveCreateResult::failed;
    }
    impl_->owns_path = false;
  }
  return ExclusiveCreateResult::created;
}

bool ExclusiveFile::usable(std::string& error) const {
  if (!impl_) {
    error = kNoState;
    return false;
  }
  if (impl_->fd < 0) {
    error = kNotOpen;
    return false;
  }
  return true;
}

bool ExclusiveFile::write_all(const void* data, std::size_t size, std::string& error) {
  error.clear();
  if (!impl_) {
    error = kNoState;
    return false;
  }
  if (data == nullptr && size > 0) {
    error = "exclusive file write buffer is null";
    return false;
  }
  if (!usable(error)) return false;
  if (const int e = platform::write_fully(impl_->fd, data, size); e == platform::kWriteMadeNoProgress) {
    error = "exclusive file write made no progress";
    return false;
  } else if (e != 0) {
    error = fileops_detail::system_error_text(e);
    return false;
  }
  return true;
}

bool ExclusiveFile::read_exact_at(std::uint64_t offset, void* buffer, std::size_t size, std::string& error) const {
  error.clear();
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!impl_ || offset > kMax || (buffer == nullptr && size > 0) || size > kMax - offset) {
    error = "exclusive file read has invalid state, buffer or range";
    return false;
  }
  if (!usable(error)) return false;
  const auto& sys = platform::file_syscalls();
  char* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t ask = std::min<std::size_t>(size - done, static_cast<std::size_t>(SSIZE_MAX));
    const ssize_t got = sys.pread(impl_->fd, bytes + done, ask, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      error = fileops_detail::system_error_text(errno);
      return false;
    }
    if (got == 0) {
      error = "exclusive file read reached unexpected end of file";
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool ExclusiveFile::tiff_descriptor(int& descriptor, std::string& error) const {
  error.clear();
  if (!usable(error)) return false;
  descriptor = impl_->fd;
  return true;
}

bool ExclusiveFile::sync(std::string& error) const {
  error.clear();
  if (!usable(error)) return false;
  if (const int e = platform::fsync_descriptor(impl_->fd); e != 0) {
    error = fileops_detail::system_error_text(e);
    return false;
  }
  return true;
}

bool ExclusiveFile::seek_to_start(std::string& error) const {
  error.clear();
  if (!usable(error)) return false;
  if (platform::file_syscalls().lseek(impl_->fd, 0, SEEK_SET) < 0) {
    error = fileops_detail::system_error_text(errno);
    return false;
  }
  return true;
}

bool ExclusiveFile::close(std::string& error) {
  error.clear();
  if (!impl_ || impl_->fd < 0) return true;
  const int fd = impl_->fd;
  impl_->fd = -1;
  if (platform::file_syscalls().close(fd) != 0) {
    error = fileops_detail::system_error_text(errno);
    return false;
  }
  return true;
}

const std::string& ExclusiveFile::path_utf8() const {
  static const std::string empty;
  return impl_ ? impl_->path_utf8 : empty;
}

void ExclusiveFile::release_path() {
  if (impl_) impl_->owns_path = false;
}

}  // namespace dtf
