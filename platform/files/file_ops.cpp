#include "platform/files/file_ops.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <filesystem>

#include "core/foundation/logger.h"
#include "platform/files/file_ops_internal.h"
#include "platform/fs/durable_flush.h"
#include "platform/fs/file_syscalls.h"

namespace dtf {

namespace fs = std::filesystem;

const char* file_ops_error_code_to_string(FileOpsErrorCode code) {
  switch (code) {
    case FileOpsErrorCode::none:
      return "none";
    case FileOpsErrorCode::invalid_path:
      return "invalid_path";
    case FileOpsErrorCode::parent_create_failed:
      return "parent_create_failed";
    case FileOpsErrorCode::temp_create_failed:
      return "temp_create_failed";
    case FileOpsErrorCode::write_failed:
      return "write_failed";
    case FileOpsErrorCode::flush_failed:
      return "flush_failed";
    case FileOpsErrorCode::close_failed:
      return "close_failed";
    case FileOpsErrorCode::replace_failed:
      return "replace_failed";
    case FileOpsErrorCode::already_exists:
      return "already_exists";
    case FileOpsErrorCode::permission_denied:
      return "permission_denied";
    case FileOpsErrorCode::disk_full:
      return "disk_full";
    case FileOpsErrorCode::busy:
      return "busy";
    case FileOpsErrorCode::exception:
      return "exception";
    case FileOpsErrorCode::unknown:
      break;
  }
  return "unknown";
}

std::string native_file_api_path(const fs::path& path) { return path.string(); }

std::string native_file_api_path_from_utf8(std::string_view path_utf8) { return std::string(path_utf8); }

namespace fileops_detail {

TempFileCleanup::~TempFileCleanup() {
  if (armed_ && !path_.empty()) platform::file_syscalls().unlink(path_.c_str());
}

std::uint64_t next_temp_counter() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

std::string temp_suffix_for_atomic_write() {
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return std::to_string(::getpid()) + "." + std::to_string(ticks) + "." + std::to_string(next_temp_counter());
}

std::string sibling_temp_name(const std::string& target, std::string_view infix, int attempt) {
  const fs::path path(target);
  std::string name = path.filename().string();
  name.append(infix);
  name += temp_suffix_for_atomic_write();
  name += ".";
  name += std::to_string(attempt);
  return (path.parent_path() / name).string();
}

std::string system_error_text(int error) { return std::system_category().message(error); }

FileOpsErrorCode classify_errno_error(int error, FileOpsErrorCode fallback) {
  switch (error) {
    case EPERM:
    case EACCES:
      return FileOpsErrorCode::permission_denied;
    case ENOENT:
    case ENOTDIR:
      return FileOpsErrorCode::invalid_path;
    case EBUSY:
    case ETXTBSY:
      return FileOpsErrorCode::busy;
    case ENOSPC:
      return FileOpsErrorCode::disk_full;
    default:
      return fallback;
  }
}

FileOpsErrorCode classify_std_error(const std::error_code& error, FileOpsErrorCode fallback) {
  if (error.value() == 0) return FileOpsErrorCode::none;
  if (error == std::errc::permission_denied) return FileOpsErrorCode::permission_denied;
  if (error == std::errc::no_space_on_device) return FileOpsErrorCode::disk_full;
  if (error == std::errc::device_or_resource_busy) return FileOpsErrorCode::busy;
  return fallback;
}

FileOpsResult make_result(bool ok, FileOpsErrorCode code, std::string message, std::string target,
                          std::string staging, std::int64_t native_error) {
  FileOpsResult result;
  result.ok = ok;
  result.code = ok ? FileOpsErrorCode::none : code;
  result.native_error = ok ? 0 : native_error;
  if (!ok) result.message = std::move(message);
  result.target_path = std::move(target);
  result.staging_path = std::move(staging);
  return result;
}

FileOpsResult errno_failure(int error, FileOpsErrorCode fallback, std::string_view context, const std::string& target,
                            const std::string& staging) {
  std::string message(context);
  message += system_error_text(error);
  return make_result(false, classify_errno_error(error, fallback), std::move(message), target, staging, error);
}

void log_fileops_failure(std::string_view operation, std::string_view kind) {
  try {
    Logger::instance().log(LogCategory::diagnostics, LogLevel::WARN, "FileOps ", operation, " failed: ", kind);
  } catch (...) {
    // The failure itself is already in the result; losing its log line is
    // better than turning it into another failure.
  }
}

FileOpsResult result_from_current_exception(std::string_view operation, const char* unknown_message,
                                            const std::string& target, const std::string& staging) {
  try {
    throw;
  } catch (const std::exception& e) {
    log_fileops_failure(operation, "std::exception");
    return make_result(false, FileOpsErrorCode::exception, e.what(), target, staging, 0);
  } catch (...) {
    log_fileops_failure(operation, "non-standard exception");
    return make_result(false, FileOpsErrorCode::unknown, unknown_message, target, staging, 0);
  }
}

AtomicTempFile create_temp_file_for_atomic_write(const std::string& target, FileOpsResult* result) {
  const auto& sys = platform::file_syscalls();
  int error = EEXIST;
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    std::string path = sibling_temp_name(target, ".tmp.", attempt);
    const int fd = sys.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return AtomicTempFile{std::move(path), fd};
    error = errno;
    if (error != EEXIST) break;
  }
  if (result != nullptr) {
    *result = errno_failure(error, FileOpsErrorCode::temp_create_failed,
                            "Cannot create unique temp file for atomic write: ", target, std::string());
  }
  return AtomicTempFile{};
}

FileOpsResult close_temp_file(AtomicTempFile& temp, const std::string& target) {
  if (temp.fd < 0) return make_result(true, FileOpsErrorCode::none, {}, target, temp.path, 0);
  const int fd = temp.fd;
  temp.fd = -1;
  // No retry on EINTR: Linux has released the descriptor whatever close
  // reports, and a second close could hit a descriptor another thread just
  // opened.
  if (platform::file_syscalls().close(fd) != 0) {
    return errno_failure(errno, FileOpsErrorCode::close_failed, "Cannot close temp file for atomic write: ", target,
                         temp.path);
  }
  return make_result(true, FileOpsErrorCode::none, {}, target, temp.path, 0);
}

FileOpsResult write_bytes_and_commit_temp(AtomicTempFile& temp, const std::string& target, const void* data,
                                          std::size_t size) {
  const auto& sys = platform::file_syscalls();
  const auto fail = [&](FileOpsResult result) {
    if (temp.fd >= 0) {
      sys.close(temp.fd);
      temp.fd = -1;
    }
    return result;
  };
  if (const int error = platform::write_fully(temp.fd, data, size); error == platform::kWriteMadeNoProgress) {
    return fail(make_result(false, FileOpsErrorCode::write_failed, "Short write to temp file for atomic write.", target,
                            temp.path, 0));
  } else if (error != 0) {
    return fail(errno_failure(error, FileOpsErrorCode::write_failed, "Cannot write temp file for atomic write: ",
                              target, temp.path));
  }
  if (const int error = platform::fsync_descriptor(temp.fd); error != 0) {
    return fail(errno_failure(error, FileOpsErrorCode::flush_failed, "Cannot fsync temp file for atomic write: ",
                              target, temp.path));
  }
  return close_temp_file(temp, target);
}

FileOpsResult create_parent_directories_of(const std::string& target) {
  const fs::path parent = fs::path(target).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) {
      return make_result(false, classify_std_error(ec, FileOpsErrorCode::parent_create_failed),
                         "Cannot create parent directory: " + ec.message(), target, std::string(), ec.value());
    }
  }
  return make_result(true, FileOpsErrorCode::none, {}, target, std::string(), 0);
}

FileOpsResult write_temp_then_publish(const std::string& target, std::string_view text, const FileOpsOptions& options,
                                      const std::function<FileOpsResult(const std::string& temp_path)>& publish) {
  if (options.create_parent_directories) {
    FileOpsResult parents = create_parent_directories_of(target);
    if (!parents.ok) return parents;
  }
  FileOpsResult result;
  AtomicTempFile temp = create_temp_file_for_atomic_write(target, &result);
  if (temp.fd < 0) return result;
  TempFileCleanup cleanup(temp.path);
  result = write_bytes_and_commit_temp(temp, target, text.data(), text.size());
  if (!result.ok) return result;
  result = publish(temp.path);
  if (result.ok) cleanup.disarm();
  return result;
}

void flush_parent_directory_best_effort(const std::string& path) {
  try {
    platform::fsync_parent_folder(path);
  } catch (...) {
    try {
      Logger::instance().log(LogCategory::diagnostics, LogLevel::DEBUG, "FileOps parent directory flush skipped");
    } catch (...) {
    }
  }
}

}  // namespace fileops_detail
}  // namespace dtf
