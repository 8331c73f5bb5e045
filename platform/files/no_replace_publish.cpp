// Publication that never replaces: a name that exists already, as a file, a
// folder or even a dangling link, is reported as taken instead of being
// overwritten. Completed outputs, reserved titles, markers and staged
// candidates rely on this to detect a second writer.

#include "platform/files/no_replace_publish.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "core/foundation/logger.h"
#include "platform/files/file_ops_internal.h"
#include "platform/fs/durable_flush.h"
#include "platform/fs/exclusive_rename.h"
#include "platform/fs/file_syscalls.h"
#include "platform/fs/metadata_copy.h"

namespace dtf {

namespace fs = std::filesystem;
using namespace fileops_detail;

namespace {

constexpr int kDirectoryRenameRetries = 40;
constexpr std::chrono::milliseconds kDirectoryRenameRetryDelay{50};

std::string with_context(std::string_view context, std::string_view detail) {
  std::string message(context);
  message += ": ";
  message += detail;
  return message;
}

// Renames `staging` to `target` unless `target` exists. Where the volume
// cannot rename exclusively, a hard link (which fails on an existing name
// as well) and then an exclusive copy take its place. `context` opens every
// message.
FileOpsResult publish_file_if_absent_exclusive(const std::string& staging, const std::string& target,
                                               std::string_view context) {
  const auto& sys = platform::file_syscalls();
  const auto ok = [&] { return make_result(true, FileOpsErrorCode::none, {}, target, staging, 0); };
  const auto already_exists = [&] {
    return make_result(false, FileOpsErrorCode::already_exists, with_context(context, system_error_text(EEXIST)),
                       target, staging, EEXIST);
  };

  const int rename_error = platform::rename_exclusive(staging.c_str(), target.c_str());
  if (rename_error == 0) return ok();
  if (rename_error == EEXIST) return already_exists();
  if (!platform::exclusive_rename_unsupported(rename_error)) {
    return make_result(false, classify_errno_error(rename_error, FileOpsErrorCode::replace_failed),
                       with_context(context, system_error_text(rename_error)), target, staging, rename_error);
  }

  Logger::instance().log(LogCategory::diagnostics, LogLevel::WARN,
                         "FileOps target filesystem does not support RENAME_NOREPLACE; using a no-replace "
                         "publication fallback.");

  // A hard link is atomic and fails on an existing name, just like the
  // exclusive rename; it leaves the staging name to remove afterwards.
  if (sys.link(staging.c_str(), target.c_str()) == 0) {
    if (sys.unlink(staging.c_str()) != 0) {
      Logger::instance().log(LogLevel::WARN,
                             "FileOps: completed output was published through a hard link, but its staging name "
                             "remains: ",
                             system_error_text(errno));
    }
    return ok();
  }
  const int link_error = errno;
  if (link_error == EEXIST) return already_exists();

  // Filesystems without hard links (FAT, some network mounts): copy.
  struct stat staging_st {};
  int staging_error = 0;
  FileOpsErrorCode staging_code = FileOpsErrorCode::replace_failed;
  if (sys.lstat(staging.c_str(), &staging_st) != 0) {
    staging_error = errno;
    staging_code = classify_errno_error(staging_error, FileOpsErrorCode::replace_failed);
  } else if (!S_ISREG(staging_st.st_mode)) {
    staging_error = EINVAL;
  }
  if (staging_error != 0) {
    return make_result(false, staging_code,
                       with_context(context, "cannot validate the completed staging file before the exclusive-copy "
                                             "fallback: " +
                                                 system_error_text(staging_error)),
                       target, staging, staging_error);
  }

  if (const int copy_error = platform::copy_file_exclusive(staging.c_str(), target.c_str()); copy_error != 0) {
    const FileOpsErrorCode code = copy_error == EEXIST
                                      ? FileOpsErrorCode::already_exists
                                      : classify_errno_error(copy_error, FileOpsErrorCode::replace_failed);
    return make_result(false, code,
                       with_context(context, "exclusive-copy fallback failed after RENAME_NOREPLACE (" +
                                                 system_error_text(rename_error) + ") and hard-link (" +
                                                 system_error_text(link_error) +
                                                 "): " + system_error_text(copy_error)),
                       target, staging, copy_error);
  }

  struct stat target_st {};
  int validate_error = 0;
  if (sys.lstat(target.c_str(), &target_st) != 0) {
    validate_error = errno;
  } else if (!S_ISREG(target_st.st_mode) || target_st.st_size != staging_st.st_size) {
    validate_error = EIO;
    // A short copy under the final name would pass for a complete output
    // and block every later attempt; it is ours, so take it back.
    if (S_ISREG(target_st.st_mode)) sys.unlink(target.c_str());
  }
  if (validate_error != 0) {
    return make_result(false, FileOpsErrorCode::write_failed,
                       with_context(context, "exclusive-copy fallback did not preserve the complete output: " +
                                                 system_error_text(validate_error)),
                       target, staging, validate_error);
  }

  const int fd = sys.open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) {
    return errno_failure(errno, FileOpsErrorCode::flush_failed,
                         with_context(context, "cannot open the exclusive-copy result for durable validation: "),
                         target, staging);
  }
  if (const int error = platform::fsync_descriptor(fd); error != 0) {
    sys.close(fd);
    return errno_failure(error, FileOpsErrorCode::flush_failed,
                         with_context(context, "cannot commit the exclusive-copy result: "), target, staging);
  }
  if (sys.close(fd) != 0) {
    return errno_failure(errno, FileOpsErrorCode::close_failed,
                         with_context(context, "cannot close the exclusive-copy result: "), target, staging);
  }
  if (sys.unlink(staging.c_str()) != 0) {
    Logger::instance().log(LogLevel::WARN,
                           "FileOps: exclusive-copy publication completed, but its staging file remains: ",
                           system_error_text(errno));
  }
  return ok();
}

}  // namespace

