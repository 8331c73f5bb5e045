#include "platform/paths/executable_path.h"

#include <cerrno>
#include <vector>

#include <unistd.h>

namespace dtf::platform {

std::string executable_path(int& error) {
  error = 0;
  // readlink reports no length up front and truncates silently, so grow the
  // buffer until the answer fits with room to spare.
  std::vector<char> buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) {
      error = errno;
      return {};
    }
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
    if (buffer.size() >= (1u << 20)) {
      error = ENAMETOOLONG;
      return {};
    }
    buffer.assign(buffer.size() * 2, '\0');
  }
}

}  // namespace dtf::platform
