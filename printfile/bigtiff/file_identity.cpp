#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/files/file_ops.h"
#include "platform/fs/file_syscalls.h"
#include "printfile/bigtiff/file_identity_internal.h"

namespace dtf::print_file_export {

FileIdentity compare_file_identity(const std::string& path, const std::string& other, std::string& error) {
  const auto& sys = platform::file_syscalls();
  struct stat first {};
  if (sys.stat(native_file_api_path_from_utf8(path).c_str(), &first) != 0) {
    if (errno == ENOENT) return FileIdentity::absent;
    error = std::strerror(errno);
    return FileIdentity::path_unreadable;
  }
  struct stat second {};
  if (sys.stat(native_file_api_path_from_utf8(other).c_str(), &second) != 0) {
    error = std::strerror(errno);
    return FileIdentity::other_unreadable;
  }
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino ? FileIdentity::same
                                                                          : FileIdentity::different;
}

}  // namespace dtf::print_file_export
