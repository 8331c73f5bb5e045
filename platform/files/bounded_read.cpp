#include "platform/files/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <climits>
#include <exception>
#include <filesystem>

#include "platform/files/file_ops_internal.h"
#include "platform/files/json_file.h"
#include "platform/fs/file_syscalls.h"

namespace dtf {

namespace fs = std::filesystem;
using fileops_detail::system_error_text;

namespace {

constexpr std::size_t kTailChunk = 65536;

BoundedReadResult result(BoundedReadStatus status, std::string message = {}) {
  return BoundedReadResult{status, std::move(message)};
}

// The open reported ENOENT: tells "the file is not there yet" (a sound path
// whose last folders may be missing) from a path that is broken by a
// dangling symbolic link, by walking up until something exists.
BoundedReadResult explain_missing_file(const std::string& path) {
  const auto& sys = platform::file_syscalls();
  fs::path current(path);
  for (bool at_file = true;; at_file = false) {
    struct stat st {};
    const std::string current_text = current.string();
    if (sys.stat(current_text.c_str(), &st) == 0) {
      if (at_file) return result(BoundedReadStatus::failed, "File entry appeared while opening: " + path);
      if (S_ISDIR(st.st_mode)) return result(BoundedReadStatus::not_found);
      // Only a race can put a non-folder above a name whose open said
      // ENOENT; the folder it was is gone.
      return result(BoundedReadStatus::failed, "Cannot inspect file path: " + path + ": " + system_error_text(ENOTDIR));
    }
    if (errno != ENOENT) {
      return result(BoundedReadStatus::failed, "Cannot inspect file path: " + path + ": " + system_error_text(errno));
    }
    if (sys.lstat(current_text.c_str(), &st) == 0) {
      return result(BoundedReadStatus::failed, "Path contains an unresolved symbolic link: " + path);
    }
    if (errno != ENOENT) {
      return result(BoundedReadStatus::failed, "Cannot inspect file path: " + path + ": " + system_error_text(errno));
    }
    const fs::path parent = current.parent_path();
    if (parent.empty()) {
      if (sys.stat(".", &st) == 0) return result(BoundedReadStatus::not_found);
      return result(BoundedReadStatus::failed, "Cannot resolve current directory for file path: " + path);
    }
    if (parent == current) return result(BoundedReadStatus::failed, "Cannot resolve file path root: " + path);
    current = parent;
  }
}

}  // namespace

namespace fileops_detail {

BoundedReadResult read_open_file_bounded(int fd, const std::string& path, std::uint64_t max_bytes, std::string& text) {
  const auto& sys = platform::file_syscalls();
  struct stat st {};
  if (sys.fstat(fd, &st) != 0) {
    return result(BoundedReadStatus::failed, "Cannot inspect opened file: " + path + ": " + system_error_text(errno));
  }
  if (!S_ISREG(st.st_mode)) return result(BoundedReadStatus::failed, "Path is not a regular file: " + path);
  if (st.st_size < 0) return result(BoundedReadStatus::failed, "Opened file has an invalid size: " + path);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // The cap is checked before any byte is read, so an oversized document
  // costs nothing.
  if (max_bytes > 0 && size > max_bytes) {
    return result(BoundedReadStatus::too_large, "File exceeds size cap (" + std::to_string(size) + " bytes > " +
                                                    std::to_string(max_bytes) + " bytes): " + path);
  }

  text.resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t ask = std::min<std::size_t>(text.size() - done, static_cast<std::size_t>(SSIZE_MAX));
    const ssize_t got = sys.read(fd, text.data() + done, ask);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      text.clear();
      return result(BoundedReadStatus::failed, "Cannot read file contents: " + path + ": " + system_error_text(error));
    }
    if (got == 0) {
      // Shrank since fstat: what is there is the whole file now.
      text.resize(done);
      return result(BoundedReadStatus::ok);
    }
    done += static_cast<std::size_t>(got);
  }

  // Grew since fstat (or is a file whose size the filesystem reports as 0,
  // as /proc does): read on to the end, still under the cap.
  std::array<char, kTailChunk> chunk;
  for (;;) {
    const ssize_t got = sys.read(fd, chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      text.clear();
      return result(BoundedReadStatus::failed, "Cannot read file contents: " + path + ": " + system_error_text(error));
    }
    if (got == 0) return result(BoundedReadStatus::ok);
    if (max_bytes > 0 && text.size() + static_cast<std::uint64_t>(got) > max_bytes) {
      text.clear();
      return result(BoundedReadStatus::too_large,
                    "File exceeds size cap (> " + std::to_string(max_bytes) + " bytes): " + path);
    }
    text.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

}  // namespace fileops_detail

BoundedReadResult read_text_file_bounded_utf8_checked(const std::string& path_utf8, std::uint64_t max_bytes,
                                                      std::string& text) {
  text.clear();
  int fd = -1;
  const auto& sys = platform::file_syscalls();
  try {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer; it has no effect on regular files.
    fd = sys.open(path_utf8.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd < 0) {
      const int error = errno;
      if (error == ENOENT) return explain_missing_file(path_utf8);
      return result(BoundedReadStatus::failed, "Cannot open file: " + path_utf8 + ": " + system_error_text(error));
    }
    BoundedReadResult read = fileops_detail::read_open_file_bounded(fd, path_utf8, max_bytes, text);
    sys.close(fd);
    fd = -1;
    if (read.status != BoundedReadStatus::ok) text.clear();
    return read;
  } catch (const std::exception& e) {
    if (fd >= 0) sys.close(fd);
    text.clear();
    log_json_file_io_failure("bounded file read", "std::exception");
    return result(BoundedReadStatus::failed, e.what());
  } catch (...) {
    if (fd >= 0) sys.close(fd);
    text.clear();
    log_json_file_io_failure("bounded file read", "non-standard exception");
    return result(BoundedReadStatus::failed, "Unknown bounded file read error.");
  }
}

namespace bounded_read_detail {

bool report_boolean_form(BoundedReadResult result, std::string* error, bool* not_found) {
  if (error != nullptr) *error = std::move(result.message);
  if (not_found != nullptr) *not_found = result.status == BoundedReadStatus::not_found;
  return result.status == BoundedReadStatus::ok;
}

}  // namespace bounded_read_detail

bool read_text_file_bounded_utf8(const std::string& path_utf8, std::uint64_t max_bytes, std::string& text,
                                 std::string* error, bool* not_found) {
  if (error != nullptr) error->clear();
  if (not_found != nullptr) *not_found = false;
  return bounded_read_detail::report_boolean_form(read_text_file_bounded_utf8_checked(path_utf8, max_bytes, text),
                                                  error, not_found);
}

}  // namespace dtf
