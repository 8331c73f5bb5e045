#include "platform/files/confined_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <string_view>

#include "platform/files/file_ops_internal.h"
#include "platform/fs/file_syscalls.h"

namespace dtf {

namespace fs = std::filesystem;
using fileops_detail::system_error_text;

namespace {

ConfinedReadResult result(ConfinedReadStatus status, std::string message = {}) {
  return ConfinedReadResult{status, std::move(message)};
}

// The path the kernel opened for `fd`: /proc names it with every link
// resolved. Without /proc, the path resolved again (a narrow race, but the
// best the system offers).
bool opened_file_path(int fd, const std::string& path, std::string& resolved) {
  std::array<char, 4096> buffer{};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (n > 0 && static_cast<std::size_t>(n) < buffer.size()) {
    resolved.assign(buffer.data(), static_cast<std::size_t>(n));
    return true;
  }
  std::error_code ec;
  const fs::path canonical = fs::canonical(path, ec);
  if (ec) return false;
  resolved = canonical.string();
  return true;
}

bool lies_inside(std::string_view file, std::string_view folder) {
  if (folder == "/") return file.size() > 1 && file.front() == '/';
  return file.size() > folder.size() + 1 && file.substr(0, folder.size()) == folder && file[folder.size()] == '/';
}

}  // namespace

ConfinedReadResult read_file_inside_folder_bounded(const std::string& folder, const std::string& path,
                                                   std::uint64_t max_bytes, std::string& bytes) {
  bytes.clear();
  const auto& sys = platform::file_syscalls();
  int fd = -1;
  try {
    std::error_code ec;
    const fs::path root = fs::canonical(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    if (ec) return result(ConfinedReadStatus::cannot_open, "Cannot resolve folder: " + folder + ": " + ec.message());

    fd = sys.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) {
      return result(ConfinedReadStatus::cannot_open, "Cannot open file: " + path + ": " + system_error_text(errno));
    }
    std::string opened;
    if (!opened_file_path(fd, path, opened)) {
      sys.close(fd);
      return result(ConfinedReadStatus::cannot_open, "Cannot resolve opened file: " + path);
    }
    if (!lies_inside(opened, root.string())) {
      sys.close(fd);
      return result(ConfinedReadStatus::outside_folder, "File resolves outside its folder " + root.string() + ": " + path);
    }
    BoundedReadResult read = fileops_detail::read_open_file_bounded(fd, path, max_bytes, bytes);
    sys.close(fd);
    fd = -1;
    if (read.status == BoundedReadStatus::ok) return result(ConfinedReadStatus::ok);
    bytes.clear();
    return result(read.status == BoundedReadStatus::too_large ? ConfinedReadStatus::too_large
                                                               : ConfinedReadStatus::cannot_read,
                  std::move(read.message));
  } catch (const std::exception& e) {
    if (fd >= 0) sys.close(fd);
    bytes.clear();
    return result(ConfinedReadStatus::cannot_read, std::string("Cannot read file: ") + path + ": " + e.what());
  }
}

}  // namespace dtf
