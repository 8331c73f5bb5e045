#include "platform/paths/user_temp_dir.h"

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace dtf::platform {

std::string per_user_temp_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    struct stat st {};
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 07777) == 0700) {
      return runtime;
    }
  }
  return "/tmp";
}

}  // namespace dtf::platform
