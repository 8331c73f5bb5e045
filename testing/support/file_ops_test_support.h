#pragma once

#include <sys/stat.h>
#include <sys/xattr.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_ops.h"

#include "core/foundation/logger.h"
#include "platform/fs/file_syscalls_testing.h"
#include "testing/support/test_support.h"

namespace dtf::testing {

// The options most writers use, and all three.
inline constexpr FileOpsOptions kCreateAndFlush{true, true, false};
inline constexpr FileOpsOptions kAllOptions{true, true, true};

// Runs `op` on another thread. Should it still run after 10 s, it is taken
// to be blocked opening the FIFO `fifo`: a writer opens the FIFO to release
// it, and the answer is nullopt.
template <typename Op>
auto run_unless_blocked_on_fifo(const std::filesystem::path& fifo, Op op) -> std::optional<decltype(op())> {
  auto pending = std::async(std::launch::async, op);
  if (pending.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return pending.get();
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  pending.wait();
  if (fd >= 0) ::close(fd);
  return std::nullopt;
}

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