FileOpsResult fileops_publish_file_if_absent_utf8(const std::string& staging_path, const std::string& target_path,
                                                  const FileOpsOptions& options) {
  try {
    FileOpsResult result = publish_file_if_absent_exclusive(staging_path, target_path, "Cannot publish completed output");
    if (!result.ok) return result;
    if (options.flush_parent_directory) flush_parent_directory_best_effort(target_path);
    return make_result(true, FileOpsErrorCode::none, {}, target_path, std::string(), 0);
  } catch (const std::exception& e) {
    return make_result(false, FileOpsErrorCode::exception, e.what(), target_path, staging_path, 0);
  } catch (...) {
    return make_result(false, FileOpsErrorCode::unknown, "Unknown publish-if-absent error.", target_path,
                       staging_path, 0);
  }
}

FileOpsResult fileops_write_text_file_atomic_if_absent_utf8(const std::string& target_path, std::string_view text,
                                                            const FileOpsOptions& options) {
  try {
    FileOpsResult result = write_temp_then_publish(target_path, text, options, [&](const std::string& temp) {
      return publish_file_if_absent_exclusive(temp, target_path, "Cannot atomically publish new file");
    });
    if (!result.ok) return result;
    if (options.flush_parent_directory) flush_parent_directory_best_effort(target_path);
    return make_result(true, FileOpsErrorCode::none, {}, target_path, std::string(), 0);
  } catch (...) {
    return result_from_current_exception("atomic publish-if-absent", "Unknown atomic publish-if-absent error.",
                                         target_path, std::string());
  }
}

FileOpsResult fileops_write_binary_file_exclusive_utf8(const std::string& target_path, const void* data,
                                                       std::size_t size, const FileOpsOptions& options) {
  try {
    if (data == nullptr && size > 0) {
      return make_result(false, FileOpsErrorCode::invalid_path, "Exclusive output payload is null.", target_path,
                         std::string(), 0);
    }
    if (options.create_parent_directories) {
      FileOpsResult parents = create_parent_directories_of(target_path);
      if (!parents.ok) return parents;
    }
    // Not following a link at the final name: with O_EXCL a link (even a
    // dangling one) is an existing name, so nothing is written through it.
    AtomicTempFile file{target_path, platform::file_syscalls().open(
                                         target_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                         0600)};
    if (file.fd < 0) {
      return errno_failure(errno, FileOpsErrorCode::temp_create_failed, "Cannot create exclusive output file: ",
                           target_path, std::string());
    }
    TempFileCleanup cleanup(target_path);
    FileOpsResult result = write_bytes_and_commit_temp(file, target_path, data, size);
    if (!result.ok) return result;
    if (options.flush_parent_directory) flush_parent_directory_best_effort(target_path);
    cleanup.disarm();
    return make_result(true, FileOpsErrorCode::none, {}, target_path, std::string(), 0);
  } catch (...) {
    return result_from_current_exception("exclusive write", "Unknown exclusive write error.", target_path,
                                         std::string());
  }
}

FileOpsResult fileops_rename_directory_with_retry_utf8(const std::string& source_path,
                                                       const std::string& destination_path) {
  try {
    if (source_path.empty() || destination_path.empty()) {
      return make_result(false, FileOpsErrorCode::invalid_path, "Directory rename requires both paths.",
                         destination_path, source_path, 0);
    }
    std::error_code ec;
    const fs::file_status status = fs::status(fs::path(source_path), ec);
    if (ec || !fs::is_directory(status)) {
      return make_result(false, FileOpsErrorCode::invalid_path,
                         "Directory rename source is unavailable: " + (ec ? ec.message() : std::string("not a directory")),
                         destination_path, source_path, ec ? ec.value() : 0);
    }
    const auto& sys = platform::file_syscalls();
    // Another process (an indexer, an antivirus scan, a file manager) may
    // hold the folder for a moment; a short wait usually outlasts it.
    for (int attempt = 0;; ++attempt) {
      if (sys.rename(source_path.c_str(), destination_path.c_str()) == 0) {
        return make_result(true, FileOpsErrorCode::none, {}, destination_path, source_path, 0);
      }
      const std::error_code error(errno, std::system_category());
      const bool transient = error == std::errc::device_or_resource_busy ||
                             error == std::errc::resource_unavailable_try_again || error == std::errc::text_file_busy;
      if (transient && attempt < kDirectoryRenameRetries) {
        sys.sleep_for(kDirectoryRenameRetryDelay);
        continue;
      }
      return make_result(false, classify_std_error(error, FileOpsErrorCode::replace_failed),
                         "Cannot rename complete directory: " + error.message() + " (native code " +
                             std::to_string(error.value()) + ").",
                         destination_path, source_path, error.value());
    }
  } catch (...) {
    return result_from_current_exception("directory rename", "Unknown directory rename error.", destination_path,
                                          source_path);
  }
}

}  // namespace dtf
