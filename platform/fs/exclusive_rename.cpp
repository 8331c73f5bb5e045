#include "platform/fs/exclusive_rename.h"

#include <cerrno>

#include "platform/fs/file_syscalls.h"

namespace dtf::platform {

int rename_exclusive(const char* from, const char* to) {
  if (file_syscalls().rename_noreplace(from, to) == 0) return 0;
  return errno;
}

bool exclusive_rename_unsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

}  // namespace dtf::platform
