#include "settings/pair/process_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/paths/user_temp_dir.h"
#include "settings/pair/durable_storage.h"

namespace dtf::nesting_storage {

namespace {

// Owned by us, and neither group nor others may read, write or search it:
// anyone who could would be able to hold our lock or swap the lock file.
bool private_to_user(const struct stat& st) { return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0; }

}  // namespace

ProcessLock::ProcessLock(const std::filesystem::path& folder) {
  struct stat folder_stat {};
  if (::stat(folder.c_str(), &folder_stat) != 0 || !S_ISDIR(folder_stat.st_mode)) {
    fail("Cannot identify settings directory for synchronization.");
  }
  const std::string temp = platform::per_user_temp_dir();
  if (temp.empty()) fail("Cannot resolve the OS user runtime directory for settings synchronization.");

  const std::filesystem::path lock_folder =
      std::filesystem::path(temp) / ("zuvra-nesting-locks-" + std::to_string(::geteuid()));
  if (::mkdir(lock_folder.c_str(), 0700) != 0 && errno != EEXIST) {
    fail("Cannot create private settings synchronization directory: " + native_error());
  }
  const int folder_fd = ::open(lock_folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder_fd < 0) fail("Cannot open private settings synchronization directory.");
  struct stat lock_folder_stat {};
  if (::fstat(folder_fd, &lock_folder_stat) != 0 || !S_ISDIR(lock_folder_stat.st_mode) ||
      !private_to_user(lock_folder_stat)) {
    ::close(folder_fd);
    fail("Settings synchronization directory is not private to this user.");
  }

  const std::string name = std::to_string(static_cast<unsigned long long>(folder_stat.st_dev)) + "." +
                           std::to_string(static_cast<unsigned long long>(folder_stat.st_ino)) + ".lock";
  const int fd = ::openat(folder_fd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  const int open_error = errno;
  ::close(folder_fd);
  if (fd < 0) fail("Cannot open settings synchronization: errno " + std::to_string(open_error));

  struct stat lock_stat {};
  if (::fstat(fd, &lock_stat) != 0 || !S_ISREG(lock_stat.st_mode) || !private_to_user(lock_stat) ||
      ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    fail(
        "Settings are being saved by another process or their synchronization is unavailable. "
        "Retry after that operation finishes.");
  }
  fd_ = fd;
}

ProcessLock::~ProcessLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace dtf::nesting_storage
