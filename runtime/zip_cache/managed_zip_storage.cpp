#include "runtime/zip_cache/managed_zip_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/files/exclusive_file.h"
#include "platform/files/source_file_version.h"
#include "platform/fs/durable_flush.h"
#include "platform/fs/exclusive_rename.h"
#include "settings/pair/durable_storage.h"

namespace dtf::managed_zip_storage {

namespace detail {
std::function<int(const char*, const char*)> rename_exclusive_for_test;
std::function<void()> retry_pause_for_test;
}  // namespace detail

namespace {

constexpr int kMoveAttempts = 41;
constexpr auto kMovePause = std::chrono::milliseconds(50);

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

// The device as a 32-bit signed value, so a negative one prints as its
// two's-complement pattern (the same rule as the file version tokens).
std::string device_hex(dev_t device) {
  return hex(static_cast<std::uint32_t>(static_cast<std::int32_t>(device)));
}

std::string device_and_inode(const struct stat& st) {
  return device_hex(st.st_dev) + ":" + hex(static_cast<std::uint64_t>(st.st_ino));
}

std::string system_message(int error) { return std::strerror(error); }

int rename_exclusive(const char* from, const char* to) {
  if (detail::rename_exclusive_for_test) return detail::rename_exclusive_for_test(from, to);
  return platform::rename_exclusive(from, to);
}

}  // namespace

void fail(const std::string& text) { throw std::runtime_error(text); }

namespace {

// The pinned descriptor is the recorded file; an unreadable or retyped
// descriptor counts as a replacement.
void require_file_token(int descriptor, const std::string& expected, const char* message) {
  bool same = false;
  try {
    same = token(descriptor, false) == expected;
  } catch (const std::runtime_error&) {
    same = false;
  }
  if (!same) fail(message);
}

bool has_token(const std::string& path, bool directory, const std::string& expected) {
  try {
    return identity(path, directory) == expected;
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace

std::string token(int descriptor, bool directory) {
  struct statx stx {};
  if (::statx(descriptor, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &stx) != 0) {
    fail("Cannot read managed ZIP object identity.");
  }
  const bool is_directory = S_ISDIR(stx.stx_mode);
  const bool is_file = S_ISREG(stx.stx_mode);
  if ((directory && !is_directory) || (!directory && !is_file)) fail("Managed ZIP object type changed.");
  const dev_t device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
  // Where the file system keeps no birth time the token rests on device
  // and inode alone.
  const bool born = (stx.stx_mask & STATX_BTIME) != 0;
  const auto seconds = born ? static_cast<std::uint64_t>(stx.stx_btime.tv_sec) : 0;
  const auto nanos = born ? static_cast<std::uint64_t>(stx.stx_btime.tv_nsec) : 0;
  return std::string(directory ? "pd:" : "pf:") + device_hex(device) + ":" + hex(stx.stx_ino) + ":" + hex(seconds) +
         ":" + hex(nanos);
}

std::string identity(const std::string& path, bool directory) {
  const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (directory ? O_DIRECTORY : 0);
  Fd fd(::open(path.c_str(), flags));
  if (fd.get() < 0) {
    const int error = errno;
    fail("Cannot open managed ZIP object for identity verification: " + system_message(error) + " (" +
         std::to_string(error) + ").");
  }
  return token(fd.get(), directory);
}

std::string identity(const ExclusiveFile& file) {
  int descriptor = -1;
  std::string error;
  if (!file.tiff_descriptor(descriptor, error)) fail(error);
  return token(descriptor, false);
}

std::string capture_owned_version(const std::string& path, const std::string& expected_token) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) fail("Managed ZIP file is in use or inaccessible; it was retained.");
  require_file_token(fd.get(), expected_token, "Managed ZIP file was replaced; it was retained.");
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail("Cannot inspect pinned managed ZIP file.");
  SourceFileVersion version;
  std::string error;
  if (!capture_source_file_version(path, version, &error)) fail(error);
  if (version.token.rfind("posix-v1:" + device_and_inode(st) + ":", 0) != 0) {
    fail("Managed ZIP file changed during version capture; it was retained.");
  }
  return version.token;
}

void append_owned(const std::string& path, const std::string& expected_token, const std::string& text) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) fail("Cannot open managed ZIP ownership record for append.");
  append_owned_at(path, expected_token, static_cast<std::uint64_t>(st.st_size), text, {});
}

