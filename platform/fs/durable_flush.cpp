#include "platform/fs/durable_flush.h"

#include <fcntl.h>

#include <cerrno>
#include <filesystem>

#include "platform/fs/file_syscalls.h"

namespace dtf::platform {

int fsync_descriptor(int fd) {
  const auto& sys = file_syscalls();
  while (sys.fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int full_device_flush(int fd) { return fsync_descriptor(fd); }

int fsync_folder(const std::string& folder) {
  const auto& sys = file_syscalls();
  const int fd = sys.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  const int error = fsync_descriptor(fd);
  sys.close(fd);
  return error;
}

int fsync_parent_folder(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  return fsync_folder(folder.string());
}

}  // namespace dtf::platform
