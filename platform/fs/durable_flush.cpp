#include "platform/fs/durable_flush.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

void start_writeback(int fd, std::uint64_t offset, std::uint64_t length) {
  if (fd < 0 || length == 0 || offset > static_cast<std::uint64_t>(INT64_MAX)) return;
  const auto length_range = std::min<std::uint64_t>(length, static_cast<std::uint64_t>(INT64_MAX) - offset);
  // EINTR and the rest are ignored: the final fsync still writes whatever
  // this did not start.
  ::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(length_range), SYNC_FILE_RANGE_WRITE);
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