void append_owned_at(const std::string& path, const std::string& expected_token, std::uint64_t expected_length,
                     const std::string& text, const std::function<void()>& mid_write) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) fail("Cannot open managed ZIP ownership record for append.");
  require_file_token(fd.get(), expected_token, "Managed ZIP ownership record was replaced; it was retained.");
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != expected_length) {
    fail("Managed ZIP ownership record length changed; it was retained.");
  }
  const auto write_range = [&](std::size_t from, std::size_t to) {
    std::size_t done = from;
    while (done < to) {
      const ssize_t n = ::write(fd.get(), text.data() + done, to - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) fail("Cannot append managed ZIP ownership record.");
      done += static_cast<std::size_t>(n);
    }
  };
  if (mid_write && text.size() >= 2) {
    const std::size_t half = text.size() / 2;
    write_range(0, half);
    if (platform::fsync_descriptor(fd.get()) != 0) fail("Cannot flush partial managed ZIP ownership record.");
    mid_write();
    write_range(half, text.size());
  } else {
    write_range(0, text.size());
  }
  if (platform::full_device_flush(fd.get()) != 0) fail("Cannot flush managed ZIP ownership record.");
}

void remove_empty_directory(const std::string& path, const std::string& expected_token) {
  if (!has_token(path, true, expected_token)) fail("Managed ZIP directory identity changed; it was retained.");
  if (::rmdir(path.c_str()) != 0) fail("Managed ZIP directory is not empty or cannot be removed; it was retained.");
  nesting_storage::sync_parent(path);
}

void sync_complete_record(const ExclusiveFile& file) {
  int descriptor = -1;
  std::string error;
  if (!file.tiff_descriptor(descriptor, error)) fail("Cannot flush the owned ZIP record: " + error);
  if (const int code = platform::full_device_flush(descriptor); code != 0) {
    fail("Cannot flush the owned ZIP record: " + system_message(code));
  }
}

void move_owned_no_replace(const std::string& source, const std::string& destination,
                           const std::string& expected_token, bool directory) {
  for (int attempt = 1;; ++attempt) {
    if (!has_token(source, directory, expected_token)) {
      fail("Managed ZIP object changed before preservation; it was retained.");
    }
    struct stat st {};
    if (::lstat(destination.c_str(), &st) == 0) fail("ZIP recovery destination is occupied; both objects were retained.");
    if (errno != ENOENT) fail("Cannot inspect ZIP recovery destination: " + system_message(errno));
    const int error = rename_exclusive(source.c_str(), destination.c_str());
    if (error == 0) {
      nesting_storage::sync_parent(source);
      nesting_storage::sync_parent(destination);
      return;
    }
    const bool transient = error == EACCES || error == EBUSY || error == EAGAIN || error == ETXTBSY;
    if (!transient || attempt >= kMoveAttempts) {
      fail("Cannot preserve ZIP cache object from '" + source + "' to '" + destination + "': " +
           system_message(error) + " (" + std::to_string(error) + ").");
    }
    if (detail::retry_pause_for_test) {
      detail::retry_pause_for_test();
    } else {
      std::this_thread::sleep_for(kMovePause);
    }
  }
}

void claim(const std::string& source, const std::string& destination, const std::string& expected_token,
           bool directory) {
  if (!has_token(source, directory, expected_token)) {
    fail("Managed ZIP object changed before preservation; it was retained.");
  }
  move_owned_no_replace(source, destination, expected_token, directory);
  const std::string arrived = identity(destination, directory);
  if (arrived == expected_token) return;
  try {
    move_owned_no_replace(destination, source, arrived, directory);
  } catch (const std::exception& e) {
    fail("Managed ZIP object changed during preservation. It remains at '" + destination + "'; restoration to '" +
         source + "' failed: " + e.what());
  }
  fail("Managed ZIP object changed during preservation; the captured replacement was restored to '" + source + "'.");
}

}  // namespace dtf::managed_zip_storage
