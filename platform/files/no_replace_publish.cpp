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
#include "platform/fs/exclusive_rename.h"
#include "platform/fs/file_syscalls.h"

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
  const auto failure = [&](FileOpsErrorCode code, std::string_view detail, int error) {
    return make_result(false, code, with_context(context, detail), target, staging, error);
  };
  const platform::NoReplaceMove move =
      platform::move_no_replace(staging.c_str(), target.c_str(), platform::NoReplaceEntry::file);
  if (move.rename_error != 0) {
    Logger::instance().log(LogCategory::diagnostics, LogLevel::WARN,
                           "FileOps target filesystem does not support RENAME_NOREPLACE; using a no-replace "
                           "publication fallback.");
  }
  const int error = move.error;
  if (error == 0) {
    if (move.leftover_error != 0) {
      Logger::instance().log(LogLevel::WARN,
                             move.step == platform::NoReplaceStep::link
                                 ? "FileOps: completed output was published through a hard link, but its staging "
                                   "name remains: "
                                 : "FileOps: exclusive-copy publication completed, but its staging file remains: ",
                             system_error_text(move.leftover_error));
    }
    return make_result(true, FileOpsErrorCode::none, {}, target, staging, 0);
  }

  switch (move.step) {
    case platform::NoReplaceStep::inspect:
      return failure(classify_errno_error(error, FileOpsErrorCode::replace_failed),
                    "cannot validate the completed staging file before the exclusive-copy fallback: " +
                        system_error_text(error),
                    error);
    case platform::NoReplaceStep::copy:
      return failure(error == EEXIST ? FileOpsErrorCode::already_exists
                                    : classify_errno_error(error, FileOpsErrorCode::replace_failed),
                    "exclusive-copy fallback failed after RENAME_NOREPLACE (" + system_error_text(move.rename_error) +
                        ") and hard-link (" + system_error_text(move.link_error) + "): " + system_error_text(error),
                    error);
    case platform::NoReplaceStep::verify:
      return failure(FileOpsErrorCode::write_failed,
                    "exclusive-copy fallback did not preserve the complete output: " + system_error_text(error), error);
    case platform::NoReplaceStep::open_copy:
      return errno_failure(error, FileOpsErrorCode::flush_failed,
                           with_context(context, "cannot open the exclusive-copy result for durable validation: "),
                           target, staging);
    case platform::NoReplaceStep::flush_copy:
      return errno_failure(error, FileOpsErrorCode::flush_failed,
                           with_context(context, "cannot commit the exclusive-copy result: "), target, staging);
    case platform::NoReplaceStep::close_copy:
      return errno_failure(error, FileOpsErrorCode::close_failed,
                           with_context(context, "cannot close the exclusive-copy result: "), target, staging);
    case platform::NoReplaceStep::rename:
    case platform::NoReplaceStep::link:
    case platform::NoReplaceStep::look_then_rename:
      break;
  }
  if (error == EEXIST) return failure(FileOpsErrorCode::already_exists, system_error_text(EEXIST), EEXIST);
  return failure(classify_errno_error(error, FileOpsErrorCode::replace_failed), system_error_text(error), error);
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
