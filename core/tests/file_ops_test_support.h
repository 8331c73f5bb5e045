#pragma once

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/logger.h"
#include "core/platform/file_syscalls_testing.h"
#include "core/tests/test_support.h"

namespace dtf::testing {

// Names in `dir` that a file operation leaves only while it runs:
// temporary files and metadata templates.
inline std::vector<std::string> staging_leftovers(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp.") != std::string::npos || name.find(".metadata.") != std::string::npos) {
      names.push_back(name);
    }
  }
  return names;
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// -1 with errno set, the way the injected calls fail.
inline int fail_with(int error) {
  errno = error;
  return -1;
}

inline mode_t mode_bits(const std::filesystem::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

inline std::string get_xattr(const std::filesystem::path& path, const char* name) {
  char value[256];
  const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::string("<none>") : std::string(value, static_cast<std::size_t>(n));
}

}  // namespace dtf::testing
